// SPDX-License-Identifier: Apache-2.0
// The updater handshake as the main window runs it: its two timers, a fake updater (a shell
// script under the updater's name) answering in a temporary working folder, and the Auto Update
// dialog with Yes and Cancel. The test fires the timer ticks itself instead of waiting seconds.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "ScriptedDialogs.h"
#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/MainView.h"
#include "app/MainWindow.h"

namespace fs = std::filesystem;
using namespace ktp::app;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty expectation instead of failing here.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An answer of the updater naming the tool, a list file the installation has, one it lacks
// and an entry without a comma.
const char* const kFinalList =
    "Update Folder: Caravel/2\n"
    "Main Exe: KTPTool.exe\n"
    "[Update_File_Start]\n"
    "1KTPTool.exe,4.1\n"
    "2default5281.lst,7\n"
    "3absent.lst,7\n"
    "4NoComma.exe\n"
    "[Update_File_End]\n";

}  // namespace

// Each test function builds its own MainWindow over a fresh temporary working folder, and the test
// fires the handshake timers' ticks by hand through OnTimer.
class UpdateHandshakeTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void timersAreTheFramesAndDoNothingWithoutAnUpdater();
    void answersOfTheUpdater_data();
    void answersOfTheUpdater();

  private:
    // Resolves a name inside the temporary working folder, so it is usable only between init and
    // cleanup, while dir_ is set.
    QString Path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
    // The fake updater: on its first launch it writes `answer` to `answerFile` (written beside
    // and renamed, so a poll never sees half of it); launched again with Download.lst present
    // it leaves "second-launch" behind.
    void WriteUpdater(const QByteArray& answerFile, const QByteArray& answer, bool executable);
    // Reads the window's log from the plain-text edit named 1013 on the configuration page; the
    // page must carry that child, since the result of findChild is used without a check.
    QString Log() const {
        return window_->View().Configuration().findChild<QPlainTextEdit*>("1013")->toPlainText();
    }

    // Recreated in init for each test function; its path is the window's working folder and the
    // folder the fake updater writes into.
    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs dialogs_;  // never asked
    // Built inside each test rather than in init, so answersOfTheUpdater can write the fake
    // updater before the constructor starts timer 1.
    std::unique_ptr<MainWindow> window_;
};

// Files/ gets only default5281.lst, so of kFinalList's list entries 2default5281.lst is a file the
// installation has and 3absent.lst one it lacks.
void UpdateHandshakeTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    const fs::path work = dir_->path().toStdString();
    fs::create_directories(work / "Files");
    fs::copy_file(fs::path(KTP_SOURCE_DIR) / "Files" / "default5281.lst",
                  work / "Files" / "default5281.lst");
}

// Resets the window before the folder, so the folder is removed only after the window is gone.
void UpdateHandshakeTest::cleanup() {
    window_.reset();
    dir_.reset();
}

// With an empty answerFile the script only touches first-launch and writes no answer, which is
// what the silent row relies on.
void UpdateHandshakeTest::WriteUpdater(const QByteArray& answerFile, const QByteArray& answer,
                                       bool executable) {
    QFile answerText(Path("answer.txt"));
    QVERIFY(answerText.open(QIODevice::WriteOnly));
    answerText.write(answer);
    answerText.close();
    QFile script(Path("KTPTool_Updater.exe"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\n"
        "if [ -f Download.lst ]; then touch second-launch; exit 0; fi\n"
        "touch first-launch\n");
    // The name is placed in single quotes inside the script; the cp-then-mv pair makes the answer
    // appear under that name in one rename.
    if (!answerFile.isEmpty())
        script.write("cp answer.txt answer.tmp && mv answer.tmp '" + answerFile + "'\n");
    script.close();
    // Only the owner's execute bit is added; without it the launch fails, and the not-executable
    // row expects that failure in the log.
    if (executable)
        script.setPermissions(script.permissions() | QFile::ExeOwner);
}

// Right after construction timer 1 runs as a 500 ms single shot and timer 2 is idle at 1000 ms;
// with no updater script, tick 1 stops timer 1, starts nothing and writes no Update.ini, and ticks
// 2 and 3 add nothing to the log.
void UpdateHandshakeTest::timersAreTheFramesAndDoNothingWithoutAnUpdater() {
    window_ =
        std::make_unique<MainWindow>(dir_->path().toStdString(), dialogs_, Path("settings.ini"));
    QTimer* timer1 = window_->HandshakeTimer(1);
    QTimer* timer2 = window_->HandshakeTimer(2);
    QVERIFY(timer1->isActive());
    QVERIFY(timer1->isSingleShot());
    QCOMPARE(timer1->interval(), 500);
    QVERIFY(!timer2->isActive());
    QCOMPARE(timer2->interval(), 1000);

    const QString before = Log();
    window_->OnTimer(1);
    QVERIFY(!timer1->isActive());
    QVERIFY(!timer2->isActive());
    QVERIFY(!QFile::exists(Path("Update.ini")));
    window_->OnTimer(2);
    window_->OnTimer(3);
    QCOMPARE(Log(), before);
}

// Columns: the answer file the script writes (empty for none), its text, whether the script may
// run, the object name of the button to click (empty when no dialog is expected), the timer-2
// ticks until it stops, the log added after tick 1, and whether the window closes.
void UpdateHandshakeTest::answersOfTheUpdater_data() {
    QTest::addColumn<QByteArray>("answerFile");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("closed");

    QTest::newRow("update, Yes") << QByteArray("Final.lst") << QByteArray(kFinalList) << true
                                 << "1027" << 1 << "Got Update list ... \n"
                                 << true;
    QTest::newRow("update, Cancel") << QByteArray("Final.lst") << QByteArray(kFinalList) << true
                                    << "1018" << 1 << "Got Update list ... \n"
                                    << false;
    // The only entry differs from the copied default5281.lst just in the case of its first letter;
    // no dialog and no Download.lst are expected.
    QTest::newRow("nothing concerns us")
        << QByteArray("Final.lst")
        << QByteArray("[Update_File_Start]\n1Default5281.lst,7\n[Update_File_End]\n") << true << ""
        << 1 << "Exist file no need update ...\n"
        << false;
    QTest::newRow("error") << QByteArray("Error.lst") << QByteArray() << true << "" << 1
                           << "Network or list abnormal!\n"
                           << false;
    QTest::newRow("no need") << QByteArray("NoNeedUpdate.lst") << QByteArray() << true << "" << 1
                             << "Ready ...\n"
                             << false;
    // With no answer, timer 2 runs 11 ticks before stopping itself with the time-out line.
    QTest::newRow("silent") << QByteArray() << QByteArray() << true << "" << 11
                            << "Update list check timout!\n"
                            << false;
    // The failed start is logged after tick 1, yet the wait goes on and still times out after 11
    // ticks, as in the silent row.
    QTest::newRow("not executable")
        << QByteArray("Final.lst") << QByteArray(kFinalList) << false << "" << 11
        << "KTPTool_Updater.exe could not be started: Permission denied\n"
           "Update list check timout!\n"
        << false;
}

// Stops timer 1 so only the test drives ticks, fires tick 1 by hand, then fires timer 2 until it
// stops while a queued callback answers the modal dialog.
void UpdateHandshakeTest::answersOfTheUpdater() {
    QFETCH(QByteArray, answerFile);
    QFETCH(QByteArray, answer);
    QFETCH(bool, executable);
    QFETCH(QString, button);
    QFETCH(int, ticks);
    QFETCH(QString, log);
    QFETCH(bool, closed);
    WriteUpdater(answerFile, answer, executable);
    window_ =
        std::make_unique<MainWindow>(dir_->path().toStdString(), dialogs_, Path("settings.ini"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTimer* timer2 = window_->HandshakeTimer(2);
    // Keeps timer 1 from firing on its own while the QTRY_VERIFY waits below spin the event loop.
    window_->HandshakeTimer(1)->stop();
    // Only log text added after this point is compared, so lines written during construction do
    // not count.
    const auto logStart = Log().size();

    // Tick 1 writes Update.ini with CRLF line ends, starts timer 2 and launches the script when it
    // exists.
    window_->OnTimer(1);
    QCOMPARE(ReadAll(Path("Update.ini")), QByteArray("Main_Exe: KTP52xx_6190_Family "
                                                     "Custom_Configuration_Tool.exe\r\n"
                                                     "Remote_Folder: Caravel\r\n"
                                                     "Remote_IniFile: Update.list\r\n"));
    QVERIFY(timer2->isActive());
    // Waiting for the script's own files puts the answer on disk before timer 2 is polled, which
    // is why the answer rows finish on their first tick.
    if (executable)
        QTRY_VERIFY(QFile::exists(Path("first-launch")));
    if (!answerFile.isEmpty() && executable)
        QTRY_VERIFY(QFile::exists(Path(answerFile.constData())));

    QString shown;
    bool dialogSeen = false;
    // Queued with zero delay, it runs once the event loop turns, such as in the loop the modal
    // dialog spins during OnTimer(2); it returns at once when no modal widget is up or the row
    // names no button.
    QTimer::singleShot(0, qApp, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || button.isEmpty())
            return;
        dialogSeen = true;
        // Checks the dialog's object name and title, keeps the list text from the edit named 1004,
        // then clicks the row's button, which ends the dialog's loop.
        QCOMPARE(dialog->objectName(), QStringLiteral("139"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Auto Update"));
        shown = dialog->findChild<QPlainTextEdit*>("1004")->toPlainText();
        dialog->findChild<QPushButton*>(button)->click();
    });
    // Counts ticks until timer 2 goes inactive; the cap of 20 turns a timer that never stops into
    // a failed count instead of an endless loop.
    int fired = 0;
    while (timer2->isActive() && fired < 20) {
        window_->OnTimer(2);
        ++fired;
    }
    QCOMPARE(fired, ticks);
    QCOMPARE(Log().mid(logStart), log);
    QCOMPARE(dialogSeen, !button.isEmpty());
    if (dialogSeen)
        // Every file Download.lst will name is shown, an entry without a comma too.
        QCOMPARE(shown, QStringLiteral("KTPTool.exe\ndefault5281.lst\nNoComma.exe\n"));
    // An answer is consumed; only the time-out leaves a late one on disk.
    if (ticks == 1)
        QVERIFY(!QFile::exists(Path(answerFile.constData())));

    if (closed) {
        // Download.lst repeats the answer with CRLF line ends, writes Update Folder as
        // Remote_Folder and drops 3absent.lst, the entry whose file Files/ lacks.
        QCOMPARE(ReadAll(Path("Download.lst")), QByteArray("Remote_Folder: Caravel/2\r\n"
                                                           "Main_Exe: KTPTool.exe\r\n"
                                                           "[Update_File_Start]\r\n"
                                                           "1KTPTool.exe,4.1\r\n"
                                                           "2default5281.lst,7\r\n"
                                                           "4NoComma.exe\r\n"
                                                           "[Update_File_End]\r\n"));
        // The close is queued: the window is still there when the dialog has gone.
        QVERIFY(window_->isVisible());
        QTRY_VERIFY(!window_->isVisible());
        // The script's second launch finds Download.lst and touches second-launch, showing the
        // updater was started again after the list was written.
        QTRY_VERIFY(QFile::exists(Path("second-launch")));
    } else {
        // The 50 ms wait lets a queued close run, if there is one, before visibility is checked.
        QVERIFY(!QFile::exists(Path("Download.lst")));
        QTest::qWait(50);
        QVERIFY(window_->isVisible());
    }
}

QTEST_MAIN(UpdateHandshakeTest)
#include "UpdateHandshakeTest.moc"
