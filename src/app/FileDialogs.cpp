// SPDX-License-Identifier: Apache-2.0
#include "app/FileDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ktp::app {

namespace {

// Open mode accepts only a file that already exists, while save mode also accepts a new name; in
// both modes an empty text means the user chose nothing.
QString AskForFile(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
                   const QString& defaultExtension) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultExtension);
    // Output files are replaced without a question here; the project's Save As asks itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Either a rejected dialog or an empty selection returns an empty QString, which callers read
    // as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString QtFileDialogs::OpenFile(QWidget* parent, const QString& filter,
                                const QString& defaultExtension) {
    return AskForFile(parent, QFileDialog::AcceptOpen, filter, defaultExtension);
}

QString QtFileDialogs::SaveFile(QWidget* parent, const QString& filter,
                                const QString& defaultExtension) {
    return AskForFile(parent, QFileDialog::AcceptSave, filter, defaultExtension);
}

// Save and Yes both map to kYes, and Discard maps to kNo. Any other outcome, such as Cancel or
// closing the box, gives kCancel for a save question and kNo for a Yes/No question. Because the
// default button is Save or No, pressing Enter on a Yes/No question answers No.
FileDialogs::Reply QtFileDialogs::Ask(QWidget* parent, const QString& question, bool save) {
    const auto buttons = save ? QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel
                              : QMessageBox::Yes | QMessageBox::No;
    const auto chosen = QMessageBox::question(parent, QStringLiteral("KTPTool"), question, buttons,
                                              save ? QMessageBox::Save : QMessageBox::No);
    if (chosen == QMessageBox::Save || chosen == QMessageBox::Yes)
        return Reply::kYes;
    if (chosen == QMessageBox::Discard)
        return Reply::kNo;
    return save ? Reply::kCancel : Reply::kNo;
}

}  // namespace ktp::app
