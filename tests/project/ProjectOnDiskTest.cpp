// SPDX-License-Identifier: Apache-2.0
// The project file among other writers and odd files: a save refuses a read-only project, a
// change by another program since the open is noticed, every line-end style reads alike, and the
// Start page loads only what its rules allow.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/FileWriter.h"
#include "base/Text.h"
#include "project/ProjectFile.h"
#include "project/StartDocument.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

namespace fs = std::filesystem;

// A small project in the saver's own format: CR CR LF line ends, one chip entry, one top-level
// command and its nine-value entry. Tests compare saved bytes with it or with a reference saved
// from it.
constexpr char kProject[] =
    "[PROJECT_LIST_START]\r\r\n{KTP5281, 1}\r\r\n[PROJECT_LIST_END]\r\r\n\r\r\n"
    "[COMMAND_LIST_START]\r\r\n{Source PDO,0x00,1,0,0,0}\r\r\n[COMMAND_LIST_END]\r\r\n\r\r\n"
    "[DATA_VALUE_START]\r\r\n{1,9,0,0,0,0,0,0,0,5000,3000}\r\r\n[DATA_VALUE_END]\r\r\n";

struct ProjectOnDiskTest : ::testing::Test, test::PageFixture {
    // The same small list is installed under both default-list names.
    ProjectOnDiskTest() {
        InstallList("default_small.lst", "default5281.lst");
        InstallList("default_small.lst", "default6190.lst");
    }
    fs::path project = dir / "p.xml";
    // Gives the absolute, lexically normalised path that log lines and questions print; no symlink
    // is resolved.
    std::string Full(const fs::path& path) {
        return fs::absolute(path).lexically_normal().string();
    }
};

TEST_F(ProjectOnDiskTest, AReadOnlyProjectIsNotReplaced) {
    test::WriteFile(project, kProject);
    ASSERT_TRUE(OpenProject(page, project));
    // The file becomes read-only only after the open. The log is cleared so that only the save's
    // lines are compared below.
    ASSERT_EQ(::chmod(project.c_str(), 0444), 0);
    log.Clear();
    EXPECT_FALSE(SaveProject(page, kSaveFile, project));
    EXPECT_EQ(log.Text(), "Failed to save project to file:\r\n" + Full(project) +
                              "\r\nthe file is read-only; it was not replaced\r\n");
    // The bytes on disk are unchanged, so no partial or replacing write took place.
    EXPECT_EQ(test::ReadFile(project), kProject);
}

TEST_F(ProjectOnDiskTest, AnotherWritersChangeSinceTheOpenOrSaveIsNoticed) {
    test::WriteFile(project, kProject);
    ASSERT_TRUE(OpenProject(page, project));
    EXPECT_FALSE(ProjectChangedOnDisk(page, project));
    // A path that was never opened or saved here reports no change.
    EXPECT_FALSE(ProjectChangedOnDisk(page, dir / "other.xml"));
    // Another program saves the same bytes: a new file all the same.
    ASSERT_TRUE(WriteFileAtomically(project, kProject));
    // Identical bytes still count as a change, so the check does not compare contents.
    EXPECT_TRUE(ProjectChangedOnDisk(page, project));
    // The same file reached through "." is noticed too.
    EXPECT_TRUE(ProjectChangedOnDisk(page, dir / "." / "p.xml"));
    // Our own save is no change of another's.
    ASSERT_TRUE(SaveProject(page, kSaveFile, project));
    EXPECT_FALSE(ProjectChangedOnDisk(page, project));
    fs::remove(project);
    // A file that is gone counts as changed.
    EXPECT_TRUE(ProjectChangedOnDisk(page, project));

    // The question breaks its lines with LF alone, while the log line below ends in CR LF like
    // every other log line.
    EXPECT_EQ(ChangedOnDiskQuestion(project),
              Full(project) +
                  "\nwas changed on disk by another program since it was opened or saved here.\n"
                  "Save anyway, and lose the other change?");
    EXPECT_EQ(
        ChangedOnDiskNotSavedLine(project),
        "Project not saved: " + Full(project) + " was changed on disk by another program\r\n");
}

TEST_F(ProjectOnDiskTest, EveryLineEndStyleReadsTheSameMixedToo) {
    // Parses the text without a file. The saved reference is what every line-end style must
    // reproduce byte for byte.
    ASSERT_TRUE(ParseProject(page, kProject, project));
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "reference.xml"));
    const std::string reference = test::ReadFile(dir / "reference.xml");
    // Ensures the values were read, so an empty value section cannot pass as the reference.
    ASSERT_NE(reference.find("5000,3000"), std::string::npos);
    // Mixed: CR alone in the first half, LF in the second (the values once came back empty).
    const std::string crOnly = ReplaceAll(kProject, "\r\r\n", "\r");
    const std::string lfOnly = ReplaceAll(kProject, "\r\r\n", "\n");
    // Takes the CR-only text up to the command-section end and the LF-only text from there on.
    const std::string mixed = crOnly.substr(0, crOnly.find("[COMMAND_LIST_END]")) +
                              lfOnly.substr(lfOnly.find("[COMMAND_LIST_END]"));
    for (const std::string& text :
         {crOnly, lfOnly, ReplaceAll(kProject, "\r\r\n", "\r\n"), mixed}) {
        // Shows CR and LF as visible tags in failure output.
        SCOPED_TRACE(ReplaceAll(ReplaceAll(text, "\r", "<CR>"), "\n", "<LF>"));
        test::WriteFile(project, text);
        log.Clear();
        ASSERT_TRUE(OpenProject(page, project));
        // No style may cause a repair or warning line.
        EXPECT_EQ(log.Text(), "");
        ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "again.xml"));
        EXPECT_EQ(test::ReadFile(dir / "again.xml"), reference);
    }
}

TEST(StartDocument, OnlyBoundedRegularFilesInsideFilesAreLoaded) {
    test::TempDir dir;
    const fs::path files = dir / "Files";
    test::WriteFile(files / "Start.xml",
                    "<html><body><p>Hello</p><img src=\"a.png\"/></body></html>");
    test::WriteFile(files / "a.png", "PNG");
    // One byte over the resource limit.
    test::WriteFile(files / "big.png", std::string(kMaxStartResourceBytes + 1, 'x'));
    test::WriteFile(dir / "outside.png", "secret");
    // This link leads out of Files, while the next one stays inside it.
    fs::create_symlink("../outside.png", files / "link-out.png");
    fs::create_symlink("a.png", files / "link-in.png");
    // A FIFO is no regular file.
    ASSERT_EQ(::mkfifo((files / "fifo.png").c_str(), 0600), 0);
    fs::create_directories(files / "folder.png");
    std::string deep;
    // 20000 nested table, row and cell openings, far past any depth limit.
    for (int i = 0; i < 20000; ++i)
        deep += "<table><tr><td>";
    test::WriteFile(files / "deep.xml", deep + "x");
    test::WriteFile(files / "huge.xml", std::string(kMaxStartDocumentBytes + 1, ' '));

    // Only the documents are read with true. Depth and size refuse deep.xml and huge.xml below.
    EXPECT_EQ(ReadStartFile(dir.path(), files / "Start.xml", true),
              test::ReadFile(files / "Start.xml"));
    EXPECT_EQ(ReadStartFile(dir.path(), files / "a.png", false), "PNG");
    EXPECT_EQ(ReadStartFile(dir.path(), files / "link-in.png", false), "PNG");
    // These are a device, a path outside Files, an escaping link, a FIFO, a directory, an
    // oversized file, a ".." escape and a missing file.
    const fs::path refused[] = {"/dev/zero",
                                dir / "outside.png",
                                files / "link-out.png",
                                files / "fifo.png",
                                files / "folder.png",
                                files / "big.png",
                                files / ".." / "outside.png",
                                files / "none.png"};
    for (const fs::path& file : refused)
        EXPECT_FALSE(ReadStartFile(dir.path(), file, false)) << file;
    EXPECT_FALSE(ReadStartFile(dir.path(), files / "deep.xml", true));
    EXPECT_FALSE(ReadStartFile(dir.path(), files / "huge.xml", true));
    // The shipped document passes.
    EXPECT_LE(MarkupDepth(test::ReadFile(test::SourceFile("Files/Start.xml")), 1000),
              kMaxStartDocumentDepth);
}

TEST(StartDocument, DepthCountsOpenElementsOnly) {
    // Void elements (br, img, hr), declarations, doctype and comments do not count. Stray closing
    // tags do not take the depth below zero: "</a></a><a>" gives 1.
    const struct {
        const char* markup;
        int depth;
    } cases[] = {
        {"", 0},
        {"<a><b></b><c><d/></c></a>", 2},
        {"<p>one<br>two<img src=x><hr></p>", 1},
        {"<?xml version=\"1.0\"?><!DOCTYPE html><!-- <a><b><c> --><a></a>", 1},
        {"<a><b><c><d><e>", 5},
        {"</a></a><a>", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkupDepth(c.markup, 100), c.depth) << c.markup;
    // The second argument caps the result: six openings report 3.
    EXPECT_EQ(MarkupDepth("<a><a><a><a><a><a>", 3), 3);
}

}  // namespace
}  // namespace ktp
