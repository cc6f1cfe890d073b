// SPDX-License-Identifier: Apache-2.0
// File > Export VIF... and Import VIF... in the window: each reaches the core with the chosen
// file, and the window shows what the core made of it.
#include <QAction>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptedDialogs.h"
#include "app/ConfigurationPage.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "vif/VifSettings.h"

namespace fs = std::filesystem;
using namespace ktp::app;

// Each test starts from a shown window over a temporary folder holding every shipped file under
// Files/ and the two example projects under projects/; file-dialog answers go in through
// dialogs_.answers, and the questions asked come back in dialogs_.asked.
class VifMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void theFileMenuOffersBoth();
    void exportWritesTheVifWithTheSettingsBesideTheProject();
    void importMakesANewProjectForTheModelTheVifDescribes();
    void aRefusedVifLeavesTheProjectAsItWas();

  private:
    void OpenExample(const char* name);
    QString TakeLog();
    QString Path(const QString& name) const { return dir_->filePath(name); }
    std::string Read(const QString& name) const {
        std::ifstream in(Path(name).toStdString(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Write(const QString& name, const std::string& bytes) const {
        std::ofstream(Path(name).toStdString(), std::ios::binary) << bytes;
    }
    // The core project data behind the configuration page, checked for chip name and project file
    // after a command.
    ktp::DataList& Core() { return window_->View().Configuration().Page(); }
    // Text of the tree's first top-level row, which shows the current project's model name.
    QString RootText() {
        QTreeView* tree = window_->View().Configuration().findChild<QTreeView*>();
        return tree->model()->index(0, 0).data().toString();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
    // How much of the log TakeLog has already returned; each test has a new window, so init resets
    // it to zero.
    qsizetype logRead_ = 0;
};

void VifMenuTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // dialogs_ outlives each test function, so it is reset here to drop the answers and questions
    // of the previous one.
    dialogs_ = ScriptedDialogs();
    logRead_ = 0;
    const fs::path work = dir_->path().toStdString();
    fs::create_directories(work / "Files");
    for (const auto& entry : fs::directory_iterator(fs::path(KTP_SOURCE_DIR) / "Files"))
        fs::copy_file(entry.path(), work / "Files" / entry.path().filename());
    fs::create_directories(work / "projects");
    for (const char* example : {"KTP5281.xml", "KTP6190.xml"})
        fs::copy_file(fs::path(KTP_SOURCE_DIR) / "examples" / example, work / "projects" / example);
    // Built after the copies, so the window finds Files/ in its working folder when it is
    // constructed.
    window_ = std::make_unique<MainWindow>(work, dialogs_, Path("settings.ini"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void VifMenuTest::cleanup() {
    window_.reset();
    dir_.reset();
}

// Answers the next dialog with the example's path, triggers command 32781, then clears the
// recorded questions and drains the log, so later checks see only what follows.
void VifMenuTest::OpenExample(const char* name) {
    dialogs_.answers = {Path(QString("projects/") + name)};
    window_->Command(32781)->trigger();
    dialogs_.asked.clear();
    TakeLog();
}

// Returns only text added since the last call: with a 40-character log and logRead_ at 25 it
// returns the last 15 characters and sets logRead_ to 40.
QString VifMenuTest::TakeLog() {
    const QString log =
        window_->View().Configuration().findChild<QPlainTextEdit*>("1013")->toPlainText();
    const QString fresh = log.mid(logRead_);
    logRead_ = log.size();
    return fresh;
}

void VifMenuTest::theFileMenuOffersBoth() {
    QCOMPARE(window_->Command(32790)->text(), QString("Export &VIF..."));
    QCOMPARE(window_->Command(32791)->text(), QString("I&mport VIF..."));
}

void VifMenuTest::exportWritesTheVifWithTheSettingsBesideTheProject() {
    OpenExample("KTP6190.xml");
    // vif.ini beside the opened project sets six values by hand and gives every other VifSettings
    // element its fallback; Port_Battery_Powered is skipped in the loop because the fixed part
    // already sets it to YES.
    std::string ini =
        "Vendor_Name = ACME Tools\nModel_Part_Number = Dock\n"
        "Product_Revision = B\nTID = 7\nCertification_Type = 0\nPort_Battery_Powered = YES\n";
    for (const ktp::VifSetting& setting : ktp::VifSettings()) {
        if (setting.element != "Port_Battery_Powered")
            ini += std::string(setting.element) + " = " + std::to_string(setting.fallback) + "\n";
    }
    Write("projects/vif.ini", ini);
    dialogs_.answers = {Path("port.xml")};
    window_->Command(32790)->trigger();
    QCOMPARE(dialogs_.asked, QStringList{"save VIF File(*.xml) xml"});
    QCOMPARE(TakeLog(), "VIF written to: " + Path("port.xml") + "\n");
    const std::string xml = Read("port.xml");
    QVERIFY(xml.find("<vif:Vendor_Name>ACME Tools</vif:Vendor_Name>") != std::string::npos);
    // 24976 is 0x6190, so the element's text keeps the hex digits while its value attribute holds
    // them in decimal.
    QVERIFY(xml.find("<vif:PID_SOP value=\"24976\">6190</vif:PID_SOP>") != std::string::npos);
    QVERIFY(xml.find("<vif:Port_Battery_Powered value=\"true\">YES</vif:Port_Battery_Powered>") !=
            std::string::npos);

    // A cancelled dialog writes nothing and says nothing.
    window_->Command(32790)->trigger();
    // The first export used up the answers, so this trigger gets no file and the log stays empty.
    QCOMPARE(TakeLog(), QString());
}

// Exports the KTP5281 project to adapter.xml, opens KTP6190, then imports adapter.xml: the import
// opens a new KTP5281 project instead of changing the KTP6190 one shown.
void VifMenuTest::importMakesANewProjectForTheModelTheVifDescribes() {
    OpenExample("KTP5281.xml");
    dialogs_.answers = {Path("adapter.xml")};
    window_->Command(32790)->trigger();
    OpenExample("KTP6190.xml");
    QCOMPARE(RootText(), QString("KTP6190"));

    dialogs_.answers = {Path("adapter.xml")};
    window_->Command(32791)->trigger();
    QCOMPARE(dialogs_.asked, QStringList{"open VIF File(*.xml) xml"});
    const QString log = TakeLog();
    QVERIFY2(log.startsWith("VIF adapter.xml describes an alternate mode adapter: imported for "
                            "KTP5281\n"),
             qPrintable(log));
    // The new project's USB PD findings follow, as for any project shown.
    QVERIFY2(log.contains("VIF adapter.xml imported into a new KTP5281 project\n"),
             qPrintable(log));
    QCOMPARE(RootText(), QString("KTP5281"));
    QCOMPARE(QString::fromStdString(Core().chip.name), QString("KTP5281"));
    QVERIFY(Core().projectFile.empty());  // Save asks for a file
}

void VifMenuTest::aRefusedVifLeavesTheProjectAsItWas() {
    OpenExample("KTP6190.xml");
    Write("text.xml", "not a VIF\n");
    dialogs_.answers = {Path("text.xml")};
    window_->Command(32791)->trigger();
    // The byte offset 10 is the length of "not a VIF\n", the whole file the parser read.
    QCOMPARE(TakeLog(),
             QString("VIF text.xml refused: it is not XML (No document element found at byte "
                     "10)\n"));
    // After the refusal the tree and the core's project file stay those of the KTP6190 project
    // opened before.
    QCOMPARE(RootText(), QString("KTP6190"));
    QCOMPARE(Core().projectFile, fs::path(Path("projects/KTP6190.xml").toStdString()));
}

QTEST_MAIN(VifMenuTest)
#include "VifMenuTest.moc"
