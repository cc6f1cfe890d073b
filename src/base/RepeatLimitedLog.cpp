// SPDX-License-Identifier: Apache-2.0
#include "base/RepeatLimitedLog.h"

#include "base/Text.h"

namespace ktp {

// Texts are counted by their exact bytes, line end included, so "x\r\n" and "x" are counted apart.
// Only the first held-back repeat records the text's place in heldBackOrder_.
void RepeatLimitedLog::Append(std::string_view text) {
    Seen& seen = seen_[std::string(text)];
    if (++seen.count <= kShownRepeats) {
        target_.Append(text);
        return;
    }
    if (seen.heldBack++ == 0)
        heldBackOrder_.emplace_back(text);
}

void RepeatLimitedLog::Flush() {
    for (const std::string& text : heldBackOrder_) {
        std::string_view line = text;
        // Five held-back copies of "Bad line\r\n" become "Repeated 5 more times: Bad line".
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        target_.Append(
            Format(kRepeatSummaryFormat, seen_[text].heldBack, std::string(line).c_str()));
    }
    seen_.clear();
    heldBackOrder_.clear();
}

}  // namespace ktp
