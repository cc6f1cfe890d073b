// SPDX-License-Identifier: Apache-2.0
// The editors whose choices change the shape of the configuration: variant blocks, group
// counts, the product types with their VDO items, and numbered sub-items (Add and Remove).
#pragma once

#include <string_view>

#include "state/DataList.h"

namespace ktp {

// Option choices on row 0 of identifiers 0x00/0x01 and 0x50; reached through CommitOption.
OptionOutcome VariantChoice(DataList& page, int j);
OptionOutcome GroupCount(DataList& page, int j);

// The UFP (row 2) and DFP (row 4) product type choices of a product type command. `tag` is the
// command's identifier without "0x" ("2", "B", "C").
OptionOutcome UfpProductType(DataList& page, int j, std::string_view tag);
OptionOutcome DfpProductType(DataList& page, int j, std::string_view tag);

// Insert the VDO item that product type choice `j` carries as the last child of `parent`.
void AddUfpVdoItem(DataList& page, ItemId parent, int j, std::string_view tag);
void AddDfpVdoItem(DataList& page, ItemId parent, int j, std::string_view tag);

// Buttons 1014 and 1015: add a numbered sub-item below the selected command, remove the
// selected sub-item and renumber its siblings. Each acts only while its button is enabled;
// pressed otherwise (from the command line: the window greys the button), it says why.
void Add(DataList& page);
void Remove(DataList& page);
inline constexpr const char* kNoAddFormat = "%s takes no sub-items to add\r\n";
inline constexpr const char* kNoRemoveFormat = "%s is not a sub-item that can be removed\r\n";

}  // namespace ktp
