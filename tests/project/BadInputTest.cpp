#include <gtest/gtest.h>

#include <random>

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
        OpenProject(fixture.page, fixture.dir / "p.xml");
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
    const std::string huge(5u << 20, 'x');
    WriteList("default5281.lst", huge);
    test::WriteFile(dir / "p.xml", huge);
    page.chip.number = 1;
    OpenProject(page, dir / "p.xml");
    const std::string full = std::filesystem::absolute(dir / "p.xml").lexically_normal().string();
    EXPECT_EQ(log.Text(), "Project file too large:\r\n" + full + "\r\n" +
                              "Default list file is larger than 4194304 bytes: " +
                              (dir / "Files" / "default5281.lst").string() + "\r\n");
    EXPECT_EQ(page.tree.Count(), 0);
}

TEST_F(BadInputTest, MoreCommandsThanTheTableHoldsAreRefused) {
    std::string text =
        "[PROJECT_LIST_START]\n{KTP6190, 0}\n[PROJECT_LIST_END]\n[COMMAND_LIST_START]\n";
    for (int i = 0; i < 256; ++i)
        text += "{C" + std::to_string(i) + ",0x07,0,0,0,0}\n";
    text += "[COMMAND_LIST_END]\n";
    test::WriteFile(dir / "p.xml", text);
    OpenProject(page, dir / "p.xml");
    EXPECT_EQ(page.tree.Count(), 255);
    EXPECT_EQ(page.commands.Get(254).name(), "C253");
    EXPECT_EQ(log.Text(), std::string(kTableFullMessage) + std::string(kTableFullMessage) +
                              "No data files avalaible!\r\n");
    ASSERT_TRUE(SaveProject(page, kSaveListOnly));
    EXPECT_EQ(page.CommandOrder.size(), 255u);
    EXPECT_EQ(page.CommandOrder.back(), 254);
}

}  // namespace
}  // namespace ktp
