// SPDX-License-Identifier: Apache-2.0
#include "base/Latin1.h"

#include "base/Text.h"

namespace ktp {

// Copies each code point up to U+00FF into one byte with its value unchanged, so "é" (U+00E9)
// becomes the byte 0xE9. The first code point above U+00FF stops the copy and is logged as at
// least four hex digits, for example "Character U+20AC refused". An empty view gives an empty
// string, not nullopt.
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

std::optional<std::string> Latin1FromUtf8(std::string_view utf8, LogSink& log) {
    std::u32string text;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte fixes the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. Anything else gives 0, such as a stray continuation byte
        // 10xxxxxx or 0xF8 and above, and is refused below.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1Fu
                     : length == 3 ? lead & 0x0Fu
                                   : lead & 0x07u;
        // A sequence cut short by the end of the input is marked invalid here, so the loop below
        // never reads past the end.
        bool valid = length != 0 && i + length <= utf8.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next >> 6) == 0x2;
            c = (c << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8 either.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by length and holds the lowest value each length may encode. For
        // example, C0 80 decodes to 0, which is below 0x80, so it is refused as overlong. When
        // length is 0, valid is already false and the index is never read.
        valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!valid) {
            // The log names the lead byte and its offset, even when the byte that failed is a
            // later continuation byte.
            log.Append(Format(kNotUtf8Format, static_cast<unsigned>(lead), i));
            return std::nullopt;
        }
        text.push_back(c);
        i += length;
    }
    return Latin1Bytes(text, log);
}

}  // namespace ktp
