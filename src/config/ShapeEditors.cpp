// SPDX-License-Identifier: Apache-2.0
#include "config/ShapeEditors.h"

#include <algorithm>
#include <vector>

#include <cstdint>
#include <string>

#include "base/Text.h"
#include "config/Catalogue.h"
#include "config/EditSteps.h"
#include "config/ParameterList.h"
#include "config/ValueEntry.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

// A stored choice as the product type logic reads it.
int32_t StoredChoice(const DataList& page, int row) {
    return static_cast<int32_t>(
        ReadDec(RemoveBlanks(page.values.RowValue(page.currentCommand, row))));
}

bool SameChoice(const DataList& page, int row, int j) {
    return StoredChoice(page, row) == j;
}

// Rebuilds the rows of CurrentCommand from its block, at most `limit` of them.
void RebuildRows(DataList& page, const CommandRecord& record, int64_t limit) {
    const auto lines =
        page.subBlocks.ParameterLines(RecordIdentifier(record), RecordSubIndex(record));
    for (size_t i = 0; i < lines.size() && static_cast<int64_t>(i) < limit; ++i) {
        AddRow(page, lines[i]);
    }
}

// Writes a new record at the command counter, inserts its item as the last child of `parent`
// and fills its values from its block. A full table adds nothing.
void InsertRecordItem(DataList& page, ItemId parent, CommandRecord record) {
    if (CommandTableFull(page)) {
        page.AppendLog(kTableFullMessage);
        return;
    }
    page.tree.InsertLast(parent, record.name(), page.commandCounter);
    page.commands.Set(page.commandCounter, std::move(record));
    AddDefaultsForNewRecord(page);
}

CommandRecord VdoRecord(std::string_view name, std::string_view tag, uint32_t subIndex) {
    CommandRecord record;
    record.fields = {std::string(name), std::string(tag), std::to_string(subIndex), "1", "0", "0"};
    return record;
}

// Whether `item` is a VDO item of the product type command `command`: same identifier, one of
// the VDO sub-indices.
bool IsVdoItemOf(const DataList& page, ItemId item, ItemId command) {
    const CommandRecord& vdo = page.commands.Get(page.tree.Data(item));
    const CommandRecord& owner = page.commands.Get(page.tree.Data(command));
    const int subIndex = RecordSubIndex(vdo);
    return RecordIdentifier(vdo) == RecordIdentifier(owner) &&
           subIndex >= static_cast<int>(record::kAmaVdo) &&
           subIndex <= static_cast<int>(record::kAmcVdo);
}

using VdoAdder = void (*)(DataList&, ItemId, int, std::string_view);

// The choice that carries a VDO item of its own while the other side has none: the VDO items
// after the command's two fixed siblings go, and the new choice's item (if any) is added.
void ReplaceVdoItem(DataList& page, ItemId selected, int j, std::string_view tag,
                    VdoAdder addVdoItem) {
    const int row = page.edit.editedRow;
    page.values.SetRowValue(page.currentCommand, row, Format("%d", j));
    const std::string shown = OptionEntryText(page.edit, j);

    // The default lists follow a product type command with exactly two fixed siblings, then
    // its VDO item, so everything after the second sibling is a VDO item of this command and
    // goes. Only such items are deleted: in a tree of another shape (a product type command
    // among other commands, or with fewer fixed siblings) the other siblings are commands of
    // the project and stay, and nothing outside the command's parent is touched.
    std::vector<ItemId> vdoItems;
    for (ItemId next = page.tree.NextSibling(selected); next != kNoItem;
         next = page.tree.NextSibling(next)) {
        if (IsVdoItemOf(page, next, selected))
            vdoItems.push_back(next);
    }
    for (ItemId item : vdoItems)
        page.tree.Delete(item);
    const ItemId parent = page.tree.Parent(selected);
    SetShownValue(page, row, shown);
    // A product type command at the top of the tree has no parent to hold a VDO item.
    if (parent == kNoItem)
        return;
    SelectItem(page, parent);
    addVdoItem(page, parent, j, tag);
}

struct ProductSide {
    int otherRow;          // row of the other side's choice
    int32_t otherVdoFrom;  // the other side holds a VDO item from this choice on
    int32_t ownVdoFrom;    // this side's choices from here on carry a VDO item
    const char* refusal;   // the other side already holds the VDO item
    const char* change;
    bool echoChoice;  // the DFP change message is followed by the bare choice
    VdoAdder addVdoItem;
};

OptionOutcome ProductTypeChoice(DataList& page, int j, std::string_view tag,
                                const ProductSide& side) {
    const ItemId selected = page.tree.Selected();
    if (selected == kNoItem)
        return OptionOutcome::kNoChange;
    const int row = page.edit.editedRow;
    const int32_t other =
        static_cast<int32_t>(ReadDec(page.values.RowValue(page.currentCommand, side.otherRow)));
    const int32_t current = StoredChoice(page, row);
    if (j == current)
        return OptionOutcome::kNoChange;

    if (other >= side.otherVdoFrom) {
        if (j >= side.ownVdoFrom) {
            page.AppendLog(side.refusal);
            page.edit.optionSelected =
                current >= 0 && static_cast<size_t>(current) < page.edit.optionEntries.size()
                    ? current
                    : -1;
            return OptionOutcome::kRefused;
        }
        page.AppendLog(side.change);
        if (side.echoChoice)
            page.AppendLog(Format("%d", j));
        page.values.SetRowValue(page.currentCommand, row, Format("%d", j));
        SetShownValue(page, row, OptionEntryText(page.edit, j));
        return OptionOutcome::kStored;
    }
    page.AppendLog(side.change);
    ReplaceVdoItem(page, selected, j, tag, side.addVdoItem);
    return OptionOutcome::kStored;
}

}  // namespace

OptionOutcome VariantChoice(DataList& page, int j) {
    const int row = page.edit.editedRow;
    if (SameChoice(page, row, j))
        return OptionOutcome::kNoChange;
    CommandRecord* record = page.commands.Find(page.currentCommand);
    if (record == nullptr)
        return OptionOutcome::kNoChange;  // no record, no block to swap
    record->fields[CommandRecord::kSubIndex] = Format("%d", j + 1);
    ClearRows(page);
    page.values.Set(page.currentCommand, ValueTable::kCountSlot, "0");
    FillDefaults(page, page.currentCommand);
    RebuildRows(page, *record, kMaxParameterLines);
    page.values.SetRowValue(page.currentCommand, row, Format("%d", j));
    return OptionOutcome::kStored;
}

OptionOutcome GroupCount(DataList& page, int j) {
    if (SameChoice(page, 0, j))
        return OptionOutcome::kNoChange;
    ClearRows(page);
    page.values.Set(page.currentCommand, ValueTable::kCountSlot, "0");
    FillDefaults(page, page.currentCommand);
    page.values.SetRowValue(page.currentCommand, 0, Format("%d", j));
    RebuildRows(page, page.commands.Get(page.currentCommand), 3 * (int64_t{j} + 1) + 1);
    return OptionOutcome::kStored;
}

void AddUfpVdoItem(DataList& page, ItemId parent, int j, std::string_view tag) {
    const ProductTypeVdo vdo = UfpProductTypeVdo(ReadHex(tag), static_cast<uint32_t>(j));
    if (!page.tree.Valid(parent) || vdo.subIndex == 0)
        return;
    InsertRecordItem(page, parent, VdoRecord(vdo.itemName, tag, vdo.subIndex));
}

void AddDfpVdoItem(DataList& page, ItemId parent, int j, std::string_view tag) {
    const ProductTypeVdo vdo = DfpProductTypeVdo(static_cast<uint32_t>(j));
    if (!page.tree.Valid(parent) || vdo.subIndex == 0)
        return;
    InsertRecordItem(page, parent, VdoRecord(vdo.itemName, tag, vdo.subIndex));
}

OptionOutcome UfpProductType(DataList& page, int j, std::string_view tag) {
    static const ProductSide kUfp{4,
                                  4,
                                  3,
                                  "DFP already selected one VDO, pls. unselect it first\r\n",
                                  "UFP Product type change.\r\n",
                                  false,
                                  AddUfpVdoItem};
    return ProductTypeChoice(page, j, tag, kUfp);
}

OptionOutcome DfpProductType(DataList& page, int j, std::string_view tag) {
    static const ProductSide kDfp{2,
                                  3,
                                  4,
                                  "UFP already selected one VDO, pls. unselect it first\r\n",
                                  "DFP Product type change.\r\n",
                                  true,
                                  AddDfpVdoItem};
    return ProductTypeChoice(page, j, tag, kDfp);
}

// An added PDO is a fixed supply that keeps the rules: the port's flags (rows 1 to 6) stay in
// the first PDO, and the voltage is the next of the USB PD fixed voltages above the PDO before
// it. A source's new PDO offers the PDP the source already has, so the power rules ask nothing
// new of it; a sink's asks for the current of the PDO before it. When no fixed voltage is left
// above the last PDO (20 V, or a battery or variable PDO last), the new PDO is a copy of the
// last one without the port's flags, for the user to edit.
void MakeAddedPdoLegal(DataList& page, ItemId parent, uint32_t identifier) {
    constexpr uint32_t kFixedVoltages[] = {5000, 9000, 15000, 20000};  // mV
    constexpr int kFirstFlagRow = 1, kLastFlagRow = 6, kVoltageRow = 7, kCurrentRow = 8;
    const std::vector<ItemId> pdos = page.tree.Children(parent);
    if (pdos.size() < 2)
        return;
    const int added = page.tree.Data(pdos.back());
    const int last = page.tree.Data(pdos[pdos.size() - 2]);
    const auto fixed = [&](int index) {
        return RecordSubIndex(page.commands.Get(index)) == 1 &&
               ReadDec(page.values.RowValue(index, 0)) == 0;
    };
    const auto number = [&](int index, int row) {
        return ReadDec(page.values.RowValue(index, row));
    };
    uint32_t voltage = 0;
    if (fixed(last)) {
        for (const uint32_t mv : kFixedVoltages) {
            if (mv > number(last, kVoltageRow)) {
                voltage = mv;
                break;
            }
        }
    }
    if (voltage == 0 || !fixed(added)) {
        // A copy of the last PDO, in its layout: a battery or variable PDO after it keeps the
        // order of the supply types.
        const std::string subIndex = page.commands.Get(last).subIndex();
        if (CommandRecord* record = page.commands.Find(added);
            record && record->subIndex() != subIndex) {
            record->fields[CommandRecord::kSubIndex] = subIndex;
            page.values.Set(added, ValueTable::kCountSlot, "0");
            FillDefaults(page, added);
        }
        const int count = static_cast<int>(ReadDec(page.values.Get(last, ValueTable::kCountSlot)));
        for (int row = 0; row < count; ++row)
            page.values.SetRowValue(added, row, page.values.RowValue(last, row));
    } else {
        uint32_t current = number(last, kCurrentRow);
        if (identifier == record::kSourcePdos) {
            uint64_t pdp = 0;  // mW: the most power of the source's fixed PDOs
            for (size_t i = 0; i + 1 < pdos.size(); ++i) {
                const int pdo = page.tree.Data(pdos[i]);
                if (fixed(pdo))
                    pdp = std::max<uint64_t>(
                        pdp, uint64_t{number(pdo, kVoltageRow)} * number(pdo, kCurrentRow) / 1000);
            }
            current =
                static_cast<uint32_t>(std::min<uint64_t>(pdp * 1000 / voltage / 10 * 10, 3000));
        }
        page.values.SetRowValue(added, kVoltageRow, Format("%u", voltage));
        page.values.SetRowValue(added, kCurrentRow, Format("%u", current));
    }
    if (fixed(added)) {
        for (int row = kFirstFlagRow; row <= kLastFlagRow; ++row)
            page.values.SetRowValue(added, row, "0");
    }
}

void Add(DataList& page) {
    const ItemId selected = page.tree.Selected();
    if (selected == kNoItem)
        return;
    if (!page.addEnabled) {
        page.AppendLog(Format(kNoAddFormat, page.tree.Text(selected).c_str()));
        return;
    }
    const CommandRecord& record = page.commands.Get(page.tree.Data(selected));
    const EditStep step(page, "Add to " + page.tree.Text(selected));

    // The seed is a prefix and the first number's digit. A seed that does not end in a digit
    // (or is empty) is all prefix, and its numbers start at 0, as a non-digit reads.
    const std::string& seed = record.seed();
    std::string prefix = seed;
    uint32_t next = 0;
    if (!seed.empty() && seed.back() >= '0' && seed.back() <= '9') {
        const char digit = seed.back();
        prefix = RemoveAll(seed, std::string(1, digit));
        next = static_cast<uint32_t>(digit - '0');
    }
    for (ItemId child : page.tree.Children(selected)) {
        const std::string text = RemoveBlanks(page.tree.Text(child));
        if (text.empty())
            continue;
        const uint32_t v = ReadDec(text.substr(text.size() - 1));
        if (v >= next)
            next = v + 1;
    }
    if (next > 7) {
        page.AppendLog("Max. sub item is 7\r\n");
        return;
    }
    CommandRecord item;
    item.fields = {Format("%s%u", RemoveBlanks(prefix).c_str(), next),
                   record.identifier(),
                   "1",
                   "1",
                   "2",
                   "0"};
    InsertRecordItem(page, selected, std::move(item));
    const uint32_t identifier = static_cast<uint32_t>(RecordIdentifier(record));
    if (identifier == ktp::record::kSourcePdos || identifier == ktp::record::kSinkPdos)
        MakeAddedPdoLegal(page, selected, identifier);
}

void Remove(DataList& page) {
    const ItemId selected = page.tree.Selected();
    if (!page.removeEnabled) {
        if (selected != kNoItem)
            page.AppendLog(Format(kNoRemoveFormat, page.tree.Text(selected).c_str()));
        return;
    }
    const ItemId parent = page.tree.Parent(selected);
    // Only items below another item are removed: renumbering the top level would rename the
    // project's root items.
    if (selected == kNoItem || parent == kNoItem)
        return;
    const EditStep step(page, "Remove " + page.tree.Text(selected));
    const int index = page.tree.Data(selected);
    std::string prefix = page.tree.Text(selected);
    if (!prefix.empty())
        prefix.pop_back();
    const int start = prefix == "SVID" ? 0 : 1;

    page.values.Set(index, ValueTable::kCountSlot, "");
    if (CommandRecord* record = page.commands.Find(index)) {
        record->fields[CommandRecord::kName].clear();
    }
    page.tree.Delete(selected);
    int number = start;
    for (ItemId child : page.tree.Children(parent)) {
        std::string name = Format("%s%d", prefix.c_str(), number++);
        if (CommandRecord* record = page.commands.Find(page.tree.Data(child))) {
            record->fields[CommandRecord::kName] = name;
        }
        page.tree.SetText(child, std::move(name));
    }
    // The tree moved its selection when the item went; the list follows it.
    ShowCommand(page);
}

}  // namespace ktp
