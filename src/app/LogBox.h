// The message log (control 1013): the core's log sink on a read-only, fixed-pitch text box. It
// appends every text at the end, exactly as the core wrote it; a CR LF shows as one line break.
#pragma once

#include <QPlainTextEdit>

#include "base/Log.h"

namespace ktp::app {

class LogBox : public QPlainTextEdit, public LogSink {
    Q_OBJECT
  public:
    explicit LogBox(QWidget* parent = nullptr);
    void Append(std::string_view text) override;
    void Clear() override { clear(); }
};

}  // namespace ktp::app
