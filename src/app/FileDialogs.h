// SPDX-License-Identifier: Apache-2.0
// The file dialogs behind one small seam: the application asks the user with QFileDialog, the
// tests answer from a script.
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
};

class QtFileDialogs : public FileDialogs {
  public:
    QString OpenFile(QWidget* parent, const QString& filter,
                     const QString& defaultExtension) override;
    QString SaveFile(QWidget* parent, const QString& filter,
                     const QString& defaultExtension) override;
};

}  // namespace ktp::app
