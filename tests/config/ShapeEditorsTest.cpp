// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>

#include "EditorFixture.h"
#include "config/Catalogue.h"
#include "config/ShapeEditors.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

constexpr int kUfpRow = 2;
constexpr int kDfpRow = 4;
constexpr const char* kHeader = "KTP6190/Discover Identity/ID Header";
constexpr const char* kFixed = "ID Header,Cert Stat,Product";

// Clicks `row` of the item at `path` and chooses entry `j` in the option box.
OptionOutcome Choose(EditorPage& f, const char* path, int row, int j) {
    f.Select(path);
    f.Click(row);
    return CommitOption(f.page, j);
}

struct Step {
    int row;
    int j;
};

struct ProductCase {
    const char* name;
    std::vector<Step> steps;  // the last one is checked
    OptionOutcome outcome;
    const char* log;
    std::string children;  // below "Discover Identity" afterwards
    const char* ufp;       // stored choices afterwards
    const char* dfp;
};

TEST(ProductType, ChoicesAddReplaceOrRefuseTheVdoItem) {
    const std::string fixed = kFixed;
    const ProductCase cases[] = {
        {"UFP 0 to 5",
         {{kUfpRow, 5}},
         OptionOutcome::kStored,
         "UFP Product type change.\r\n",
         fixed + ",AMA VDO",
         "5",
         "0"},
        // A port answers on SOP: 3 is a PSD and 4 reserved, neither a cable with a VDO.
        {"UFP 4 to 3",
         {{kUfpRow, 4}, {kUfpRow, 3}},
         OptionOutcome::kStored,
         "UFP Product type change.\r\n",
         fixed,
         "3",
         "0"},
        {"UFP 3 to 1",
         {{kUfpRow, 3}, {kUfpRow, 1}},
         OptionOutcome::kStored,
         "UFP Product type change.\r\n",
         fixed,
         "1",
         "0"},
        {"UFP 3 again",
         {{kUfpRow, 3}, {kUfpRow, 3}},
         OptionOutcome::kNoChange,
         "",
         fixed,
         "3",
         "0"},
        {"UFP 3 while DFP 4",
         {{kDfpRow, 4}, {kUfpRow, 3}},
         OptionOutcome::kRefused,
         "DFP already selected one VDO, pls. unselect it first\r\n",
         fixed + ",AMC VDO",
         "0",
         "4"},
        {"UFP 2 while DFP 4",
         {{kDfpRow, 4}, {kUfpRow, 2}},
         OptionOutcome::kStored,
         "UFP Product type change.\r\n",
         fixed + ",AMC VDO",
         "2",
         "4"},
        {"DFP 0 to 4",
         {{kDfpRow, 4}},
         OptionOutcome::kStored,
         "DFP Product type change.\r\n",
         fixed + ",AMC VDO",
         "0",
         "4"},
        {"DFP 4 to 1",
         {{kDfpRow, 4}, {kDfpRow, 1}},
         OptionOutcome::kStored,
         "DFP Product type change.\r\n",
         fixed,
         "0",
         "1"},
        // The DFP message is followed by the choice as bare text, without a line end.
        {"DFP 2 while UFP 3",
         {{kUfpRow, 3}, {kDfpRow, 2}},
         OptionOutcome::kStored,
         "DFP Product type change.\r\n2",
         fixed,
         "3",
         "2"},
        {"DFP 4 while UFP 3",
         {{kUfpRow, 3}, {kDfpRow, 4}},
         OptionOutcome::kRefused,
         "UFP already selected one VDO, pls. unselect it first\r\n",
         fixed,
         "3",
         "0"},
    };
    for (const ProductCase& c : cases) {
        EditorPage f;
        OptionOutcome outcome = OptionOutcome::kNoChange;
        for (const Step& step : c.steps) {
            f.log.Take();
            outcome = Choose(f, kHeader, step.row, step.j);
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(f.log.Take(), c.log) << c.name;
        EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), c.children) << c.name;
        const int header = f.page.tree.Data(f.Item(kHeader));
        EXPECT_EQ(f.page.values.RowValue(header, kUfpRow), c.ufp) << c.name;
        EXPECT_EQ(f.page.values.RowValue(header, kDfpRow), c.dfp) << c.name;
        // The stored entry chosen again is no selection change: the box stays open on it.
        EXPECT_EQ(f.page.edit.open, c.outcome == OptionOutcome::kNoChange ? OpenEditor::kOptionBox
                                                                          : OpenEditor::kNone)
            << c.name;
    }
}

TEST(ProductType, ARefusalPutsTheStoredChoiceBackInTheBox) {
    EditorPage f;
    Choose(f, kHeader, kDfpRow, 4);
    Choose(f, kHeader, kUfpRow, 2);
    EXPECT_EQ(f.page.edit.optionSelected, 2);
    EXPECT_EQ(f.Shown(kUfpRow), "PDUSB Peripheral");  // no tree change: the list stays
    EXPECT_EQ(Choose(f, kHeader, kUfpRow, 4), OptionOutcome::kRefused);
    EXPECT_EQ(f.page.edit.optionSelected, 2);
    EXPECT_EQ(f.Shown(kUfpRow), "PDUSB Peripheral");
}

TEST(ProductType, TheVdoItemGetsARecordAndTheDefaultsOfItsBlock) {
    EditorPage f;
    const int counter = f.page.commandCounter;
    Choose(f, kHeader, kUfpRow, 5);
    // The parent is selected and shown; the new item is its last child.
    EXPECT_EQ(f.page.tree.Selected(), f.Item("KTP6190/Discover Identity"));
    EXPECT_EQ(f.page.listRows.size(), 1u);
    EXPECT_EQ(f.page.listRows[0].parameter, "Enable");
    const ItemId vdo = f.Item("KTP6190/Discover Identity/AMA VDO");
    EXPECT_EQ(f.page.tree.Data(vdo), counter);
    EXPECT_EQ(f.page.commands.Get(counter).fields,
              (std::array<std::string, 6>{"AMA VDO", "2", "4", "1", "0", "0"}));
    EXPECT_EQ(f.page.values.Get(counter, 1), "1");
    EXPECT_EQ(f.page.values.Get(counter, 2), "0x1");
    EXPECT_EQ(f.page.commandCounter, counter + 1);

    // Replacing it leaves the old record in the table; the next one takes the next index.
    Choose(f, kHeader, kUfpRow, 4);
    EXPECT_EQ(f.page.commands.Get(counter).name(), "AMA VDO");
    EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), kFixed);  // 4 is reserved on SOP
    Choose(f, kHeader, kUfpRow, 5);
    EXPECT_EQ(f.page.tree.Data(f.Item("KTP6190/Discover Identity/AMA VDO")), counter + 1);
}

TEST(ProductType, CableUfpChoicesBelowThreeBecomeThePassiveCable) {
    EditorPage f;
    const char* header = "KTP6190/Cable Identity/Cable Header";
    EXPECT_EQ(Choose(f, header, kUfpRow, 4), OptionOutcome::kStored);
    EXPECT_EQ(f.ChildNames("KTP6190/Cable Identity"),
              "Cable Header,Cable Cert,Cable Product,Active Cable");
    f.log.Take();

    EXPECT_EQ(Choose(f, header, kUfpRow, 1), OptionOutcome::kStored);
    EXPECT_EQ(f.log.Take(), "UFP Product type change.\r\n");
    EXPECT_EQ(f.ChildNames("KTP6190/Cable Identity"),
              "Cable Header,Cable Cert,Cable Product,Passive Cable");
    const int passive = f.page.tree.Data(f.Item("KTP6190/Cable Identity/Passive Cable"));
    EXPECT_EQ(f.page.commands.Get(passive).fields,
              (std::array<std::string, 6>{"Passive Cable", "B", "5", "1", "0", "0"}));
    EXPECT_EQ(f.page.values.Get(passive, 2), "1");  // block (0x0B, 5)
    const int cable = f.page.tree.Data(f.Item(header));
    EXPECT_EQ(f.page.values.RowValue(cable, kUfpRow), "3");

    // Stored 3 already: choice 0 becomes 3 and changes nothing, but the row says so.
    f.Select(header);
    f.Click(kUfpRow);
    f.page.listRows[kUfpRow].value = "changed";
    EXPECT_EQ(CommitOption(f.page, 0), OptionOutcome::kNoChange);
    EXPECT_EQ(f.Shown(kUfpRow), "Passive Cable");
    EXPECT_EQ(f.page.edit.optionSelected, 3);
    EXPECT_EQ(f.log.Take(), "");

    // The cable's UFP side always holds a VDO item, so the DFP side can never take one.
    EXPECT_EQ(Choose(f, header, kDfpRow, 4), OptionOutcome::kRefused);
    EXPECT_EQ(f.log.Take(), "UFP already selected one VDO, pls. unselect it first\r\n");
}

TEST(ProductType, AVdoBlockMissingFromTheCatalogueGivesAnItemWithoutValues) {
    EditorPage f;
    const char* header = "KTP6190/Cable Identity/Cable Header";
    f.Select(header);
    f.page.values.SetRowValue(f.page.currentCommand, kUfpRow, "0");  // no cable: DFP side is free
    EXPECT_EQ(Choose(f, header, kDfpRow, 4), OptionOutcome::kStored);
    const int amc = f.page.tree.Data(f.Item("KTP6190/Cable Identity/AMC VDO"));
    EXPECT_EQ(f.page.commands.Get(amc).identifier(), "B");
    EXPECT_EQ(f.page.values.Get(amc, 1), "0");
}

// A product type command with fewer than two siblings after it, and another command after its
// parent that must survive every choice.
struct ShortShape : EditorPage {
    explicit ShortShape(bool oneSibling) {
        PageClear(page);
        page.rootItem = page.tree.InsertLast(kNoItem, "KTP6190", 0);
        page.commandCounter = 1;
        AddCommand(page, "Discover Identity", "0x02", "0", "0", "0", "0");
        AddCommand(page, "ID Header", "0x02", "1", "1", "0", "0");
        if (oneSibling)
            AddCommand(page, "Cert Stat", "0x02", "2", "1", "0", "0");
        AddCommand(page, "Limits", "0x20", "0", "0", "0", "0");
        AddCommand(page, "Limits child", "0x20", "0", "1", "0", "0");
        for (int r = 1; r < page.commandCounter; ++r)
            FillDefaults(page, r);
    }
};

TEST(ProductType, WithFewerThanTwoFollowingSiblingsOnlyOwnVdoItemsGo) {
    for (bool oneSibling : {false, true}) {
        ShortShape f(oneSibling);
        const std::string fixed = oneSibling ? "ID Header,Cert Stat" : "ID Header";
        Choose(f, kHeader, kUfpRow, 5);
        EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), fixed + ",AMA VDO");
        EXPECT_EQ(f.ChildNames("KTP6190"), "Discover Identity,Limits");
        EXPECT_EQ(f.ChildNames("KTP6190/Limits"), "Limits child");
        // The VDO item is recognised by its record and replaced: never two of them.
        Choose(f, kHeader, kUfpRow, 3);  // a PSD: the AMA VDO goes, no item comes
        EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), fixed);
        Choose(f, kHeader, kUfpRow, 5);
        EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), fixed + ",AMA VDO");
        Choose(f, kHeader, kUfpRow, 1);
        EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), fixed);
        EXPECT_EQ(f.ChildNames("KTP6190"), "Discover Identity,Limits");
    }
}

TEST(ProductType, CommandsBesideAProductTypeCommandAtTheTopSurvive) {
    // A product type command straight below the root, followed by other commands: its choice
    // adds the VDO item below the root and deletes none of the project's commands.
    EditorPage f;
    PageClear(f.page);
    f.page.rootItem = f.page.tree.InsertLast(kNoItem, "KTP6190", 0);
    f.page.commandCounter = 1;
    const std::array<std::array<const char*, 3>, 5> commands = {{{"ID Header", "0x02", "1"},
                                                                 {"Cert Stat", "0x02", "2"},
                                                                 {"Product", "0x02", "3"},
                                                                 {"Limits", "0x20", "0"},
                                                                 {"Source PDO", "0x00", "1"}}};
    for (const auto& [name, identifier, subIndex] : commands)
        AddCommand(f.page, name, identifier, subIndex, "0", "0", "0");
    for (int r = 1; r < f.page.commandCounter; ++r)
        FillDefaults(f.page, r);
    Choose(f, "KTP6190/ID Header", kUfpRow, 5);
    EXPECT_EQ(f.ChildNames("KTP6190"), "ID Header,Cert Stat,Product,Limits,Source PDO,AMA VDO");
    Choose(f, "KTP6190/ID Header", kUfpRow, 0);
    EXPECT_EQ(f.ChildNames("KTP6190"), "ID Header,Cert Stat,Product,Limits,Source PDO");
}

TEST(ProductType, AFullCommandTableAddsNoVdoItem) {
    EditorPage f;
    f.page.commandCounter = kTableRows;
    Choose(f, kHeader, kUfpRow, 5);
    EXPECT_EQ(f.log.Take(),
              std::string("UFP Product type change.\r\n") + std::string(kTableFullMessage));
    EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), kFixed);
}

TEST(VariantChoice, SwapsTheBlockAndResetsTheValues) {
    EditorPage f;
    f.Select("KTP6190/Source PDO");
    const int pdo = f.page.currentCommand;
    f.page.values.Set(pdo, 3, "9000");
    f.log.Take();
    EXPECT_EQ(Choose(f, "KTP6190/Source PDO", 0, 2), OptionOutcome::kStored);
    EXPECT_EQ(f.page.commands.Get(pdo).subIndex(), "3");
    // Rows come from block 3 and show its defaults, row 0 included; the choice is stored after.
    ASSERT_EQ(f.page.listRows.size(), 4u);
    EXPECT_EQ(f.page.listRows[1].parameter, "Min Voltage");
    EXPECT_EQ(f.Shown(0), "Fixed");
    EXPECT_EQ(f.Slot(1), "4");
    EXPECT_EQ(f.Slot(2), "2");
    EXPECT_EQ(f.Slot(3), "3300");
    EXPECT_EQ(f.Slot(5), "100");
    EXPECT_EQ(f.log.Take(), "");
    // Selected again, the command shows the stored choice.
    f.Select("KTP6190/Limits");
    f.Select("KTP6190/Source PDO");
    EXPECT_EQ(f.Shown(0), "Variable");

    // The same choice again changes nothing; a block the catalogue lacks shows no rows.
    f.page.values.Set(pdo, 3, "1234");
    EXPECT_EQ(VariantChoice(f.page, 2), OptionOutcome::kNoChange);
    EXPECT_EQ(f.Slot(3), "1234");
    EXPECT_EQ(Choose(f, "KTP6190/Source PDO", 0, 1), OptionOutcome::kStored);
    EXPECT_EQ(f.page.commands.Get(pdo).subIndex(), "2");
    EXPECT_EQ(f.page.listRows.size(), 0u);
    EXPECT_EQ(f.Slot(1), "0");
    EXPECT_EQ(f.Slot(2), "1");
}

TEST(GroupCount, ShowsThreeRowsPerGroupAndResetsEveryValue) {
    EditorPage f;
    f.Select("KTP6190/Group Count");
    f.page.values.Set(f.page.currentCommand, 3, "99");
    const struct {
        int j;
        size_t rows;
    } cases[] = {{1, 7}, {2, 10}, {0, 4}};
    for (const auto& c : cases) {
        // The box opens on the stored count, so each other count is a choice.
        f.Click(0);
        EXPECT_EQ(CommitOption(f.page, c.j), OptionOutcome::kStored);
        EXPECT_EQ(f.page.listRows.size(), c.rows) << c.j;
        EXPECT_EQ(f.Slot(2), std::to_string(c.j));
        EXPECT_EQ(f.Slot(3), "1");
        EXPECT_EQ(f.Slot(1), "13");
    }
    EXPECT_EQ(GroupCount(f.page, 0), OptionOutcome::kNoChange);
    // Selected again, the command shows all its lines.
    f.Select("KTP6190/Limits");
    f.Select("KTP6190/Group Count");
    EXPECT_EQ(f.page.listRows.size(), 13u);
}

struct SeedCase {
    const char* command;
    const char* first;
    const char* last;
    int items;
};

TEST(SubItems, AddNumbersFromTheSeedUpToSeven) {
    const SeedCase cases[] = {
        {"Discover SVID", "SVID0", "SVID7", 8},
        {"Mode List", "Mode1", "Mode7", 7},
    };
    for (const SeedCase& c : cases) {
        EditorPage f;
        const std::string path = std::string("KTP6190/") + c.command;
        f.Select(path);
        EXPECT_TRUE(f.page.addEnabled);
        EXPECT_FALSE(f.page.removeEnabled);
        const int parent = f.page.currentCommand;
        const int counter = f.page.commandCounter;
        for (int i = 0; i < c.items; ++i)
            Add(f.page);
        EXPECT_EQ(f.log.Take(), "");
        Add(f.page);
        EXPECT_EQ(f.log.Take(), "Max. sub item is 7\r\n");
        const auto& children = f.page.tree.Children(f.Item(path));
        ASSERT_EQ(children.size(), static_cast<size_t>(c.items));
        EXPECT_EQ(f.page.tree.Text(children.front()), c.first);
        EXPECT_EQ(f.page.tree.Text(children.back()), c.last);
        // Records {name, parent identifier, "1", "1", "2", "0"} with the values of block 1.
        const CommandRecord& record = f.page.commands.Get(counter);
        EXPECT_EQ(record.fields,
                  (std::array<std::string, 6>{c.first, f.page.commands.Get(parent).identifier(),
                                              "1", "1", "2", "0"}));
        EXPECT_EQ(f.page.values.Get(counter, 1), "1");
        // The parent stays selected and shown.
        EXPECT_EQ(f.page.currentCommand, parent);
        // On a sub-item only Remove is enabled, so Add does nothing there.
        SelectItem(f.page, children.front());
        EXPECT_FALSE(f.page.addEnabled);
        EXPECT_TRUE(f.page.removeEnabled);
        Add(f.page);
        EXPECT_FALSE(f.page.tree.HasChildren(children.front()));
    }
}

struct RemoveCase {
    const char* command;
    int remove;  // position of the removed child
    const char* names;
};

TEST(SubItems, RemoveRenumbersSvidFromZeroAndOthersFromOne) {
    const RemoveCase cases[] = {
        {"Discover SVID", 1, "SVID0,SVID1"},
        {"Discover SVID", 0, "SVID0,SVID1"},
        {"Mode List", 1, "Mode1,Mode2"},
        {"Mode List", 2, "Mode1,Mode2"},
    };
    for (const RemoveCase& c : cases) {
        EditorPage f;
        const std::string path = std::string("KTP6190/") + c.command;
        f.Select(path);
        for (int i = 0; i < 3; ++i)
            Add(f.page);
        const auto children = f.page.tree.Children(f.Item(path));
        const ItemId doomed = children[static_cast<size_t>(c.remove)];
        const int doomedRecord = f.page.tree.Data(doomed);
        SelectItem(f.page, doomed);
        Remove(f.page);
        EXPECT_EQ(f.ChildNames(path), c.names) << c.command << c.remove;
        for (ItemId child : f.page.tree.Children(f.Item(path))) {
            EXPECT_EQ(f.page.commands.Get(f.page.tree.Data(child)).name(), f.page.tree.Text(child));
        }
        EXPECT_EQ(f.page.commands.Get(doomedRecord).name(), "");
        EXPECT_EQ(f.page.values.Get(doomedRecord, 1), "");
        // The selection moved on and the list shows the newly selected item.
        EXPECT_EQ(f.page.currentCommand, f.page.tree.Data(f.page.tree.Selected()));
        EXPECT_EQ(f.page.listRows.size(), 1u);

        // The next Add takes the next counter value, not the freed record.
        const int counter = f.page.commandCounter;
        f.Select(path);
        Add(f.page);
        EXPECT_EQ(f.page.tree.Data(f.page.tree.Children(f.Item(path)).back()), counter);
    }
}

TEST(SubItems, SeedsWithoutADigitAreAllPrefixAndStartAtZero) {
    const struct {
        const char* seed;
        const char* names;
    } cases[] = {{"Pos", "Pos0,Pos1"}, {"", "0,1"}, {"P1D1", "PD1,PD2"}, {" A 3", "A3,A4"}};
    for (const auto& c : cases) {
        ShortShape f(false);
        AddCommand(f.page, "Seeded", "0x03", "0", "0", "1", c.seed);
        f.Select("KTP6190/Seeded");
        Add(f.page);
        Add(f.page);
        EXPECT_EQ(f.ChildNames("KTP6190/Seeded"), c.names) << c.seed;
    }
}

TEST(SubItems, AFullCommandTableRefusesAdd) {
    EditorPage f;
    f.Select("KTP6190/Discover SVID");
    f.page.commandCounter = kTableRows;
    Add(f.page);
    EXPECT_EQ(f.log.Take(), kTableFullMessage);
    EXPECT_FALSE(f.page.tree.HasChildren(f.Item("KTP6190/Discover SVID")));
}

}  // namespace
}  // namespace ktp::test
