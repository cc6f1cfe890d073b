// SPDX-License-Identifier: Apache-2.0
#include "app/ScreenshotTour.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <chrono>
#include <string>
#include <thread>

#include "app/BurnHexDlg.h"
#include "app/CommandTreeModel.h"
#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/LogoDlg.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/ProjectDlg.h"
#include "base/TextFile.h"
#include "config/ParameterList.h"
#include "generate/GenerateRun.h"
#include "project/ProjectDialog.h"
#include "update/AutoUpdate.h"

namespace ktp::app {

namespace {

// The screen as the user sees it, drop-down lists included.
void Shoot(const QString& folder, const QString& name) {
    // Pending events, paints among them, are handled first so that the picture shows each widget's
    // latest state.
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(QDir(folder).filePath(name));
}

// Runs the step once, after the given milliseconds, from the event loop; qApp is the timer's
// context object.
void Later(int ms, std::function<void()> step) {
    QTimer::singleShot(ms, qApp, std::move(step));
}

// The Auto Update dialog over an answer of the updater written to a scratch folder, so that the
// demo folder is left as it was; Yes is never pressed.
QDialog* ShowAutoUpdate(MainWindow& window) {
    // Static, so that these objects stay alive for the dialog, which is still open after this
    // function returns.
    static QTemporaryDir scratch;
    static StringLog log;
    static SystemClock clock;
    static SpawnLauncher launcher;
    static AutoUpdate logic(log, scratch.path().toStdString(), clock, launcher);
    WriteTextFile(std::filesystem::path(scratch.path().toStdString()) / "Final.lst",
                  "Update Folder: Caravel\n[Update_File_Start]\n1KTPTool.exe,0.89\n"
                  "2default5281.lst,12\n3default6190.lst,9\n[Update_File_End]\n");
    logic.Initialise({"default5281.lst", "default6190.lst"});
    auto* dialog = new LogoDlg(logic, &window);
    dialog->move(460, 250);
    dialog->show();
    return dialog;
}

// The FW Programming dialog during a run of the project's generated data on the simulator,
// photographed once the run is a quarter through; returns when the run has ended.
void ShootProgrammingRun(MainWindow& window, const QString& folder) {
    static QtFileDialogs dialogs;
    ConfigurationPage& page = window.View().Configuration();
    // Nothing is shown when the customer data cannot be built or the page's device reports no
    // driver.
    if (!BuildCustomerData(page.Page()) || !page.Page().device.DriverPresent)
        return;
    // The dialog lives on this stack frame and is destroyed when the function returns.
    BurnHexDlg dialog(page, dialogs, &window);
    dialog.move(300, 200);
    dialog.show();
    // Clicking the button named 1024 starts the run that the loop below follows.
    dialog.findChild<QPushButton*>(QStringLiteral("1024"))->click();
    bool shot = false;
    // Events are processed every 5 ms so the dialog keeps repainting its progress while the run is
    // active. The shot flag allows a single picture, taken at the first poll in the Programming
    // phase at 25 percent or more.
    while (page.Session().run.Active()) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const FlashProgress now = page.Session().run.Progress();
        if (!shot && now.phase == FlashPhase::Programming && now.percent >= 25) {
            Shoot(folder, QStringLiteral("fw-programming.png"));
            shot = true;
        }
    }
    // A last pass delivers whatever the end of the run posted before the dialog is destroyed.
    QApplication::processEvents();
}

// Returns the first item in AllItems order whose text equals the given text exactly, or kNoItem
// when none does.
ItemId FindByText(const CommandTree& tree, const std::string& text) {
    for (ItemId item : tree.AllItems()) {
        if (tree.Text(item) == text)
            return item;
    }
    return kNoItem;
}

}  // namespace

void StartScreenshotTour(MainWindow& window, const QString& folder) {
    QDir().mkpath(folder);
    window.move(0, 0);
    const QString project = qEnvironmentVariable("KTP_SCREENSHOT_PROJECT");
    // The command to select is "ID Header VDO" when the variable is not set.
    const QString command = qEnvironmentVariable("KTP_SCREENSHOT_COMMAND", "ID Header VDO");
    MainView& view = window.View();
    ConfigurationPage& page = view.Configuration();

    // Each step is scheduled from the one before it, so every picture is taken after the earlier
    // step's changes have had time to paint. The QStrings are captured by copy, everything else by
    // reference.
    Later(400, [&, project, command, folder] {
        view.OpenProjectFile(project);
        auto* tree = page.findChild<QTreeView*>(QStringLiteral("1010"));
        const QModelIndex index =
            page.TreeModel().IndexOf(FindByText(page.Page().tree, command.toStdString()));
        tree->setCurrentIndex(index);
        tree->expandAll();
        Later(300, [&, folder] {
            Shoot(folder, QStringLiteral("main-window.png"));
            // The option row with the most entries: its drop-down shows what the box offers.
            auto* list = page.findChild<QTableWidget*>(QStringLiteral("1011"));
            const DataList& data = page.Page();
            int row = 0;
            size_t most = 0;
            for (int r = 0; r < data.rowCount; ++r) {
                // The leading "0" makes an empty cell read as 0 instead of throwing; "12" reads as
                // "012", that is 12.
                const size_t count = static_cast<size_t>(std::stoul("0" + data.rowTable.Get(r, 1)));
                // Only rows whose fifth column is "0" count. The strict > keeps the first row
                // among equals, and row 0 stays the choice when no row qualifies.
                if (data.rowTable.Get(r, 4) == "0" && count > most) {
                    row = r;
                    most = count;
                }
            }
            const QRect cell = list->visualRect(list->model()->index(row, 1));
            QMouseEvent press(QEvent::MouseButtonPress, cell.center(),
                              list->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, cell.center(),
                                list->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            // A press and a release at the cell's centre, sent straight to the viewport, act as a
            // click on the cell; the next step closes the drop-down that opens.
            QApplication::sendEvent(list->viewport(), &press);
            QApplication::sendEvent(list->viewport(), &release);
            Later(400, [&, folder] {
                Shoot(folder, QStringLiteral("option-box.png"));
                page.findChild<QComboBox*>(QStringLiteral("1012"))->hidePopup();
                auto* dialog = new ProjectDlg(page.Page(), *new ProjectDialogState, &window);
                dialog->move(260, 150);
                dialog->show();
                auto* model = dialog->findChild<QComboBox*>(QStringLiteral("1017"));
                // Signals are not blocked here, so the dialog's handler switches the logic to the
                // second model and refills the lists.
                model->setCurrentIndex(1);
                auto* supported = dialog->findChild<QTreeWidget*>(QStringLiteral("1021"));
                // Rows 0, 2, 4 and so on are marked, and Add moves them; row 1 is marked
                // afterwards so that the picture shows a selection.
                for (int i = 0; i < supported->topLevelItemCount(); i += 2)
                    supported->topLevelItem(i)->setSelected(true);
                dialog->findChild<QPushButton*>(QStringLiteral("1020"))->click();
                supported->topLevelItem(1)->setSelected(true);
                Later(400, [&, dialog, folder] {
                    Shoot(folder, QStringLiteral("project-dialog.png"));
                    dialog->close();
                    // ShootProgrammingRun returns only after its run ends, so the Auto Update
                    // dialog comes after it.
                    ShootProgrammingRun(window, folder);
                    QDialog* update = ShowAutoUpdate(window);
                    Later(300, [&, update, folder] {
                        Shoot(folder, QStringLiteral("auto-update.png"));
                        update->close();
                        window.View().Tabs().Bar()->setCurrentIndex(0);
                        Later(400, [folder] {
                            Shoot(folder, QStringLiteral("start-page.png"));
                            // Leaves the event loop with status 0, which ends the program.
                            QApplication::exit(0);
                        });
                    });
                });
            });
        });
    });
}

}  // namespace ktp::app
