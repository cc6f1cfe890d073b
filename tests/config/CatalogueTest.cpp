// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "config/Catalogue.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "project/ProjectFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

TEST(SplitParameterLine, FieldsBetweenCommas) {
    struct Case {
        const char* line;
        int n;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        // A blank after every comma goes; a trailing CR LF never reaches the last field.
        {"{Voltage, 0, 1, 5000, 0, 20000}\r\n", 5, {"Voltage", "0", "1", "5000", "0", "20000"}},
        {"{Name,x,0,1,Off,On}", 5, {"Name", "x", "0", "1", "Off", "On"}},
        // A comma before the closing brace gives an empty last field.
        {"{Name,x,0,1,}", 4, {"Name", "x", "0", "1", ""}},
        // Without a comma the one field keeps its "{".
        {"{lonely}", 0, {"{lonely"}},
        // Blanks inside fields stay.
        {"{Max Current (mA),a b,1}", 2, {"Max Current (mA)", "a b", "1"}},
        // A "{" after the first comma is kept; only the last field loses "}".
        {"{a,{b},c}}", 2, {"a", "{b}", "c"}},
    };
    for (const auto& c : cases) {
        const auto split = SplitParameterLine(c.line);
        EXPECT_EQ(split.n, c.n) << c.line;
        EXPECT_EQ(split.fields, c.fields) << c.line;
    }
    EXPECT_EQ(DefaultOf("{V,0,1,5000,0,20000}"), "5000");
    EXPECT_EQ(DefaultOf("{V,0,1}"), "");
}

TEST(SplitParameterLine, ExcessFieldsStayInsideTheLimit) {
    std::string line = "{name";
    for (int i = 0; i < 400; ++i)
        line += ",f" + std::to_string(i);
    line += "}";
    const auto split = SplitParameterLine(line);
    EXPECT_EQ(split.n, 254);
    EXPECT_EQ(split.fields.size(), 255u);
}

struct CatalogueTest : ::testing::Test, test::PageFixture {
    const std::string& Line(int id, int sub, int n) { return page.subBlocks.Line(id, sub, n); }
};

TEST_F(CatalogueTest, MarkersAtPositionZeroAreNotRecognised) {
    WriteList("a.lst", "SEGMENT_DATA_START\n[SUB_START_01_01]\n{x,0,1,1,0,9}\n[SUB_END_01_01]\n");
    LoadSegmentData(page, "a.lst");
    EXPECT_EQ(Line(1, 1, 0), "");

    WriteList("b.lst",
              "[SEGMENT_DATA_START]\r\n[SUB_START_0B_01]\r\n{x,0,1,1,0,9}\r\n\r\n{y,0,1,2,0,9}\r\n"
              "[SUB_END_0B_01]\r\n [SEGMENT_DATA_END]\r\n[SUB_START_0C_01]\r\n{z}\r\n");
    LoadSegmentData(page, "b.lst");
    // Empty lines are skipped, CRs are not part of the line, nothing after the end marker counts.
    EXPECT_EQ(Line(0x0B, 1, 0), "{x,0,1,1,0,9}");
    EXPECT_EQ(Line(0x0B, 1, 1), "{y,0,1,2,0,9}");
    EXPECT_EQ(Line(0x0C, 1, 0), "");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(CatalogueTest, StartLineFieldsAreReadFromFixedPositions) {
    // "2_01]" gives identifier "2_" (0x02) and sub-index "1]" (1).
    WriteList("a.lst",
              "[SEGMENT_DATA_START]\n[SUB_START_2_01]\n{a}\n[SUB_END_]\n[SEGMENT_DATA_END]\n");
    LoadSegmentData(page, "a.lst");
    EXPECT_EQ(Line(2, 1, 0), "{a}");
}

TEST_F(CatalogueTest, ParserStateSurvivesBetweenLoads) {
    // A start line right after another one is stored as a line of the earlier block; the file
    // ends inside a block, so the next load continues filling it.
    WriteList("a.lst", "[SEGMENT_DATA_START]\n[SUB_START_05_01]\n{a}\n[SUB_START_06_02]\n{b}\n");
    LoadSegmentData(page, "a.lst");
    EXPECT_EQ(Line(5, 1, 1), "[SUB_START_06_02]");
    EXPECT_EQ(Line(6, 2, 0), "{b}");
    EXPECT_TRUE(page.subBlocks.inBlock);

    WriteList("b.lst",
              "[SEGMENT_DATA_START]\n{c}\n[SUB_END_06_02]\n[SUB_START_05_01]\n{A}\n"
              "[SUB_END_05_01]\n[SEGMENT_DATA_END]\n");
    LoadSegmentData(page, "b.lst");
    EXPECT_EQ(Line(6, 2, 1), "{c}");
    // The second file overwrites line 0 of block (5, 1) and keeps the rest of the first load.
    EXPECT_EQ(Line(5, 1, 0), "{A}");
    EXPECT_EQ(Line(5, 1, 1), "[SUB_START_06_02]");
    EXPECT_FALSE(page.subBlocks.inBlock);
}

TEST_F(CatalogueTest, MissingFileAndMissingEndMarker) {
    LoadSegmentData(page, "none.lst");
    EXPECT_EQ(log.Take(), "No data files avalaible!\r\n");

    // Without an end marker the rest of the file stays inside the section.
    WriteList("a.lst",
              "[SEGMENT_DATA_START]\n[SUB_START_07_00]\n{a}\n[SUB_END_07_00]\n"
              "[COMMAND_LIST_START]\n[SUB_START_08_01]\n{b}\n");
    LoadSegmentData(page, "a.lst");
    EXPECT_EQ(Line(7, 0, 0), "{a}");
    EXPECT_EQ(Line(8, 1, 0), "{b}");
}

TEST_F(CatalogueTest, OutOfRangeBlocksAndLongBlocksStayInsideTheTable) {
    std::string text =
        "[SEGMENT_DATA_START]\n[SUB_START_FF_01]\n{never}\n[SUB_END_FF_01]\n"
        "[SUB_START_01_15]\n{never}\n[SUB_END_01_15]\n[SUB_START_01_02]\n";
    for (int i = 0; i < 300; ++i)
        text += "{p" + std::to_string(i) + ",0,1,0,0,9}\n";
    text += "[SUB_END_01_02]\n[SEGMENT_DATA_END]\n";
    WriteList("a.lst", text);
    LoadSegmentData(page, "a.lst");
    EXPECT_EQ(Line(255, 1, 0), "");
    EXPECT_EQ(Line(1, 15, 0), "");
    EXPECT_EQ(Line(1, 2, 254), "{p254,0,1,0,0,9}");
    EXPECT_EQ(Line(1, 2, 255), "");
    // Only the first 48 lines are parameter lines.
    EXPECT_EQ(page.subBlocks.ParameterLines(1, 2).size(), 48u);
}

TEST_F(CatalogueTest, FillDefaultsStopsAtTheFirstLineWithoutBrace) {
    WriteList("a.lst",
              "[SEGMENT_DATA_START]\n[SUB_START_01_01]\n{a,0,1,10,0,99}\n{b,0,0,1,x,y}\n"
              "{c,0,3,AB,12}\nplain line\n{d,0,1,4,0,9}\n[SUB_END_01_01]\n"
              "[SEGMENT_DATA_END]\n");
    LoadSegmentData(page, "a.lst");
    page.commands.Set(3, {{"cmd", "0x01", "1", "0", "0", "0"}});
    page.values.Set(3, 5, "kept");
    FillDefaults(page, 3);
    EXPECT_EQ(page.values.Get(3, 1), "3");
    EXPECT_EQ(page.values.Get(3, 2), "10");
    EXPECT_EQ(page.values.Get(3, 3), "1");
    EXPECT_EQ(page.values.Get(3, 4), "AB");
    EXPECT_EQ(page.values.Get(3, 5), "kept");

    // An empty block sets the count to "0" and changes no value slot.
    page.commands.Set(4, {{"cmd", "0x09", "1", "0", "0", "0"}});
    page.values.Set(4, 2, "old");
    FillDefaults(page, 4);
    EXPECT_EQ(page.values.Get(4, 1), "0");
    EXPECT_EQ(page.values.Get(4, 2), "old");
}

TEST_F(CatalogueTest, ShowCommandListsRowsAndSetsButtonsByMask) {
    std::string block =
        "[SEGMENT_DATA_START]\n[SUB_START_03_01]\n{Mode,0,0,0,Off,On,Auto}\n"
        "{Level,0,1,5,0,9}\n{Bad option,0,0,0,Only}\n";
    for (int i = 0; i < 57; ++i)
        block += "{more,0,1,0,0,9}\n";
    block += "[SUB_END_03_01]\n[SEGMENT_DATA_END]\n";
    WriteList("a.lst", block);
    LoadSegmentData(page, "a.lst");
    struct Case {
        const char* mask;
        bool add;
        bool remove;
    };
    const Case cases[] = {{"0", false, false},
                          {"1", true, false},
                          {"2", false, true},
                          {"3", true, true},
                          {" 7", true, true}};
    page.rootItem = page.tree.InsertLast(kNoItem, "KTP5281", 0);
    page.commandCounter = 1;
    for (const auto& c : cases) {
        const int index = page.commandCounter;
        AddCommand(page, "cmd", "0x03", "1", "0", c.mask, "0");
        page.values.Set(index, 2, "2");
        page.values.Set(index, 3, "7");
        page.values.Set(index, 4, "5");
        SelectItem(page, page.tree.Children(page.rootItem).back());
        EXPECT_EQ(page.currentCommand, index);
        EXPECT_EQ(page.addEnabled, c.add) << c.mask;
        EXPECT_EQ(page.removeEnabled, c.remove) << c.mask;
    }
    // 60 lines in the block, 48 rows shown; option value "2" shows field 6.
    ASSERT_EQ(page.rowCount, 48);
    EXPECT_EQ(page.listRows[0].parameter, "Mode");
    EXPECT_EQ(page.listRows[0].value, "Auto");
    EXPECT_EQ(page.listRows[1].value, "7");
    // An option index that names no option shows an empty cell.
    EXPECT_EQ(page.listRows[2].value, "");
    EXPECT_EQ(page.rowTable.Get(0, 1), "6");
    EXPECT_EQ(page.rowTable.Get(0, 8), "Auto");
}

TEST_F(CatalogueTest, ShowCommandReadsTheIdentifierAsFillDefaultsDoes) {
    // Blanks are removed from the sub-index and the mask, not from the identifier: "0x0 3"
    // reads as 0 in both places, so the rows shown and the values filled come from one block.
    WriteList("a.lst",
              "[SEGMENT_DATA_START]\n[SUB_START_00_01]\n{Zero,0,1,7,0,9}\n[SUB_END_00_01]\n"
              "[SUB_START_03_01]\n{Three,0,1,5,0,9}\n[SUB_END_03_01]\n[SEGMENT_DATA_END]\n");
    LoadSegmentData(page, "a.lst");
    page.rootItem = page.tree.InsertLast(kNoItem, "KTP5281", 0);
    page.commandCounter = 1;
    AddCommand(page, "cmd", "0x0 3", " 1", "0", " 1", "0");
    FillDefaults(page, 1);
    SelectItem(page, page.tree.Children(page.rootItem).back());
    ASSERT_EQ(page.listRows.size(), 1u);
    EXPECT_EQ(page.listRows[0].parameter, "Zero");
    EXPECT_EQ(page.listRows[0].value, "7");
    EXPECT_TRUE(page.addEnabled);
}

TEST_F(CatalogueTest, PageClearKeepsTablesAndRestartsTheCounter) {
    page.rootItem = page.tree.InsertLast(kNoItem, "KTP5281", 0);
    page.commandCounter = 1;
    AddCommand(page, "cmd", "0x03", "1", "0", "0", "0");
    page.values.Set(1, 1, "0");
    page.generate.RowsUsed = 4;
    PageClear(page);
    EXPECT_EQ(page.tree.Count(), 0);
    EXPECT_EQ(page.commandCounter, 0);
    EXPECT_EQ(page.generate.RowsUsed, 0);
    EXPECT_EQ(page.commands.Get(1).name(), "cmd");
    EXPECT_EQ(page.values.Get(1, 1), "0");
}

TEST(Tables, ReadsAndWritesOutsideTheTablesAreHarmless) {
    SlotRows rows;
    rows.Set(255, 1, "x");
    rows.Set(1, 255, "x");
    rows.Set(-1, 1, "x");
    EXPECT_EQ(rows.Get(255, 1), "");
    EXPECT_EQ(rows.Get(1, 255), "");
    CommandTable commands;
    commands.Set(255, {{"n", "0x01", "1", "0", "0", "0"}});
    EXPECT_EQ(commands.Get(255).name(), "");
    EXPECT_EQ(commands.Find(-1), nullptr);
}

}  // namespace
}  // namespace ktp
