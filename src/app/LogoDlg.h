// SPDX-License-Identifier: Apache-2.0
// The Auto Update dialog (dialog 139, "Auto Update"): the files the updater offers, and Yes or
// Cancel, on the core's AutoUpdate logic. It is accepted only when Yes has started the download,
// so that the main window knows to close.
#pragma once

#include <QDialog>

namespace ktp {
class AutoUpdate;
}

namespace ktp::app {

class LogoDlg : public QDialog {
    Q_OBJECT
  public:
    LogoDlg(AutoUpdate& logic, QWidget* parent = nullptr);

  private:
    void Yes();

    AutoUpdate& logic_;
};

}  // namespace ktp::app
