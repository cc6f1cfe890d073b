// SPDX-License-Identifier: Apache-2.0
#include "config/ParameterList.h"

#include <algorithm>

#include "base/Text.h"
#include "config/ParameterLine.h"

namespace ktp {

namespace {

int ClampedIndex(uint32_t value) {
    return static_cast<int>(std::min<uint32_t>(value, 0xFFFF));
}

}  // namespace

int RecordIdentifier(const CommandRecord& record) {
    return ClampedIndex(ReadHex(RemoveBlanks(record.identifier())));
}

int RecordSubIndex(const CommandRecord& record) {
    return ClampedIndex(ReadDec(RemoveBlanks(record.subIndex())));
}

void PageClear(DataList& page) {
    page.tree.Clear();
    page.reportedFindings.clear();
    ClearRows(page);
    // Add and Remove act on the selected item, and a cleared tree has none.
    page.addEnabled = page.removeEnabled = false;
    page.commandCounter = 0;
    page.generate.RewindAreas();
}

void ClearRows(DataList& page) {
    page.listRows.clear();
    page.rowCount = 0;
}

void SelectItem(DataList& page, ItemId item) {
    if (page.tree.Select(item))
        ShowCommand(page);
}

void ShowCommand(DataList& page) {
    const ItemId item = page.tree.Selected();
    if (item == kNoItem)
        return;
    if (page.tree.HasChildren(item))
        page.tree.Expand(item);
    page.currentCommand = page.tree.Data(item);
    ClearRows(page);
    // An option box left open over a row of the previous command would store its choice into
    // the same row of this one; it closes with the rows it was opened on.
    if (page.edit.open == OpenEditor::kOptionBox)
        page.edit.open = OpenEditor::kNone;

    const CommandRecord& record = page.commands.Get(page.currentCommand);
    const uint32_t mask = ReadDec(RemoveBlanks(record.mask()));
    page.addEnabled = (mask & 1u) != 0;
    page.removeEnabled = (mask & 2u) != 0;

    // The identifier is read as it stands, as FillDefaults reads it, so that the rows shown
    // and the values filled come from the same block; only the sub-index loses its blanks.
    const int identifier = ClampedIndex(ReadHex(record.identifier()));
    for (const auto& line : page.subBlocks.ParameterLines(identifier, RecordSubIndex(record))) {
        AddRow(page, line);
    }
}

std::vector<CommandParameter> CommandParameters(const DataList& page, ItemId item) {
    std::vector<CommandParameter> parameters;
    if (!page.tree.Valid(item))
        return parameters;
    const int index = page.tree.Data(item);
    const CommandRecord& record = page.commands.Get(index);
    // The block as ShowCommand finds it.
    const int identifier = ClampedIndex(ReadHex(record.identifier()));
    int row = 0;
    for (const auto& line : page.subBlocks.ParameterLines(identifier, RecordSubIndex(record))) {
        const ParameterFields split = SplitParameterLine(line);
        ParameterValue value = ParameterValueOf(split, page.values.RowValue(index, row++));
        std::string shown = value.kind == kOptionList ? value.label.value_or("") : value.stored;
        parameters.push_back(
            {{split.Field(0), std::move(shown), split.Field(1)}, std::move(value)});
    }
    return parameters;
}

void AddRow(DataList& page, std::string_view line) {
    const ParameterFields split = SplitParameterLine(line);
    const int row = page.rowCount;
    page.rowTable.Set(row, 1, std::to_string(split.n));
    for (int i = 0; i <= split.n; ++i)
        page.rowTable.Set(row, i + 2, split.Field(i));

    // An option index that names no option shows an empty cell.
    const ParameterValue shown =
        ParameterValueOf(split, page.values.RowValue(page.currentCommand, row));
    std::string value = shown.kind == kOptionList ? shown.label.value_or("") : shown.stored;
    page.listRows.push_back({split.Field(0), std::move(value), split.Field(1)});
    ++page.rowCount;
}

}  // namespace ktp
