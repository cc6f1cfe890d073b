// SPDX-License-Identifier: Apache-2.0
// Editing a project by name: commands and parameters found by path, index or name, or a code
// saying why not; a value set as the window sets it, one undo step, with the window's refusals.
#include <gtest/gtest.h>

#include "ShippedData.h"
#include "config/EditSteps.h"
#include "config/ProjectEdit.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

struct ProjectEditTest : ::testing::Test, ShippedPage {
    ProjectEditTest() {
        std::filesystem::copy_file(SourceFile("examples/KTP6190.xml"), dir / "KTP6190.xml");
        EXPECT_TRUE(OpenProject(page, dir / "KTP6190.xml"));
    }
    const std::string pdo = "KTP6190/Source Capabilities/PDO1";
};

TEST_F(ProjectEditTest, CommandsAndParametersAreFoundOrTheCodeSaysWhyNot) {
    ItemId item = kNoItem;
    ASSERT_TRUE(FindCommand(page, pdo, item).ok());
    ItemId byIndex = kNoItem;
    ASSERT_TRUE(FindCommand(page, "#" + std::to_string(page.tree.Data(item)), byIndex).ok());
    EXPECT_EQ(byIndex, item);
    const EditResult missing = FindCommand(page, "KTP6190/Nothing", byIndex);
    EXPECT_EQ(missing.code, EditCode::kNoCommand);
    EXPECT_EQ(missing.message, "no tree item 'KTP6190/Nothing' (ktpcli show lists them)");

    int row = -1;
    ASSERT_TRUE(FindParameter(page, item, "Voltage (mV)", row).ok());
    EXPECT_EQ(row, 7);
    ASSERT_TRUE(FindParameter(page, item, "#2", row).ok());
    EXPECT_EQ(row, 2);
    const EditResult none = FindParameter(page, item, "Colour", row);
    EXPECT_EQ(none.code, EditCode::kNoParameter);
    EXPECT_EQ(none.message, "the command has no parameter 'Colour'");
}

TEST_F(ProjectEditTest, AValueIsSetAsTheWindowSetsItInOneUndoStep) {
    ItemId item = kNoItem;
    ASSERT_TRUE(FindCommand(page, pdo, item).ok());
    const int record = page.tree.Data(item);
    struct Case {
        int row;
        const char* text;
        EditCode code;
        const char* stored;  // the row's value afterwards
    };
    const Case cases[] = {
        {7, "5000", EditCode::kOk, "5000"},          // the stored value: no change
        {8, "2000", EditCode::kOk, "2000"},          // typed key by key
        {8, "2x00", EditCode::kKeyRefused, "2000"},  // the filter swallows 'x'
        {8, "99999", EditCode::kRefused, "2000"},    // above the limit
        {1, "7", EditCode::kNotAnOption, "1"},       // an option list of two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool couldUndo = page.history.CanUndo();
        EXPECT_EQ(SetParameter(page, item, c.row, c.text).code, c.code);
        EXPECT_EQ(page.values.RowValue(record, c.row), c.stored);
        if (c.code != EditCode::kOk) {
            EXPECT_EQ(page.history.CanUndo(), couldUndo);
        }
    }
    // One step back gives the current of before.
    ASSERT_TRUE(page.history.CanUndo());
    ASSERT_TRUE(Undo(page));
    EXPECT_EQ(page.values.RowValue(record, 8), "3000");

    // Add and Remove say whether the tree changed: the first PDO cannot go.
    ItemId capabilities = kNoItem;
    ASSERT_TRUE(FindCommand(page, "KTP6190/Source Capabilities", capabilities).ok());
    EXPECT_TRUE(AddSubItem(page, capabilities));
    ASSERT_TRUE(FindCommand(page, "KTP6190/Source Capabilities/PDO2", item).ok());
    EXPECT_TRUE(RemoveSubItem(page, item));
    ASSERT_TRUE(FindCommand(page, pdo, item).ok());
    EXPECT_FALSE(RemoveSubItem(page, item));
}

}  // namespace
}  // namespace ktp::test
