// SPDX-License-Identifier: Apache-2.0
#include "base/Latin1.h"

#include "base/Text.h"

namespace ktp {

std::optional<std::string> Latin1Bytes(std::u32string_view text, LogSink& log) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text) {
        if (c > 0xFF) {
            log.Append(
                Format("Character U+%04X refused: only Latin-1 characters can be entered\r\n",
                       static_cast<unsigned>(c)));
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return bytes;
}

}  // namespace ktp
