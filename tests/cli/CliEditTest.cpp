// SPDX-License-Identifier: Apache-2.0
// ktpcli add and remove, set's way back to a stored option, and import-text's stale record
// checksums: the window's edits and refusals, with the file untouched on every refusal.
#include "cli/CliFixture.h"
#include "config/EditorFixture.h"
#include "generate/TextExchange.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

struct EditProject : EditorPage {
    EditProject() {
        EXPECT_TRUE(SaveProject(page, kSaveFile, dir / "p.xml"));
        original = ReadFile(dir / "p.xml");
        log.Take();
    }
    int Cli(const std::string& args) {
        out.clear();
        err.clear();
        return RunInProcess(dir.path(), args, &out, &err);
    }
    std::string Saved(const char* file) const {
        return "Save project to file:\r\n" + (dir / file).string() + "\r\n";
    }
    std::string ChildrenIn(const char* file, std::string_view path) {
        EXPECT_TRUE(OpenProject(page, dir / file));
        return ChildNames(path);
    }
    std::string original;
    std::string out;
    std::string err;
};

TEST(AddRemoveCommands, PressTheButtonsAndAddThenRemoveGivesTheOriginalFile) {
    EditProject f;
    ASSERT_EQ(f.Cli("add p.xml --command 'KTP6190/Discover SVID'"), 0) << f.err;
    EXPECT_EQ(f.out, f.Saved("p.xml"));
    EXPECT_EQ(f.ChildrenIn("p.xml", "KTP6190/Discover SVID"), "SVID0");
    ASSERT_EQ(f.Cli("add p.xml --command 'KTP6190/Discover SVID' -o two.xml"), 0) << f.err;
    EXPECT_EQ(f.ChildrenIn("two.xml", "KTP6190/Discover SVID"), "SVID0,SVID1");

    // Remove renumbers the rest, as the window does.
    ASSERT_EQ(f.Cli("remove two.xml --command 'KTP6190/Discover SVID/SVID0'"), 0) << f.err;
    EXPECT_EQ(f.ChildrenIn("two.xml", "KTP6190/Discover SVID"), "SVID0");

    ASSERT_EQ(f.Cli("remove p.xml --command 'KTP6190/Discover SVID/SVID0'"), 0) << f.err;
    EXPECT_EQ(ReadFile(f.dir / "p.xml"), f.original);
}

TEST(AddRemoveCommands, ARefusalSaysWhyExitsOneAndLeavesTheFileAsItWas) {
    struct Case {
        const char* args;
        const char* log;
    };
    const Case cases[] = {
        {"add p.xml --command KTP6190/Limits", "Limits takes no sub-items to add\r\n"},
        {"remove p.xml --command KTP6190/Limits",
         "Limits is not a sub-item that can be removed\r\n"},
        {"remove p.xml --command 'KTP6190/Discover Identity/ID Header'",
         "ID Header is not a sub-item that can be removed\r\n"},
        {"remove p.xml --command 'KTP6190/No Such'", ""},
    };
    for (const Case& c : cases) {
        EditProject f;
        EXPECT_EQ(f.Cli(c.args), 1) << c.args;
        EXPECT_EQ(f.out, c.log) << c.args;
        EXPECT_FALSE(f.err.empty()) << c.args;
        EXPECT_EQ(ReadFile(f.dir / "p.xml"), f.original) << c.args;
    }
    // Past the list's limit: the window's line.
    EditProject f;
    for (int i = 0; i <= 7; ++i)
        ASSERT_EQ(f.Cli("add p.xml --command 'KTP6190/Discover SVID'"), 0) << i << f.err;
    const std::string full = ReadFile(f.dir / "p.xml");
    EXPECT_EQ(f.Cli("add p.xml --command 'KTP6190/Discover SVID'"), 1);
    EXPECT_EQ(f.out, "Max. sub item is 7\r\n");
    EXPECT_EQ(ReadFile(f.dir / "p.xml"), full);
}

TEST(SetCommand, AnOptionSetAndSetBackGivesTheOriginalFileByteForByte) {
    EditProject f;
    const std::string header = "--command 'KTP6190/Discover Identity/ID Header' --param Modal ";
    ASSERT_EQ(f.Cli("set p.xml " + header + "--value Yes"), 0) << f.err;
    EXPECT_NE(ReadFile(f.dir / "p.xml"), f.original);
    ASSERT_EQ(f.Cli("set p.xml " + header + "--value No"), 0) << f.err;
    EXPECT_EQ(ReadFile(f.dir / "p.xml"), f.original);
}

TEST(ImportTextCommand, AStaleRecordChecksumWritesNothingUnlessFixed) {
    EditProject f;
    // A Billboard vendor record "AB" whose data byte was edited after the export.
    WriteFile(f.dir / "in.txt",
              "0x09 0x40 0x08 0x03 0x41 0x00 0x43 0x00 0x00 0x00 0x29 0xFF 0xFF 0xFF 0xFF 0xFF\n"
              "0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF\n");
    EXPECT_EQ(f.Cli("import-text in.txt -o out.hex"), 1);
    EXPECT_NE(f.out.find("Record at text line 1 (identifier 0x40): checksum 0x29, its bytes "
                         "need 0x28\r\n"),
              std::string::npos)
        << f.out;
    EXPECT_FALSE(std::filesystem::exists(f.dir / "out.hex"));
    ASSERT_EQ(f.Cli("import-text in.txt -o out.hex --fix-checksums"), 0) << f.err;
    EXPECT_NE(ReadFile(f.dir / "out.hex")
                  .find(":10E0000009400803410043000000"
                        "28"),
              std::string::npos);
}

}  // namespace
}  // namespace ktp::test
