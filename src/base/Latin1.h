// SPDX-License-Identifier: Apache-2.0
// The window's texts reach the core as Latin-1: each character up to U+00FF is one byte of the
// core's 8-bit texts. A character beyond it has no byte there and is refused with a log line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Log.h"

namespace ktp {

// The bytes of `text`; nullopt after logging the first character that Latin-1 cannot hold.
std::optional<std::string> Latin1Bytes(std::u32string_view text, LogSink& log);

// The same from UTF-8, as a command line hands its texts over on Linux; a byte sequence that
// is not UTF-8 is refused with a log line too.
std::optional<std::string> Latin1FromUtf8(std::string_view utf8, LogSink& log);
inline constexpr const char* kNotUtf8Format =
    "Byte 0x%02X at %zu refused: the text is not UTF-8\r\n";

}  // namespace ktp
