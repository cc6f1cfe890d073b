// SPDX-License-Identifier: Apache-2.0
#include "app/FileDialogs.h"

#include <QFileDialog>

namespace ktp::app {

namespace {

QString Ask(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
            const QString& defaultExtension) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultExtension);
    // Output files are replaced without a question, as every other write of the tool does.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString QtFileDialogs::OpenFile(QWidget* parent, const QString& filter,
                                const QString& defaultExtension) {
    return Ask(parent, QFileDialog::AcceptOpen, filter, defaultExtension);
}

QString QtFileDialogs::SaveFile(QWidget* parent, const QString& filter,
                                const QString& defaultExtension) {
    return Ask(parent, QFileDialog::AcceptSave, filter, defaultExtension);
}

}  // namespace ktp::app
