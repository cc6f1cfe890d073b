// SPDX-License-Identifier: Apache-2.0
// A parameter row's stored value as data: the number, unit, option and text that show prints.
#include <gtest/gtest.h>

#include "config/Catalogue.h"
#include "config/ParameterList.h"
#include "config/ParameterValue.h"
#include "project/ProjectFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

struct ParameterValueTest : ::testing::Test, test::PageFixture {};

TEST_F(ParameterValueTest, EveryKindOfRowAsData) {
    struct Case {
        const char* line;
        const char* stored;
        InputKind kind;
        std::optional<uint32_t> number;
        std::optional<std::string> label;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {"{Mode,h,0,0,Off,On,Auto}", "1", kOptionList, 1, "On", "", "On"},
        // An index that names no option is shown with its number, never as an empty text.
        {"{Supply Type,h,0,0,Fixed,Battery,Variable}", "3", kOptionList, 3, std::nullopt, "",
         "3 (not in the list)"},
        {"{Power (mW),h,0,0,Off}", "70000", kOptionList, 70000, std::nullopt, "mW",
         "70000 (not in the list)"},
        // Any unknown input kind is shown as an option list.
        {"{Odd kind,h,7,0,Only}", "0", kOptionList, 0, "Only", "", "Only"},
        {"{Voltage (mV),h,1,5000,0,20000}", "9000", kDecimalRange, 9000, std::nullopt, "mV",
         "9000"},
        // Read as the generator reads it: no digits give 0.
        {"{Operational Current (mA),h,1,0,0,5000}", "", kDecimalRange, 0, std::nullopt, "mA", ""},
        {"{USB Vendor ID,h,2,0x0000,0,FFFF}", "0x1D5C", kHexRange, 0x1D5C, std::nullopt, "",
         "0x1D5C"},
        {"{Vendor,h,3,AB,12}", "AB 12", kTextLength, std::nullopt, std::nullopt, "", "AB 12"},
        // A name in brackets is not a unit.
        {"{Product Type (DFP),h,0,0,Undefined}", "0", kOptionList, 0, "Undefined", "", "Undefined"},
    };
    std::string list = "[SEGMENT_DATA_START]\n[SUB_START_03_01]\n";
    for (const Case& c : cases)
        list += std::string(c.line) + "\n";
    WriteList("a.lst", list + "[SUB_END_03_01]\n[SEGMENT_DATA_END]\n");
    LoadSegmentData(page, "a.lst");
    page.rootItem = page.tree.InsertLast(kNoItem, "KTP5281", 0);
    page.commandCounter = 1;
    AddCommand(page, "cmd", "0x03", "1", "0", "0", "0");
    for (size_t r = 0; r < std::size(cases); ++r)
        page.values.SetRowValue(1, static_cast<int>(r), cases[r].stored);
    SelectItem(page, page.tree.Children(page.rootItem).back());
    ASSERT_EQ(page.listRows.size(), std::size(cases));

    for (size_t r = 0; r < std::size(cases); ++r) {
        const Case& c = cases[r];
        const ParameterValue value = RowParameterValue(page, static_cast<int>(r));
        EXPECT_EQ(value.kind, c.kind) << c.line;
        EXPECT_EQ(value.stored, c.stored) << c.line;
        EXPECT_EQ(value.number, c.number) << c.line;
        EXPECT_EQ(value.label, c.label) << c.line;
        EXPECT_EQ(value.unit, c.unit) << c.line;
        EXPECT_EQ(value.text, c.text) << c.line;
        // The parameter list itself keeps its empty cell for an index beyond the options.
        if (c.kind == kOptionList && !c.label) {
            EXPECT_EQ(page.listRows[r].value, "") << c.line;
        }
    }
}

}  // namespace
}  // namespace ktp
