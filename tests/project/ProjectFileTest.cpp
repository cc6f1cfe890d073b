// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "base/Text.h"
#include "config/Catalogue.h"
#include "config/ParameterList.h"
#include "project/ProjectDialog.h"
#include "project/ProjectFile.h"
#include "support/TestSupport.h"

#include <cstring>

namespace ktp {
namespace {

struct ProjectFileTest : ::testing::Test, test::PageFixture {
    ProjectFileTest() { InstallList("default_small.lst", "default5281.lst"); }

    // The small list's project: root, Source PDO with its PDO2 sub-item, Discover SVID.
    void CreateSmallProject() {
        ProjectDialog dialog(page, state);
        dialog.Initialise();
        dialog.ModelChange(1);
        dialog.RecordSupportedSelection({0, 1});
        dialog.Add();
        ASSERT_TRUE(dialog.Create());
        log.Clear();
    }

    ProjectDialogState state;
};

constexpr char kSmallProject[] =
    "[PROJECT_LIST_START]\r\r\n"
    "{KTP5281, 1}\r\r\n"
    "[PROJECT_LIST_END]\r\r\n"
    "\r\r\n"
    "[COMMAND_LIST_START]\r\r\n"
    "{Source PDO,0x00,1,0,0,0}\r\r\n"
    "{PDO2,0x00,1,1,0,0}\r\r\n"
    "{Discover SVID,0x03,0,0,1,SVID0}\r\r\n"
    "[COMMAND_LIST_END]\r\r\n"
    "\r\r\n"
    "[DATA_VALUE_START]\r\r\n"
    "{1,9,0,0,0,0,0,0,0,5000,3000}\r\r\n"
    "{2,9,0,0,0,0,0,0,0,5000,3000}\r\r\n"
    "{3,1,0}\r\r\n"
    "[DATA_VALUE_END]\r\r\n";

TEST_F(ProjectFileTest, SaveWritesTheSectionedFormatWithCrCrLf) {
    CreateSmallProject();
    EXPECT_EQ(page.tree.Count(), 4);
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "p.xml"));
    EXPECT_EQ(test::ReadFile(dir / "p.xml"), kSmallProject);
    const std::string full = std::filesystem::absolute(dir / "p.xml").lexically_normal().string();
    EXPECT_EQ(log.Text(), "Save project to file:\r\n" + full + "\r\n");
    EXPECT_EQ(page.view.configurationTabCaption, "p.xml");
    EXPECT_EQ(page.CommandOrder, (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(ProjectFileTest, SaveOpenSaveIsByteIdentical) {
    test::WriteFile(dir / "in.xml", kSmallProject);
    ASSERT_TRUE(OpenProject(page, dir / "in.xml"));
    EXPECT_EQ(page.view.configurationTabCaption, "in.xml");
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "out.xml"));
    EXPECT_EQ(test::ReadFile(dir / "out.xml"), kSmallProject);

    // The reopened page shows the same tree, records and values.
    EXPECT_EQ(page.chip.name, "KTP5281");
    EXPECT_EQ(page.chip.number, 1);
    const ItemId root = page.tree.FirstRoot();
    EXPECT_EQ(page.tree.Text(root), "KTP5281");
    EXPECT_TRUE(page.tree.Expanded(root));
    ASSERT_EQ(page.tree.Children(root).size(), 2u);
    const ItemId pdo = page.tree.Children(root)[0];
    ASSERT_EQ(page.tree.Children(pdo).size(), 1u);
    EXPECT_EQ(page.tree.Text(page.tree.Children(pdo)[0]), "PDO2");
    EXPECT_EQ(page.commands.Get(3).seed(), "SVID0");
    SelectItem(page, pdo);
    ASSERT_EQ(page.rowCount, 9);
    EXPECT_EQ(page.listRows[0].value, "Fixed");
    EXPECT_EQ(page.listRows[7].value, "5000");
}

TEST_F(ProjectFileTest, LineEndsLfCrLfAndCrCrLfReadTheSame) {
    const std::string crcrlf = kSmallProject;
    for (const char* ending : {"\n", "\r\n"}) {
        test::PageFixture other;
        other.InstallList("default_small.lst", "default5281.lst");
        test::WriteFile(other.dir / "in.xml", ReplaceAll(crcrlf, "\r\r\n", ending));
        ASSERT_TRUE(OpenProject(other.page, other.dir / "in.xml"));
        ASSERT_TRUE(SaveProject(other.page, kSaveFile, other.dir / "out.xml"));
        EXPECT_EQ(test::ReadFile(other.dir / "out.xml"), crcrlf)
            << "ending " << std::strlen(ending);
    }
}

TEST_F(ProjectFileTest, EverySpaceAfterACommaGoesSoThatSavingIsStable) {
    // Two spaces once left a value beginning with a space, which the next save wrote after a
    // comma and the next reopening dropped. (A CR is a line end, wherever it stands.)
    const std::string text = ReplaceAll(kSmallProject, "{3,1,0}", "{3,1,   0}");
    ASSERT_NE(text, kSmallProject);
    test::WriteFile(dir / "in.xml", ReplaceAll(text, "{1,9,0,", "{1,9,  0,"));
    ASSERT_TRUE(OpenProject(page, dir / "in.xml"));
    EXPECT_EQ(page.values.Get(1, 2), "0");
    EXPECT_EQ(page.values.Get(3, 2), "0");
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "out.xml"));
    EXPECT_EQ(test::ReadFile(dir / "out.xml"), kSmallProject);
}

TEST_F(ProjectFileTest, ReaderRules) {
    // Markers at position 0 are not recognised; levels other than 0 and 1 are dropped and their
    // record is reused; a name that is no model name is repaired to the number's model, with a
    // line; a missing value-section end marker keeps the section on.
    test::WriteFile(dir / "in.xml",
                    "[PROJECT_LIST_START]\n{MyBoard , 3}\n[PROJECT_LIST_END]\n"
                    "[COMMAND_LIST_START]\n{A,0x07,0,0,0,0}\n{dropped,0x07,0,2,0,0}\n"
                    "{B,0x07,0,1,0,0,extra}\n[COMMAND_LIST_END]\n"
                    "COMMAND_LIST_START\n{ignored,0x07,0,0,0,0}\n"
                    "[DATA_VALUE_START]\n{1, 2,a b, c}\n{2,1}\n{300,1,x}\n{4,-1,y}\n");
    ASSERT_TRUE(OpenProject(page, dir / "in.xml"));
    EXPECT_EQ(page.chip.name, "KTP5265");
    EXPECT_EQ(page.chip.number, 3);
    EXPECT_EQ(page.tree.Text(page.tree.FirstRoot()), "KTP5265");
    EXPECT_EQ(page.tree.Count(), 3);
    EXPECT_EQ(page.commands.Get(2).name(), "B");
    EXPECT_EQ(page.commandCounter, 3);
    EXPECT_EQ(page.values.Get(1, 1), "2");
    EXPECT_EQ(page.values.Get(1, 2), "a b");
    EXPECT_EQ(page.values.Get(1, 3), "c");
    // Fewer fields than the count: the missing slots become empty.
    EXPECT_EQ(page.values.Get(2, 1), "1");
    EXPECT_EQ(page.values.Get(2, 2), "");
    EXPECT_EQ(log.Text(),
              "Chip name \"MyBoard \" is no chip model, project opened as KTP5265\r\n"
              "Value entry out of range (row 300, count 1), ignored\r\n"
              "No data files avalaible!\r\n");
}

TEST_F(ProjectFileTest, FileWithoutProjectEntryGetsARootForTheCurrentChip) {
    test::WriteFile(dir / "in.xml", "[COMMAND_LIST_START]\n{A,0x07,0,0,0,0}\n[COMMAND_LIST_END]\n");
    page.chip.number = 2;
    ASSERT_TRUE(OpenProject(page, dir / "in.xml"));
    EXPECT_EQ(page.tree.Text(page.tree.FirstRoot()), "KTP5263");
    EXPECT_EQ(page.tree.Data(page.tree.Children(page.tree.FirstRoot())[0]), 1);
    EXPECT_EQ(log.Text(),
              "Project entry missing, project opened as KTP5263\r\n"
              "No data files avalaible!\r\n");
}

TEST_F(ProjectFileTest, AMissingFileLeavesTheOpenProjectAsItWas) {
    CreateSmallProject();
    const int items = page.tree.Count();
    page.view.currentPage = ViewState::kStartPage;
    EXPECT_FALSE(OpenProject(page, dir / "a-very-long-project-file-name-indeed.xml"));
    EXPECT_EQ(page.tree.Count(), items);
    EXPECT_EQ(page.view.currentPage, ViewState::kStartPage);
    // Said, since a recent-project entry or a command-line argument can name a file gone.
    EXPECT_EQ(log.Text(), "Cannot read project file:\r\n" +
                              (dir / "a-very-long-project-file-name-indeed.xml").string() +
                              "\r\nfile not found\r\n");
}

TEST_F(ProjectFileTest, RootAloneAndEmptyTree) {
    EXPECT_FALSE(SaveProject(page, kSaveListOnly));
    EXPECT_FALSE(SaveProject(page, kSaveFile, dir / "p.xml"));
    EXPECT_EQ(log.Take(), "No any command for store!\r\nNo any command for store!\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "p.xml"));

    page.rootItem = page.tree.InsertLast(kNoItem, "KTP5281", 0);
    page.commandCounter = 1;
    // The page's first chip, {KTP5281, 0}, names two models: the number's is written, so that
    // the file opens again.
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "p.xml"));
    EXPECT_EQ(test::ReadFile(dir / "p.xml"),
              "[PROJECT_LIST_START]\r\r\n{KTP6190, 0}\r\r\n[PROJECT_LIST_END]\r\r\n\r\r\n"
              "[COMMAND_LIST_START]\r\r\n[COMMAND_LIST_END]\r\r\n\r\r\n[DATA_VALUE_START]\r\r\n"
              "[DATA_VALUE_END]\r\r\n");
    test::PageFixture other;
    ASSERT_TRUE(OpenProject(other.page, dir / "p.xml"));
    EXPECT_EQ(other.page.tree.Count(), 1);
}

TEST_F(ProjectFileTest, UnwritablePathIsReported) {
    CreateSmallProject();
    std::filesystem::create_directories(dir / "taken" / "x");
    EXPECT_FALSE(SaveProject(page, kSaveFile, dir / "taken"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "x"));
    const std::string full = std::filesystem::absolute(dir / "taken").lexically_normal().string();
    EXPECT_TRUE(log.Text().starts_with("Failed to save project to file:\r\n" + full + "\r\n"))
        << log.Text();
    EXPECT_EQ(page.view.configurationTabCaption, "KTP5281");
}

TEST_F(ProjectFileTest, ValueEntriesFollowTreePositionsAfterEditing) {
    // Positions map back to records through CommandOrder once the tree no longer matches the
    // insertion order: a removed item leaves a gap in the records, not in the positions.
    CreateSmallProject();
    const ItemId root = page.tree.FirstRoot();
    const ItemId pdo = page.tree.Children(root)[0];
    page.tree.Delete(page.tree.Children(pdo)[0]);
    const int index = page.commandCounter++;
    page.commands.Set(index, {{"SVID0", "0x03", "1", "1", "2", "0"}});
    page.tree.InsertLast(page.tree.Children(root)[1], "SVID0", index);
    page.values.Set(index, 1, "1");
    page.values.Set(index, 2, "ff01");
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "p.xml"));
    EXPECT_EQ(page.CommandOrder, (std::vector<uint8_t>{0, 1, 3, 4}));
    const std::string text = test::ReadFile(dir / "p.xml");
    EXPECT_NE(text.find("{1,9,0,0,0,0,0,0,0,5000,3000}\r\r\n{2,1,0}\r\r\n{3,1,ff01}\r\r\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace ktp
