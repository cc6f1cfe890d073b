// SPDX-License-Identifier: Apache-2.0
// Editing in the window as a user does it: option lists on the stored entry, shifted hex keys,
// an edit box while the list scrolls, the keyboard, undo and redo, and the question asked before
// unsaved changes would be lost on every way out.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <filesystem>

#include "ScriptedDialogs.h"
#include "app/CommandTreeModel.h"
#include "app/ConfigurationPage.h"
#include "app/MainView.h"
#include "app/MainWindow.h"

namespace fs = std::filesystem;
using namespace ktp::app;

class EditingTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void anOptionListOpensOnTheStoredEntry();
    void shiftedHexLettersAreTypedAndARefusedKeySaysWhyOnce();
    void scrollingCommitsTheEditBoxAndTheOptionBoxFollowsItsCell();
    void keyboardOpensCancelsAndMovesOn();
    void anOptionBoxClosesOnEnterEscapeAndFocusLoss();
    void undoAndRedoComeBackToTheSavedState();
    void unsavedChangesAreAskedAboutOnEveryWayOut();
    void saveUsesTheProjectsFileAndSaveAsAsksBeforeReplacing();
    void helpShowsAsTooltipAndOldHighlightGoes();
    void eachMenuItemHasAMnemonicOfItsOwn();
    void importTextAsksBeforeRebuildingStaleChecksums();
    void newLogLinesStayOutOfTheUsersSelection();
    void theProgramOpensTheProjectNamedOnItsCommandLine();

  private:
    void MakeWindow();
    void OpenExample(const char* name);
    ConfigurationPage& Page() { return window_->View().Configuration(); }
    template <typename T>
    T* Control(const char* id) {
        return Page().findChild<T*>(QString::fromLatin1(id));
    }
    QString TakeLog();
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QModelIndex Item(const QStringList& path);
    void ClickTreeItem(const QStringList& path);
    void ClickValue(int row);
    QString Cell(int row) { return Control<QTableWidget>("1011")->item(row, 1)->text(); }
    QString TabText() { return window_->View().Tabs().Bar()->tabText(1); }
    void TypeValue(int row, const char* text);

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
    int logRead_ = 0;
};

// Each slot gets a new temporary folder before the window is built, because MakeWindow copies into
// it. The dialog script is reset so that answers or prompts from the previous slot cannot leak in.
// logRead_ goes back to zero because the new window starts with a fresh log.
void EditingTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    dialogs_ = ScriptedDialogs();
    logRead_ = 0;
    MakeWindow();
}

// The window is destroyed first, so it goes while its working folder still exists; the folder is
// then removed with everything the slot wrote.
void EditingTest::cleanup() {
    window_.reset();
    dir_.reset();
}

// Works on copies: the shipped Files/ and the two example projects go into the temporary folder,
// so edits, saves and discards never touch the source tree.
void EditingTest::MakeWindow() {
    const fs::path work = dir_->path().toStdString();
    fs::create_directories(work / "Files");
    // copy_file throws if the target exists; here the folder is new for every slot, so each name
    // is copied once.
    for (const auto& entry : fs::directory_iterator(fs::path(KTP_SOURCE_DIR) / "Files"))
        fs::copy_file(entry.path(), work / "Files" / entry.path().filename());
    for (const char* example : {"KTP5281.xml", "KTP6190.xml"})
        fs::copy_file(fs::path(KTP_SOURCE_DIR) / "examples" / example, work / example);
    // The settings file sits in the temporary folder, so the recent-project list that saving and
    // opening write stays with this slot.
    window_ = std::make_unique<MainWindow>(work, dialogs_, Path("settings.ini"));
    window_->show();
    // A failing QVERIFY here only returns from this helper; the calling slot is still marked
    // failed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Opens a project through the window's open command. The scripted dialog answers the file prompt
// with the given path.
void EditingTest::OpenExample(const char* name) {
    dialogs_.answers = {Path(name)};
    window_->Command(32781)->trigger();
    // Prompts and log lines produced while opening are dropped, so each slot compares only what
    // its own steps caused.
    dialogs_.asked.clear();
    TakeLog();
}

// Returns only the log text added since the previous call. For example, with a log of "a\nb\n" and
// logRead_ at 2, it returns "b\n" and moves logRead_ to 4.
QString EditingTest::TakeLog() {
    const QString log = Page().findChild<QPlainTextEdit*>("1013")->toPlainText();
    // If the log were shorter than logRead_, mid would return an empty string rather than fail.
    const QString fresh = log.mid(logRead_);
    logRead_ = static_cast<int>(log.size());
    return fresh;
}

// Walks the tree model one name per level, starting from the invisible root. An empty path gives
// the invalid root index. A name missing at any level gives an invalid index, which ClickTreeItem
// reports with the path.
QModelIndex EditingTest::Item(const QStringList& path) {
    const CommandTreeModel& model = Page().TreeModel();
    QModelIndex index;
    for (const QString& name : path) {
        // match looks for the first exact display-text hit among the siblings of the start index,
        // here the first child of the current level. It does not search deeper levels.
        const QModelIndexList found =
            model.match(model.index(0, 0, index), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        if (found.isEmpty())
            return {};
        index = found.first();
    }
    return index;
}

void EditingTest::ClickTreeItem(const QStringList& path) {
    auto* tree = Control<QTreeView>("1010");
    const QModelIndex index = Item(path);
    QVERIFY2(index.isValid(), qPrintable(path.join('/')));
    // The row is scrolled into view first; otherwise visualRect gives a rectangle outside the
    // viewport and the click would miss.
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

// Column 1 is the value column; clicking it opens that row's editor, either an edit box or an
// option box.
void EditingTest::ClickValue(int row) {
    auto* list = Control<QTableWidget>("1011");
    list->scrollToItem(list->item(row, 1));
    // The rectangle is taken after scrolling, so the click point matches where the cell is now
    // drawn.
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

// Click, type, then Return, so the value is committed as a user's own edit would be.
void EditingTest::TypeValue(int row, const char* text) {
    ClickValue(row);
    auto* edit = Control<QLineEdit>("1004");
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Cell(0) is "No" in the example file. Each click opens the option box on the cell's current
// value, not on the first entry.
void EditingTest::anOptionListOpensOnTheStoredEntry() {
    OpenExample("KTP5281.xml");
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    auto* options = Control<QComboBox>("1012");
    QCOMPARE(Cell(0), QString("No"));  // USB Host
    ClickValue(0);
    QCOMPARE(options->currentText(), QString("No"));
    // Only the popup is closed; the box itself stays open for the choice that follows.
    options->hidePopup();
    // Emitting activated is what the combo box does when an entry is picked, so the window stores
    // entry 1, "Yes".
    emit options->activated(1);
    QCOMPARE(Cell(0), QString("Yes"));
    // Set to Yes, the flag can be set back to No: the list opens on Yes.
    ClickValue(0);
    QCOMPARE(options->currentText(), QString("Yes"));
    options->hidePopup();
    emit options->activated(0);
    QCOMPARE(Cell(0), QString("No"));
    // Setting the value back to the stored one leaves the project unmodified, so the tab carries
    // no " *".
    QVERIFY(!TabText().endsWith(" *"));  // back to what the file holds
}

void EditingTest::shiftedHexLettersAreTypedAndARefusedKeySaysWhyOnce() {
    OpenExample("KTP5281.xml");
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    TakeLog();
    ClickValue(5);  // USB Vendor ID
    auto* edit = Control<QLineEdit>("1004");
    // Traced keys: "0x", Shift+D and Shift+A give "0xDA". Of "0g1g" only 0 and 1 are kept, and the
    // Shift+1 '!' is dropped, which leaves "0xDA01".
    QTest::keyClicks(edit, "0x");
    QTest::keyClick(edit, 'D', Qt::ShiftModifier);
    QTest::keyClick(edit, 'A', Qt::ShiftModifier);
    QTest::keyClicks(edit, "0g1g");                 // g is no hexadecimal digit: refused, said once
    QTest::keyClick(edit, '!', Qt::ShiftModifier);  // Shift+1: refused
    QCOMPARE(edit->text(), QString("0xDA01"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(Cell(5), QString("0xDA01"));
    // The two refused g keys produce a single refusal line. Committing a new vendor ID also
    // resolves the finding that the opened project reported about it.
    QCOMPARE(TakeLog(), QString("USB Vendor ID: Range 0x0000 to 0xFFFF\n"
                                "USB Vendor ID: only the digits 0-9, A-F and x can be typed "
                                "here\n"
                                "Resolved id-vendor-id: KTP5281/Discover Identity/ID Header VDO, "
                                "USB Vendor ID\n"));
}

void EditingTest::scrollingCommitsTheEditBoxAndTheOptionBoxFollowsItsCell() {
    OpenExample("KTP6190.xml");
    // The small window makes the GPIO list taller than its viewport, so it has a scroll range to
    // move.
    window_->resize(900, 420);
    ClickTreeItem({"KTP6190", "GPIO Configuration"});
    auto* list = Control<QTableWidget>("1011");
    auto* bar = list->verticalScrollBar();
    // Without this pass the rows are not laid out yet, and the scroll bar maximum would still be
    // zero.
    QCoreApplication::processEvents();  // the list lays its rows out
    QVERIFY(bar->maximum() > 0);
    ClickValue(1);  // Entry 1 GPIO Pin
    auto* edit = Control<QLineEdit>("1004");
    QTest::keyClicks(edit, "5");
    // Scrolling with text typed but not yet committed: the check below expects the "5" stored in
    // row 1.
    bar->setValue(bar->maximum());
    // The box would now stand over another row: it committed to its own row and closed.
    QVERIFY(!edit->isVisible());
    QCOMPARE(Cell(1), QString("5"));

    bar->setValue(0);
    ClickValue(2);  // Entry 1 Function: an option list
    auto* options = Control<QComboBox>("1012");
    options->hidePopup();
    QVERIFY(options->isVisible());
    // After a one-step scroll, the open option box must have moved so that it still sits on row
    // 2's value cell.
    bar->setValue(1);
    const QRect cell = list->visualRect(list->model()->index(2, 1));
    // Both sides are in the configuration page's coordinates: the cell's corner is mapped from the
    // list's viewport.
    QCOMPARE(options->geometry().topLeft(), list->viewport()->mapTo(&Page(), cell.topLeft()));
}

void EditingTest::keyboardOpensCancelsAndMovesOn() {
    OpenExample("KTP5281.xml");
    ClickTreeItem({"KTP5281", "Discover Identity", "Product VDO"});
    auto* list = Control<QTableWidget>("1011");
    auto* edit = Control<QLineEdit>("1004");
    list->setFocus();
    list->setCurrentCell(0, 1);
    // F2 on the current value cell opens the edit box, just like a click.
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(edit->isVisible());
    QTest::keyClicks(edit, "0x1234");
    QTest::keyClick(edit, Qt::Key_Escape);  // cancelled: the old value stays
    QVERIFY(!edit->isVisible());
    QCOMPARE(Cell(0), QString("0x5281"));
    // Command 57643 is undo; the cancelled edit left nothing to undo.
    QVERIFY(!window_->Command(57643)->isEnabled());  // nothing to undo

    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(edit->isVisible());
    QTest::keyClicks(edit, "0x1234");
    QTest::keyClick(edit, Qt::Key_Tab);  // stored, and on to the next row
    QVERIFY(!edit->isVisible());
    QCOMPARE(Cell(0), QString("0x1234"));
    // Tab both committed row 0 and made row 1 current.
    QCOMPARE(list->currentRow(), 1);
    // The keypad Enter also opens the box, and it shows row 1's stored value.
    QTest::keyClick(list, Qt::Key_Enter);
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), QString("0x0100"));
}

// A box opened with Enter once stayed open after Enter on its stored entry; Escape did not
// close it, and the next arrow key changed the value past the list.
void EditingTest::anOptionBoxClosesOnEnterEscapeAndFocusLoss() {
    OpenExample("KTP5281.xml");
    ClickTreeItem({"KTP5281", "Discover Identity", "ID Header VDO"});
    auto* list = Control<QTableWidget>("1011");
    auto* options = Control<QComboBox>("1012");
    // Opens the option box from the keyboard on row 0. A failing check inside the lambda only
    // returns from the lambda; the slot is still marked failed.
    auto open = [&] {
        list->setFocus();
        list->setCurrentCell(0, 1);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(options->isVisible());
        QCOMPARE(options->currentText(), QString("No"));
    };
    // The list's Enter on the stored entry: a choice of nothing, the box closes.
    open();
    // Activating the index already shown is a choice of the stored entry; it must close the box
    // without recording an edit.
    emit options->activated(options->currentIndex());
    options->hidePopup();
    QVERIFY(!options->isVisible());
    // With the list closed: an arrow key opens it and changes nothing; Escape, Enter and the
    // focus leaving close the box.
    for (int way = 0; way < 3; ++way) {
        open();
        options->hidePopup();
        options->setFocus();
        QTest::keyClick(options, Qt::Key_Down);
        QCOMPARE(options->currentIndex(), 0);
        options->hidePopup();
        options->setFocus();
        if (way == 0)
            QTest::keyClick(options, Qt::Key_Escape);
        else if (way == 1)
            QTest::keyClick(options, Qt::Key_Return);
        else
            Control<QTreeView>("1010")->setFocus();
        // The message carries way's number, so a failure names the way out that left the box open.
        QVERIFY2(!options->isVisible(), qPrintable(QString::number(way)));
    }
    QCOMPARE(Cell(0), QString("No"));
    QVERIFY(!TabText().endsWith(" *"));
    QVERIFY(!window_->Command(57643)->isEnabled());  // nothing to undo
    // A real choice is stored, as an undoable edit, and closes the box.
    open();
    emit options->activated(1);
    QVERIFY(!options->isVisible());
    QCOMPARE(Cell(0), QString("Yes"));
    // Only a real change of the value enables undo.
    QVERIFY(window_->Command(57643)->isEnabled());
}

void EditingTest::undoAndRedoComeBackToTheSavedState() {
    OpenExample("KTP5281.xml");
    QAction* undo = window_->Command(57643);
    QAction* redo = window_->Command(57644);
    // Undo uses the platform's standard shortcut, and redo must also accept Ctrl+Y.
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(TabText(), QString("KTP5281.xml"));

    ClickTreeItem({"KTP5281", "Discover SVIDs"});
    // Button 1014 is Add: it appends an SVID, the first of the two edits that will be undone.
    Control<QPushButton>("1014")->click();
    ClickTreeItem({"KTP5281", "Discover Identity", "Product VDO"});
    TypeValue(0, "0x1234");
    QCOMPARE(TabText(), QString("KTP5281.xml *"));
    QVERIFY(undo->isEnabled());
    // The status tip names the command and parameter that undo would restore.
    QCOMPARE(undo->statusTip(), QString("Undo Product VDO: USB Product ID"));

    undo->trigger();
    QCOMPARE(Cell(0), QString("0x5281"));
    QVERIFY(redo->isEnabled());
    undo->trigger();  // the SVID added goes, and the project is as saved again
    // After both undos only SVID0 is left, and the tree keeps Discover SVIDs expanded and current,
    // as it was when the SVID was added.
    QCOMPARE(Page().TreeModel().rowCount(Item({"KTP5281", "Discover SVIDs"})), 1);
    QVERIFY(Control<QTreeView>("1010")->isExpanded(Item({"KTP5281", "Discover SVIDs"})));
    QCOMPARE(Control<QTreeView>("1010")->currentIndex(), Item({"KTP5281", "Discover SVIDs"}));
    QCOMPARE(TabText(), QString("KTP5281.xml"));
    QVERIFY(!undo->isEnabled());
    redo->trigger();
    redo->trigger();
    QCOMPARE(Cell(0), QString("0x1234"));
    QCOMPARE(TabText(), QString("KTP5281.xml *"));
    // The redo is logged with the same name that the undo status tip used.
    QVERIFY(TakeLog().endsWith("Redo Product VDO: USB Product ID\n"));
}

void EditingTest::unsavedChangesAreAskedAboutOnEveryWayOut() {
    OpenExample("KTP5281.xml");
    bool exited = false;
    // Replacing exitProcess keeps the test process alive; the flag records that the exit command
    // got as far as ending the tool.
    window_->exitProcess = [&exited] { exited = true; };
    ClickTreeItem({"KTP5281", "Discover Identity", "Product VDO"});
    TypeValue(0, "0x1234");
    // The file's bytes are taken before any save, so the discard step can prove that the file was
    // not rewritten.
    const QByteArray onDisk = [this] {
        QFile file(Path("KTP5281.xml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const QString question =
        "save? The project \"KTP5281.xml\" has unsaved changes.\n"
        "Do you want to save them?";
    // Cancel keeps everything: no exit, no new project, no other file opened, no close.
    dialogs_.answers = {"cancel"};
    window_->Command(32783)->trigger();
    QVERIFY(!exited);
    dialogs_.answers = {"cancel"};
    window_->Command(32780)->trigger();
    dialogs_.answers = {"cancel"};
    window_->Command(32781)->trigger();
    dialogs_.answers = {"cancel"};
    window_->View().OpenProjectFile(Path("KTP6190.xml"));  // as a recent-project entry does
    dialogs_.answers = {"cancel"};
    // close returns false because the window refused the close event after Cancel.
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    // Each of the five ways out asked the same question exactly once, and none went further.
    QCOMPARE(dialogs_.asked, QStringList(5, question));
    QCOMPARE(Cell(0), QString("0x1234"));

    // Discard lets the edit go; the file is as it was.
    dialogs_.asked.clear();
    // "no" discards the edit. The open command then goes on to its file dialog, which gets the
    // second answer.
    dialogs_.answers = {"no", Path("KTP6190.xml")};
    window_->Command(32781)->trigger();
    QCOMPARE(dialogs_.asked, (QStringList{question, "open XML File(*.xml) xml"}));
    QCOMPARE(TabText(), QString("KTP6190.xml"));
    QFile file(Path("KTP5281.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), onDisk);

    // Save writes the project's own file, then the tool ends.
    ClickTreeItem({"KTP6190", "Discover Identity", "Product VDO"});
    TypeValue(0, "0x4321");
    dialogs_.asked.clear();
    dialogs_.answers = {"yes"};
    window_->Command(32783)->trigger();
    QVERIFY(exited);
    QFile saved(Path("KTP6190.xml"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("0x4321"));
    // Saving to the project's known file needs no save dialog, so the question was the only
    // prompt.
    QCOMPARE(dialogs_.asked.size(), 1);
    // Clean now: closing asks nothing.
    QVERIFY(window_->close());
}

void EditingTest::saveUsesTheProjectsFileAndSaveAsAsksBeforeReplacing() {
    OpenExample("KTP5281.xml");
    ClickTreeItem({"KTP5281", "Discover Identity", "Product VDO"});
    TypeValue(0, "0x1234");
    // The project already has a file, so Save writes it without asking, and the tab loses its "
    // *".
    window_->Command(32782)->trigger();  // Ctrl+S: no dialog, its own file
    QVERIFY(dialogs_.asked.isEmpty());
    QCOMPARE(TabText(), QString("KTP5281.xml"));
    QCOMPARE(window_->Command(32782)->shortcut(), QKeySequence(QKeySequence::Save));

    // The Save As dialog gets the other project's path, and "no" declines the replace question.
    dialogs_.answers = {Path("KTP6190.xml"), "no"};
    window_->Command(57604)->trigger();  // Save As onto an existing file, not replaced
    QCOMPARE(dialogs_.asked,
             (QStringList{"save Save File(*.xml) xml",
                          "ask \"KTP6190.xml\" already exists.\nDo you want to replace it?"}));
    QFile other(Path("KTP6190.xml"));
    QVERIFY(other.open(QIODevice::ReadOnly));
    // The declined file still begins with its own KTP6190 project header.
    QVERIFY(other.readAll().startsWith("[PROJECT_LIST_START]\r\r\n{KTP6190"));
    // Answering yes replaces the file, and the tab follows the new name.
    dialogs_.answers = {Path("KTP6190.xml"), "yes"};
    window_->Command(57604)->trigger();
    QCOMPARE(TabText(), QString("KTP6190.xml"));
    QVERIFY(TakeLog().endsWith("Save project to file:\n" + Path("KTP6190.xml") + "\n"));
}

void EditingTest::helpShowsAsTooltipAndOldHighlightGoes() {
    OpenExample("KTP5281.xml");
    ClickTreeItem({"KTP5281", "Sink Capabilities", "PDO1"});
    auto* list = Control<QTableWidget>("1011");
    QCOMPARE(list->item(0, 0)->toolTip(),
             QString("PDO type; Battery and Variable switch the parameter set"));
    // The value cell's status tip repeats the help shown on the parameter name, so the status bar
    // can show it for either cell.
    QCOMPARE(list->item(0, 1)->statusTip(), list->item(0, 0)->toolTip());
    list->setCurrentCell(3, 1);
    QCOMPARE(window_->statusBar()->currentMessage(), list->item(3, 0)->statusTip());
    ClickTreeItem({"KTP5281", "Port Configuration"});
    // Selecting another command leaves the new list with no current row and no selection.
    QCOMPARE(list->currentRow(), -1);
    QVERIFY(list->selectedItems().isEmpty());
    // Add and Remove follow the selection after a project is opened: none is selected.
    ClickTreeItem({"KTP5281", "Discover SVIDs"});
    QVERIFY(Control<QPushButton>("1014")->isEnabled());
    OpenExample("KTP6190.xml");
    // Opening a project clears the tree selection, and Add follows it into the disabled state.
    QVERIFY(!Control<QPushButton>("1014")->isEnabled());
}

// For each menu, the letter after the first '&' must be unique among its visible actions. For
// example, "&Export Text" takes 'e'. Separators, hidden actions, texts with no '&' and digit
// mnemonics such as the numbered recent-file entries are skipped.
void EditingTest::eachMenuItemHasAMnemonicOfItsOwn() {
    for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>()) {
        QSet<QChar> keys;
        for (QAction* action : menu->actions()) {
            const QString text = action->text();
            const qsizetype amp = text.indexOf('&');
            if (action->isSeparator() || !action->isVisible() || amp < 0 ||
                text.at(amp + 1).isDigit())
                continue;
            const QChar key = text.at(amp + 1).toLower();
            QVERIFY2(!keys.contains(key), qPrintable(menu->title() + ": " + text));
            keys.insert(key);
        }
    }
    // The texts stay as the window has always shown them.
    QCOMPARE(window_->Command(32783)->text().remove('&'), QString("Exit"));
    QCOMPARE(window_->Command(32787)->text(), QString("&Export Text"));
}

void EditingTest::importTextAsksBeforeRebuildingStaleChecksums() {
    // A vendor record "AB" whose data byte was edited after the export: its checksum is stale.
    QFile text(Path("edited.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(
        "0x09 0x40 0x08 0x03 0x41 0x00 0x43 0x00 0x00 0x00 0x29 0xFF 0xFF 0xFF 0xFF 0xFF\n"
        "0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF\n");
    text.close();
    const QString question =
        "ask 1 record checksum(s) in the text do not match their bytes (see "
        "the log).\nRebuild them from the bytes and import?";
    // The first answer is the text file for the open dialog, the second refuses the checksum
    // question.
    dialogs_.answers = {Path("edited.txt"), "no"};
    window_->Command(32788)->trigger();
    QCOMPARE(dialogs_.asked, (QStringList{"open Text File(*.txt) txt", question}));
    // Refusing the question leaves no HEX file behind.
    QVERIFY(!QFile::exists(Path("edited.hex")));
    QVERIFY(
        TakeLog().contains("Record at text line 1 (identifier 0x40): checksum 0x29, its "
                           "bytes need 0x28\n"));
    dialogs_.asked.clear();
    // With yes, the import goes on and asks where to save the HEX file.
    dialogs_.answers = {Path("edited.txt"), "yes", Path("edited.hex")};
    window_->Command(32788)->trigger();
    QCOMPARE(dialogs_.asked,
             (QStringList{"open Text File(*.txt) txt", question, "save Hex File(*.hex) hex"}));
    QFile hex(Path("edited.hex"));
    QVERIFY(hex.open(QIODevice::ReadOnly));
    // The written HEX file holds the record with the checksum rebuilt from its bytes.
    QVERIFY(hex.readAll().contains(":10E000000940080341004300000028"));
}

// The log already holds the window's start-up lines, so there is text to select; the check just
// below confirms it.
void EditingTest::newLogLinesStayOutOfTheUsersSelection() {
    auto* log = Page().findChild<QPlainTextEdit*>("1013");
    QTextCursor selection = log->textCursor();
    selection.movePosition(QTextCursor::Start);
    selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    log->setTextCursor(selection);
    const QString selected = log->textCursor().selectedText();
    QVERIFY(!selected.isEmpty());
    window_->Command(32789)->trigger();  // logs "No device found!"
    QVERIFY(log->toPlainText().endsWith("No device found!\n"));
    // The appended line is in the log but not in the selection, which still covers exactly the old
    // text.
    QCOMPARE(log->textCursor().selectedText(), selected);
}

void EditingTest::theProgramOpensTheProjectNamedOnItsCommandLine() {
    // The real program, started in the folder with a project argument, remembers the project
    // it opened in the recent list of its settings.
    const QString home = Path("home");
    // arg fills %1, %2 and %3; %2 appears twice and both copies become home. %4 is left for the
    // per-call arg below, for example "KTP5281.xml". HOME and XDG_CONFIG_HOME send the program's
    // settings into the temporary folder.
    const QString command = QStringLiteral(
                                "cd '%1' && HOME='%2' XDG_CONFIG_HOME='%2/config' "
                                "QT_QPA_PLATFORM=offscreen KTP_EXIT_WHEN_SHOWN=1 '%3' %4 "
                                ">/dev/null 2>&1")
                                .arg(dir_->path(), home, QStringLiteral(KTPTOOL_PATH));
    // std::system returns 0 only when the shell, and so the program, ended with status 0.
    QCOMPARE(std::system(command.arg("KTP5281.xml").toLocal8Bit().constData()), 0);
    // QSettings in IniFormat under XDG_CONFIG_HOME: the program's own settings file inside the
    // temporary home.
    QSettings settings(home + "/config/Local AppWizard-Generated Applications/KTPTool.conf",
                       QSettings::IniFormat);
    QCOMPARE(settings.value("Recent File List").toStringList(),
             QStringList{QFileInfo(Path("KTP5281.xml")).absoluteFilePath()});
    // A project that cannot be read still opens the window, which says why in its log.
    QCOMPARE(std::system(command.arg("missing.xml").toLocal8Bit().constData()), 0);
    // The reason is checked in this test's own window, by opening the same missing file there.
    window_->View().OpenProjectFile(Path("missing.xml"));
    const QString log = TakeLog();
    QVERIFY2(
        log.contains("Cannot read project file:\n" + Path("missing.xml") + "\nfile not found\n"),
        qPrintable(log));
}

// QTEST_MAIN creates the application and runs every private slot, calling init before each slot
// and cleanup after it.
QTEST_MAIN(EditingTest)
#include "EditingTest.moc"
