// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "base/Latin1.h"

namespace ktp {
namespace {

// Latin1Bytes turns each code point up to U+00FF into the one byte of the same value, so U+00E9
// becomes 0xE9 and U+00FF becomes 0xFF. An empty text gives an empty string, and neither call
// writes a log line.
TEST(Latin1Test, LatinCharactersBecomeOneByteEachOthersAreRefusedWithALogLine) {
    StringLog log;
    EXPECT_EQ(Latin1Bytes(U"0xFF01 \u00e9\u00ff", log), std::string("0xFF01 \xe9\xff"));
    EXPECT_EQ(Latin1Bytes(U"", log), std::string());
    EXPECT_EQ(log.Take(), "");

    // A single character above U+00FF refuses the whole text with nullopt. Only U+20AC, the first
    // such character, is logged, and the later U+1F600 gets no line of its own.
    EXPECT_EQ(Latin1Bytes(U"12\u20ac3\U0001F600", log), std::nullopt);
    EXPECT_EQ(log.Take(), "Character U+20AC refused: only Latin-1 characters can be entered\r\n");
}

// Each case checks the result and the exact log line together. Bytes that are not well-formed
// UTF-8 (a lone Latin-1 byte, an overlong form, a sequence cut at the end) are refused by that
// byte and its offset. Well-formed text above U+00FF is refused by the character.
TEST(Latin1Test, Utf8FromTheCommandLineBecomesLatin1OrIsRefused) {
    struct Case {
        std::string utf8;
        std::optional<std::string> latin1;
        const char* log;
    };
    const Case cases[] = {
        {"ACME 0xFF01", "ACME 0xFF01", ""},
        {"Caf\xc3\xa9 \xc3\xbf", "Caf\xe9 \xff", ""},
        {"5 \xe2\x82\xac", std::nullopt,
         "Character U+20AC refused: only Latin-1 characters can be entered\r\n"},
        {"Caf\xe9", std::nullopt, "Byte 0xE9 at 3 refused: the text is not UTF-8\r\n"},
        {"\xc0\xaf", std::nullopt,
         "Byte 0xC0 at 0 refused: the text is not UTF-8\r\n"},                          // overlong
        {"ab\xc3", std::nullopt, "Byte 0xC3 at 2 refused: the text is not UTF-8\r\n"},  // cut
        {"\xed\xa0\x80", std::nullopt, "Byte 0xED at 0 refused: the text is not UTF-8\r\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh log, so Take sees only that case's line.
        StringLog log;
        EXPECT_EQ(Latin1FromUtf8(c.utf8, log), c.latin1) << c.utf8;
        EXPECT_EQ(log.Take(), c.log) << c.utf8;
    }
}

}  // namespace
}  // namespace ktp
