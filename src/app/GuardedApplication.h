// SPDX-License-Identifier: Apache-2.0
// The tool's application object: an operation that runs out of memory is stopped where Qt hands
// it the event and said on the error output and in the log; the window stays usable, and no file
// is left half-written (files are replaced whole).
#pragma once

#include <QApplication>

#include "base/Log.h"

namespace ktp::app {

class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    // Where the line goes besides the error output; none before the window exists.
    void SetLog(LogSink* log) { log_ = log; }
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    LogSink* log_ = nullptr;
};

}  // namespace ktp::app
