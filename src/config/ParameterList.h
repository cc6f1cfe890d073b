// SPDX-License-Identifier: Apache-2.0
// The Configuration page's command tree selection and parameter list.
#pragma once

#include <string_view>
#include <vector>

#include "config/ParameterValue.h"
#include "state/DataList.h"

namespace ktp {

// Deletes every tree item and list row, sets the command counter and RowCount to 0, disables
// Add and Remove and resets the generator's area position. The tables keep their content.
void PageClear(DataList& page);

// Selects a tree item; when the selection changes, ShowCommand runs, as the tree control's
// selection-change handler does.
void SelectItem(DataList& page, ItemId item);

// Shows the parameters of the selected item's record.
void ShowCommand(DataList& page);

// The rows the parameter list shows for `item`, as ShowCommand fills them, each with its value
// as data, without selecting the item (nothing of the page changes). Empty for no item.
struct CommandParameter {
    ListRow row;
    ParameterValue value;
};
std::vector<CommandParameter> CommandParameters(const DataList& page, ItemId item);

// Appends one parameter row for CurrentCommand.
void AddRow(DataList& page, std::string_view line);

// Empties the parameter list.
void ClearRows(DataList& page);

// Identifier and sub-index of a record read without their blanks, as the shape editors address
// the catalogue; numbers too large for the catalogue stay out of its range.
int RecordIdentifier(const CommandRecord& record);
int RecordSubIndex(const CommandRecord& record);

}  // namespace ktp
