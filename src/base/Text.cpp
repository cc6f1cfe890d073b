// SPDX-License-Identifier: Apache-2.0
#include "base/Text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace ktp {

namespace {

// These are the same six characters that isspace accepts in the C locale, checked here without
// depending on the current locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// For example, "  -0x1F" in base 16 skips the blanks, notes the sign, drops the prefix and reads
// 31, then returns 0u - 31, which is 0xFFFFFFE1. "0x" alone reads the "0", stops at 'x' and gives
// 0.
uint32_t ReadUnsigned(std::string_view text, int base) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the "0" is the number.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && HexDigit(text[i + 2])) {
        i += 2;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const std::optional<uint8_t> digit = HexDigit(text[i]);
        // Any byte that is not a digit of this base ends the number, so "12ab" in base 10 reads
        // 12, because 'a' is worth 10, which is not below the base.
        if (!digit || *digit >= base)
            break;
        value = value * static_cast<uint64_t>(base) + *digit;
        // The value is clamped at each step, so the next multiplication stays within 64 bits. The
        // remaining digits are still consumed.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // An overflowing value is returned before the sign is applied, so "-99999999999" gives
    // 0xFFFFFFFF and is not negated.
    if (overflow)
        return 0xFFFFFFFFu;
    const auto result = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - result) : result;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first vsnprintf only measures the length. It uses the copy because a va_list is used up
    // by one call, and the original is still needed for the real write.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        // The extra byte makes room for the NUL that vsnprintf writes. It is cut off again right
        // after. A size of 0 or less, meaning an empty result or an encoding error, leaves the
        // string empty.
        out.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(size));
    }
    va_end(args);
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
    // An empty `what` would match at every position without advancing, so the text is returned
    // unchanged instead.
    if (what.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t hit = text.find(what, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(with);
        // Scanning resumes after the match, so replaced text is never matched again. For example,
        // replacing "aa" with "a" in "aaa" gives "aa".
        pos = hit + what.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string RemoveAll(std::string_view text, std::string_view what) {
    return ReplaceAll(text, what, {});
}

std::string RemoveBlanks(std::string_view text) {
    return RemoveAll(text, " ");
}

bool HasMarker(std::string_view line, std::string_view marker) {
    // The search starts at index 1, so a marker at the very start of the line does not count, and
    // a line of one byte or less never has one.
    return line.size() > 1 && line.find(marker, 1) != std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view what) {
    return text.find(what) != std::string_view::npos;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 0x7F valid arguments for toupper. Whether such
    // bytes change depends on the current C locale.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // A non-blank exists at `first`, so find_last_not_of finds one too and the length is at least
    // 1.
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\n" gives the single line "a" with no empty line after it, while "\n" gives one empty
    // line.
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ktp
