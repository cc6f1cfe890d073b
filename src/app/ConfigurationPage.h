// SPDX-License-Identifier: Apache-2.0
// The Configuration page (dialog 136): command tree, parameter list, in-place editors, Add and
// Remove, and the message log. It owns the editor state and forwards every event to one core
// call, then shows the core's state. Controls are named by their control ids.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>

#include "base/Clock.h"
#include "device/DeviceSession.h"
#include "state/DataList.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeView;

namespace ktp::app {

class CommandTreeModel;
class LogBox;

class ConfigurationPage : public QWidget {
    Q_OBJECT
  public:
    // `dataDir`: the folder whose Files/ holds the default lists; the working folder when empty.
    ConfigurationPage(const std::filesystem::path& workDir, QWidget* parent = nullptr,
                      const std::filesystem::path& dataDir = {});
    ~ConfigurationPage() override;

    DataList& Page() { return *page_; }
    LogBox& Log() { return *log_; }
    DeviceSession& Session() { return *device_; }
    CommandTreeModel& TreeModel() { return *model_; }

    // Shows what the core holds now: the rows, their values, the buttons and the editors.
    void ShowCoreState();
    // Commits an open edit box as losing the focus does.
    void CommitEdit();
    // Opens the editor of the parameter list's current row, as a click on its value does.
    void EditCurrentRow();

  signals:
    // ShowCoreState has shown the core's state after a core call.
    void CoreShown();
    // The programming run's lines so far are in the log; `progress` is where the run stands.
    void RunProgressed(ktp::FlashProgress progress);
    // The run has ended and its last line is in the log.
    void RunEnded();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnTreeCurrentChanged(const QModelIndex& current);
    void OnCoreSelected(const QModelIndex& index);
    void OnListClicked(int row, int column);
    void OnOptionChosen(int entry);
    bool FilterEditKey(QKeyEvent* event);
    // The option box closes without a choice: Enter on its stored entry, Escape, focus lost.
    void CloseOptionBox();
    bool FilterOptionEvent(QEvent* event);
    bool FilterListKey(QKeyEvent* event);
    // The list scrolled: an open edit box commits and closes, an open option box follows its
    // cell.
    void OnListScrolled();
    // Shows the help of row `row` in the status bar.
    void ShowRowHelp(int row);
    void ApplyLayout();
    // On the GUI thread: appends what the programming worker has handed over, releasing it.
    void PumpRunLog();
    // The "Value" cell of a row, in the page's coordinates: where the editors sit.
    QRect ValueCell(int row) const;

    LogBox* log_ = nullptr;
    std::unique_ptr<DataList> page_;
    SystemClock clock_;
    std::unique_ptr<DeviceSession> device_;
    CommandTreeModel* model_ = nullptr;

    QTreeView* tree_ = nullptr;
    QTableWidget* list_ = nullptr;
    QLineEdit* editBox_ = nullptr;
    QComboBox* optionBox_ = nullptr;
    QMetaObject::Connection focusWatch_;  // the application's focus changes, for the option box
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool followingCore_ = false;
    int shownCommand_ = -1;
};

}  // namespace ktp::app
