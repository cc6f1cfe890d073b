// SPDX-License-Identifier: Apache-2.0
// Editing a project by name instead of by hand: find a command by its tree path or record
// index and a parameter by its name or row, set a value, add and remove sub-items. Each edit
// follows the window's own rules (its limits, key filter and shape editors) and is one undo
// step; each returns a code and the text a front end shows.
#pragma once

#include <string>
#include <string_view>

#include "config/ValueEntry.h"
#include "state/DataList.h"

namespace ktp {

enum class EditCode {
    kOk,
    kNoCommand,           // no tree item has that path or index
    kAmbiguousCommand,    // several do
    kNoParameter,         // the command has no such parameter
    kAmbiguousParameter,  // several rows have that name
    kNotAnOption,         // the text names no option of the list
    kKeyRefused,          // a key the edit box does not take, or one that emptied it
    kRefused,             // the editor refused the value or the choice
    kNoEditor,            // the row opens no editor
};

struct EditResult {
    EditCode code = EditCode::kOk;
    // Why the edit failed; or, when it succeeded otherwise than asked (a choice the shape
    // editor turned into another), a note saying so. Empty when there is nothing to say.
    std::string message;
    bool ok() const { return code == EditCode::kOk; }
};

// The tree item named by `path`: the item names from the root joined with "/", compared with
// each item's full path (a name holding "/" needs no escaping), or "#N" for the item whose
// record index is N, the way to reach one of two items with the same path.
EditResult FindCommand(const DataList& page, std::string_view path, ItemId& item);
// The parameter row of `item` named `name`, or "#R" for row R counted from 0.
EditResult FindParameter(const DataList& page, ItemId item, std::string_view name, int& row);

// Sets row `row` of `item` as a user does in the window: the item selected, the value clicked,
// then for an option list the entry whose text (else whose number) is `text` chosen, or for an
// edit box `text` typed key by key and the box left with Enter. Every key must reach the box: a
// key the filter swallows, or one that empties the box, refuses the value. Texts are Latin-1.
// The page's log gets the window's lines.
EditResult SetParameter(DataList& page, ItemId item, int row, std::string_view text);

// The value's editor of row `row` of `item` opened, the item selected first: for callers that
// commit whole texts or choices themselves (CommitValue, CommitOption).
EditorOpening OpenParameter(DataList& page, ItemId item, int row);

// Add pressed with `item` selected (a numbered sub-item added as its last child), and Remove
// pressed with `item` selected; true when the tree changed.
bool AddSubItem(DataList& page, ItemId item);
bool RemoveSubItem(DataList& page, ItemId item);

}  // namespace ktp
