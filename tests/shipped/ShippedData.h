// SPDX-License-Identifier: Apache-2.0
// Shared helpers of the shipped-data tests: the four models, a page with the shipped default
// lists installed, and the layout that each record encoder reads from a command's value slots.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/ProjectDialog.h"
#include "support/TestSupport.h"

namespace ktp::test {

struct Model {
    int number;
    std::string_view name;
    std::string_view file;
};

inline constexpr std::array<Model, 4> kModels = {{{0, "KTP6190", "default6190.lst"},
                                                  {1, "KTP5281", "default5281.lst"},
                                                  {2, "KTP5263", "default5263.lst"},
                                                  {3, "KTP5265", "default5265.lst"}}};

// How an encoder reads one value slot: as a decimal or hexadecimal number into a field that
// holds at most maxField (in units of `unit` of the entered value) from bit `shift` of its
// word up, as a text of at most maxField characters, or not at all.
struct SlotField {
    enum Read { kDec, kHex, kText, kUnused };
    Read read;
    uint32_t maxField;
    uint32_t unit = 1;
    int shift = 0;
};

// The slots (from slot 2 up) that the encoder of (identifier, sub-index) reads. An empty list
// means the command must have no values (a group parent that encodes nothing); nullopt means no
// encoder reads that block, so the catalogue must not have it.
std::optional<std::vector<SlotField>> EncoderLayout(int identifier, int subIndex);

// The VDO sub-index that a product type choice adds (UFP row 2, DFP row 4); 0 for none.
int UfpVdoSubIndex(int identifier, int choice);
int DfpVdoSubIndex(int choice);

// A page on a temporary working folder holding the four shipped default lists.
struct ShippedPage : PageFixture {
    ShippedPage();
};

// Creates a project of `model` with every supported command, as the Project dialog does.
// Returns false when Create refused.
bool CreateWithAllCommands(DataList& page, int model);

// Chooses j in row 2 (UFP) or row 4 (DFP) of the product type command `item` through the
// editor's product type logic. Returns the record index of the command's VDO item afterwards,
// or -1 when it has none.
int ChooseProductType(DataList& page, ItemId item, int row, int j);

// Runs `check` after every choice of both product types of every product type command, the
// other side set back to 0 first; `vdoRecord` as ChooseProductType returns it.
void ForEachProductTypeChoice(
    DataList& page,
    const std::function<void(int identifier, int row, int j, int vdoRecord)>& check);

// Product type commands of the tree: records of 0x02, 0x0B or 0x0C with sub-index "1".
std::vector<ItemId> ProductTypeCommands(const DataList& page);

// Parameter lines of a block as the editor takes them.
std::vector<std::string> BlockLines(const DataList& page, int identifier, int subIndex);

}  // namespace ktp::test
