// ktptool: the desktop configuration tool. It works in the current folder, which holds Files/
// (the default lists and Start.xml) and Device.ini.
#include <QApplication>
#include <filesystem>

#include "app/FileDialogs.h"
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
    // Hidden: the screenshot script names a folder here and the tool photographs itself.
    if (const QString folder = qEnvironmentVariable("KTP_SCREENSHOT_DIR"); !folder.isEmpty())
        ktp::app::StartScreenshotTour(window, folder);
    return QApplication::exec();
}
