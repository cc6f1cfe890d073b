// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "config/ValueEntry.h"

namespace ktp::test {
namespace {

// Rows of the "Limits" command.
enum LimitRow { kPercent, kByte, kWord, kAlmost, kLabel, kFree, kSpeed, kBroken };

struct OpenCase {
    int row;
    const char* log;
    uint32_t kind;
    int32_t minimum;
    uint32_t maximum;
};

TEST(OpenValueEditor, LogsTheRangeOfEachKindAndSetsTheLimits) {
    const OpenCase cases[] = {
        {kPercent, "Percent: range 1 to 100\r\n", 1, 1, 100},
        {kByte, "Byte: Range 0x00 to 0xFF\r\n", 2, 0, 255},
        {kWord, "Word: Range 0x0 to 0xFFFFFFFF\r\n", 2, 0, 0xFFFFFFFF},
        // Kind 3 sets only the maximum; the minimum stays as it was (0 on a fresh page).
        {kLabel, "Label: Length small than 0x20\r\n", 3, 0, 31},
    };
    for (const OpenCase& c : cases) {
        EditorPage f;
        f.Select("KTP6190/Limits");
        const EditorOpening opening = f.Click(c.row);
        EXPECT_EQ(opening.editor, OpenEditor::kEditBox) << c.row;
        EXPECT_EQ(opening.text, f.Shown(c.row));
        EXPECT_EQ(f.log.Take(), c.log) << c.row;
        EXPECT_EQ(f.page.edit.inputKind, c.kind);
        EXPECT_EQ(f.page.edit.minimum, c.minimum);
        EXPECT_EQ(f.page.edit.maximum, c.maximum);
        EXPECT_EQ(f.page.edit.CurrentValueText, f.Shown(c.row));
    }
}

TEST(OpenValueEditor, OtherKindsKeepTheLimitsOfTheRowOpenedBefore) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    f.Click(kPercent);
    f.Click(kLabel);  // kind 3: maximum only
    EXPECT_EQ(f.page.edit.minimum, 1);
    EXPECT_EQ(f.page.edit.maximum, 31u);
    f.Click(kFree);   // free text: no message, both limits stay
    f.Click(kSpeed);  // option list: input kind stays
    EXPECT_EQ(f.page.edit.inputKind, 5u);
    EXPECT_EQ(f.page.edit.minimum, 1);
    EXPECT_EQ(f.page.edit.maximum, 31u);
    EXPECT_EQ(f.log.Take(), "Percent: range 1 to 100\r\nLabel: Length small than 0x20\r\n");
}

TEST(OpenValueEditor, ClicksBesideTheValueColumnOrTheRowsOpenNothing) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    EXPECT_EQ(OpenValueEditor(f.page, kPercent, 0).editor, OpenEditor::kNone);
    EXPECT_EQ(OpenValueEditor(f.page, 8, 1).editor, OpenEditor::kNone);
    EXPECT_EQ(OpenValueEditor(f.page, -1, 1).editor, OpenEditor::kNone);
    // A click anywhere on the list hides an open option box.
    f.Click(kSpeed);
    EXPECT_EQ(f.page.edit.open, OpenEditor::kOptionBox);
    OpenValueEditor(f.page, -1, 1);
    EXPECT_EQ(f.page.edit.open, OpenEditor::kNone);
    EXPECT_EQ(f.log.Take(), "");
}

TEST(ExtendedDescription, DescribesTheSignallingBitsOfIdentifier8) {
    const std::string bits =
        "xxx1: Supports DP v1.3 signaling rates and electrical specification.\r\n"
        "xx1x: Supports USB Gen 2 signaling rates and electrical specification.\r\n"
        "x1xx: RESERVED.\r\n"
        "1xxx: RESERVED.\r\n";
    EditorPage f;
    f.Select("KTP6190/DP Caps");
    f.Click(1);
    EXPECT_EQ(f.log.Take(), "Signalling: Range 0x0 to 0xF\r\nExtend description:\r\n" + bits);
    f.Click(2);
    EXPECT_EQ(f.log.Take(), "Other: Range 0x0 to 0xF\r\nExtend description:\r\n");
    // Rows 4 and 5 of any identifier-8 command get the bits too; other identifiers nothing.
    ExtendedDescription(f.page, f.page.currentCommand, 4);
    ExtendedDescription(f.page, f.page.currentCommand, 5);
    ExtendedDescription(f.page, f.page.tree.Data(f.Item("KTP6190/Limits")), 1);
    EXPECT_EQ(f.log.Take(), "Extend description:\r\n" + bits + "Extend description:\r\n" + bits);
}

struct CommitCase {
    int row;
    const char* typed;
    const char* log;
    bool stored;
};

TEST(CommitValue, TestsRangesSignedBelowAndUnsignedAbove) {
    const CommitCase cases[] = {
        {kPercent, "150", "Percent: Max. input data is 100\r\n", false},
        {kPercent, "0", "Percent: Min. input data is 1\r\n", false},
        {kPercent, "abc", "Percent: Min. input data is 1\r\n", false},  // no digits read as 0
        {kPercent, "100", "", true},
        {kPercent, "007", "", true},  // stored as typed
        {kByte, "0x100", "Byte: Max. input data is 255\r\n", false},
        {kByte, "ff", "", true},
        // The minimum test is signed: 0x80000000 and above lie below a minimum of 0.
        {kWord, "0x80000000", "Word: Min. input data is 0\r\n", false},
        {kWord, "0xFFFFFFFF", "Word: Min. input data is 0\r\n", false},
        {kWord, "0x7FFFFFFF", "", true},
        // The maximum prints with "%d": 0xFFFFFFFE shows as -2 (0xFFFFFFFF, -1, is a
        // maximum that no read number can exceed).
        {kAlmost, "0x7FFFFFFF", "", true},
        {kAlmost, "0x7FFFFFFF0", "Almost: Min. input data is 0\r\n", false},
        {kLabel, "a text far longer than the thirty-one characters allowed", "", true},
        {kFree, "anything", "", true},
        // The project file's separators cannot be part of a value (a pasted text).
        {kLabel, "ACME, Inc.", "Label: a value cannot hold ',', '{', '}' or a line end\r\n", false},
        {kLabel, "{x}", "Label: a value cannot hold ',', '{', '}' or a line end\r\n", false},
        {kLabel, "two\nlines", "Label: a value cannot hold ',', '{', '}' or a line end\r\n", false},
        // A section marker's name anywhere in a line is taken as the marker on reopening.
        {kLabel, "x DATA_VALUE_END",
         "Label: a value cannot hold the section marker DATA_VALUE_END\r\n", false},
        {kLabel, "[DATA_VALUE", "", true},
        // The reader drops the spaces after a comma: a leading space would not reopen.
        {kLabel, " ACME", "Label: a value cannot begin with a space\r\n", false},
        {kPercent, " 007", "Percent: a value cannot begin with a space\r\n", false},
        {kLabel, "AC ME ", "", true},
    };
    for (const CommitCase& c : cases) {
        EditorPage f;
        f.Select("KTP6190/Limits");
        const std::string before = f.Shown(c.row);
        f.Click(c.row);
        f.log.Take();
        const ValueCommit commit = CommitValue(f.page, c.typed);
        EXPECT_EQ(f.log.Take(), c.log) << c.typed;
        EXPECT_EQ(commit.stored, c.stored) << c.typed;
        const std::string expected = c.stored ? c.typed : before;
        EXPECT_EQ(commit.shown, expected);
        EXPECT_EQ(f.Shown(c.row), expected);
        EXPECT_EQ(f.Slot(c.row + 2), expected);
        EXPECT_EQ(f.page.edit.open, OpenEditor::kNone);
    }
}

TEST(CommitValue, AMaximumAboveTheSignedRangePrintsNegative) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    f.Click(kAlmost);
    f.page.edit.minimum = INT32_MIN;  // let 0xFFFFFFFF pass the signed minimum test
    f.log.Take();
    EXPECT_FALSE(CommitValue(f.page, "0xFFFFFFFF").stored);
    EXPECT_EQ(f.log.Take(), "Almost: Max. input data is -2\r\n");
}

TEST(CommitValue, AValueOfACommandNoLongerShownIsStoredButNotShown) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    const int limits = f.page.currentCommand;
    f.Click(kPercent);
    f.Select("KTP6190/Vendor String");
    CommitValue(f.page, "42");
    EXPECT_EQ(f.page.values.Get(limits, 2), "42");
    EXPECT_EQ(f.Shown(0), "ACME");
}

struct KeyCase {
    int row;
    const char* text;  // the box's text before the key
    KeyEvent key;
    bool pass;
    bool empty;
    const char* log;
};

KeyEvent Key(char c, bool shift = false) {
    KeyEvent key = KeyForCharacter(c);
    key.shift = shift;
    return key;
}

TEST(KeyFilter, LetsThroughTheKeysOfEachKind) {
    const KeyEvent left{KeyEvent::Code::kOther, 0, 0, false};
    // A character key that is refused says why; a key that types nothing (a cursor key) not.
    const char* const decimal = "Percent: only the digits 0-9 can be typed here\r\n";
    const char* const hex = "Byte: only the digits 0-9, A-F and x can be typed here\r\n";
    const KeyCase cases[] = {
        // Kind 1: main digits, Backspace and Delete only.
        {kPercent, "50", Key('7'), true, false, ""},
        {kPercent, "50", BackspaceKey(), true, false, ""},
        {kPercent, "50", DeleteKey(), true, false, ""},
        {kPercent, "50", KeypadKey('5'), false, false, decimal},
        {kPercent, "50", Key('a'), false, false, decimal},
        {kPercent, "50", Key('-'), false, false, decimal},
        {kPercent, "50", left, false, false, ""},
        {kPercent, "50", Key('7', true), false, false, decimal},
        // Kind 2: digits, A-F, X and the keypad's 1 to 6; Shift only makes a letter a capital.
        {kByte, "0x10", Key('f'), true, false, ""},
        {kByte, "0x10", Key('F'), true, false, ""},
        {kByte, "0x10", Key('x'), true, false, ""},
        {kByte, "0x10", Key('g'), false, false, hex},
        {kByte, "0x10", KeypadKey('1'), true, false, ""},
        {kByte, "0x10", KeypadKey('6'), true, false, ""},
        {kByte, "0x10", KeypadKey('0'), false, false, hex},
        {kByte, "0x10", KeypadKey('7'), false, false, hex},
        {kByte, "0x10", Key('A', true), true, false, ""},
        {kByte, "0x10", Key('X', true), true, false, ""},
        {kByte, "0x10", Key('G', true), false, false, hex},
        {kByte, "0x10", Key('1', true), false, false, hex},
        {kByte, "0x10", Key(' '), false, false, hex},
        // Kind 3 outside the Billboard strings and free text follow the hexadecimal keys.
        {kLabel, "AB", Key('c'), true, false, ""},
        {kLabel, "AB", Key('z'), false, false,
         "Label: only the digits 0-9, A-F and x can be typed here\r\n"},
        {kFree, "zz", Key('z'), false, false,
         "Free: only the digits 0-9, A-F and x can be typed here\r\n"},
        {kFree, "zz", Key('9'), true, false, ""},
        // A present text out of range empties the box, whatever the key, Enter aside.
        {kPercent, "", Key('5'), false, true, "Input data must great than 0x1\r\n"},
        {kPercent, "101", BackspaceKey(), false, true, "Input data must small than 0x64\r\n"},
        {kByte, "0x100", Key('0'), false, true, "Input data must small than 0xff\r\n"},
        {kWord, "0x80000000", Key('0'), false, true, "Input data must great than 0x0\r\n"},
        {kPercent, "101", EnterKey(), false, false, ""},
        // The range test comes before the Shift and key rules: the box is emptied even for a
        // key that those rules would swallow anyway.
        {kPercent, "0", Key('7', true), false, true, "Input data must great than 0x1\r\n"},
        {kPercent, "101", Key('a'), false, true, "Input data must small than 0x64\r\n"},
    };
    for (const KeyCase& c : cases) {
        EditorPage f;
        f.Select("KTP6190/Limits");
        f.Click(c.row);
        f.log.Take();
        const KeyVerdict verdict = KeyFilter(f.page, c.key, c.text);
        const std::string what = std::string("row ") + std::to_string(c.row) + " text '" + c.text +
                                 "' key " + std::to_string(int(c.key.code)) + "/" + c.key.key;
        EXPECT_EQ(verdict.pass, c.pass) << what;
        EXPECT_EQ(verdict.emptyBox, c.empty) << what;
        EXPECT_EQ(verdict.leaveFocus, c.key.code == KeyEvent::Code::kEnter) << what;
        EXPECT_EQ(f.log.Take(), c.log) << what;
    }
}

TEST(KeyFilter, ARefusedKeyIsReportedOncePerOpeningOfTheBox) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    for (int opening = 0; opening < 2; ++opening) {
        f.Click(kByte);
        f.log.Take();
        for (char c : std::string("gh!z"))
            EXPECT_FALSE(KeyFilter(f.page, Key(c), "0x1").pass) << c;
        EXPECT_EQ(f.log.Take(), "Byte: only the digits 0-9, A-F and x can be typed here\r\n");
        CommitValue(f.page, "0x1");
    }
}

// Types `keys` into the open edit box as a user would, applying the filter's verdicts.
std::string TypeKeys(EditorPage& f, const std::vector<KeyEvent>& keys) {
    EditBoxText box{f.page.edit.CurrentValueText, true};
    for (const KeyEvent& key : keys) {
        const KeyVerdict verdict = KeyFilter(f.page, key, box.text);
        if (verdict.emptyBox)
            box.Empty();
        if (verdict.pass)
            box.Type(key);
    }
    return box.text;
}

TEST(KeyFilter, BackspaceToEmptyThenADigitLosesTheKeyAndTheCommitRefusesTheEmptyBox) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    f.Click(kPercent);
    f.log.Take();
    const std::string text = TypeKeys(f, {BackspaceKey(), Key('5')});
    EXPECT_EQ(text, "");
    EXPECT_EQ(f.log.Take(), "Input data must great than 0x1\r\n");
    CommitValue(f.page, text);
    EXPECT_EQ(f.log.Take(), "Percent: Min. input data is 1\r\n");
    EXPECT_EQ(f.Click(kPercent).text, "50");
    EXPECT_EQ(f.Slot(2), "50");
}

TEST(KeyFilter, BillboardTextLocksAtItsLengthUntilTheBoxCloses) {
    EditorPage f;
    f.Select("KTP6190/Vendor String");
    f.Click(0);
    EXPECT_EQ(f.log.Take(), "Vendor: Length small than 0x20\r\n");
    std::vector<KeyEvent> keys;
    const std::string typed = "Ab Cd-Ef!Gh_Ij Kl Mn Op Qr St U";  // 31 characters
    for (char c : typed)
        keys.push_back(KeyForCharacter(c));
    EXPECT_EQ(TypeKeys(f, keys), typed);  // Shift and punctuation pass for these strings
    EXPECT_EQ(f.log.Take(), "");

    for (const KeyEvent& key : {Key('x'), BackspaceKey(), DeleteKey(), Key('1')}) {
        const KeyVerdict verdict = KeyFilter(f.page, key, typed);
        EXPECT_FALSE(verdict.pass);
        EXPECT_FALSE(verdict.emptyBox);
        EXPECT_EQ(f.log.Take(), "Length must small than 32\r\n");
    }
    EXPECT_TRUE(KeyFilter(f.page, EnterKey(), typed).leaveFocus);
    EXPECT_EQ(f.log.Take(), "");
    EXPECT_TRUE(CommitValue(f.page, typed).stored);
    EXPECT_EQ(f.Slot(2), typed);

    // The unchanged text is never locked, however long it is.
    f.Click(0);
    EXPECT_TRUE(KeyFilter(f.page, BackspaceKey(), typed).pass);
    EXPECT_EQ(f.log.Take(), "Vendor: Length small than 0x20\r\n");
}

TEST(KeyFilter, BillboardTextRefusesTheProjectFileSeparators) {
    EditorPage f;
    f.Select("KTP6190/Vendor String");
    f.Click(0);
    f.log.Take();
    for (char c : {',', '{', '}'}) {
        const KeyVerdict verdict = KeyFilter(f.page, KeyForCharacter(c), "ACME");
        EXPECT_FALSE(verdict.pass) << c;
        EXPECT_FALSE(verdict.emptyBox) << c;
        EXPECT_EQ(f.log.Take(), "Vendor: a value cannot hold ',', '{', '}' or a line end\r\n");
    }
    EXPECT_TRUE(KeyFilter(f.page, KeyForCharacter('.'), "ACME").pass);
    // A space is a key like any other; only a whole value may not begin with one.
    EXPECT_TRUE(KeyFilter(f.page, KeyForCharacter(' '), "").pass);
    EXPECT_EQ(f.log.Take(), "");
    const std::string before = f.Slot(2);
    EXPECT_FALSE(CommitValue(f.page, "ACME, Inc.").stored);
    EXPECT_EQ(f.Slot(2), before);
}

TEST(OptionBox, OpensOnTheStoredEntryAndStoresOnlyANewChoice) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    f.page.values.SetRowValue(f.page.currentCommand, kSpeed, "2");
    f.Select("KTP6190/Vendor String");
    f.Select("KTP6190/Limits");
    EXPECT_EQ(f.Shown(kSpeed), "Turbo");

    const EditorOpening opening = f.Click(kSpeed);
    EXPECT_EQ(opening.editor, OpenEditor::kOptionBox);
    EXPECT_EQ(opening.entries, (std::vector<std::string>{"Slow", "Fast", "Turbo"}));
    EXPECT_EQ(opening.selectedEntry, 2);  // stored, not the catalogue's default 1
    EXPECT_TRUE(f.page.edit.optionFlag);

    // Choosing the selected entry is no selection change: nothing stored, the box stays open.
    EXPECT_EQ(CommitOption(f.page, 2), OptionOutcome::kNoChange);
    EXPECT_EQ(f.Slot(kSpeed + 2), "2");
    EXPECT_EQ(f.page.edit.open, OpenEditor::kOptionBox);
    // An entry the box does not hold is no choice either.
    EXPECT_EQ(CommitOption(f.page, 3), OptionOutcome::kNoChange);

    EXPECT_EQ(CommitOption(f.page, 0), OptionOutcome::kStored);
    EXPECT_EQ(f.Slot(kSpeed + 2), "0");
    EXPECT_EQ(f.Shown(kSpeed), "Slow");
    EXPECT_EQ(f.page.edit.open, OpenEditor::kNone);
    EXPECT_EQ(f.log.Take(), "");
}

TEST(OptionBox, ClosesWhenAnotherCommandIsSelected) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    f.Click(kSpeed);
    f.Select("KTP6190/Vendor String");
    EXPECT_EQ(f.page.edit.open, OpenEditor::kNone);
    // A choice reported afterwards belongs to no open box and stores nothing in this command.
    const std::string before = f.Slot(kSpeed + 2);
    EXPECT_EQ(CommitOption(f.page, 0), OptionOutcome::kNoChange);
    EXPECT_EQ(f.Slot(kSpeed + 2), before);
}

struct DispatchCase {
    const char* path;
    int row;
    const char* identifier;  // the record's texts when the choice arrives
    const char* subIndex;
    int j;
    const char* log;
    const char* subIndexAfter;  // the record's sub-index afterwards
    const char* slot;           // slot row + 2 afterwards
    const char* children;       // of the item's parent afterwards ("" when not checked)
};

// The dispatch reads the record's identifier and sub-index as numbers, as the encoders do: a
// text written differently (letter case, leading zeros, blanks) is the same command, so the
// tree and the generated bytes never disagree.
TEST(CommitOption, DispatchesByTheNumbersOfIdentifierSubIndexAndRow) {
    const char* header = "KTP6190/Discover Identity/ID Header";
    const char* cable = "KTP6190/Cable Identity/Cable Header";
    const char* identity = "ID Header,Cert Stat,Product";
    const char* cables = "Cable Header,Cable Cert,Cable Product";
    const DispatchCase cases[] = {
        // Variant choice on 0x00 and 0x01, any sub-index, row 0 only.
        {"KTP6190/Source PDO", 0, "0x00", "1", 2, "", "3", "2", ""},
        {"KTP6190/Source PDO", 0, "0x01", "1", 1, "", "2", "1", ""},
        {"KTP6190/Source PDO", 0, "0x0", "1", 2, "", "3", "2", ""},
        {"KTP6190/Source PDO", 0, "0x00 ", "1", 2, "", "3", "2", ""},
        // Product types: identifier 0x02, 0x0B or 0x0C with sub-index "1", rows 2 and 4.
        {header, 2, "0x02", "1", 5, "UFP Product type change.\r\n", "1", "5", "+AMA VDO"},
        {header, 4, "0x02", "1", 4, "DFP Product type change.\r\n", "1", "4", "+AMC VDO"},
        {header, 2, "0x2", "1", 5, "UFP Product type change.\r\n", "1", "5", "+AMA VDO"},
        {header, 2, "0x02", "01", 5, "UFP Product type change.\r\n", "01", "5", "+AMA VDO"},
        {header, 2, "0x02", " 1", 5, "UFP Product type change.\r\n", " 1", "5", "+AMA VDO"},
        {header, 2, "0x02", "2", 5, "", "2", "5", "="},
        {header, 4, "0x0B", "1", 4, "DFP Product type change.\r\n", "1", "4", "+AMC VDO"},
        {cable, 2, "0x0C", "1", 4, "UFP Product type change.\r\n", "1", "4", "+Active Cable"},
        {cable, 2, "0x0C", "1", 1, "UFP Product type change.\r\n", "1", "3", "+Passive Cable"},
        {cable, 2, "0x0c", "1", 1, "UFP Product type change.\r\n", "1", "3", "+Passive Cable"},
        {cable, 2, "0x0b", "1", 4, "UFP Product type change.\r\n", "1", "4", "+Active Cable"},
        // Group count: 0x50, any sub-index, row 0 only.
        {"KTP6190/Group Count", 0, "0x50", "7", 1, "", "7", "1", ""},
    };
    for (const DispatchCase& c : cases) {
        EditorPage f;
        f.Select(c.path);
        const int index = f.page.currentCommand;
        const ItemId parent = f.page.tree.Parent(f.Item(c.path));
        if (std::string(c.path) == cable)  // a cable without its VDO: the DFP side is free
            f.page.values.Set(index, 4, "0");
        ASSERT_EQ(f.Click(c.row).editor, OpenEditor::kOptionBox) << c.identifier;
        CommandRecord* record = f.page.commands.Find(index);
        record->fields[CommandRecord::kIdentifier] = c.identifier;
        record->fields[CommandRecord::kSubIndex] = c.subIndex;
        f.log.Take();
        CommitOption(f.page, c.j);
        const std::string what = std::string(c.path) + " " + c.identifier + "/" + c.subIndex +
                                 " row " + std::to_string(c.row) + " j " + std::to_string(c.j);
        EXPECT_EQ(f.log.Take(), c.log) << what;
        EXPECT_EQ(f.page.commands.Get(index).subIndex(), c.subIndexAfter) << what;
        EXPECT_EQ(f.page.values.Get(index, c.row + 2), c.slot) << what;
        const std::string children(c.children);
        if (!children.empty()) {
            std::string names;
            for (ItemId child : f.page.tree.Children(parent)) {
                names += (names.empty() ? "" : ",") + f.page.tree.Text(child);
            }
            const std::string fixed = std::string(c.path) == cable ? cables : identity;
            EXPECT_EQ(names, children == "=" ? fixed : fixed + "," + children.substr(1)) << what;
        }
        EXPECT_EQ(f.page.edit.open, OpenEditor::kNone) << what;
    }
}

TEST(OptionBox, ADefaultBeyondTheOptionsSelectsNoEntry) {
    EditorPage f;
    f.Select("KTP6190/Limits");
    EXPECT_EQ(f.Shown(kBroken), "");  // the stored default 9 names no option
    const EditorOpening opening = f.Click(kBroken);
    EXPECT_EQ(opening.entries, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(opening.selectedEntry, -1);
    EXPECT_EQ(CommitOption(f.page, 0), OptionOutcome::kStored);
    EXPECT_EQ(f.Shown(kBroken), "One");
}

}  // namespace
}  // namespace ktp::test
