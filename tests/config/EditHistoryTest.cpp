// SPDX-License-Identifier: Apache-2.0
// Undo and redo of every kind of edit, the unsaved-changes state, and the history's bounds.
#include "config/EditSteps.h"
#include "config/EditorFixture.h"
#include "config/ShapeEditors.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

struct History : EditorPage {
    // Types `text` into row `row` of the selected command and leaves the box.
    bool Type(int row, const std::string& text) {
        Click(row);
        return CommitValue(page, text).stored;
    }
    OptionOutcome Choose(int row, int entry) {
        Click(row);
        return CommitOption(page, entry);
    }
    std::string Key() const { return ContentKey(page); }
};

TEST(EditHistory, EachKindOfEditIsOneStepThatUndoesAndRedoesExactly) {
    History f;
    const std::string start = f.Key();
    std::vector<std::string> states{start};
    std::vector<std::string> labels;

    f.Select("KTP6190/Limits");
    ASSERT_TRUE(f.Type(0, "75"));  // a typed value
    labels.push_back("Undo Limits: Percent\r\n");
    states.push_back(f.Key());
    ASSERT_EQ(f.Choose(6, 2), OptionOutcome::kStored);  // an option
    labels.push_back("Undo Limits: Speed\r\n");
    states.push_back(f.Key());
    f.Select("KTP6190/Discover Identity/ID Header");
    ASSERT_EQ(f.Choose(2, 5), OptionOutcome::kStored);  // a product type: adds the AMA VDO item
    labels.push_back("Undo ID Header: UFP Product Type\r\n");
    states.push_back(f.Key());
    f.Select("KTP6190/Group Count");
    ASSERT_EQ(f.Choose(0, 2), OptionOutcome::kStored);  // a count: reshapes the rows
    labels.push_back("Undo Group Count: Groups\r\n");
    states.push_back(f.Key());
    f.Select("KTP6190/Discover SVID");
    Add(f.page);
    labels.push_back("Undo Add to Discover SVID\r\n");
    states.push_back(f.Key());
    f.Select("KTP6190/Discover SVID/SVID0");
    Remove(f.page);
    labels.push_back("Undo Remove SVID0\r\n");
    states.push_back(f.Key());
    EXPECT_EQ(f.ChildNames("KTP6190/Discover SVID"), "");
    f.log.Take();

    // Back to the start, one step at a time, each landing on the state before its edit.
    for (size_t step = labels.size(); step-- > 0;) {
        ASSERT_TRUE(Undo(f.page)) << step;
        EXPECT_EQ(f.log.Take(), labels[step]);
        EXPECT_EQ(f.Key(), states[step]) << step;
    }
    EXPECT_FALSE(Undo(f.page));
    EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), "ID Header,Cert Stat,Product");
    // ... and forward again to the end.
    for (size_t step = 0; step < labels.size(); ++step) {
        ASSERT_TRUE(Redo(f.page)) << step;
        EXPECT_EQ(f.Key(), states[step + 1]) << step;
    }
    EXPECT_FALSE(Redo(f.page));
    EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), "ID Header,Cert Stat,Product,AMA VDO");
}

TEST(EditHistory, UndoShowsTheEditedCommandAndClosesAnOpenEditor) {
    History f;
    f.Select("KTP6190/Limits");
    ASSERT_TRUE(f.Type(0, "75"));
    f.Select("KTP6190/Source PDO");
    f.Click(1);
    ASSERT_EQ(f.page.edit.open, OpenEditor::kEditBox);
    ASSERT_TRUE(Undo(f.page));
    EXPECT_EQ(f.page.edit.open, OpenEditor::kNone);
    EXPECT_EQ(f.page.tree.Selected(), f.Item("KTP6190/Limits"));
    EXPECT_EQ(f.Shown(0), "50");
    ASSERT_TRUE(Redo(f.page));
    EXPECT_EQ(f.Shown(0), "75");
}

TEST(EditHistory, RefusedAndUnchangedEditsLeaveNoStep) {
    History f;
    f.Select("KTP6190/Limits");
    ASSERT_TRUE(f.Type(0, "75"));
    EXPECT_FALSE(f.Type(0, "150"));                       // refused: above the maximum
    EXPECT_TRUE(f.Type(0, "75"));                         // the same value again
    EXPECT_EQ(f.Choose(6, 1), OptionOutcome::kNoChange);  // the stored entry again
    f.Select("KTP6190/Discover SVID");
    for (int i = 0; i < 9; ++i)
        Add(f.page);  // the ninth is past the limit: "Max. sub item is 7"
    EXPECT_EQ(f.ChildNames("KTP6190/Discover SVID"),
              "SVID0,SVID1,SVID2,SVID3,SVID4,SVID5,SVID6,SVID7");
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Undo(f.page));
    f.log.Take();
    // Undo skips the refused value and lands on the original one.
    ASSERT_TRUE(Undo(f.page));
    EXPECT_EQ(f.log.Take(), "Undo Limits: Percent\r\n");
    EXPECT_EQ(f.Shown(0), "50");
    EXPECT_FALSE(Undo(f.page));
}

TEST(EditHistory, TheProjectIsCleanWhenItHoldsWhatWasLastSavedOrOpened) {
    History f;
    // Created here and never saved: unsaved work.
    EXPECT_TRUE(f.page.history.Dirty(f.page));
    EXPECT_EQ(TabText(f.page), "KTP6190 *");
    ASSERT_TRUE(SaveProject(f.page, kSaveFile, f.dir / "p.xml"));
    EXPECT_FALSE(f.page.history.Dirty(f.page));
    EXPECT_EQ(TabText(f.page), "p.xml");
    EXPECT_EQ(f.page.projectFile, f.dir / "p.xml");

    f.Select("KTP6190/Limits");
    ASSERT_TRUE(f.Type(0, "75"));
    EXPECT_TRUE(f.page.history.Dirty(f.page));
    ASSERT_TRUE(Undo(f.page));
    EXPECT_FALSE(f.page.history.Dirty(f.page));  // undone back to the saved state
    ASSERT_TRUE(Redo(f.page));
    EXPECT_TRUE(f.page.history.Dirty(f.page));

    // Opening starts a new history on a clean project.
    ASSERT_TRUE(OpenProject(f.page, f.dir / "p.xml"));
    EXPECT_FALSE(f.page.history.Dirty(f.page));
    EXPECT_FALSE(f.page.history.CanUndo());
    EXPECT_FALSE(f.page.history.CanRedo());
    // A file that cannot be read leaves the open project, its file and its history alone.
    EXPECT_FALSE(OpenProject(f.page, f.dir / "missing.xml"));
    EXPECT_EQ(f.page.projectFile, f.dir / "p.xml");
    EXPECT_FALSE(f.page.history.Dirty(f.page));
}

TEST(EditHistory, KeepsTheLastHundredStepsAndANewEditEndsTheRedoSteps) {
    History f;
    f.Select("KTP6190/Limits");
    for (int i = 1; i <= 100 + 5; ++i)
        ASSERT_TRUE(f.Type(0, std::to_string(i % 100 + 1)));
    int undone = 0;
    while (Undo(f.page))
        ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(f.Shown(0), "6");  // the value after the fifth edit, whose step was the oldest
    ASSERT_TRUE(Redo(f.page));
    ASSERT_TRUE(f.Type(0, "42"));
    EXPECT_FALSE(f.page.history.CanRedo());
}

}  // namespace
}  // namespace ktp::test
