// SPDX-License-Identifier: Apache-2.0
#include "config/ValueEntry.h"

#include "base/Text.h"
#include "config/EditSteps.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

const std::string& RowField(const DataList& page, int row, int field) {
    return page.rowTable.Get(row, field + 2);
}

// The number that a typed text stands for in an input kind: base 10 for kind 1, else base 16.
uint32_t ReadForKind(std::string_view text, uint32_t kind) {
    return kind == kDecimalRange ? ReadDec(text) : ReadHex(text);
}

bool IsRangeKind(uint32_t kind) {
    return kind == kDecimalRange || kind == kHexRange;
}

}  // namespace

std::string ValueRefusal(std::string_view name, std::string_view text, bool whole) {
    const std::string parameter(name);
    if (text.find_first_of(kCharactersNotInValues) != std::string_view::npos)
        return Format(kValueCharacterFormat, parameter.c_str());
    if (whole && text.starts_with(' '))
        return Format(kValueSpaceFormat, parameter.c_str());
    for (std::string_view marker : kProjectSectionMarkers) {
        if (Contains(text, marker))
            return Format(kValueMarkerFormat, parameter.c_str(), std::string(marker).c_str());
    }
    return {};
}

const std::string& OptionEntryText(const EditContext& edit, int j) {
    if (j < 0 || static_cast<size_t>(j) >= edit.optionEntries.size())
        return EmptyText();
    return edit.optionEntries[static_cast<size_t>(j)];
}

void SetShownValue(DataList& page, int row, std::string text) {
    if (row >= 0 && static_cast<size_t>(row) < page.listRows.size()) {
        page.listRows[static_cast<size_t>(row)].value = std::move(text);
    }
}

EditorOpening OpenValueEditor(DataList& page, int row, int column) {
    EditorOpening opening;
    if (page.edit.open == OpenEditor::kOptionBox)
        page.edit.open = OpenEditor::kNone;
    // Rows exist only for records inside the CommandTable: a tree item whose record index lies
    // beyond it reads as an empty record, has no block and so shows no row to click.
    const bool onRow =
        row >= 0 && row < page.rowCount && static_cast<size_t>(row) < page.listRows.size();
    if (!onRow || column != 1)
        return opening;

    // The comma count bounds the fields taken from the row, and the RowTable bounds the count.
    const uint32_t n = ReadDec(page.rowTable.Get(row, 1));
    const uint32_t kind = ReadHex(RowField(page, row, 2));
    EditContext& edit = page.edit;
    edit.editedRow = row;
    edit.optionFlag = kind == kOptionList;
    edit.editedCommand = page.currentCommand;
    edit.parameterName = RowField(page, row, 0);

    if (kind == kOptionList) {
        edit.optionEntries.clear();
        for (uint32_t field = 4; field <= n && field < kTableRows; ++field) {
            edit.optionEntries.push_back(RowField(page, row, static_cast<int>(field)));
        }
        // The box opens on the stored choice, so that every other entry is a change and the
        // stored one is none; a stored index that names no entry (an empty cell) leaves the
        // box without a selection.
        const uint32_t chosen = ReadDec(page.values.RowValue(page.currentCommand, row));
        edit.optionSelected = chosen < edit.optionEntries.size() ? static_cast<int>(chosen) : -1;
        edit.open = OpenEditor::kOptionBox;
        opening.editor = OpenEditor::kOptionBox;
        opening.entries = edit.optionEntries;
        opening.selectedEntry = edit.optionSelected;
        return opening;
    }

    const std::string& shown = page.listRows[static_cast<size_t>(row)].value;
    edit.CurrentValueText = shown;
    edit.keyRefused = false;
    edit.inputKind = kind;
    edit.open = OpenEditor::kEditBox;
    opening.editor = OpenEditor::kEditBox;
    opening.text = shown;

    const std::string& name = edit.parameterName;
    const std::string& low = RowField(page, row, 4);
    const std::string& high = RowField(page, row, 5);
    switch (kind) {
        case kDecimalRange:
            page.AppendLog(
                Format("%s: range %s to %s\r\n", name.c_str(), low.c_str(), high.c_str()));
            edit.minimum = static_cast<int32_t>(ReadDec(low));
            edit.maximum = ReadDec(high);
            break;
        case kHexRange:
            page.AppendLog(
                Format("%s: Range %s to %s\r\n", name.c_str(), low.c_str(), high.c_str()));
            edit.minimum = static_cast<int32_t>(ReadHex(low));
            edit.maximum = ReadHex(high);
            ExtendedDescription(page, edit.editedCommand, row);
            break;
        case kTextLength:
            edit.maximum = ReadDec(low);
            page.AppendLog(
                Format("%s: Length small than 0x%.2x\r\n", name.c_str(), edit.maximum + 1u));
            break;
        default:
            break;  // free text: no limits of its own, the last ones stay
    }
    return opening;
}

void ExtendedDescription(DataList& page, int command, int row) {
    if (static_cast<uint32_t>(RecordIdentifier(page.commands.Get(command))) !=
        record::kDisplayPortMode)
        return;
    page.AppendLog("Extend description:\r\n");
    if (row == 1 || row == 4 || row == 5) {
        page.AppendLog("xxx1: Supports DP v1.3 signaling rates and electrical specification.\r\n");
        page.AppendLog(
            "xx1x: Supports USB Gen 2 signaling rates and electrical specification.\r\n");
        page.AppendLog("x1xx: RESERVED.\r\n");
        page.AppendLog("1xxx: RESERVED.\r\n");
    }
}

KeyVerdict KeyFilter(DataList& page, const KeyEvent& key, std::string_view currentText) {
    using Code = KeyEvent::Code;
    KeyVerdict verdict;
    if (key.code == Code::kEnter) {
        verdict.leaveFocus = true;
        return verdict;
    }
    const EditContext& edit = page.edit;
    if (key.typed != 0) {
        const std::string refusal =
            ValueRefusal(edit.parameterName, std::string_view(&key.typed, 1), false);
        if (!refusal.empty()) {
            page.AppendLog(refusal);
            return verdict;
        }
    }
    const RecordInfo* info = FindRecordInfo(
        static_cast<uint32_t>(RecordIdentifier(page.commands.Get(page.currentCommand))));
    if (info && info->kind == RecordKind::kString) {
        // The Billboard strings: once changed text reaches the length limit, the box locks.
        if (currentText != edit.CurrentValueText && currentText.size() >= edit.maximum) {
            page.AppendLog(
                Format("Length must small than %d\r\n", static_cast<int>(edit.maximum + 1u)));
            return verdict;
        }
        verdict.pass = true;
        return verdict;
    }

    if (IsRangeKind(edit.inputKind)) {
        // The minimum test is signed and the maximum test unsigned, so a hexadecimal text of
        // 0x80000000 or more falls below a minimum of 0.
        const uint32_t number = ReadForKind(currentText, edit.inputKind);
        if (static_cast<int32_t>(number) < edit.minimum) {
            page.AppendLog(
                Format("Input data must great than 0x%x\r\n", static_cast<uint32_t>(edit.minimum)));
            verdict.emptyBox = true;
            return verdict;
        }
        if (number > edit.maximum) {
            page.AppendLog(Format("Input data must small than 0x%x\r\n", edit.maximum));
            verdict.emptyBox = true;
            return verdict;
        }
    }
    switch (key.code) {
        case Code::kDigit:
        case Code::kBackspace:
        case Code::kDelete:
            // Shift turns a digit into punctuation.
            verdict.pass = !key.shift;
            break;
        case Code::kLetter:
            // Shift (or Caps Lock) only changes a letter's case: 0xDA01 typed with Shift is 0xDA01.
            verdict.pass = edit.inputKind != kDecimalRange &&
                           ((key.key >= 'A' && key.key <= 'F') || key.key == 'X');
            break;
        case Code::kKeypadDigit:
            verdict.pass =
                !key.shift && edit.inputKind != kDecimalRange && key.key >= '1' && key.key <= '6';
            break;
        default:
            break;
    }
    if (!verdict.pass && key.typed != 0 && !page.edit.keyRefused) {
        // A character that does not appear says why, once per box, so that holding a key down
        // does not flood the log.
        page.edit.keyRefused = true;
        page.AppendLog(Format(edit.inputKind == kDecimalRange ? kDecimalKeysFormat : kHexKeysFormat,
                              edit.parameterName.c_str()));
    }
    return verdict;
}

ValueCommit CommitValue(DataList& page, std::string_view text) {
    EditContext& edit = page.edit;
    const EditStep step(page,
                        page.commands.Get(edit.editedCommand).name() + ": " + edit.parameterName);
    ValueCommit commit;
    const int row = edit.editedRow;
    const std::string old = row >= 0 && static_cast<size_t>(row) < page.listRows.size()
                                ? page.listRows[static_cast<size_t>(row)].value
                                : std::string();
    commit.shown = std::string(text);
    commit.stored = true;
    if (const std::string refusal = ValueRefusal(edit.parameterName, text); !refusal.empty()) {
        // A pasted text reaches the box without the key filter; a marker is typed key by key.
        page.AppendLog(refusal);
        commit.stored = false;
    } else if (IsRangeKind(edit.inputKind)) {
        const uint32_t number = ReadForKind(text, edit.inputKind);
        if (static_cast<int32_t>(number) < edit.minimum) {
            page.AppendLog(
                Format("%s: Min. input data is %d\r\n", edit.parameterName.c_str(), edit.minimum));
            commit.stored = false;
        } else if (number > edit.maximum) {
            page.AppendLog(Format("%s: Max. input data is %d\r\n", edit.parameterName.c_str(),
                                  static_cast<int32_t>(edit.maximum)));
            commit.stored = false;
        }
    }
    if (commit.stored) {
        page.values.SetRowValue(edit.editedCommand, row, std::string(text));
    } else {
        commit.shown = old;
    }
    if (edit.editedCommand == page.currentCommand)
        SetShownValue(page, row, commit.shown);
    edit.open = OpenEditor::kNone;
    return commit;
}

void CancelEdit(DataList& page) {
    EditContext& edit = page.edit;
    // An option box closes with its stored entry: nothing was chosen.
    if (edit.open == OpenEditor::kOptionBox) {
        edit.open = OpenEditor::kNone;
        return;
    }
    if (edit.open != OpenEditor::kEditBox)
        return;
    edit.open = OpenEditor::kNone;
    if (edit.editedCommand == page.currentCommand)
        SetShownValue(page, edit.editedRow, edit.CurrentValueText);
}

OptionOutcome CommitOption(DataList& page, int j) {
    EditContext& edit = page.edit;
    // Only a new selection from the box's own list counts; the box cannot report an entry it
    // does not hold, so anything else is no selection change either.
    if (edit.open != OpenEditor::kOptionBox || j == edit.optionSelected || j < 0 ||
        static_cast<size_t>(j) >= edit.optionEntries.size()) {
        return OptionOutcome::kNoChange;
    }
    const EditStep step(page,
                        page.commands.Get(page.currentCommand).name() + ": " + edit.parameterName);
    edit.optionSelected = j;
    const CommandRecord& record = page.commands.Get(page.currentCommand);
    const auto id = static_cast<uint32_t>(RecordIdentifier(record));
    const RecordInfo* info = FindRecordInfo(id);
    const bool productTypes = info && info->kind == RecordKind::kIdentity &&
                              RecordSubIndex(record) == static_cast<int>(record::kIdHeaderVdo);
    const bool cable = id == record::kCableIdentity || id == record::kCableIdentityPd2;
    const int row = edit.editedRow;

    OptionOutcome outcome = OptionOutcome::kStored;
    if ((id == record::kSourcePdos || id == record::kSinkPdos) && row == 0) {
        outcome = VariantChoice(page, j);
    } else if (productTypes && row == 2) {
        // A cable command's UFP side is always a cable: the lower choices become the passive one.
        if (cable && j < 3) {
            edit.optionSelected = edit.optionEntries.size() > 3 ? 3 : -1;
            SetShownValue(page, row, "Passive Cable");
            j = 3;
        }
        outcome = UfpProductType(page, j, info->vdoItemTag);
    } else if (productTypes && row == 4) {
        outcome = DfpProductType(page, j, info->vdoItemTag);
    } else if (id == record::kGpio && row == 0) {
        outcome = GroupCount(page, j);
    } else {
        page.values.SetRowValue(page.currentCommand, row, Format("%d", j));
        SetShownValue(page, row, OptionEntryText(edit, j));
    }
    edit.open = OpenEditor::kNone;
    return outcome;
}

}  // namespace ktp
