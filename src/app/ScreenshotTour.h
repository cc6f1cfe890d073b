// SPDX-License-Identifier: Apache-2.0
// A scripted walk through the window that saves screenshots, for the README. It is started by a
// hidden environment variable of ktptool and ends the program when done.
#pragma once

#include <QString>

namespace ktp::app {

class MainWindow;

void StartScreenshotTour(MainWindow& window, const QString& folder);

}  // namespace ktp::app
