// SPDX-License-Identifier: Apache-2.0
#include "app/FlashProgressBar.h"

#include <QProgressBar>

#include "app/QtText.h"

namespace ktp::app {

void ShowFlashProgress(QProgressBar& bar, FlashProgress progress) {
    bar.setRange(0, 100);
    bar.setValue(progress.percent);
    // The core's words as they are: a "%" not followed by p, v or m stays as it is.
    bar.setFormat(FromCore(FlashProgressText(progress)));
}

}  // namespace ktp::app
