// SPDX-License-Identifier: Apache-2.0
// The main frame: title, menu, toolbar, status bar with the lock-key indicators, the about box,
// the recent-projects list, the two timers of the updater handshake and the progress of a
// programming run; its client area is the view.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/Clock.h"

class QAction;
class QLabel;
class QSettings;
class QTimer;

namespace ktp {
class SpawnLauncher;
class UpdateHandshake;
}  // namespace ktp

namespace ktp::app {

class FileDialogs;
class MainView;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `settingsFile`: where the recent projects are kept; empty for the user's settings.
    // `dataDir`: the folder whose Files/ the pages read; the working folder when empty.
    MainWindow(const std::filesystem::path& workDir, FileDialogs& dialogs,
               const QString& settingsFile = {}, QWidget* parent = nullptr,
               const std::filesystem::path& dataDir = {});
    ~MainWindow() override;

    MainView& View() { return *view_; }
    // The menu or toolbar action of a command number.
    QAction* Command(int id) const;
    // "&Exit" ends the process at once, or when a programming run has ended; tests replace
    // this.
    std::function<void()> exitProcess;

    // The updater handshake's timers: 1 fires once, 500 ms after the window was made; 2 ticks
    // every second while the handshake asks for it. Tests fire OnTimer themselves.
    QTimer* HandshakeTimer(int id) const { return id == 1 ? timer1_ : timer2_; }
    // One tick of timer `id`, handed to the handshake; does what it asks of the frame.
    void OnTimer(int id);

  protected:
    // A programming run is let finish first: the window closes when it has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    // True while a programming run is writing the chip; `then` runs once at its end (queued
    // once however often this is asked).
    bool WaitForRun(bool& queued, const std::function<void()>& then);
    // Asks about unsaved changes once for an ending of the tool; true when it may end.
    bool MayEnd();
    // Undo and Redo enabled as the history allows, their status tips naming the steps.
    void ShowHistory();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void ShowAbout();
    void RememberProject(const QString& path);
    void ShowRecentProjects();
    void ShowLockKeys();
    void StartHandshakeTimers(const std::filesystem::path& workDir);

    MainView* view_ = nullptr;
    std::unique_ptr<QSettings> settings_;
    QList<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    QLabel* lockKeys_[3] = {};
    SystemClock handshakeClock_;
    std::unique_ptr<SpawnLauncher> launcher_;
    std::unique_ptr<UpdateHandshake> handshake_;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    bool closeAfterRun_ = false;
    bool exitAfterRun_ = false;
    // The user has let the project as it was then (`confirmedKey_`) go for this ending.
    bool endConfirmed_ = false;
    std::string confirmedKey_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};

}  // namespace ktp::app
