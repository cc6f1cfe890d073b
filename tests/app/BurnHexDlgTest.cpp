// SPDX-License-Identifier: Apache-2.0
// The FW Programming dialog on the chip simulator as a user sees it: the controls by their ids,
// programming the generated data with the log and both progress bars following, a hex file
// whose CRC is wrong, the dump dispatch, service buttons and closing or exiting during a run.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "ScriptedDialogs.h"
#include "app/BurnHexDlg.h"
#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "device/ChipSimulator.h"
#include "state/CommandTree.h"

namespace fs = std::filesystem;
using namespace ktp::app;

namespace {

// The log's percentages in order, and whether each line before the result is one.
QStringList Percentages(const QString& log) {
    QStringList found;
    const QRegularExpression line(QStringLiteral("^(\\d+)%$"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(log); it.hasNext();)
        found.append(it.next().captured(1));
    return found;
}

// A run that succeeded ends its log with what the chip now holds, read back.
bool RunEnded(const QString& log) {
    static const QRegularExpression end(
        QStringLiteral("Update finish \\.\\.\\.\\nThe chip now holds:\\n"
                       "(Area \\d (CRC32 = [0-9a-f]{8}|is empty\\.)\\n)+$"));
    return end.match(log).hasMatch();
}

}  // namespace

class BurnHexDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void programsTheGeneratedDataWhileTheDialogStaysUsable();
    void wrongCrcFileIsNeverProgrammed();
    void dumpDispatchIsCaseSensitive();
    void closingOrExitingDuringARunLetsItFinish();
    void startNamesAndChecksWhatItPrograms();
    void hexFileIsCheckedByItsRecords();

  private:
    ConfigurationPage& Page() { return window_->View().Configuration(); }
    QString Log() { return Page().findChild<QPlainTextEdit*>("1013")->toPlainText(); }
    // Opens the example project and generates its customer data into generated.hex.
    void Generate();
    // Opens the dialog and runs `step` on it while it is shown.
    void WithDialog(const std::function<void(QDialog&)>& step);
    QByteArray CustomerFlash(size_t length);
    template <typename T>
    static T* In(QDialog& dialog, const char* id) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(id));
        if (!found)
            qFatal("no control %s", id);
        return found;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

void BurnHexDlgTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    const fs::path work = dir_->path().toStdString();
    const fs::path source = KTP_SOURCE_DIR;
    fs::create_directories(work / "Files");
    for (const auto& entry : fs::directory_iterator(source / "Files"))
        fs::copy_file(entry.path(), work / "Files" / entry.path().filename());
    fs::copy_file(source / "examples" / "Device.ini", work / "Device.ini");
    fs::copy_file(source / "examples" / "KTP6190.xml", work / "KTP6190.xml");
    dialogs_ = ScriptedDialogs();
    window_ = std::make_unique<MainWindow>(work, dialogs_, dir_->filePath("settings.ini"));
    window_->HandshakeTimer(1)->stop();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void BurnHexDlgTest::cleanup() {
    window_.reset();
    dir_.reset();
}

void BurnHexDlgTest::Generate() {
    window_->View().OpenProjectFile(dir_->filePath("KTP6190.xml"));
    dialogs_.answers = {dir_->filePath("generated.hex")};
    window_->Command(32786)->trigger();
    QVERIFY(QFile::exists(dir_->filePath("generated.hex")));
}

void BurnHexDlgTest::WithDialog(const std::function<void(QDialog&)>& step) {
    bool ran = false;
    QTimer::singleShot(0, qApp, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ran = true;
        step(*dialog);
        dialog->close();
    });
    window_->Command(32789)->trigger();
    QVERIFY(ran);
}

QByteArray BurnHexDlgTest::CustomerFlash(size_t length) {
    auto* simulator = dynamic_cast<ktp::SimulatorBackend*>(Page().Session().backend.get());
    if (!simulator)
        return {};
    const auto flash = simulator->chip(0)->Flash();
    return QByteArray(reinterpret_cast<const char*>(flash.data()) + ktp::kCustomerFlashAddress,
                      static_cast<qsizetype>(length));
}

void BurnHexDlgTest::programsTheGeneratedDataWhileTheDialogStaysUsable() {
    QCOMPARE(Log().count(QStringLiteral("Simulated chip: programming goes to the chip "
                                        "simulator, no hardware is written.\n")),
             1);
    Generate();
    const auto logStart = Log().size();
    WithDialog([&](QDialog& dialog) {
        QCOMPARE(dialog.objectName(), QStringLiteral("138"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("FW Programming"));
        for (const char* id : {"1012", "1014", "1013", "1004", "1023", "1024", "1028", "1029",
                               "1027", "1021", "1025", "1026", "1022"})
            QVERIFY2(dialog.findChild<QWidget*>(id), id);
        for (const char* hidden : {"1013", "1025", "1026"})
            QVERIFY2(!In<QWidget>(dialog, hidden)->isVisible(), hidden);
        QCOMPARE(In<QComboBox>(dialog, "1012")->currentIndex(), 0);
        QVERIFY(!In<QLineEdit>(dialog, "1004")->isEnabled());
        auto* start = In<QPushButton>(dialog, "1024");
        QVERIFY(start->isEnabled());
        start->click();
        // The worker programs while the dialog takes service buttons; they wait their turn at
        // the channel and leave the run whole.
        QTRY_VERIFY(Log().mid(logStart).contains(QStringLiteral("\n0%\n")));
        In<QPushButton>(dialog, "1027")->click();
        In<QPushButton>(dialog, "1028")->click();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnded(Log()), 60000);
        auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progress"));
        QCOMPARE(bar->value(), 100);
        QVERIFY2(bar->text().contains(QStringLiteral("succeeded")), qPrintable(bar->text()));
    });
    const QString run = Log().mid(logStart);
    const QStringList percentages = Percentages(run);
    QVERIFY(percentages.size() > 2);
    QCOMPARE(percentages.first(), QStringLiteral("0"));
    QCOMPARE(percentages.last(), QStringLiteral("100"));
    for (qsizetype i = 1; i < percentages.size(); ++i)
        QVERIFY(percentages[i].toInt() > percentages[i - 1].toInt());
    QVERIFY(run.contains(QStringLiteral("\n100%\n")));
    QVERIFY(run.contains(
        QStringLiteral("after the last write: all match.\nFlash Update Succeeded!\n")));
    QVERIFY(!run.contains(QStringLiteral("Failed")));
    auto* statusBar = window_->statusBar()->findChild<QProgressBar*>(QStringLiteral("progress"));
    QCOMPARE(statusBar->value(), 100);

    const ktp::DeviceState& device = Page().Page().device;
    QCOMPARE(CustomerFlash(device.FlashLength),
             QByteArray(reinterpret_cast<const char*>(device.FlashImage.data()),
                        static_cast<qsizetype>(device.FlashLength)));
}

void BurnHexDlgTest::wrongCrcFileIsNeverProgrammed() {
    Generate();
    QFile generated(dir_->filePath("generated.hex"));
    QVERIFY(generated.open(QIODevice::ReadOnly));
    QByteArray text = generated.readAll();
    // The first data record: its first data byte changes, so the area's CRC32 no longer fits.
    const qsizetype record = text.indexOf(":10E000");
    QVERIFY(record >= 0);
    const QByteArray firstRow = QByteArray::fromHex(text.mid(record + 9, 32));
    text[record + 9] = text[record + 9] == '0' ? '1' : '0';
    // The line's own checksum follows the byte, so that only the area's CRC32 is wrong.
    const qsizetype end = text.indexOf("\r\n", record);
    const QByteArray bytes = QByteArray::fromHex(text.mid(record + 1, end - record - 3));
    unsigned sum = 0;
    for (const char b : bytes)
        sum += static_cast<unsigned char>(b);
    text.replace(
        end - 2, 2,
        QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper());
    QFile bad(dir_->filePath("bad.hex"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(text);
    bad.close();

    WithDialog([&](QDialog& dialog) {
        auto* source = In<QComboBox>(dialog, "1012");
        auto* start = In<QPushButton>(dialog, "1024");
        source->setCurrentIndex(1);
        QVERIFY(!start->isEnabled());
        QVERIFY(In<QLineEdit>(dialog, "1004")->isEnabled());
        dialogs_.answers = {dir_->filePath("bad.hex")};
        In<QPushButton>(dialog, "1023")->click();
        QCOMPARE(In<QLineEdit>(dialog, "1004")->text(), dir_->filePath("bad.hex"));
        QVERIFY(Log().endsWith(QStringLiteral("CRC32 not match, pls. check Hex file!\n")));
        QVERIFY(!start->isEnabled());
        // Back to the generated data and over again: the rejected file never became the image.
        source->setCurrentIndex(0);
        source->setCurrentIndex(1);
        QVERIFY(!start->isEnabled());
        source->setCurrentIndex(0);
        QVERIFY(start->isEnabled());
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnded(Log()), 60000);
    });
    QCOMPARE(CustomerFlash(16), firstRow);
}

void BurnHexDlgTest::dumpDispatchIsCaseSensitive() {
    // Without generated data the dialog opens on the hex file source, with the edit enabled.
    WithDialog([&](QDialog& dialog) {
        auto* edit = In<QLineEdit>(dialog, "1004");
        QVERIFY(edit->isEnabled());
        const QString refused = QStringLiteral("Pls. set index 0 - 3 in Editbox!\n");
        for (const char* text : {"Customer", "customer", "4", "0"}) {
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(text));
            In<QPushButton>(dialog, "1029")->click();
            const bool accepted = QByteArray(text) == "customer" || QByteArray(text) == "0";
            QVERIFY2(Log().endsWith(refused) != accepted, text);
        }
    });
}

void BurnHexDlgTest::closingOrExitingDuringARunLetsItFinish() {
    Generate();
    // Exit right after Start: the run goes on without the dialog.
    WithDialog([&](QDialog& dialog) { In<QPushButton>(dialog, "1024")->click(); });
    QVERIFY(Page().Session().run.Active());
    window_->close();
    QVERIFY(window_->isVisible());
    const QString closing =
        QStringLiteral("The tool will close when the programming run has ended.");
    QVERIFY(Log().contains(closing + "\n"));
    QCOMPARE(window_->statusBar()->currentMessage(), closing);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 60000);
    QVERIFY(RunEnded(Log()));
    QCOMPARE(window_->statusBar()->findChild<QProgressBar*>(QStringLiteral("progress"))->value(),
             100);

    // "&Exit" during a run ends the process only once the run has ended.
    window_->show();
    bool exited = false;
    window_->exitProcess = [&] {
        QVERIFY(!Page().Session().run.Active());
        exited = true;
    };
    WithDialog([&](QDialog& dialog) { In<QPushButton>(dialog, "1024")->click(); });
    QVERIFY(Page().Session().run.Active());
    window_->Command(32783)->trigger();
    window_->Command(32783)->trigger();
    QVERIFY(!exited);
    QTRY_VERIFY_WITH_TIMEOUT(exited, 60000);
    QVERIFY(RunEnded(Log()));
    // The result belongs to this project: another one opened clears it from the status bar.
    auto* progress = window_->statusBar()->findChild<QProgressBar*>(QStringLiteral("progress"));
    QVERIFY(!progress->isHidden());
    emit window_->View().ProjectReplaced();
    QVERIFY(progress->isHidden());

    // A window destroyed during a run ends the run before its log goes.
    WithDialog([&](QDialog& dialog) { In<QPushButton>(dialog, "1024")->click(); });
    QVERIFY(Page().Session().run.Active());
    window_.reset();
}

// Start once programmed the data generated last, checked against the project open now, and the
// dialog named only the project: now it names what it programs, with its CRC32s, and checks the
// state the data came from.
void BurnHexDlgTest::startNamesAndChecksWhatItPrograms() {
    Generate();
    const QString saved = QFileInfo(dir_->filePath("generated.hex")).absoluteFilePath();
    QString areaCrc;
    WithDialog([&](QDialog& dialog) {
        const QString text = In<QLabel>(dialog, "programs")->text();
        QVERIFY2(text.startsWith("Start programs: data generated from project KTP6190.xml at "),
                 qPrintable(text));
        QVERIFY2(text.contains("\nSaved to " + saved + "\n"), qPrintable(text));
        QVERIFY2(!text.contains("changed since"), qPrintable(text));
        const QRegularExpression crc(QStringLiteral("Area 0 CRC32 ([0-9a-f]{8})"));
        const auto match = crc.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        areaCrc = match.captured(1);
    });

    // Genarate Hex cancelled at its file dialog keeps the data, which no file holds.
    dialogs_.answers = {QString()};
    window_->Command(32786)->trigger();
    WithDialog([&](QDialog& dialog) {
        QVERIFY(In<QLabel>(dialog, "programs")->text().contains("Never saved to a file."));
    });

    // The project changes after the run: Start says so and asks; No programs nothing.
    ktp::DataList& page = Page().Page();
    bool changed = false;  // a PDO of 3 A becomes one of 1.5 A
    for (ktp::ItemId item : page.tree.AllItems()) {
        const int record = page.tree.Data(item);
        for (int slot = 2; slot < 40 && !changed; ++slot) {
            if (page.values.Get(record, slot) == "3000") {
                page.values.Set(record, slot, "1500");
                changed = true;
            }
        }
    }
    QVERIFY(changed);
    WithDialog([&](QDialog& dialog) {
        QVERIFY(
            In<QLabel>(dialog, "programs")->text().contains("The open project has changed since."));
        dialogs_.answers = {"no"};
        dialogs_.asked.clear();
        In<QPushButton>(dialog, "1024")->click();
        QCOMPARE(dialogs_.asked.size(), 1);
        QVERIFY2(dialogs_.asked[0].contains("The project has changed since the data to program"),
                 qPrintable(dialogs_.asked[0]));
        QVERIFY(
            Log().endsWith("Program cancelled: the data to program are older than the project.\n"));
        QVERIFY(!Page().Session().run.Active());
        // Yes generates again and programs those; the chip's CRC32s follow the run.
        dialogs_.answers = {"yes"};
        In<QPushButton>(dialog, "1024")->click();
        QVERIFY(!In<QLabel>(dialog, "programs")->text().contains("changed since"));
        QTRY_VERIFY_WITH_TIMEOUT(Log().contains("The chip now holds:\nArea 0 CRC32 = "), 60000);
    });
    const QString log = Log();
    const QString held = log.mid(log.lastIndexOf("The chip now holds:\nArea 0 CRC32 = ") + 35, 8);
    QVERIFY2(held != areaCrc, qPrintable(held));  // the changed project's data, not the old
    // What the dialog says Start programs is what the chip holds afterwards.
    WithDialog([&](QDialog& dialog) {
        QVERIFY(In<QLabel>(dialog, "programs")->text().contains("Area 0 CRC32 " + held));
    });
    const ktp::DeviceState& device = Page().Page().device;
    QCOMPARE(CustomerFlash(device.FlashLength),
             QByteArray(reinterpret_cast<const char*>(device.FlashImage.data()),
                        static_cast<qsizetype>(device.FlashLength)));
}

// A HEX file as Start's source is checked by its own records before it is programmed.
void BurnHexDlgTest::hexFileIsCheckedByItsRecords() {
    window_->View().OpenProjectFile(dir_->filePath("KTP6190.xml"));
    ktp::DataList& page = Page().Page();
    const auto pdo1 = ktp::FindItems(page.tree, "KTP6190/Source Capabilities/PDO1");
    QCOMPARE(pdo1.size(), size_t{1});
    page.values.SetRowValue(page.tree.Data(pdo1.front()), 7, "20000");
    dialogs_.answers = {"yes", dir_->filePath("broken.hex")};  // generate anyway, and where
    window_->Command(32786)->trigger();
    QVERIFY(QFile::exists(dir_->filePath("broken.hex")));
    WithDialog([&](QDialog& dialog) {
        In<QComboBox>(dialog, "1012")->setCurrentIndex(1);
        dialogs_.answers = {dir_->filePath("broken.hex")};
        In<QPushButton>(dialog, "1023")->click();
        auto* start = In<QPushButton>(dialog, "1024");
        QVERIFY(start->isEnabled());
        dialogs_.asked.clear();
        dialogs_.answers = {"no"};
        start->click();
        QCOMPARE(dialogs_.asked.size(), 1);
        QCOMPARE(dialogs_.asked[0], QStringLiteral("ask The HEX file's data break 1 USB PD rule(s) "
                                                   "(see the log). Program anyway?"));
        QVERIFY2(Log().contains("Error pdo-first-vsafe5v: Source power data objects at "
                                "0x1E000/PDO 1, Voltage (mV): the first source PDO must be a "
                                "fixed 5 V supply (vSafe5V), not a fixed 20.00 V supply\n"),
                 qPrintable(Log()));
        QVERIFY(Log().endsWith("Program cancelled: the HEX file's data break USB PD rules.\n"));
        QVERIFY(!Page().Session().run.Active());
        dialogs_.answers = {"yes"};
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(RunEnded(Log()), 60000);
    });
}

QTEST_MAIN(BurnHexDlgTest)
#include "BurnHexDlgTest.moc"
