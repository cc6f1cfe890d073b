// SPDX-License-Identifier: Apache-2.0
#include "ShippedData.h"

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/Text.h"
#include "config/Catalogue.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "config/ValueEntry.h"

namespace ktp::test {

namespace {

// A field of `bits` bits whose lowest bit is `shift`.
SlotField Dec(int bits, int shift, uint32_t unit = 1) {
    return {SlotField::kDec, (1u << bits) - 1, unit, shift};
}
SlotField Hex(int bits, int shift) {
    return {SlotField::kHex, bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1, 1, shift};
}
SlotField Text(uint32_t characters) {
    return {SlotField::kText, characters};
}
// One-bit fields at the given bits.
std::vector<SlotField> Flags(std::initializer_list<int> shifts) {
    std::vector<SlotField> flags;
    for (int shift : shifts)
        flags.push_back(Dec(1, shift));
    return flags;
}

std::vector<SlotField> Join(std::initializer_list<std::vector<SlotField>> parts) {
    std::vector<SlotField> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

std::optional<std::vector<SlotField>> EncoderLayout(int identifier, int subIndex) {
    switch (identifier) {
        case 0x00:
        case 0x01:
            // Fixed: supply type, five flags, peak current (source, bits 21-20) or fast role
            // swap current (sink, bits 24-23), voltage in 50 mV, current in 10 mA. Battery and
            // Variable: supply type, two voltages in 50 mV, power in 250 mW or current in 10 mA.
            switch (subIndex) {
                case 0:
                    return std::vector<SlotField>{};
                case 1:
                    return Join(
                        {{Dec(2, 30)},
                         Flags({29, 28, 27, 26, 25}),
                         {Dec(2, identifier == 0x00 ? 20 : 23), Dec(10, 10, 50), Dec(10, 0, 10)}});
                case 2:
                    return std::vector<SlotField>{Dec(2, 30), Dec(10, 20, 50), Dec(10, 10, 50),
                                                  Dec(10, 0, 250)};
                case 3:
                    return std::vector<SlotField>{Dec(2, 30), Dec(10, 20, 50), Dec(10, 10, 50),
                                                  Dec(10, 0, 10)};
                default:
                    return std::nullopt;
            }
        case 0x02:
        case 0x0B:
        case 0x0C:
            switch (subIndex) {
                case 0:
                    return std::vector<SlotField>{};
                case 1:  // ID Header: host, device, UFP type, modal, DFP type, vendor ID
                    return std::vector<SlotField>{Dec(1, 31), Dec(1, 30), Dec(3, 27),
                                                  Dec(1, 26), Dec(3, 23), Hex(16, 0)};
                case 2:  // Cert Stat: XID
                    return std::vector<SlotField>{Hex(32, 0)};
                case 3:  // Product: product ID, bcdDevice
                    return std::vector<SlotField>{Hex(16, 16), Hex(16, 0)};
                case 4:
                case 7:  // AMA layout: HW, FW, VCONN power, VCONN req., VBUS req., speed
                    return std::vector<SlotField>{Hex(4, 28), Hex(4, 24), Dec(3, 5),
                                                  Dec(1, 4),  Dec(1, 3),  Dec(3, 0)};
                case 5:
                    if (identifier == 0x0C) {  // PD 2.0 cable VDO, passive
                        return Join({{Hex(4, 28), Hex(4, 24), Dec(2, 18), Dec(4, 13), Dec(2, 11)},
                                     Flags({10, 9, 8, 7}),
                                     {Dec(2, 5), Dec(1, 4), Dec(3, 0)}});
                    }
                    // PD 3.0 passive cable VDO
                    return std::vector<SlotField>{Hex(4, 28), Hex(4, 24), Dec(3, 21),
                                                  Dec(2, 18), Dec(4, 13), Dec(2, 11),
                                                  Dec(2, 9),  Dec(2, 5),  Dec(3, 0)};
                case 6:
                    if (identifier == 0x0C) {  // PD 2.0 cable VDO, active
                        return Join({{Hex(4, 28), Hex(4, 24), Dec(2, 18), Dec(4, 13), Dec(2, 11)},
                                     Flags({10, 9, 8, 7}),
                                     {Dec(2, 5), Dec(1, 4), Dec(1, 3), Dec(3, 0)}});
                    }
                    // PD 3.0 active cable VDO 1; USB Highest Speed (bits 2-0) in the last slot
                    return Join({{Hex(4, 28), Hex(4, 24), Hex(3, 21), Dec(2, 18), Dec(4, 13),
                                  Dec(2, 11), Dec(2, 9)},
                                 Flags({8, 7}),
                                 {Dec(2, 5)},
                                 Flags({4, 3}),
                                 {Dec(3, 0)}});
                default:
                    return std::nullopt;
            }
        case 0x03:
            if (subIndex == 0)
                return std::vector<SlotField>{};
            if (subIndex == 1)
                return std::vector<SlotField>{Hex(16, 0)};
            return std::nullopt;
        case 0x07:  // power role in two bits, seven flags
            return Join({{Dec(2, 0)}, Flags({2, 3, 4, 5, 6, 7, 8})});
        case 0x08:
        case 0x0D:  // port capability in two bits, then sixteen capability bits
            if (subIndex == 0)
                return std::vector<SlotField>{};
            if (subIndex == 1)
                return Join({{Dec(2, 0)},
                             Flags({2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21})});
            return std::nullopt;
        case 0x40:
        case 0x42:
            return std::vector<SlotField>{Text(12)};
        case 0x41:
            return std::vector<SlotField>{Text(125)};
        case 0x50: {
            if (subIndex == 0)
                return std::nullopt;  // sub-index 0 encodes nothing
            // The group count n selects n + 1 triplets of bytes; the record holds n <= 8.
            std::vector<SlotField> slots{{SlotField::kDec, 8}};
            for (int i = 0; i < 24; ++i)
                slots.push_back(Hex(8, 0));
            return slots;
        }
        case 0xFD:
            if (subIndex == 0)
                return std::nullopt;  // sub-index 0 encodes nothing
            // Slot 2 is not encoded; address, register, byte count - 1 (at most 24), data text
            // of two hex digits per byte.
            return std::vector<SlotField>{
                {SlotField::kUnused, 0}, Hex(8, 0), Hex(8, 0), {SlotField::kDec, 24}, Text(50)};
        default:
            return std::nullopt;
    }
}

int UfpVdoSubIndex(int identifier, int choice) {
    // A port (0x02) answers on SOP: 3 is a PSD and 4 reserved, neither with a VDO. A cable plug
    // answers on SOP' and is the passive or the active cable.
    const bool cablePlug = identifier != 0x02;
    switch (choice) {
        case 3:
            return cablePlug ? 5 : 0;  // Passive Cable
        case 4:
            return cablePlug ? 6 : 0;  // Active Cable
        case 5:
            return cablePlug ? 0 : 4;  // AMA VDO
        default:
            return 0;
    }
}

int DfpVdoSubIndex(int choice) {
    return choice == 4 ? 7 : 0;
}

ShippedPage::ShippedPage() {
    for (const Model& model : kModels) {
        const std::string name(model.file);
        WriteList(name, ReadFile(SourceFile("Files/" + name)));
    }
}

bool CreateWithAllCommands(DataList& page, int model) {
    ProjectDialogState state;
    ProjectDialog dialog(page, state);
    dialog.Initialise();
    dialog.ModelChange(model);
    std::vector<int> all;
    for (size_t i = 0; i < dialog.supportedRows().size(); ++i)
        all.push_back(static_cast<int>(i));
    dialog.RecordSupportedSelection(all);
    dialog.Add();
    return dialog.Create();
}

int ChooseProductType(DataList& page, ItemId item, int row, int j) {
    // The editor's own product type logic, reached as a click on the row and a choice would
    // reach it (without the option box's rule that the entry it opened on is no change).
    SelectItem(page, item);
    OpenValueEditor(page, row, 1);
    const std::string tag = Format("%X", RecordIdentifier(page.commands.Get(page.tree.Data(item))));
    if (row == 2) {
        UfpProductType(page, j, tag);
    } else {
        DfpProductType(page, j, tag);
    }
    for (ItemId next = page.tree.NextSibling(item); next != kNoItem;
         next = page.tree.NextSibling(next)) {
        const int sub = RecordSubIndex(page.commands.Get(page.tree.Data(next)));
        if (sub >= 4 && sub <= 7)
            return page.tree.Data(next);
    }
    return -1;
}

void ForEachProductTypeChoice(
    DataList& page,
    const std::function<void(int identifier, int row, int j, int vdoRecord)>& check) {
    for (ItemId item : ProductTypeCommands(page)) {
        const int id = RecordIdentifier(page.commands.Get(page.tree.Data(item)));
        const auto header = BlockLines(page, id, 1);
        for (int row : {2, 4}) {
            const int options = SplitParameterLine(header[static_cast<size_t>(row)]).n - 3;
            for (int j = 0; j < options; ++j) {
                SCOPED_TRACE(Format("identifier 0x%02X row %d choice %d", id, row, j));
                // One VDO item at most: the other side goes back to a choice without one.
                ChooseProductType(page, item, row == 2 ? 4 : 2, 0);
                check(id, row, j, ChooseProductType(page, item, row, j));
            }
        }
    }
}

std::vector<ItemId> ProductTypeCommands(const DataList& page) {
    std::vector<ItemId> found;
    for (ItemId item : page.tree.PreOrder(page.rootItem)) {
        const CommandRecord& record = page.commands.Get(page.tree.Data(item));
        const int id = RecordIdentifier(record);
        if ((id == 0x02 || id == 0x0B || id == 0x0C) && record.subIndex() == "1")
            found.push_back(item);
    }
    return found;
}

std::vector<std::string> BlockLines(const DataList& page, int identifier, int subIndex) {
    return page.subBlocks.ParameterLines(identifier, subIndex);
}

}  // namespace ktp::test
