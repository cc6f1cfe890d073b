// SPDX-License-Identifier: Apache-2.0
// The Project dialog (dialog 137, "Project"): the model box, the supported and selected command
// lists, and Add, Remove, Create and Exit, all on the core's ProjectDialog logic.
#pragma once

#include <QDialog>

#include "project/ProjectDialog.h"

class QComboBox;
class QTreeWidget;

namespace ktp::app {

class ProjectDlg : public QDialog {
    Q_OBJECT
  public:
    ProjectDlg(DataList& page, ProjectDialogState& state, QWidget* parent = nullptr);

  private:
    void ShowRows();
    static std::vector<int> SelectedPositions(const QTreeWidget& list);

    ProjectDialog logic_;
    QComboBox* model_ = nullptr;
    QTreeWidget* supported_ = nullptr;
    QTreeWidget* selected_ = nullptr;
};

}  // namespace ktp::app
