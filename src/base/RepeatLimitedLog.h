// SPDX-License-Identifier: Apache-2.0
// A log sink in front of another that keeps a flood of one message short: the first few
// repeats of a text pass, later ones are only counted, and one summary line per held-back text
// follows when the reader is done. A hostile file of a million bad lines thus costs a few
// lines of log, not a million.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Log.h"

namespace ktp {

// How often one text is shown before further repeats are only counted.
inline constexpr size_t kShownRepeats = 3;
// The summary: the count of repeats held back, then the text without its line end.
inline constexpr const char* kRepeatSummaryFormat = "Repeated %zu more times: %s\r\n";

class RepeatLimitedLog : public LogSink {
  public:
    explicit RepeatLimitedLog(LogSink& target) : target_(target) {}
    ~RepeatLimitedLog() override { Flush(); }
    RepeatLimitedLog(const RepeatLimitedLog&) = delete;
    RepeatLimitedLog& operator=(const RepeatLimitedLog&) = delete;

    void Append(std::string_view text) override;
    void Clear() override { target_.Clear(); }
    // Logs the summary of every text held back since the last Flush, in the order each was
    // first held back, and starts counting afresh.
    void Flush();

  private:
    struct Seen {
        size_t count = 0;
        size_t heldBack = 0;
    };
    LogSink& target_;
    std::unordered_map<std::string, Seen> seen_;
    std::vector<std::string> heldBackOrder_;
};

}  // namespace ktp
