// SPDX-License-Identifier: Apache-2.0
#include "app/GuardedApplication.h"

#include <iostream>
#include <new>

namespace ktp::app {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // The error output drops the line's last two characters and ends with its own "\n", while
        // the log gets the whole line.
        std::cerr << "ktptool: " << kOutOfMemoryLine.substr(0, kOutOfMemoryLine.size() - 2) << "\n";
        if (log_ != nullptr)
            log_->Append(kOutOfMemoryLine);
        // Returning false reports the event as not handled.
        return false;
    }
}

}  // namespace ktp::app
