// SPDX-License-Identifier: Apache-2.0
#include "config/ProjectEdit.h"

#include <optional>
#include <vector>

#include "base/Text.h"
#include "config/KeyEvent.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"

namespace ktp {

namespace {

// "#N" with N decimal digits only.
std::optional<int> IndexForm(std::string_view text) {
    // Only "#" followed by one to five digits qualifies, so ReadDec yields at most 99999 and
    // always fits an int; "#" alone, "#1a" and "#123456" give nothing, while "#012" gives 12.
    if (text.size() < 2 || text[0] != '#' || text.size() > 6)
        return std::nullopt;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    return static_cast<int>(ReadDec(text.substr(1)));
}

EditResult Failed(EditCode code, std::string message) {
    return {code, std::move(message)};
}

// Chooses the option whose text is `value`, else whose number is `value`.
EditResult ChooseOption(DataList& page, const EditorOpening& box, std::string_view value) {
    // The loop stops at the first entry whose text equals `value`, so text beats number: if entry
    // 0 is named "2", the value "2" picks entry 0, not entry 2.
    int j = -1;
    for (size_t i = 0; i < box.entries.size() && j < 0; ++i) {
        if (box.entries[i] == value)
            j = static_cast<int>(i);
    }
    // Prefixing "#" reuses IndexForm's digit rule; the number is used only when no text matched
    // and it is below the entry count.
    const auto number = IndexForm("#" + std::string(value));
    if (j < 0 && number && static_cast<size_t>(*number) < box.entries.size())
        j = *number;
    // The failure message lists every option as "index: text", the two forms ChooseOption accepts.
    if (j < 0) {
        std::string list;
        for (size_t i = 0; i < box.entries.size(); ++i)
            list += "\n  " + std::to_string(i) + ": " + box.entries[i];
        return Failed(EditCode::kNotAnOption, "'" + std::string(value) +
                                                  "' is not an option of this parameter; "
                                                  "options:" +
                                                  list);
    }
    // The box opens on the stored entry: choosing it again is no change.
    if (j == box.selectedEntry)
        return {};
    if (CommitOption(page, j) == OptionOutcome::kRefused)
        return Failed(EditCode::kRefused, "the choice was refused");
    // A shape editor can store a different entry than the one chosen; the result stays ok, and the
    // message names the entry actually taken.
    if (page.edit.optionSelected != j)
        return {EditCode::kOk, "the choice was taken as '" +
                                   OptionEntryText(page.edit, page.edit.optionSelected) + "'"};
    return {};
}

// Types `value` into the open edit box key by key, then presses Enter.
EditResult TypeValue(DataList& page, const EditorOpening& box, std::string_view value) {
    // Typing starts from the box's current text, as a click into the field would leave it.
    EditBoxText edit{box.text, true};
    std::vector<KeyEvent> keys;
    // Typing nothing would keep the old text: an empty value is the old text deleted.
    if (value.empty())
        keys.push_back(DeleteKey());
    for (char c : value)
        keys.push_back(KeyForCharacter(c));
    // Each key is checked by KeyFilter against the text typed so far before it is applied; the
    // first refused key returns early, so CommitValue is never reached and the stored value stays.
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyVerdict verdict = KeyFilter(page, keys[i], edit.text);
        if (verdict.emptyBox)
            return Failed(EditCode::kKeyRefused, "the value was refused while typing");
        if (!verdict.pass) {
            // For an empty value the only key is the delete key, so `i` is past the end of `value`
            // and '?' stands in the message.
            const char c = i < value.size() ? value[i] : '?';
            return Failed(EditCode::kKeyRefused, std::string("the key for '") + c +
                                                     "' is not accepted in this field; value "
                                                     "not set");
        }
        edit.Type(keys[i]);
    }
    // Enter must make the filter leave the box; only then is the whole text committed.
    if (!KeyFilter(page, EnterKey(), edit.text).leaveFocus)
        return Failed(EditCode::kRefused, "the edit box did not close");
    if (!CommitValue(page, edit.text).stored)
        return Failed(EditCode::kRefused, "the value was refused");
    return {};
}

}  // namespace

EditResult FindCommand(const DataList& page, std::string_view path, ItemId& item) {
    std::vector<ItemId> matches;
    // "#N" compares N with each item's data, the record index, skipping the root; any other text
    // is matched as a full path.
    if (const auto index = IndexForm(path)) {
        for (ItemId candidate : page.tree.AllItems()) {
            if (candidate != page.rootItem && page.tree.Data(candidate) == *index)
                matches.push_back(candidate);
        }
    } else {
        matches = FindItems(page.tree, path);
    }
    // Exactly one match is required; zero or several leave `item` untouched and fail.
    if (matches.size() == 1) {
        item = matches.front();
        return {};
    }
    const std::string name(path);
    if (matches.empty())
        return Failed(EditCode::kNoCommand, "no tree item '" + name + "' (ktpcli show lists them)");
    return Failed(EditCode::kAmbiguousCommand,
                  "'" + name + "' names " + std::to_string(matches.size()) +
                      " tree items; give the record index as #N (ktpcli show prints it)");
}

EditResult FindParameter(const DataList& page, ItemId item, std::string_view name, int& row) {
    std::vector<int> matches;
    // With "#R" the row position is compared, counted from 0 in the order CommandParameters
    // returns; otherwise names must match exactly, and duplicates fail.
    const auto index = IndexForm(name);
    const std::vector<CommandParameter> rows = CommandParameters(page, item);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int at = static_cast<int>(r);
        if (index ? at == *index : rows[r].row.parameter == name)
            matches.push_back(at);
    }
    if (matches.size() == 1) {
        row = matches.front();
        return {};
    }
    const std::string text(name);
    if (matches.empty())
        return Failed(EditCode::kNoParameter, "the command has no parameter '" + text + "'");
    return Failed(EditCode::kAmbiguousParameter,
                  "several parameters are named '" + text + "'; give the row as #R");
}

EditorOpening OpenParameter(DataList& page, ItemId item, int row) {
    // Selecting first makes ShowCommand fill the list for `item`, so `row` addresses that item's
    // rows.
    SelectItem(page, item);
    return OpenValueEditor(page, row, 1);
}

EditResult SetParameter(DataList& page, ItemId item, int row, std::string_view text) {
    const EditorOpening box = OpenParameter(page, item, row);
    // The kind of editor the row opens decides whether `text` is chosen from a list or typed.
    if (box.editor == OpenEditor::kOptionBox)
        return ChooseOption(page, box, text);
    if (box.editor == OpenEditor::kEditBox)
        return TypeValue(page, box, text);
    return Failed(EditCode::kNoEditor, "the value cannot be edited");
}

bool AddSubItem(DataList& page, ItemId item) {
    // Add logs its refusals instead of returning them, so success is judged by the tree's item
    // count changing.
    const int before = page.tree.Count();
    SelectItem(page, item);
    Add(page);
    return page.tree.Count() != before;
}

bool RemoveSubItem(DataList& page, ItemId item) {
    // Remove likewise only logs refusals; a removed item lowers the count.
    const int before = page.tree.Count();
    SelectItem(page, item);
    Remove(page);
    return page.tree.Count() != before;
}

}  // namespace ktp
