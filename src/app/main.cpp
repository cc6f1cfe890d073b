// ktptool [PROJECT]: the desktop configuration tool. It works in the current folder, which holds
// Files/ (the default lists and Start.xml) and Device.ini, and opens PROJECT when one is named.
#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "app/FileDialogs.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/ScreenshotTour.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KTPTool"));
    std::error_code ec;
    const std::filesystem::path workDir = std::filesystem::current_path(ec);

    ktp::app::QtFileDialogs dialogs;
    ktp::app::MainWindow window(workDir, dialogs);
    window.show();
    // Opened once the window shows, so that a file that cannot be read says why in the log.
    if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1) {
        const QString project = arguments.at(1);
        QTimer::singleShot(0, &window,
                           [&window, project] { window.View().OpenProjectFile(project); });
    }
    // Hidden: the screenshot script names a folder here and the tool photographs itself.
    // Hidden: the start-up benchmark ends the program as soon as the window has been shown.
    if (qEnvironmentVariableIsSet("KTP_EXIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &application, &QApplication::quit);
    if (const QString folder = qEnvironmentVariable("KTP_SCREENSHOT_DIR"); !folder.isEmpty())
        ktp::app::StartScreenshotTour(window, folder);
    return QApplication::exec();
}
