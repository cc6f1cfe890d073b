// SPDX-License-Identifier: Apache-2.0
// ktptool [PROJECT]: the desktop configuration tool. It works in the current folder: relative
// file names and Device.ini come from there, the shipped data (Files/: the default lists and
// Start.xml) from its Files/ folder or else from the installed data folder. PROJECT, when named,
// is opened once the window shows, so that a file that cannot be read says why in its log.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>

#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/GuardedApplication.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/ScreenshotTour.h"
#include "base/DataFolder.h"
#include "base/Log.h"

#ifndef KTP_VERSION
#define KTP_VERSION "0"
#endif
#ifndef KTP_DATA_FROM_BIN
#define KTP_DATA_FROM_BIN "../share/ktptool"
#endif
#ifndef KTP_APP_ID
#define KTP_APP_ID "org.ktp.ktptool"
#endif

namespace {

// The help is printed before the window system is asked for, so that it works without a display
// (the man page is made from it at build time).
constexpr const char* kHelp =
    "Usage: ktptool [OPTION]... [PROJECT.xml]\n"
    "The KTP52xx / 6190 family customer configuration tool: create or open a project, edit\n"
    "its values, generate its customer data and program the chip.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "\n"
    "PROJECT.xml, when given, is opened at start. Qt's own options (-platform, -style, ...)\n"
    "are taken too.\n"
    "\n"
    "The tool works in the current folder: relative file names and Device.ini are taken\n"
    "from there. The default lists and the Start page (Files/) are read from the current\n"
    "folder's Files/ folder, else from the installed data folder (../share/ktptool beside\n"
    "the program's folder).\n";

int Main(int argc, char* argv[]);

}  // namespace

int main(int argc, char* argv[]) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "ktptool: "
                  << ktp::kOutOfMemoryLine.substr(0, ktp::kOutOfMemoryLine.size() - 2) << "\n";
        return 1;
    }
}

namespace {

int Main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kHelp;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::cout << "ktptool " KTP_VERSION "\n";
            return 0;
        }
    }

    ktp::app::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KTPTool"));
    QApplication::setApplicationVersion(QStringLiteral(KTP_VERSION));
    // The desktop entry's name, so that the desktop shows the entry's icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral(KTP_APP_ID));

    // What QApplication left of the command line: at most a project to open.
    const QStringList words = QApplication::arguments().mid(1);
    if (words.size() > 1 || (!words.isEmpty() && words[0].startsWith(QLatin1Char('-')))) {
        std::cerr << "ktptool: unexpected arguments (see ktptool --help)\n";
        return 2;
    }

    std::error_code ec;
    const std::filesystem::path workDir = std::filesystem::current_path(ec);
    const ktp::DataFolder data = ktp::ChooseDataFolder(
        workDir, ktp::InstalledDataFolder(ktp::ProgramFile(argc > 0 ? argv[0] : nullptr),
                                          KTP_DATA_FROM_BIN));
    if (!data.missing.empty())
        std::cerr << "ktptool: " << data.missing << "\n";

    ktp::app::QtFileDialogs dialogs;
    ktp::app::MainWindow window(workDir, dialogs, {}, nullptr, data.folder);
    application.SetLog(&window.View().Configuration().Page().log);
    window.show();
    if (!words.isEmpty())
        window.View().OpenProjectFile(QFileInfo(words[0]).absoluteFilePath());
    // Hidden: the screenshot script names a folder here and the tool photographs itself.
    // Hidden: the start-up benchmark ends the program as soon as the window has been shown.
    if (qEnvironmentVariableIsSet("KTP_EXIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &application, &QApplication::quit);
    if (const QString folder = qEnvironmentVariable("KTP_SCREENSHOT_DIR"); !folder.isEmpty())
        ktp::app::StartScreenshotTour(window, folder);
    return QApplication::exec();
}

}  // namespace
