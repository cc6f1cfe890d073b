// SPDX-License-Identifier: Apache-2.0
// A progress bar that shows a programming run: the phase in words with the percentage, then
// the result. The dialog and the main window's status bar show the same run the same way.
#pragma once

#include "device/FlashRun.h"

class QProgressBar;

namespace ktp::app {

void ShowFlashProgress(QProgressBar& bar, FlashProgress progress);

}  // namespace ktp::app
