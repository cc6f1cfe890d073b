// SPDX-License-Identifier: Apache-2.0
// Editing a value in place: opening the editor for a clicked row, the key filter of the edit
// box, committing a typed value or a chosen option, and the extended description of the
// signalling bits. Every rule about what is accepted lives here; the GUI only shows the result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/KeyEvent.h"
#include "state/DataList.h"

namespace ktp {

// The project file separates its fields with commas and its entries with braces and line ends,
// so a value holding one would come back cut ("ACME, Inc." reopens as "ACME"): no typed key
// and no committed text may bring one in. The log line names the parameter.
inline constexpr std::string_view kCharactersNotInValues{",{}\r\n\0", 6};
inline constexpr const char* kValueCharacterFormat =
    "%s: a value cannot hold ',', '{', '}' or a line end\r\n";
// The reader also takes a line holding a section marker's name anywhere after its first
// character as that marker, so a value holding one would end its section on reopening.
inline constexpr std::string_view kProjectSectionMarkers[] = {
    "PROJECT_LIST_START", "PROJECT_LIST_END", "COMMAND_LIST_START",
    "COMMAND_LIST_END",   "DATA_VALUE_START", "DATA_VALUE_END"};
inline constexpr const char* kValueMarkerFormat =
    "%s: a value cannot hold the section marker %s\r\n";
// The reader drops the spaces after a comma, so a value beginning with one would lose it.
inline constexpr const char* kValueSpaceFormat = "%s: a value cannot begin with a space\r\n";
// A character key that a number field does not take is refused with one of these, once per
// opening of the box.
inline constexpr const char* kDecimalKeysFormat = "%s: only the digits 0-9 can be typed here\r\n";
inline constexpr const char* kHexKeysFormat =
    "%s: only the digits 0-9, A-F and x can be typed here\r\n";
// The log line that refuses `text` as a value of parameter `name`, or "" when the project file
// can hold it. With `whole` false, `text` is a part of a value (a typed key) and may begin with
// a space.
std::string ValueRefusal(std::string_view name, std::string_view text, bool whole = true);

// What a click on the parameter list opens. The GUI places the editor over the cell.
struct EditorOpening {
    OpenEditor editor = OpenEditor::kNone;
    std::vector<std::string> entries;  // option box: its entries
    int selectedEntry = -1;            // option box: the entry selected on opening (-1: none)
    std::string text;                  // edit box: its text, to be shown all selected
};

// A click on row `row`, column `column` of the parameter list (-1 for a click beside the rows).
EditorOpening OpenValueEditor(DataList& page, int row, int column);

// The verdict on one key pressed in the edit box whose text is `currentText` before the key.
struct KeyVerdict {
    bool pass = false;        // the key reaches the box
    bool emptyBox = false;    // the box is emptied (the key is swallowed)
    bool leaveFocus = false;  // the focus goes to the parameter list, which commits the value
};
KeyVerdict KeyFilter(DataList& page, const KeyEvent& key, std::string_view currentText);

// The edit box loses the focus holding `text`. Returns whether the text was stored; the row
// shows `shown` (the stored text, or the old one after a refusal). The edit box closes.
struct ValueCommit {
    bool stored = false;
    std::string shown;
};
ValueCommit CommitValue(DataList& page, std::string_view text);

// Escape in the edit box: it closes, nothing is stored and the row keeps the value it had.
// The same closes an option box without a choice (Enter on its stored entry, Escape, focus
// leaving it).
void CancelEdit(DataList& page);

// The option box reports entry `j` as its new selection. Entry `j` being the entry already
// selected is no selection change and does nothing (the box stays open). Otherwise the choice
// is dispatched by the record and the edited row, and the box closes.
OptionOutcome CommitOption(DataList& page, int j);

// The text of entry `j` of the option box; empty for an entry it does not hold.
const std::string& OptionEntryText(const EditContext& edit, int j);

// Sets the "Value" text of list row `row`, when the list has that row.
void SetShownValue(DataList& page, int row, std::string text);

// Writes the description of the signalling bits for parameters of identifier 0x08.
void ExtendedDescription(DataList& page, int command, int row);

}  // namespace ktp
