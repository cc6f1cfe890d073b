// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "base/Crc32.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

// ReadUnsigned skips leading whitespace, takes an optional sign and reads digits until the first
// one that does not fit the base; with no digits the result is 0. A minus negates modulo 2^32, so
// "-1" gives 0xFFFFFFFF and "-2" in base 16 gives 0xFFFFFFFE. Any value past 32 bits saturates at
// 0xFFFFFFFF. Base 16 accepts a 0x or 0X prefix, but "0x" or "0xg" alone gives 0. Base 10 stops at
// the x of "0x12", keeping only the 0.
TEST(ReadUnsigned, FollowsTheUnsignedConversionRule) {
    struct Case {
        const char* text;
        int base;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 10, 0},
        {"abc", 10, 0},
        {"  42xyz", 10, 42},
        {"\t+7", 10, 7},
        {"-1", 10, 0xFFFFFFFFu},
        {"-2", 16, 0xFFFFFFFEu},
        {"4294967295", 10, 0xFFFFFFFFu},
        {"4294967296", 10, 0xFFFFFFFFu},
        {"99999999999999999999", 10, 0xFFFFFFFFu},
        {"0x1F", 16, 0x1F},
        {"0X1f", 16, 0x1F},
        {"1F", 16, 0x1F},
        {"0x", 16, 0},
        {"0xg", 16, 0},
        {"0x12", 10, 0},
        {"12 34", 10, 12},
        {"FFFFFFFF", 16, 0xFFFFFFFFu},
        {"1FFFFFFFF", 16, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadUnsigned(c.text, c.base), c.expected) << c.text << " base " << c.base;
    }
}

// HasMarker counts the marker only where it starts at index 1 or later. A line that begins with
// the bare marker is not marked, but a second occurrence later in the same line counts.
TEST(TextHelpers, MarkersCountOnlyFromPositionOne) {
    EXPECT_TRUE(HasMarker("[SEGMENT_DATA_START]", "SEGMENT_DATA_START"));
    EXPECT_FALSE(HasMarker("SEGMENT_DATA_START", "SEGMENT_DATA_START"));
    EXPECT_TRUE(HasMarker("SEGMENT_DATA_START SEGMENT_DATA_START", "SEGMENT_DATA_START"));
    EXPECT_EQ(ReplaceAll("a, b, , c", ", ", ","), "a,b,,c");
    EXPECT_EQ(Format("%s: Length small than 0x%.2x\r\n", "Name", 32),
              "Name: Length small than 0x20\r\n");
}

// These are the fixed results of this Crc32 over the nine ASCII digits and over 988 bytes of 0xFF.
TEST(Crc32, CheckValueAndEmptyArea) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x9B63D02Cu);
    const std::vector<uint8_t> erased(988, 0xFF);
    EXPECT_EQ(Crc32(erased), 0x03422243u);
}

// ReadLines splits only at \n, so any \r before it stays in the line ("one\r\r\n" keeps both \r).
// An empty line between two \n is kept, and the last line needs no line end.
TEST(TextFile, LinesSplitAtLineFeedAndKeepCarriageReturns) {
    test::TempDir dir;
    test::WriteFile(dir / "a.txt", "one\r\r\ntwo\n\nthree");
    const auto lines = ReadLines(dir / "a.txt");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"one\r\r", "two", "", "three"}));
    EXPECT_FALSE(ReadLines(dir / "missing.txt"));
    bool tooLarge = false;
    // A limit of 4, below what the file holds, makes the read fail, and tooLarge tells this
    // refusal apart from a missing file.
    EXPECT_FALSE(ReadLines(dir / "a.txt", 4, &tooLarge));
    EXPECT_TRUE(tooLarge);
}

TEST(TextFile, WriterEmulatesTextModeAndReplacesOnlyWhenComplete) {
    test::TempDir dir;
    ASSERT_TRUE(WriteTextFile(dir / "p.xml", "[A]\r\nx\n"));
    // Every \n is written as \r\n, even after an existing \r, so "[A]\r\n" comes out as
    // "[A]\r\r\n".
    EXPECT_EQ(test::ReadFile(dir / "p.xml"), "[A]\r\r\nx\r\n");

    // A target that cannot be written (its folder is missing) leaves nothing behind and says why.
    std::string error;
    EXPECT_FALSE(WriteTextFile(dir / "no" / "p.xml", "x", &error));
    EXPECT_FALSE(error.empty());

    // A directory in the way of the rename: the old content stays, no temporary remains.
    std::filesystem::create_directories(dir / "blocked" / "inner");
    EXPECT_FALSE(WriteTextFile(dir / "blocked", "new"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked" / "inner"));
    // Only p.xml and the blocking directory remain, so neither failed write left a temporary file
    // in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2);  // p.xml and blocked
}

}  // namespace
}  // namespace ktp
