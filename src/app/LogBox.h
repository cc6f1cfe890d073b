// SPDX-License-Identifier: Apache-2.0
// The message log (control 1013): the core's log sink on a read-only, fixed-pitch text box. It
// appends every text at the end, exactly as the core wrote it; a CR LF shows as one line break.
#pragma once

#include <QPlainTextEdit>

#include "base/Log.h"

namespace ktp::app {

// The log's font: the system's fixed font, else the "monospace" family with the typewriter
// hint, else an installed fixed-pitch family; whichever is first to resolve to a font that is
// fixed pitch on this machine.
QFont FixedPitchFont();
// The first of `candidates` that resolves to a fixed-pitch font; the last when none does.
QFont FirstFixedPitch(const QList<QFont>& candidates);

class LogBox : public QPlainTextEdit, public LogSink {
    Q_OBJECT
  public:
    explicit LogBox(QWidget* parent = nullptr);
    void Append(std::string_view text) override;
    void Clear() override { clear(); }
};

}  // namespace ktp::app
