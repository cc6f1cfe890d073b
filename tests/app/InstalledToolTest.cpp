// SPDX-License-Identifier: Apache-2.0
// The window as an installed tool runs it: the shipped data from a data folder of its own, and a
// log font that is fixed pitch whatever fonts the machine has. The suite runs a second time
// under a font configuration that makes "monospace" a proportional family (as some machines'
// fonts do), with KTP_PROPORTIONAL_MONOSPACE set.
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <filesystem>

#include "ScriptedDialogs.h"
#include "app/CommandTreeModel.h"
#include "app/ConfigurationPage.h"
#include "app/LogBox.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/StartPage.h"

namespace fs = std::filesystem;
using namespace ktp::app;

class InstalledToolTest : public QObject {
    Q_OBJECT

  private slots:
    void logFontIsFixedPitch();
    void dataFolderGivesStartPageAndLists();
};

void InstalledToolTest::logFontIsFixedPitch() {
    if (qEnvironmentVariableIsSet("KTP_PROPORTIONAL_MONOSPACE")) {
        // The font configuration really is the troublesome one.
        QVERIFY(!QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch());
    }
    LogBox log;
    QVERIFY2(QFontInfo(log.font()).fixedPitch(), qPrintable(QFontInfo(log.font()).family()));
    QVERIFY(QFontInfo(FixedPitchFont()).fixedPitch());

    // A proportional candidate is passed over; with none fixed pitch the last is taken.
    QFont proportional(QStringLiteral("DejaVu Sans"));
    QVERIFY(!QFontInfo(proportional).fixedPitch());
    QCOMPARE(QFontInfo(FirstFixedPitch({proportional, log.font()})).family(),
             QFontInfo(log.font()).family());
    QCOMPARE(FirstFixedPitch({proportional}), proportional);
}

void InstalledToolTest::dataFolderGivesStartPageAndLists() {
    QTemporaryDir work, data;
    const fs::path workDir = work.path().toStdString();
    const fs::path dataDir = data.path().toStdString();
    fs::copy(fs::path(KTP_SOURCE_DIR) / "Files", dataDir / "Files");
    fs::copy_file(fs::path(KTP_SOURCE_DIR) / "examples" / "KTP6190.xml", workDir / "p.xml");

    ScriptedDialogs dialogs;
    MainWindow window(workDir, dialogs, work.filePath("settings.ini"), nullptr, dataDir);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.View().Start().findChild<QTextBrowser*>("1005")->toPlainText().isEmpty());

    window.View().OpenProjectFile(work.filePath("p.xml"));
    ConfigurationPage& page = window.View().Configuration();
    const QString log = page.findChild<QPlainTextEdit*>("1013")->toPlainText();
    QVERIFY2(!log.contains("No data files avalaible!"), qPrintable(log));
    QVERIFY(page.TreeModel().rowCount() > 0);
    QCOMPARE(page.Page().workDir, workDir);
    QVERIFY(!fs::exists(dataDir / "settings.ini"));
}

QTEST_MAIN(InstalledToolTest)
#include "InstalledToolTest.moc"
