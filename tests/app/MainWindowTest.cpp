// SPDX-License-Identifier: Apache-2.0
// The desktop application as a user sees it: tabs and geometry, the Start page, and the whole
// road from a new project to the files written, through the file-dialog seam.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "ScriptedDialogs.h"
#include "app/CommandTreeModel.h"
#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/ProjectDlg.h"
#include "app/QtText.h"
#include "app/StartPage.h"
#include "project/ProjectFile.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace ktp::app;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `step` on the modal dialog that the next event loop iteration shows.
void OnModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, qApp, [step] { step(QApplication::activeModalWidget()); });
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void opensOnConfigurationAndSwitchesTabs();
    void viewAndPageFollowTheirSizeDownToZero();
    void startPageShowsTheWorkingFoldersDocument();
    void startPageWithoutDocumentIsEmpty();
    void theWholeRoadFromNewProjectToTheFilesWritten();
    void editsKeepTheTreesScrollPosition();
    void charactersOutsideLatin1AreRefused();
    void menuCommandsThatOnlyLog();
    void badProjectFileAndMissingListKeepTheWindowUsable();
    void startPageLoadsOnlyBoundedFilesOfItsFolder();
    void startPagePicturesTogetherAreBounded();
    void saveAsksBeforeOverwritingAnotherProgramsChange();
    void aModelListedInTheDataFolderIsOffered();

  private:
    // The window on a fresh working folder holding the shipped Files/ (without Device.ini).
    void MakeWindow(bool withFiles = true);
    ConfigurationPage& Page() { return window_->View().Configuration(); }
    template <typename T>
    T* Control(const char* id) {
        return Page().findChild<T*>(QString::fromLatin1(id));
    }
    QString Log() { return Page().findChild<QPlainTextEdit*>("1013")->toPlainText(); }
    QString TakeLog();
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QModelIndex Item(const QStringList& path);
    QStringList Children(const QStringList& path);
    void ClickTreeItem(const QStringList& path);
    void ClickValue(int row);
    QString Cell(int row, int column) {
        return Control<QTableWidget>("1011")->item(row, column)->text();
    }
    void NewProject(int model, const QList<int>& rows);

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
    int logRead_ = 0;
};

void MainWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    dialogs_ = ScriptedDialogs();
    logRead_ = 0;
}

void MainWindowTest::cleanup() {
    window_.reset();
    dir_.reset();
}

void MainWindowTest::MakeWindow(bool withFiles) {
    const fs::path work = dir_->path().toStdString();
    if (withFiles) {
        fs::create_directories(work / "Files");
        for (const auto& entry : fs::directory_iterator(fs::path(KTP_SOURCE_DIR) / "Files"))
            fs::copy_file(entry.path(), work / "Files" / entry.path().filename());
    }
    window_ = std::make_unique<MainWindow>(work, dialogs_, Path("settings.ini"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QString MainWindowTest::TakeLog() {
    const QString log = Log();
    const QString fresh = log.mid(logRead_);
    logRead_ = static_cast<int>(log.size());
    return fresh;
}

QModelIndex MainWindowTest::Item(const QStringList& path) {
    const CommandTreeModel& model = Page().TreeModel();
    QModelIndex index;
    for (const QString& name : path) {
        const QModelIndexList found =
            model.match(model.index(0, 0, index), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        if (found.isEmpty())
            return {};
        index = found.first();
    }
    return index;
}

QStringList MainWindowTest::Children(const QStringList& path) {
    const CommandTreeModel& model = Page().TreeModel();
    const QModelIndex parent = Item(path);
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r)
        names.append(model.index(r, 0, parent).data().toString());
    return names;
}

void MainWindowTest::ClickTreeItem(const QStringList& path) {
    auto* tree = Control<QTreeView>("1010");
    const QModelIndex index = Item(path);
    QVERIFY2(index.isValid(), qPrintable(path.join('/')));
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void MainWindowTest::ClickValue(int row) {
    auto* list = Control<QTableWidget>("1011");
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

void MainWindowTest::NewProject(int model, const QList<int>& rows) {
    OnModal([model, rows](QWidget* modal) {
        auto* dialog = qobject_cast<ProjectDlg*>(modal);
        QVERIFY(dialog);
        dialog->findChild<QComboBox*>("1017")->setCurrentIndex(model);
        auto* supported = dialog->findChild<QTreeWidget*>("1021");
        for (int row : rows)
            supported->topLevelItem(row)->setSelected(true);
        dialog->findChild<QPushButton*>("1020")->click();
        QCOMPARE(dialog->findChild<QTreeWidget*>("1012")->topLevelItemCount(),
                 static_cast<int>(rows.size()));
        dialog->findChild<QPushButton*>("1019")->click();
    });
    window_->Command(32780)->trigger();
}

void MainWindowTest::aModelListedInTheDataFolderIsOffered() {
    MakeWindow();
    // The adapter's list under a first line naming a fifth model, added while the tool runs.
    const QByteArray list = ReadAll(Path("Files/default5281.lst"));
    QFile fifth(Path("Files/default5299.lst"));
    QVERIFY(fifth.open(QIODevice::WriteOnly));
    fifth.write("KTP5299: the adapter's list, added for a fifth model." +
                list.mid(list.indexOf("\r\n")));
    fifth.close();
    QStringList models;
    OnModal([&models](QWidget* modal) {
        auto* box = modal->findChild<QComboBox*>("1017");
        for (int i = 0; i < box->count(); ++i)
            models << box->itemText(i);
        qobject_cast<QDialog*>(modal)->reject();
    });
    window_->Command(32780)->trigger();
    QCOMPARE(models, (QStringList{"KTP6190", "KTP5281", "KTP5263", "KTP5265", "KTP5299"}));
    NewProject(4, {0});
    QCOMPARE(Children({}), QStringList{"KTP5299"});
}

void MainWindowTest::opensOnConfigurationAndSwitchesTabs() {
    MakeWindow();
    QCOMPARE(window_->windowTitle(), QString("KTP52xx / 6190 Family Custom Configuration Tool"));
    QCOMPARE(window_->size(), QSize(1280, 800));
    QTabBar* bar = window_->View().Tabs().Bar();
    QCOMPARE(bar->tabText(0), QString("Start page"));
    QCOMPARE(bar->tabText(1), QString("Configuration"));
    QCOMPARE(bar->currentIndex(), 1);
    QVERIFY(Page().isVisible());
    QVERIFY(!window_->View().Start().isVisible());
    QCOMPARE(TakeLog(), QString("No Device.ini file for GUID!\n"));

    // Every control of the page, named by its control id; the editors are hidden, and the Add
    // and Remove buttons of the Content group are never enabled.
    for (const char* id : {"1004", "1010", "1011", "1012", "1013", "1014", "1015", "1016", "1017",
                           "1018", "1019", "1020"}) {
        QVERIFY2(Control<QWidget>(id), id);
    }
    QVERIFY(Control<QLineEdit>("1004")->isHidden());
    QVERIFY(Control<QComboBox>("1012")->isHidden());
    for (const char* id : {"1014", "1015", "1017", "1018"})
        QVERIFY(!Control<QPushButton>(id)->isEnabled());
    auto* list = Control<QTableWidget>("1011");
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QString("Parameters"));
    QCOMPARE(list->horizontalHeaderItem(1)->text(), QString("Value"));
    QVERIFY(QFontInfo(Control<QPlainTextEdit>("1013")->font()).fixedPitch());

    bar->setCurrentIndex(0);
    QVERIFY(window_->View().Start().isVisible());
    QVERIFY(!Page().isVisible());
    bar->setCurrentIndex(1);
    QVERIFY(Page().isVisible());
    QVERIFY(!window_->View().Start().isVisible());
}

void MainWindowTest::viewAndPageFollowTheirSizeDownToZero() {
    MakeWindow();
    MainView& view = window_->View();
    view.resize(300, 200);
    QCOMPARE(view.Tabs().geometry(), QRect(20, 20, 260, 160));
    QCOMPARE(Page().geometry(), QRect(50, 50, 200, 100));
    QCOMPARE(view.Start().geometry(), QRect(50, 50, 200, 100));

    Page().resize(900, 600);
    QCOMPARE(Control<QTreeView>("1010")->geometry(), QRect(0, 50, 296, 350));
    QCOMPARE(Control<QTableWidget>("1011")->geometry(), QRect(300, 50, 580, 350));
    QCOMPARE(Control<QPlainTextEdit>("1013")->geometry(), QRect(0, 440, 880, 160));
    QCOMPARE(Control<QPushButton>("1020")->geometry(), QRect(800, 405, 80, 30));
    QCOMPARE(Control<QTableWidget>("1011")->columnWidth(0), 288);

    for (const QSize size : {QSize(10, 10), QSize(0, 0), QSize(1, 1)}) {
        window_->resize(size);
        view.resize(size);
        Page().resize(size);
        for (QWidget* child : Page().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY(child->width() >= 0 && child->height() >= 0);
    }
}

void MainWindowTest::startPageShowsTheWorkingFoldersDocument() {
    MakeWindow();
    StartPage& start = window_->View().Start();
    window_->View().Tabs().Bar()->setCurrentIndex(0);  // a hidden page is placed when shown
    auto* browser = start.findChild<QTextBrowser*>("1005");
    QVERIFY(browser->toPlainText().contains("Getting started"));
    QCOMPARE(browser->source(), QUrl::fromLocalFile(Path("Files/Start.xml")));
    start.resize(600, 400);
    QCOMPARE(browser->geometry(), QRect(10, 20, 570, 360));
    QVERIFY(start.findChild<QPushButton*>("1")->isHidden());
}

void MainWindowTest::startPageWithoutDocumentIsEmpty() {
    MakeWindow(false);
    QVERIFY(window_->View().Start().findChild<QTextBrowser*>("1005")->toPlainText().isEmpty());
    // Without default lists the Project dialog says so and creates nothing.
    OnModal([](QWidget* dialog) {
        QCOMPARE(dialog->findChild<QTreeWidget*>("1021")->topLevelItemCount(), 0);
        dialog->findChild<QPushButton*>("1019")->click();
        dialog->findChild<QPushButton*>("1018")->click();
    });
    window_->Command(32771)->trigger();  // the toolbar's New
    QCOMPARE(TakeLog(), QString("No Device.ini file for GUID!\nNo data files avalaible!\n"
                                "No item be selected!\n"));
    QCOMPARE(Page().TreeModel().rowCount(), 0);
}

void MainWindowTest::theWholeRoadFromNewProjectToTheFilesWritten() {
    MakeWindow();
    TakeLog();
    // New Project: KTP5281, Sink Capabilities, Discover Identity and Discover SVIDs.
    NewProject(1, {0, 1, 2});
    // Unsaved until it is saved: the tab is marked.
    QCOMPARE(window_->View().Tabs().Bar()->tabText(1), QString("KTP5281 *"));
    QCOMPARE(Children({}), QStringList{"KTP5281"});
    QCOMPARE(Children({"KTP5281"}),
             (QStringList{"Sink Capabilities", "Discover Identity", "Discover SVIDs"}));
    QVERIFY(Control<QTreeView>("1010")->isExpanded(Item({"KTP5281"})));
    // The new project's USB PD findings are reported once, as it is shown.
    QVERIFY(TakeLog().endsWith(
        "Warning id-vendor-id: KTP5281/Discover Identity/ID Header VDO, USB Vendor ID: 0x0000 is "
        "not an assigned vendor ID: the USB-IF assigns each vendor its own\n"
        "Error ama-billboard: KTP5281/Discover Identity/ID Header VDO, Product Type (UFP): an "
        "alternate mode adapter needs its Billboard strings (missing: vendor, product, serial): a "
        "host shows the Billboard device when no alternate mode is entered\n"
        "Error dp-svid: KTP5281/Discover SVIDs/SVID0, SVID: 0xFF01 (DisplayPort) needs a "
        "DisplayPort Mode command: a host asks for its capabilities with Discover Modes\n"));

    // Select a command and type a value into its edit box.
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    auto* list = Control<QTableWidget>("1011");
    QCOMPARE(list->rowCount(), 6);
    QCOMPARE(Cell(2, 0), QString("Product Type (UFP)"));
    QCOMPARE(Cell(2, 1), QString("Alternate Mode Adapter"));
    QCOMPARE(Cell(5, 0), QString("USB Vendor ID"));
    QCOMPARE(Cell(5, 1), QString("0x0000"));
    ClickValue(5);
    auto* edit = Control<QLineEdit>("1004");
    QVERIFY(edit->isVisible());
    QCOMPARE(
        edit->geometry().topLeft(),
        list->viewport()->mapTo(&Page(), list->visualRect(list->model()->index(5, 1)).topLeft()));
    QCOMPARE(edit->selectedText(), QString("0x0000"));
    QTest::keyClicks(edit, "0x1d5g!c");  // g and ! are not hexadecimal keys: swallowed
    QCOMPARE(edit->text(), QString("0x1d5c"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!edit->isVisible());
    QCOMPARE(Cell(5, 1), QString("0x1d5c"));
    // An assigned vendor ID resolves the finding about it.
    QCOMPARE(TakeLog(), QString("USB Vendor ID: Range 0x0000 to 0xFFFF\n"
                                "USB Vendor ID: only the digits 0-9, A-F and x can be typed "
                                "here\n"
                                "Resolved id-vendor-id: KTP5281/Discover Identity/ID Header VDO, "
                                "USB Vendor ID\n"));

    // Leaving the box for another command commits what was typed.
    ClickValue(5);
    QTest::keyClicks(edit, "0x2a");
    ClickTreeItem({"KTP5281", "Discover Identity", "Cert Stat VDO"});
    QVERIFY(!edit->isVisible());
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    QCOMPARE(Cell(5, 1), QString("0x2a"));
    TakeLog();

    // A value out of range is refused at commit and the old text comes back.
    ClickValue(5);
    QTest::keyClicks(edit, "fffff");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(Cell(5, 1), QString("0x2a"));
    QCOMPARE(TakeLog(), QString("USB Vendor ID: Range 0x0000 to 0xFFFF\n"
                                "USB Vendor ID: Max. input data is 65535\n"));

    // Product type choices: the VDO item goes with PDUSB Peripheral and comes back with AMA.
    const QStringList identity{"KTP5281", "Discover Identity"};
    QVERIFY(Children(identity).contains("AMA VDO"));
    auto* options = Control<QComboBox>("1012");
    ClickValue(2);
    QVERIFY(options->isVisible());
    QCOMPARE(options->geometry().topLeft(),
             edit->geometry().topLeft() - QPoint(0, 3 * list->rowHeight(2)));
    QCOMPARE(options->count(), 6);
    // A narrower page moves the open box with its cell.
    Page().resize(Page().size() - QSize(90, 0));
    QCOMPARE(
        options->geometry().topLeft(),
        list->viewport()->mapTo(&Page(), list->visualRect(list->model()->index(2, 1)).topLeft()));
    QCOMPARE(options->currentText(), QString("Alternate Mode Adapter"));
    options->hidePopup();
    emit options->activated(2);
    QVERIFY(!options->isVisible());
    QCOMPARE(Children(identity), (QStringList{"ID Header VDO", "Cert Stat VDO", "Product VDO"}));
    // The core selected the parent: the view shows it and its rows.
    QCOMPARE(Control<QTreeView>("1010")->currentIndex(), Item(identity));
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    QCOMPARE(Cell(2, 1), QString("PDUSB Peripheral"));
    // The box opens on the stored entry, so another type is a new choice. On a port (SOP) 4
    // is reserved, not a cable: no cable VDO is added, and the check says so.
    ClickValue(2);
    QCOMPARE(options->currentText(), QString("PDUSB Peripheral"));
    emit options->activated(4);
    QCOMPARE(Children(identity), (QStringList{"ID Header VDO", "Cert Stat VDO", "Product VDO"}));
    // An adapter no more, the project needs no Billboard strings.
    QCOMPARE(TakeLog(), QString("UFP Product type change.\n"
                                "Resolved ama-billboard: KTP5281/Discover Identity/ID Header VDO, "
                                "Product Type (UFP)\n"
                                "UFP Product type change.\n"
                                "Error id-product-type-vdo: KTP5281/Discover Identity/ID Header "
                                "VDO, Product Type (UFP): 4 is reserved on SOP: a port is no cable "
                                "(a cable plug answers on SOP' only)\n"));
    // An adapter again: its AMA VDO comes back, and with it the Billboard strings it needs.
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    ClickValue(2);
    emit options->activated(5);
    QCOMPARE(Children(identity).last(), QString("AMA VDO"));
    QCOMPARE(TakeLog(), QString("UFP Product type change.\n"
                                "Resolved id-product-type-vdo: KTP5281/Discover Identity/ID Header "
                                "VDO, Product Type (UFP)\n"
                                "Error ama-billboard: KTP5281/Discover Identity/ID Header VDO, "
                                "Product Type (UFP): an alternate mode adapter needs its Billboard "
                                "strings (missing: vendor, product, serial): a host shows the "
                                "Billboard device when no alternate mode is entered\n"));

    // SVIDs: Add numbers a new item, Remove takes the selected one away.
    const QStringList svids{"KTP5281", "Discover SVIDs"};
    ClickTreeItem(svids);
    auto* add = Control<QPushButton>("1014");
    auto* remove = Control<QPushButton>("1015");
    QVERIFY(add->isEnabled());
    QVERIFY(!remove->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(Children(svids), (QStringList{"SVID0", "SVID1", "SVID2"}));
    // Edits keep what the user expanded elsewhere.
    QVERIFY(Control<QTreeView>("1010")->isExpanded(Item(svids)));
    QVERIFY(Control<QTreeView>("1010")->isExpanded(Item(identity)));
    ClickTreeItem({"KTP5281", "Discover SVIDs", "SVID1"});
    QVERIFY(!add->isEnabled());
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(Children(svids), (QStringList{"SVID0", "SVID1"}));
    QCOMPARE(Control<QTreeView>("1010")->currentIndex().data().toString(), QString("SVID1"));
    // Each new SVID repeats 0xFF01 and is reported; the one removed is resolved.
    const QString twice =
        "Error svid-duplicate: KTP5281/Discover SVIDs/SVID%1, SVID: 0xFF01 is "
        "listed twice (also KTP5281/Discover SVIDs/SVID0)\n";
    QCOMPARE(TakeLog(), twice.arg(1) + twice.arg(2) +
                            "Resolved svid-duplicate: KTP5281/Discover SVIDs/SVID2, SVID\n");

    // Save, open again, and save once more: the same bytes.
    dialogs_.answers = {Path("road.xml")};
    window_->Command(32773)->trigger();  // the toolbar's Save
    const QByteArray saved = ReadAll(Path("road.xml"));
    QVERIFY(
        saved.startsWith("[PROJECT_LIST_START]\r\r\n{KTP5281, 1}\r\r\n[PROJECT_LIST_END]\r\r\n"));
    QVERIFY(saved.contains("{SVID1,0x03,1,1,2,0}\r\r\n"));
    QVERIFY(saved.contains(",0x2a}\r\r\n"));
    QCOMPARE(window_->View().Tabs().Bar()->tabText(1), QString("road.xml"));
    dialogs_.answers = {Path("road.xml")};
    window_->Command(32781)->trigger();
    QCOMPARE(Children(svids), (QStringList{"SVID0", "SVID1"}));
    dialogs_.answers = {Path("again.xml")};
    window_->Command(57604)->trigger();  // Save As: Save would write road.xml again
    QCOMPARE(ReadAll(Path("again.xml")), saved);
    // The project opened again reports its findings once more, between the two saves.
    const QString saves = TakeLog();
    QVERIFY(saves.startsWith("Save project to file:\n" + Path("road.xml") + "\n"));
    QVERIFY(saves.contains(twice.arg(1)));
    QVERIFY(saves.endsWith("Save project to file:\n" + Path("again.xml") + "\n"));
    // The File menu lists the project saved last first.
    QAction* recent = nullptr;
    for (QAction* action : window_->findChildren<QAction*>()) {
        if (action->text() == "&1 " + Path("again.xml"))
            recent = action;
    }
    QVERIFY(recent);

    // The project breaks USB PD rules: Generate asks first, and No writes nothing.
    const QString question =
        "ask The project breaks 3 USB PD rule(s) (see the log). Generate anyway?";
    dialogs_.answers = {"no"};
    window_->Command(32775)->trigger();
    QCOMPARE(dialogs_.asked.last(), question);
    QVERIFY(
        TakeLog().endsWith("USB PD check: 3 errors, 0 warnings.\n"
                           "Generate cancelled: the project breaks USB PD rules.\n"));
    QVERIFY(!QFile::exists(Path("road.hex")));

    // Generate Hex and Export Text write what the log shows; a cancelled dialog writes nothing.
    dialogs_.answers = {"yes", Path("road.hex")};
    window_->Command(32775)->trigger();  // the toolbar's Generate
    const QByteArray hex = ReadAll(Path("road.hex"));
    QVERIFY(hex.startsWith(":020000040001F9\r\n:10E00000"));
    QVERIFY(hex.endsWith(":00000001FF\r\n"));
    const QString generated = TakeLog();
    QVERIFY(generated.endsWith("Generated hex file to:\n" + Path("road.hex") + "\n"));
    // The findings come first, then the lines as the file holds them.
    const QString lines =
        generated.mid(generated.indexOf('\n', generated.indexOf("USB PD check: ")) + 1);
    QVERIFY(hex.contains(lines.section('\n', 0, 0).toLatin1() + "\r\n"));
    dialogs_.answers = {Path("road.txt")};
    window_->Command(32787)->trigger();
    const QByteArray text = ReadAll(Path("road.txt"));
    QVERIFY(text.startsWith("0x"));
    QVERIFY(TakeLog().endsWith("Generated text file to:\n" + Path("road.txt") + "\n"));
    // Importing the exported text gives the same HEX file.
    dialogs_.answers = {Path("road.txt"), Path("imported.hex")};
    window_->Command(32788)->trigger();
    QCOMPARE(ReadAll(Path("imported.hex")), hex);
    TakeLog();
    dialogs_.answers = {"yes"};
    window_->Command(32786)->trigger();
    QVERIFY(!TakeLog().contains("Generated hex file"));
    QCOMPARE(dialogs_.asked, (QStringList{"save Save File(*.xml) xml", "open XML File(*.xml) xml",
                                          "save Save File(*.xml) xml", question, question,
                                          "save Hex File(*.hex) hex", "save Text File(*.txt) txt",
                                          "open Text File(*.txt) txt", "save Hex File(*.hex) hex",
                                          question, "save Hex File(*.hex) hex"}));
}

void MainWindowTest::editsKeepTheTreesScrollPosition() {
    MakeWindow();
    QFile::copy(QString(KTP_SOURCE_DIR) + "/examples/KTP6190.xml", Path("KTP6190.xml"));
    dialogs_.answers = {Path("KTP6190.xml")};
    window_->Command(32781)->trigger();
    window_->resize(900, 420);
    auto* tree = Control<QTreeView>("1010");
    tree->expandAll();
    const QStringList svids{"KTP6190", "Discover SVIDs"};
    ClickTreeItem({"KTP6190", "I2C Start-up Write"});
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
    ClickTreeItem(svids);
    const int scrolled = tree->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    QTest::mouseClick(Control<QPushButton>("1014"), Qt::LeftButton);
    QCOMPARE(Children(svids), (QStringList{"SVID0", "SVID1"}));
    QCOMPARE(tree->verticalScrollBar()->value(), scrolled);
    QCOMPARE(tree->currentIndex(), Item(svids));
}

void MainWindowTest::charactersOutsideLatin1AreRefused() {
    MakeWindow();
    NewProject(1, {5});  // Billboard Vendor String
    ClickTreeItem({"KTP5281", "Billboard Vendor String"});
    QCOMPARE(Cell(0, 1), QString("Vendor Name"));
    TakeLog();
    ClickValue(0);
    auto* edit = Control<QLineEdit>("1004");
    QTest::keyClicks(edit, "Caf");
    for (const QString& typed :
         {QString::fromUtf8("\u00e9"), QString(" "), QString::fromUtf8("\u20ac")}) {
        QKeyEvent key(QEvent::KeyPress, typed == " " ? Qt::Key_Space : Qt::Key_unknown,
                      Qt::NoModifier, typed);
        QApplication::sendEvent(edit, &key);
    }
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(Cell(0, 1), QString::fromUtf8("Caf\u00e9 "));
    QCOMPARE(TakeLog(),
             QString("Vendor String: Length small than 0x0d\n"
                     "Character U+20AC refused: only Latin-1 characters can be entered\n"));
}

void MainWindowTest::menuCommandsThatOnlyLog() {
    MakeWindow();
    TakeLog();
    window_->Command(32789)->trigger();
    window_->Command(32789)->trigger();
    window_->Command(32782)->trigger();  // nothing to save: no dialog
    window_->Command(32786)->trigger();
    // Generation's own list pass reports the empty tree before the run does.
    QCOMPARE(TakeLog(), QString("No device found!\nNo device found!\nNo any command for store!\n"
                                "No any command for store!\nNo any command in list!\n"));
    QVERIFY(dialogs_.asked.isEmpty());
    Control<QPushButton>("1020")->click();
    QCOMPARE(Log(), QString());

    OnModal([](QWidget* about) {
        QCOMPARE(about->windowTitle(), QString("About "));
        bool found = false;
        for (QLabel* label : about->findChildren<QLabel*>())
            found |= label->text() == "KTP52xx / 6190 Family Custom Configuration Tool V0.88";
        QVERIFY(found);
        about->findChild<QPushButton*>("1")->click();
    });
    window_->Command(57664)->trigger();

    bool exited = false;
    window_->exitProcess = [&exited] { exited = true; };
    window_->Command(32783)->trigger();
    QVERIFY(exited);
    QCOMPARE(window_->Command(32780)->shortcut(), QKeySequence(QKeySequence::New));
    QCOMPARE(window_->Command(32772)->toolTip(), QString("Open"));
    QCOMPARE(window_->Command(32772)->statusTip(), QString("Open page"));
}

void MainWindowTest::badProjectFileAndMissingListKeepTheWindowUsable() {
    MakeWindow();
    TakeLog();
    QFile broken(Path("broken.xml"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("[PROJECT_LIST_START]\n{KTP5265, 9}\n[COMMAND_LIST_START]\n{,,,,\n\x01\xff{}}}\n");
    broken.close();
    QFile empty(Path("empty.xml"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A file that is no project of a known model is refused in the log: no empty tab, nothing
    // in the recent list. (Such files once opened as an empty project named after them.)
    const QString full = QFileInfo(Path("broken.xml")).absoluteFilePath();
    dialogs_.answers = {Path("broken.xml")};
    window_->Command(32781)->trigger();
    QVERIFY(TakeLog().contains(full + " has the model number 9, which is no known chip model; "
                                      "not opened\n"));
    QCOMPARE(Page().TreeModel().rowCount(), 0);
    dialogs_.answers = {Path("empty.xml")};
    window_->Command(32781)->trigger();
    QVERIFY(
        TakeLog().contains(" is not a project file (no project entry, no command); not "
                           "opened\n"));
    QCOMPARE(Page().TreeModel().rowCount(), 0);
    QVERIFY(!window_->View().Tabs().Bar()->tabText(1).contains("empty"));
    QSettings settings(Path("settings.ini"), QSettings::IniFormat);
    QVERIFY(settings.value("Recent File List").toStringList().isEmpty());

    // A project that opens stays open when the next file is refused or missing.
    NewProject(3, {0});
    dialogs_.answers = {"no", Path("broken.xml")};  // its changes may go
    window_->Command(32781)->trigger();
    QCOMPARE(Children({}), QStringList{"KTP5265"});
    dialogs_.answers = {"no", Path("missing.xml")};
    window_->Command(32781)->trigger();
    QCOMPARE(Children({}), QStringList{"KTP5265"});
    // Without its default list a project still opens, and says so.
    QFile::remove(Path("Files/default6190.lst"));
    dialogs_.answers = {
        "no",
        QString::fromStdString((fs::path(KTP_SOURCE_DIR) / "examples" / "KTP6190.xml").string())};
    window_->Command(32781)->trigger();
    const QString opened = TakeLog();
    QVERIFY2(opened.contains("No data files avalaible!\n"), qPrintable(opened));
    // Still usable: a new project of another model works.
    NewProject(3, {0});
    QCOMPARE(Children({}), QStringList{"KTP5265"});
}

void MainWindowTest::startPageLoadsOnlyBoundedFilesOfItsFolder() {
    const fs::path files = fs::path(dir_->path().toStdString()) / "Files";
    fs::create_directories(files);
    QVERIFY(::mkfifo((files / "fifo.png").c_str(), 0600) == 0);
    auto writeStart = [&](const std::string& text) {
        QFile start(FromPath(files / "Start.xml"));
        QVERIFY(start.open(QIODevice::WriteOnly | QIODevice::Truncate));
        start.write(text.data(), static_cast<qint64>(text.size()));
    };
    // A device, a FIFO and a file outside Files/ are left out; the page still shows.
    writeStart(
        "<html><body><p>Hello start</p><img src=\"/dev/zero\"/><img src=\"fifo.png\"/>"
        "<img src=\"../settings.ini\"/></body></html>");
    MakeWindow(false);
    window_->View().Tabs().Bar()->setCurrentIndex(0);
    auto* browser = window_->View().Start().findChild<QTextBrowser*>("1005");
    QVERIFY(browser->document()->size().height() > 0);  // laid out: the images were asked for
    QVERIFY(browser->toPlainText().contains("Hello start"));
    window_.reset();

    // A document nested too deep is not shown at all, rather than laid out for minutes.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<table><tr><td>";
    writeStart(deep + "deep");
    MakeWindow(false);
    window_->View().Tabs().Bar()->setCurrentIndex(0);
    QVERIFY(window_->View().Start().findChild<QTextBrowser*>("1005")->toPlainText().isEmpty());
}

void MainWindowTest::startPagePicturesTogetherAreBounded() {
    const fs::path files = fs::path(dir_->path().toStdString()) / "Files";
    fs::create_directories(files);
    // A small file that decodes to 125 MB; one that fits; and one of 3000 x 3000 pixels, of
    // which one fits but a second no longer does.
    auto picture = [&](const char* name, int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        QVERIFY(image.save(FromPath(files / name), "PNG"));
    };
    picture("huge.png", 5600, 5600);
    picture("small.png", 40, 30);
    picture("big-a.png", 3000, 3000);
    picture("big-b.png", 3000, 3000);
    std::string page = "<html><body><p>Pictures</p>";
    for (int i = 0; i < 16; ++i)
        page += "<img src=\"huge.png\"/>";
    page += "<img src=\"small.png\"/><img src=\"big-a.png\"/><img src=\"big-b.png\"/>";
    QFile start(FromPath(files / "Start.xml"));
    QVERIFY(start.open(QIODevice::WriteOnly | QIODevice::Truncate));
    start.write(QByteArray::fromStdString(page + "</body></html>"));
    start.close();
    MakeWindow(false);
    window_->View().Tabs().Bar()->setCurrentIndex(0);
    auto* browser = window_->View().Start().findChild<QTextBrowser*>("1005");
    QVERIFY(browser->toPlainText().contains("Pictures"));
    auto sizeOf = [&](const char* name) {
        return browser->loadResource(QTextDocument::ImageResource, QUrl(name))
            .value<QImage>()
            .size();
    };
    QCOMPARE(sizeOf("huge.png"), QSize(1, 1));  // refused, however often it is named
    QCOMPARE(sizeOf("small.png"), QSize(40, 30));
    QCOMPARE(sizeOf("big-a.png"), QSize(3000, 3000));
    QCOMPARE(sizeOf("big-b.png"), QSize(1, 1));  // the two together are over the bound
}

void MainWindowTest::saveAsksBeforeOverwritingAnotherProgramsChange() {
    MakeWindow();
    NewProject(3, {0});
    dialogs_.answers = {Path("p.xml")};
    window_->Command(32782)->trigger();
    TakeLog();
    // Another program writes the file the window saved.
    QFile other(Path("p.xml"));
    QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write("another program's project");
    other.close();
    const QString question = FromCore(ktp::ChangedOnDiskQuestion(ToPath(Path("p.xml"))));
    dialogs_.asked.clear();
    dialogs_.answers = {"no"};
    window_->Command(32782)->trigger();  // Save: to the project's own file
    QCOMPARE(dialogs_.asked, QStringList{"ask " + question});
    QCOMPARE(ReadAll(Path("p.xml")), QByteArray("another program's project"));
    QCOMPARE(TakeLog(),
             "Project not saved: " + Path("p.xml") + " was changed on disk by another program\n");
    // Save As onto the same file asks the same question, not the replace question.
    dialogs_.asked.clear();
    dialogs_.answers = {Path("p.xml"), "yes"};
    window_->Command(57604)->trigger();
    QCOMPARE(dialogs_.asked, (QStringList{"save Save File(*.xml) xml", "ask " + question}));
    QVERIFY(ReadAll(Path("p.xml")).startsWith("[PROJECT_LIST_START]"));
    // Saved by the window itself: the next save asks nothing.
    dialogs_.asked.clear();
    window_->Command(32782)->trigger();
    QVERIFY(dialogs_.asked.isEmpty());
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
