// SPDX-License-Identifier: Apache-2.0
// The log sink: every operation reports by appending texts, exactly as the message log shows
// them (line ends included; some texts carry none).
#pragma once

#include <string>
#include <string_view>

namespace ktp {

// What every front end says when memory ran out during an operation: the operation stops, and
// since files are only replaced when complete, nothing half-written is left.
inline constexpr std::string_view kOutOfMemoryLine =
    "Out of memory: the operation was stopped and nothing was written\r\n";

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void Append(std::string_view text) = 0;
    // The Clear button of the log; a sink that cannot be emptied ignores it.
    virtual void Clear() {}
};

// Keeps everything appended; used by tests and by front ends that show the log later.
class StringLog : public LogSink {
  public:
    void Append(std::string_view text) override { text_.append(text); }
    void Clear() override { text_.clear(); }
    const std::string& Text() const { return text_; }
    // Returns the text appended since the last call and forgets it.
    std::string Take() {
        std::string out;
        out.swap(text_);
        return out;
    }

  private:
    std::string text_;
};

}  // namespace ktp
