// SPDX-License-Identifier: Apache-2.0
// The file layer's safety rules: replacing a file keeps what the user set up, a reader takes
// only files of a bounded size and no NUL bytes, and floods of one log line stay short.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/RepeatLimitedLog.h"
#include "base/TextFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

TEST(WriteFileAtomically, ReplacedFileKeepsItsMode) {
    test::TempDir dir;
    const auto file = dir / "p.xml";
    test::WriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(file, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::ReadFile(file), "new");
}

TEST(WriteFileAtomically, SymbolicLinkStaysALinkAndItsTargetGetsTheBytes) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "real");
    test::WriteFile(dir / "real" / "p.xml", "old");
    ASSERT_EQ(::chmod((dir / "real" / "p.xml").c_str(), 0600), 0);
    // A relative link, resolved from the link's own folder; a link to a link is followed too.
    std::filesystem::create_symlink("real/p.xml", dir / "link.xml");
    std::filesystem::create_symlink("link.xml", dir / "link2.xml");
    for (const char* name : {"link.xml", "link2.xml"}) {
        ASSERT_TRUE(WriteFileAtomically(dir / name, name)) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(test::ReadFile(dir / "real" / "p.xml"), name);
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real" / "p.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The temporary file lived beside the target: nothing else is left in either folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "real"))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A dangling link makes its target.
    std::filesystem::create_symlink("real/new.xml", dir / "dangling.xml");
    ASSERT_TRUE(WriteFileAtomically(dir / "dangling.xml", "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.xml"));
    EXPECT_EQ(test::ReadFile(dir / "real" / "new.xml"), "made");
}

TEST(ReadFileWithin, ReadsRefusesOversizedAndSaysWhy) {
    test::TempDir dir;
    test::WriteFile(dir / "a.txt", "12345");
    const auto read = ReadFileWithin(dir / "a.txt", 5);
    EXPECT_EQ(read.status, FileContent::kRead);
    EXPECT_EQ(read.bytes, "12345");

    const auto large = ReadFileWithin(dir / "a.txt", 4);
    EXPECT_EQ(large.status, FileContent::kTooLarge);
    EXPECT_TRUE(large.bytes.empty());
    EXPECT_EQ(large.why,
              "File too large: " + (dir / "a.txt").string() + " has 5 bytes, the limit is 4 bytes");

    const auto missing = ReadFileWithin(dir / "none.txt", 4);
    EXPECT_EQ(missing.status, FileContent::kMissing);
    EXPECT_EQ(missing.why, "file not found");

    const auto folder = ReadFileWithin(dir.path(), 4);
    EXPECT_EQ(folder.status, FileContent::kUnreadable);
    EXPECT_EQ(folder.why, "cannot read " + dir.path().string() + ": not a file");
}

TEST(NulByteLine, NamesTheLineOfTheFirstNul) {
    using namespace std::string_literals;
    EXPECT_EQ(NulByteLine("a\nb\r\n", "p.xml"), "");
    EXPECT_EQ(NulByteLine("a\nb\nc\0d\0"s, "p.xml"), "NUL byte in line 3 of p.xml, file not read");
    EXPECT_EQ(NulByteLine("\0"s, "x"), "NUL byte in line 1 of x, file not read");
}

TEST(RepeatLimitedLog, ShowsTheFirstRepeatsThenOneCountPerText) {
    StringLog target;
    {
        RepeatLimitedLog log(target);
        for (int i = 0; i < 6; ++i) {
            log.Append("Full!\r\n");
            log.Append("Other\r\n");
        }
        log.Append("Once\r\n");
        log.Append("Two\r\nlines\r\n");
    }
    EXPECT_EQ(target.Text(),
              "Full!\r\nOther\r\nFull!\r\nOther\r\nFull!\r\nOther\r\nOnce\r\nTwo\r\nlines\r\n"
              "Repeated 3 more times: Full!\r\n"
              "Repeated 3 more times: Other\r\n");
}

}  // namespace
}  // namespace ktp
