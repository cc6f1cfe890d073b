// SPDX-License-Identifier: Apache-2.0
// The file dialogs and the window's questions behind one small seam: the application asks the
// user with QFileDialog and QMessageBox, the tests answer from a script.
#pragma once

#include <QString>

class QWidget;

namespace ktp::app {

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The chosen path, or an empty text when the user cancels. `filter` is a name filter such
    // as "Hex File(*.hex)"; `defaultExtension` is added to a name typed without one.
    virtual QString OpenFile(QWidget* parent, const QString& filter,
                             const QString& defaultExtension) = 0;
    virtual QString SaveFile(QWidget* parent, const QString& filter,
                             const QString& defaultExtension) = 0;

    enum class Reply { kYes, kNo, kCancel };
    // A question with Yes and No, or with `save` true Save, Discard and Cancel (Save answers
    // kYes, Discard kNo). Closing the box is kCancel, or kNo for a Yes/No question.
    virtual Reply Ask(QWidget* parent, const QString& question, bool save) = 0;
};

class QtFileDialogs : public FileDialogs {
  public:
    QString OpenFile(QWidget* parent, const QString& filter,
                     const QString& defaultExtension) override;
    QString SaveFile(QWidget* parent, const QString& filter,
                     const QString& defaultExtension) override;
    Reply Ask(QWidget* parent, const QString& question, bool save) override;
};

}  // namespace ktp::app
