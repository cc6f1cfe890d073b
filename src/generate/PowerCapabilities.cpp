// SPDX-License-Identifier: Apache-2.0
#include "generate/PowerCapabilities.h"

#include <algorithm>

#include "config/ParameterList.h"
#include "generate/RecordEncoders.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

// The product is taken in 64 bits and clamped to the 32-bit maximum. Example: 20000 mV at 5000 mA
// gives 100000 mW.
uint32_t Milliwatts(uint32_t millivolts, uint32_t milliamps) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{millivolts} * milliamps / 1000, uint64_t{0xFFFFFFFFu}));
}

bool IsCapabilities(uint32_t identifier) {
    return identifier == record::kSourcePdos || identifier == record::kSinkPdos;
}

}  // namespace

// Any type other than 0, 1 and 2 is named augmented, values above 3 included.
const char* SupplyTypeName(uint32_t type) {
    switch (type) {
        case kFixed:
            return "fixed";
        case kBattery:
            return "battery";
        case kVariable:
            return "variable";
        default:
            return "augmented";
    }
}

PowerObject PowerObjectOf(uint32_t identifier, uint32_t subIndex, const SlotTexts& slots) {
    PowerObject object;
    object.identifier = identifier;
    object.subIndex = subIndex;
    object.layout = PdoLayout(identifier, subIndex);
    // With no layout, the object keeps a zero word, empty fields and no voltages, currents or
    // flags.
    if (object.layout == nullptr)
        return object;
    object.word = PdoWord(identifier, subIndex, slots);
    // The supply type comes from the encoded word, not from the sub-index, so the two can
    // disagree.
    object.supplyType = object.word >> 30;
    object.fields = DecodeWord(*object.layout, object.word);
    const auto field = [&](int slot) { return object.fields[static_cast<size_t>(slot)]; };
    // Sub-index 1 reads the fixed slots. Sub-index 2 reads slot 5 as power, and sub-index 3 or any
    // higher one reads slot 5 as current.
    if (subIndex == 1) {
        object.minMillivolts = object.maxMillivolts = field(kFixedVoltageSlot);
        object.milliamps = field(kFixedCurrentSlot);
    } else {
        object.minMillivolts = field(kMinVoltageSlot);
        object.maxMillivolts = field(kMaxVoltageSlot);
        if (subIndex == 2)
            object.milliwatts = field(kPowerOrCurrentSlot);
        else
            object.milliamps = field(kPowerOrCurrentSlot);
    }
    // Power is derived only when a current exists, taken at the highest voltage. Example: a fixed
    // object of 9000 mV and 3000 mA gives 27000 mW.
    if (object.milliamps)
        object.milliwatts = Milliwatts(object.maxMillivolts, *object.milliamps);
    for (const WordField& wordField : object.layout->fields) {
        if (wordField.width == 1 && field(wordField.slot) != 0)
            object.flags.push_back(wordField.name);
    }
    return object;
}

std::vector<PowerList> PowerCapabilitiesOf(const DataList& page) {
    std::vector<PowerList> lists;
    if (page.rootItem == kNoItem)
        return lists;
    // Pre-order places each Capabilities command before its PDOs, so their list is normally the
    // last one pushed.
    for (ItemId id : page.tree.PreOrder(page.rootItem)) {
        if (id == page.rootItem)
            continue;
        const int index = page.tree.Data(id);
        const CommandRecord& record = page.commands.Get(index);
        const auto identifier = static_cast<uint32_t>(RecordIdentifier(record));
        const auto subIndex = static_cast<uint32_t>(RecordSubIndex(record));
        if (!IsCapabilities(identifier))
            continue;
        // Sub-index 0 is the Capabilities command itself and starts a list with command set.
        if (subIndex == 0) {
            lists.push_back(
                {identifier == record::kSinkPdos, true, id, index, ItemPath(page.tree, id), {}});
            continue;
        }
        // A PDO belongs to the Capabilities command above it; one without is a list of its own.
        const ItemId parent = page.tree.Parent(id);
        // A PDO whose parent is not the last list's item starts a list keyed by that parent, with
        // command false. This happens even when the parent is a Capabilities command met earlier.
        if (lists.empty() || lists.back().item != parent)
            lists.push_back({identifier == record::kSinkPdos,
                             false,
                             parent,
                             page.tree.Data(parent),
                             ItemPath(page.tree, parent),
                             {}});
        lists.back().objects.push_back({id, index, ItemPath(page.tree, id),
                                        PowerObjectOf(identifier, subIndex, SlotsOf(page, index))});
    }
    return lists;
}

// The returned pointer points into `lists` and holds only while that vector is unchanged.
const PowerList* FirstPowerList(const std::vector<PowerList>& lists, bool sink) {
    const auto found = std::find_if(lists.begin(), lists.end(), [&](const PowerList& l) {
        return l.command && l.sink == sink;
    });
    return found == lists.end() ? nullptr : &*found;
}

uint32_t HighestFixedPower(const PowerList& list) {
    uint32_t most = 0;
    for (const PowerList::Entry& entry : list.objects) {
        // Both sub-index 1 and a fixed supply type in the word are required. An object without
        // power counts as 0, and an empty list gives 0.
        if (entry.object.subIndex == 1 && entry.object.supplyType == kFixed)
            most = std::max(most, entry.object.milliwatts.value_or(0));
    }
    return most;
}

}  // namespace ktp
