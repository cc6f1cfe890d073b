// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <random>

#include "base/InputLimits.h"
#include "base/Text.h"

#include "config/Catalogue.h"
#include "config/ParameterList.h"
#include "project/ProjectDialog.h"
#include "project/ProjectFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

struct BadInputTest : ::testing::Test, test::PageFixture {};

TEST_F(BadInputTest, BinaryAndTruncatedFilesNeverReachOutsideTheTables) {
    std::mt19937 random(1234);
    std::string garbage(20000, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    const std::string small = test::ReadFile(test::DataFile("default_small.lst"));
    const std::string inputs[] = {
        garbage,
        small.substr(0, small.size() / 2),
        "[PROJECT_LIST_START]\n{KTP5281, 1}\n[COMMAND_LIST_START]\n{A,0x00,1,0,0,0}\n"
        "[DATA_VALUE_START]\n{1,253" +
            std::string(600, ',') + "}\n{99999999999,1,x}\n{1,-5}\n",
        "[COMMAND_LIST_START]\n" + std::string(5000, '{') +
            "\n[SEGMENT_DATA_START]\n[SUB_START_\n"
            "[SUB_START_zz_99]\n{" +
            std::string(3000, ',') + "}\n",
    };
    for (const std::string& input : inputs) {
        test::PageFixture fixture;
        fixture.WriteList("default6190.lst", input);
        test::WriteFile(fixture.dir / "p.xml", input);
        ProjectDialogState state;
        ProjectDialog dialog(fixture.page, state);
        dialog.Initialise();
        std::vector<int> all(dialog.supportedRows().size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        dialog.RecordSupportedSelection(all);
        dialog.Add();
        dialog.Create();
        // A file refused leaves the project the dialog made, which is not what is checked here.
        if (!OpenProject(fixture.page, fixture.dir / "p.xml"))
            continue;
        for (ItemId item : fixture.page.tree.AllItems())
            SelectItem(fixture.page, item);
        // The tree stays within the tables: at most 255 items, each naming a record inside
        // the command table, and no more records counted than the table holds.
        EXPECT_LE(fixture.page.tree.Count(), kTableRows);
        EXPECT_LE(fixture.page.commandCounter, kTableRows);
        for (ItemId item : fixture.page.tree.AllItems())
            EXPECT_TRUE(CommandTable::InRange(fixture.page.tree.Data(item)));
        if (!SaveProject(fixture.page, kSaveFile, fixture.dir / "out.xml"))
            continue;
        // What was saved reopens to the same file, byte for byte.
        test::PageFixture reopened;
        reopened.WriteList("default6190.lst", input);
        OpenProject(reopened.page, fixture.dir / "out.xml");
        ASSERT_TRUE(SaveProject(reopened.page, kSaveFile, reopened.dir / "again.xml"));
        EXPECT_EQ(test::ReadFile(reopened.dir / "again.xml"),
                  test::ReadFile(fixture.dir / "out.xml"));
    }
}

TEST_F(BadInputTest, OversizedFilesAreRefusedWithALogLine) {
    const std::string huge(kMaxProjectBytes + 1, 'x');
    WriteList("default5281.lst", huge);
    test::WriteFile(dir / "p.xml", huge);
    page.chip.number = 1;
    EXPECT_FALSE(OpenProject(page, dir / "p.xml"));
    const std::string full = std::filesystem::absolute(dir / "p.xml").lexically_normal().string();
    // Refused before the page is touched: the catalogue is not loaded either.
    EXPECT_EQ(log.Text(),
              "File too large: " + full + " has 1048577 bytes, the limit is 1048576 bytes\r\n");
    EXPECT_EQ(page.tree.Count(), 0);
}

TEST_F(BadInputTest, NulBytesInANameOrValueRefuseTheFile) {
    using namespace std::string_literals;
    const std::string list = test::ReadFile(test::DataFile("default_small.lst"));
    const std::string project =
        "[PROJECT_LIST_START]\n{KTP6190, 0}\n[PROJECT_LIST_END]\n[COMMAND_LIST_START]\n"
        "{Setting,0x07,0,0,0,0}\n[COMMAND_LIST_END]\n[DATA_VALUE_START]\n{1,1,2\0"s +
        "3}\n[DATA_VALUE_END]\n"s;
    WriteList("default6190.lst", list);
    test::WriteFile(dir / "p.xml", project);
    EXPECT_FALSE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(log.Take(),
              "NUL byte in line 8 of " + (dir / "p.xml").string() + ", file not read\r\n");
    EXPECT_EQ(page.tree.Count(), 0);

    // The same project without the NUL opens; a NUL in a name of the default list refuses the
    // list, for the catalogue and for the Project dialog alike.
    test::WriteFile(dir / "p.xml", ReplaceAll(project, "\0"s, ""));
    const size_t name = list.find('{', list.find("COMMAND_LIST_START"));
    WriteList("default6190.lst", list.substr(0, name + 2) + '\0' + list.substr(name + 2));
    EXPECT_TRUE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(page.tree.Count(), 2);
    // The first command entry of the list, on its third line.
    const std::string refused = "NUL byte in line 3 of " +
                                (dir / "Files" / "default6190.lst").string() +
                                ", file not read\r\n";
    EXPECT_EQ(log.Take(), refused);
    ProjectDialogState state;
    ProjectDialog dialog(page, state);
    dialog.ListModel(0);
    EXPECT_EQ(log.Take(), refused);
    EXPECT_TRUE(dialog.supportedRows().empty());
}

TEST_F(BadInputTest, AFloodOfJunkLinesIsRefusedWithOneLine) {
    std::string text =
        "[PROJECT_LIST_START]\n{KTP6190, 0}\n[PROJECT_LIST_END]\n[COMMAND_LIST_START]\n";
    const size_t junk = 100000;
    for (size_t i = 0; i < junk; ++i)
        text += "junk\n";
    test::WriteFile(dir / "p.xml", text);
    EXPECT_FALSE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(page.tree.Count(), 0);
    EXPECT_EQ(log.Text(), (dir / "p.xml").string() +
                              " holds 100001 records, more than the 255 of the command table; "
                              "not opened\r\n");
}

TEST_F(BadInputTest, FilesThatAreNoProjectOfAKnownModelLeaveTheOpenProjectAlone) {
    WriteList("default6190.lst", test::ReadFile(test::DataFile("default_small.lst")));
    WriteList("default5281.lst", test::ReadFile(test::DataFile("default_small.lst")));
    const std::string good =
        "[PROJECT_LIST_START]\n{KTP6190, 0}\n[PROJECT_LIST_END]\n[COMMAND_LIST_START]\n"
        "{Setting,0x07,0,0,0,0}\n[COMMAND_LIST_END]\n[DATA_VALUE_START]\n{1,1,7}\n"
        "[DATA_VALUE_END]\n";
    test::WriteFile(dir / "good.xml", good);
    ASSERT_TRUE(OpenProject(page, dir / "good.xml"));
    const std::string full = (dir / "p.xml").string();
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"", full + " is not a project file (no project entry, no command); not opened"},
        {"garbage", full + " is not a project file (no project entry, no command); not opened"},
        {"Name:\tktptool\nState:\tR (running)\nVmPeak:\t  123 kB\n",
         full + " is not a project file (no project entry, no command); not opened"},
        {"<?xml version=\"1.0\"?>\n<VIF><Component/></VIF>\n",
         full + " is not a project file (no project entry, no command); not opened"},
        {"[PROJECT_LIST_START]\n{KTP5281, 0}\n[PROJECT_LIST_END]\n",
         full + " names the chip KTP5281 but the model number 0 of the KTP6190; not opened"},
        {"[PROJECT_LIST_START]\n{KTP5281, x}\n[PROJECT_LIST_END]\n",
         full + " names the chip KTP5281 but the model number x of the KTP6190; not opened"},
        {"[PROJECT_LIST_START]\n{KTP6190, 7}\n[PROJECT_LIST_END]\n",
         full + " has the model number 7, which is no known chip model; not opened"},
        // A value edited in by hand that holds a section marker: the reader would end the
        // section there and open the project without the values after it.
        {ReplaceAll(good, "{1,1,7}", "{1,1,a[DATA_VALUE_END]\tb}\n{1,2,8}"),
         full + " holds the section marker DATA_VALUE_END inside the line "
                "\"{1,1,a[DATA_VALUE_END]?b}\"; not opened"},
        // Read as an entry reads it, braces dropped, the name would become a marker.
        {ReplaceAll(good, "{Setting,", "{[DATA_VALUE_S{TART],"),
         full + " holds the section marker DATA_VALUE_START inside the line "
                "\"{[DATA_VALUE_S{TART],0x07,0,0,0,0}\"; not opened"},
        {ReplaceAll(good, "{Setting,", "{PROJECT_LIST_START,"),
         full + " holds the section marker PROJECT_LIST_START inside the line "
                "\"{PROJECT_LIST_START,0x07,0,0,0,0}\"; not opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::WriteFile(dir / "p.xml", c.text);
        log.Clear();
        EXPECT_FALSE(OpenProject(page, dir / "p.xml"));
        EXPECT_EQ(log.Text(), c.line + "\r\n");
        // The open project is untouched: its tree, its value, its file.
        EXPECT_EQ(page.tree.Count(), 2);
        EXPECT_EQ(page.values.Get(1, 2), "7");
        EXPECT_EQ(page.projectFile, dir / "good.xml");
        EXPECT_EQ(page.view.configurationTabCaption, "good.xml");
    }
    // A marker's own line may stand between blanks, after a byte order mark.
    test::WriteFile(dir / "p.xml",
                    "\xEF\xBB\xBF" + ReplaceAll(good, "[DATA_VALUE_END]", " \t[DATA_VALUE_END] "));
    EXPECT_TRUE(OpenProject(page, dir / "p.xml")) << log.Text();
}

TEST_F(BadInputTest, ProjectBytesOpenAsTheFileDoes) {
    WriteList("default5281.lst", test::ReadFile(test::SourceFile("Files/default5281.lst")));
    const std::string text = test::ReadFile(test::SourceFile("examples/KTP5281.xml"));
    test::WriteFile(dir / "p.xml", text);
    ASSERT_TRUE(OpenProject(page, dir / "p.xml"));
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "from-file.xml"));
    test::PageFixture bytes;
    bytes.WriteList("default5281.lst", test::ReadFile(test::SourceFile("Files/default5281.lst")));
    ASSERT_TRUE(ParseProject(bytes.page, text, "p.xml"));
    EXPECT_EQ(bytes.page.view.configurationTabCaption, "p.xml");
    ASSERT_TRUE(SaveProject(bytes.page, kSaveFile, bytes.dir / "from-bytes.xml"));
    EXPECT_EQ(test::ReadFile(bytes.dir / "from-bytes.xml"), test::ReadFile(dir / "from-file.xml"));
}

TEST_F(BadInputTest, MoreCommandsThanTheTableHoldsAreRefusedWhole) {
    std::string text =
        "[PROJECT_LIST_START]\n{KTP6190, 0}\n[PROJECT_LIST_END]\n[COMMAND_LIST_START]\n";
    for (int i = 0; i < 254; ++i)
        text += "{C" + std::to_string(i) + ",0x07,0,0,0,0}\n";
    // A level-2 line takes no record: the table is exactly full and opens.
    test::WriteFile(dir / "p.xml", text + "{Deep,0x07,0,2,0,0}\n[COMMAND_LIST_END]\n");
    ASSERT_TRUE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(page.tree.Count(), 255);
    // One more is not cut off and opened: the file is refused, so it is never saved cut short.
    test::WriteFile(dir / "p.xml", text + "{C254,0x07,0,0,0,0}\n[COMMAND_LIST_END]\n");
    log.Clear();
    EXPECT_FALSE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(log.Text(), (dir / "p.xml").string() +
                              " holds 256 records, more than the 255 of the command table; not "
                              "opened\r\n");
}

TEST_F(BadInputTest, ADefaultListOfOneNameRepeatedFillsTheTableWithOneLine) {
    // Every row names all 255 commands, each with 255 sub-items: millions of adds once, each
    // logging that the table is full.
    std::string list = "[COMMAND_LIST_START]\n";
    for (int i = 0; i < 255; ++i)
        list += "{Same,0x07,0,0,0,0}\n{Sub,0x07,1,1,0,0}\n";
    WriteList("default6190.lst", list + "[COMMAND_LIST_END]\n");
    ProjectDialogState state;
    ProjectDialog dialog(page, state);
    dialog.Initialise();
    ASSERT_EQ(dialog.supportedRows().size(), 255u);
    std::vector<int> all(255);
    for (int i = 0; i < 255; ++i)
        all[static_cast<size_t>(i)] = i;
    dialog.RecordSupportedSelection(all);
    dialog.Add();
    log.Clear();
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(page.tree.Count(), 255);
    EXPECT_EQ(page.tree.Children(page.rootItem).size(), 1u);
    EXPECT_EQ(log.Text(), kTableFullMessage);
}

}  // namespace
}  // namespace ktp
