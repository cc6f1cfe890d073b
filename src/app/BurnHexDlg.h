// SPDX-License-Identifier: Apache-2.0
// The FW Programming dialog (dialog 138, "FW Programming"): source, port, hex file, Start and
// the service buttons, all on the core's ProgrammingDialog logic, and a progress bar that
// follows the run. The run itself belongs to the device session: it goes on when the dialog
// closes, and the Configuration page keeps pumping its log.
#pragma once

#include <QDialog>

#include "device/FlashRun.h"
#include "device/ProgrammingDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace ktp::app {

class ConfigurationPage;
class FileDialogs;

class BurnHexDlg : public QDialog {
    Q_OBJECT
  public:
    // Opening runs the dialog's initialisation: the generated data are loaded, the OCM start-up
    // runs.
    BurnHexDlg(ConfigurationPage& page, FileDialogs& dialogs, QWidget* parent = nullptr);

  private:
    void ChooseFile();
    // Hands the generated data's origin to the logic and shows the state.
    void ShowOrigin(ConfigurationPage& page);
    // Shows what the logic holds: the source, the file text and which controls are enabled.
    void ShowState();
    void ShowProgress(FlashProgress progress);

    ProgrammingDialog logic_;
    FileDialogs& dialogs_;
    QComboBox* source_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* bank_ = nullptr;
    QLineEdit* file_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* start_ = nullptr;
    QPlainTextEdit* hiddenEdit_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* programs_ = nullptr;
};

}  // namespace ktp::app
