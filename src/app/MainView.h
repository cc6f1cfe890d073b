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
    // Ctrl+S: to the project's own file, or as Save As when it has none. True when saved.
    bool SaveProject();
    // Asks for a file, and before replacing one that exists. True when saved.
    bool SaveProjectAs();
    void Undo();
    void Redo();
    // Asks before unsaved changes would be lost: true when they may go (saved or discarded).
    bool MayDiscardChanges();
    void GenerateHex();
    void ExportText();
    void ImportText();
    // File > Export VIF...: the project's Vendor Info File; Import VIF...: a new project from
    // one, for the chip model the VIF describes.
    void ExportVif();
    void ImportVif();
    void FwProgramming();

  signals:
    // A project was opened or saved at this path (for the recent-projects list).
    void ProjectFileUsed(const QString& path);
    // Another project (opened, created) replaced the one shown.
    void ProjectReplaced();
    // The project or its history may have changed: the frame updates what depends on them.
    void ProjectStateShown();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LoadProjectFile(const QString& path);
    // Writes the project to `path`, asking first when another program changed that file since
    // it was read here, or when `chosen` (Save As) and the file exists.
    bool WriteProject(const std::filesystem::path& path, bool chosen);
    // Logs the project's USB PD findings; with errors, asks whether to `action` ("Generate")
    // anyway. False (and a line in the log) when the user says no.
    bool KeepsUsbPdRulesOrUserAgrees(const char* action);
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
