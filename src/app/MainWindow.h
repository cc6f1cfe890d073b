// The main frame: title, menu, toolbar, status bar with the lock-key indicators, the about box
// and the recent-projects list; its client area is the view.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QSettings;

namespace ktp::app {

class FileDialogs;
class MainView;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `settingsFile`: where the recent projects are kept; empty for the user's settings.
    MainWindow(const std::filesystem::path& workDir, FileDialogs& dialogs,
               const QString& settingsFile = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainView& View() { return *view_; }
    // The menu or toolbar action of a command number.
    QAction* Command(int id) const;
    // "&Exit" ends the process at once; tests replace this.
    std::function<void()> exitProcess;

  private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void ShowAbout();
    void RememberProject(const QString& path);
    void ShowRecentProjects();
    void ShowLockKeys();

    MainView* view_ = nullptr;
    std::unique_ptr<QSettings> settings_;
    QList<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    QLabel* lockKeys_[3] = {};
};

}  // namespace ktp::app
