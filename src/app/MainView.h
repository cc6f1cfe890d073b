// SPDX-License-Identifier: Apache-2.0
// The view: the tab control (136) with the Start page and the Configuration page, placed by the
// core's view geometry, and the handlers of the menu and toolbar commands.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>

#include "project/ProjectDialog.h"

class QTabBar;

namespace ktp::app {

class ConfigurationPage;
class FileDialogs;
class StartPage;

// The tab control: its tab bar, a frame below it, and the pages as plain children that the
// view places itself.
class TabControl : public QWidget {
    Q_OBJECT
  public:
    explicit TabControl(QWidget* parent = nullptr);
    QTabBar* Bar() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QTabBar* bar_ = nullptr;
};

class MainView : public QWidget {
    Q_OBJECT
  public:
    // `dataDir`: the folder whose Files/ the pages read; the working folder when empty.
    MainView(const std::filesystem::path& workDir, FileDialogs& dialogs, QWidget* parent = nullptr,
             const std::filesystem::path& dataDir = {});
    ~MainView() override;

    ConfigurationPage& Configuration() { return *configuration_; }
    StartPage& Start() { return *start_; }
    TabControl& Tabs() { return *tabs_; }

    void NewProject();
    void OpenProject();
    void OpenProjectFile(const QString& path);
    void SaveProject();
    void GenerateHex();
    void ExportText();
    void ImportText();
    void FwProgramming();

  signals:
    // A project was opened or saved at this path (for the recent-projects list).
    void ProjectFileUsed(const QString& path);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void SwitchPage(int index);
    // Shows the view state the core keeps: the Configuration tab's caption and the page shown.
    void ShowViewState();

    FileDialogs& dialogs_;
    TabControl* tabs_ = nullptr;
    StartPage* start_ = nullptr;
    ConfigurationPage* configuration_ = nullptr;
    ProjectDialogState projectState_;
};

}  // namespace ktp::app
