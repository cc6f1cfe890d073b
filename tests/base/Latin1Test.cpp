// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "base/Latin1.h"

namespace ktp {
namespace {

TEST(Latin1Test, LatinCharactersBecomeOneByteEachOthersAreRefusedWithALogLine) {
    StringLog log;
    EXPECT_EQ(Latin1Bytes(U"0xFF01 \u00e9\u00ff", log), std::string("0xFF01 \xe9\xff"));
    EXPECT_EQ(Latin1Bytes(U"", log), std::string());
    EXPECT_EQ(log.Take(), "");

    EXPECT_EQ(Latin1Bytes(U"12\u20ac3\U0001F600", log), std::nullopt);
    EXPECT_EQ(log.Take(), "Character U+20AC refused: only Latin-1 characters can be entered\r\n");
}

}  // namespace
}  // namespace ktp
