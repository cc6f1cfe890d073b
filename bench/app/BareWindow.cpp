// SPDX-License-Identifier: Apache-2.0
// The yardstick of the start-up benchmark: an empty QMainWindow of the same size, built and
// ended the same way as ktptool.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 800);
    window.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return QApplication::exec();
}
