// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "project/ProjectDialog.h"
#include "project/ProjectFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

// Of the seven command lines only Alpha, Beta and Gamma are level 0, and the tests expect only
// those as rows. The marker without brackets does not reopen the section, so Hidden is never
// listed. Sub B1's sub-index " 1 " carries blanks.
constexpr char kList[] =
    "[COMMAND_LIST_START]\n"
    "{Alpha,0x07,0,0,0,0}\n"
    "{Sub A1,0x07,1,1,2,0}\n"
    "{Beta,0x08,1,0,1,X1}\n"
    "{Sub B1,0x08, 1 ,1,2,0}\n"
    "{Sub B2,0x08,1,1,2,0}\n"
    "{Orphan,0x09,1,1,2,0}\n"
    "{Gamma,0x0D,1,0,0,0}\n"
    "[COMMAND_LIST_END]\n"
    "COMMAND_LIST_START\n"
    "{Hidden,0x0D,1,0,0,0}\n"
    "[SEGMENT_DATA_START]\n"
    "[SUB_START_00_00]\n{Root value,0,1,1,0,9}\n[SUB_END_00_00]\n"
    "[SUB_START_07_00]\n{a,0,1,7,0,9}\n[SUB_END_07_00]\n"
    "[SUB_START_07_01]\n{a1,0,1,71,0,99}\n{a2,0,0,1,No,Yes}\n[SUB_END_07_01]\n"
    "[SUB_START_08_01]\n{b,0,1,8,0,9}\n[SUB_END_08_01]\n"
    "[SEGMENT_DATA_END]\n";

// The fixture writes kList as the KTP6190 list before each test. `state` is declared before
// `dialog` so that it is built before the dialog's constructor receives it.
struct ProjectDialogTest : ::testing::Test, test::PageFixture {
    ProjectDialogTest() : dialog(page, state) { WriteList("default6190.lst", kList); }
    ProjectDialogState state;
    ProjectDialog dialog;
};

TEST_F(ProjectDialogTest, ListsTheLevelZeroCommandsOfTheModel) {
    dialog.Initialise();
    EXPECT_EQ(dialog.supportedRows(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // The four level-1 lines, the orphan among them, are kept apart from the rows; entry 1 is Sub
    // B1 with its blanks stripped.
    EXPECT_EQ(state.SupportedSubItems.size(), 4u);
    EXPECT_EQ(state.SupportedSubItems[1].subIndex(), "1");
    // Opening the dialog shows the first model, and that is the model Create builds.
    EXPECT_EQ(page.chip.number, 0);
    EXPECT_EQ(page.chip.name, "KTP6190");

    // No list is written for model 2, so the dialog logs that and offers no rows.
    dialog.ModelChange(2);
    EXPECT_TRUE(dialog.supportedRows().empty());
    EXPECT_EQ(page.chip.name, "KTP5263");
    EXPECT_EQ(log.Take(), "No data files avalaible!\r\n");
    dialog.Create();
    EXPECT_EQ(log.Take(), "No item be selected!\r\n");
}

TEST_F(ProjectDialogTest, AddAndRemoveByRecordedPositions) {
    dialog.Initialise();
    // Add appends the marked rows in row order, not in the order recorded: {2, 0, 1} adds Alpha,
    // Beta, Gamma.
    dialog.RecordSupportedSelection({2, 0, 1});
    dialog.Add();
    dialog.Add();
    EXPECT_EQ(dialog.selectedRows(),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Alpha", "Beta", "Gamma"}));
    // Positions 3 and 2 are the second Alpha and the first Gamma, leaving Alpha, Beta, Beta,
    // Gamma.
    dialog.RecordSelectedSelection({3, 2});
    dialog.Remove();
    EXPECT_EQ(dialog.selectedRows(), (std::vector<std::string>{"Alpha", "Beta", "Beta", "Gamma"}));
    // A selection beyond the rows removes nothing more.
    dialog.RecordSelectedSelection({9});
    dialog.Remove();
    EXPECT_EQ(dialog.selectedRows().size(), 4u);
}

TEST_F(ProjectDialogTest, CreateBuildsTheTreeInPreOrderWithDefaults) {
    dialog.Initialise();
    dialog.RecordSupportedSelection({0, 1});
    dialog.Add();
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(log.Text(), "");

    // Root, Alpha with one sub-item, Beta with two: item data 0 to 5 in pre-order.
    std::vector<int> data;
    std::vector<std::string> texts;
    for (ItemId item : page.tree.AllItems()) {
        data.push_back(page.tree.Data(item));
        texts.push_back(page.tree.Text(item));
    }
    EXPECT_EQ(data, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"KTP6190", "Alpha", "Sub A1", "Beta", "Sub B1", "Sub B2"}));
    EXPECT_EQ(page.tree.Depth(page.tree.AllItems()[4]), 2);
    EXPECT_EQ(page.view.configurationTabCaption, "KTP6190");
    // Blanks are removed from identifier and sub-index before the fill.
    EXPECT_EQ(page.commands.Get(4).subIndex(), "1");
    // Column 1 matches the block's entry count: 1 for block (07, 00), 2 for (07, 01). The later
    // columns hold each entry's fourth field: 7, then 71 and 1.
    EXPECT_EQ(page.values.Get(1, 1), "1");
    EXPECT_EQ(page.values.Get(1, 2), "7");
    EXPECT_EQ(page.values.Get(2, 1), "2");
    EXPECT_EQ(page.values.Get(2, 2), "71");
    EXPECT_EQ(page.values.Get(2, 3), "1");
    // Sub B2, identifier 0x08 with sub-index 1, takes block (08, 01).
    EXPECT_EQ(page.values.Get(5, 2), "8");
    // The root has no record: its row gets no values even though block (0, 0) has some.
    EXPECT_EQ(page.values.Get(0, 1), "");
}

TEST_F(ProjectDialogTest, ACommandAddedTwiceGetsItsOwnRecordsAndSubItems) {
    dialog.Initialise();
    dialog.RecordSupportedSelection({1});
    dialog.Add();
    dialog.Add();
    ASSERT_TRUE(dialog.Create());
    const auto& top = page.tree.Children(page.rootItem);
    ASSERT_EQ(top.size(), 2u);
    // The root is 0, the first Beta and its two sub-items are 1 to 3, so the second Beta is 4.
    // That makes 7 items: the root plus twice three.
    EXPECT_EQ(page.tree.Data(top[1]), 4);
    EXPECT_EQ(page.tree.Children(top[1]).size(), 2u);
    // The orphan sub-item (identifier 0x09) is never added.
    EXPECT_EQ(page.tree.Count(), 7);
}

}  // namespace
}  // namespace ktp
