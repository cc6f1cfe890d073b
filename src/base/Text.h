// SPDX-License-Identifier: Apache-2.0
// Text helpers shared by every module: the one number reader, printf-style formatting and
// the small string operations that the file formats are defined in terms of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// Reads an unsigned number the way every table text and file value is read: leading white
// space is skipped, an optional sign is accepted, in base 16 an optional "0x"/"0X" prefix,
// digits are read as far as they go, no digits give 0. A value above 32 bits gives
// 0xFFFFFFFF; a minus sign negates the value modulo 2^32.
uint32_t ReadUnsigned(std::string_view text, int base);
// The value of one hexadecimal digit (0-9, a-f, A-F); nothing for any other character.
std::optional<uint8_t> HexDigit(char c);

inline uint32_t ReadDec(std::string_view text) {
    return ReadUnsigned(text, 10);
}
inline uint32_t ReadHex(std::string_view text) {
    return ReadUnsigned(text, 16);
}

// printf into a std::string (C99 conversions such as %zu on every platform).
#if defined(__MINGW32__)
#define KTP_PRINTF_FORMAT gnu_printf
#else
#define KTP_PRINTF_FORMAT printf
#endif
std::string Format(const char* format, ...) __attribute__((format(KTP_PRINTF_FORMAT, 1, 2)));

// Every occurrence of `what` replaced by `with`, scanning left to right without rescanning.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with);
std::string RemoveAll(std::string_view text, std::string_view what);
// The text without blanks (spaces only).
std::string RemoveBlanks(std::string_view text);
// The text without the blanks and tabs at either end.
std::string Trimmed(std::string_view text);
// True when `marker` occurs in `line` at character position 1 or later. Section markers of the
// project and default list files are recognised only there.
bool HasMarker(std::string_view line, std::string_view marker);
bool Contains(std::string_view text, std::string_view what);
std::string ToUpper(std::string_view text);
// The lines of `bytes`, split at LF, without the LF; a CR before it stays in the line. A last
// line without LF counts; no bytes give no lines.
std::vector<std::string> SplitLines(std::string_view bytes);

}  // namespace ktp
