// SPDX-License-Identifier: Apache-2.0
#include "generate/UsbPdRules.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/Text.h"
#include "config/ParameterList.h"
#include "generate/DecodeRecords.h"
#include "generate/PowerCapabilities.h"
#include "generate/RecordEncoders.h"
#include "generate/WordLayouts.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

// These limits are in the units the decoded PDO fields use: millivolts, milliamps and milliwatts.
// A fixed 5 V PDO therefore matches kVSafe5V only when its voltage field reads exactly 5000.
constexpr uint32_t kVSafe5V = 5000;         // mV
constexpr uint32_t kSprMaxVoltage = 20000;  // mV, USB PD 3.1 Standard Power Range
constexpr uint32_t kMaxCurrent = 5000;      // mA
constexpr uint32_t kSprMaxPower = 100000;   // mW
// Compared against the hex text in slot 2 of each SVID item. ListsDisplayPortSvid and
// SvidsAndDisplayPort use it to tie the SVID list to the DisplayPort Mode commands.
constexpr uint32_t kDisplayPortSvid = 0xFF01;

// Slots of the ID Header: UFP (or cable plug) and DFP product types, vendor ID.
constexpr int kUfpTypeSlot = 4, kDfpTypeSlot = 6, kVendorIdSlot = 7;
// Slots of the DisplayPort capabilities word: port capability, receptacle indication, and
// the first pin assignment of bits 15-8 and of bits 23-16 (A to E, five rows each; F of bits
// 15-8 is row 6 of that byte).
constexpr int kPortCapabilitySlot = 2, kReceptacleSlot = 5, kPinsLowSlot = 7, kPinsHighSlot = 13;
// Bit 2 of the DisplayPort capabilities word, and the deprecated pin assignments A, B and F of
// both bytes.
constexpr int kDpSignalingSlot = 3;
// Slots 7, 8 and 12 are A, B and F of bits 15-8, with F at row 6 counted from kPinsLowSlot. Slots
// 13, 14 and 18 are the same three assignments of bits 23-16, counted from kPinsHighSlot.
constexpr int kDeprecatedPinSlots[] = {7, 8, 12, 13, 14, 18};
// ID Header: Modal Operation Supported. AMA VDO: VCONN Power and VCONN Required.
constexpr int kModalSlot = 5;
// Read from AMA and AMC VDO items by Identities. Power must be 0 whenever Required is 0.
constexpr int kVconnPowerSlot = 4, kVconnRequiredSlot = 5;
// Port Configuration: power role (0 sink, 1 source, 2 dual-role) and Accept PR_Swap; the
// Dual-Role Power flag of the first fixed PDO.
constexpr int kPowerRoleSlot = 2, kAcceptPrSwapSlot = 5, kDualRolePowerSlot = 3;

// USB PD 3.x section 10 (Power Rules), the normative voltages of a source by its PDP: "a
// Source ... Shall support" 5 V, and above 15 W also 9 V, above 27 W also 15 V, above 45 W also
// 20 V, each at PDP / voltage, at most 3 A (20 V up to 5 A, which needs a 5 A cable).
struct PowerRule {
    // The fixed voltage this rule requires, matched exactly against a fixed PDO's voltage.
    uint32_t millivolts;
    // Strict lower bound: a PDP equal to this value does not yet require the voltage.
    uint32_t aboveMilliwatts;  // the PDP from which on the voltage is required
    // Caps the current derived from PDP / voltage.
    uint32_t maxMilliamps;
};
// Ordered by voltage. PowerRules applies every row whose threshold the PDP exceeds. A 60 W source,
// for example, must offer all four voltages, and a 20 W source only 5 V and 9 V.
constexpr PowerRule kPowerRules[] = {
    {5000, 0, 3000},
    {9000, 15000, 3000},
    {15000, 27000, 3000},
    {20000, 45000, 5000},
};
// A fixed source PDO above this current gets the pdo-5a-cable warning.
constexpr uint32_t kCableDefaultMaxCurrent = 3000;  // mA without a 5 A cable

// Takes millivolts and hands them to Physical with the unit "V", so messages print volts.
std::string Volts(uint32_t mv) {
    return Physical(mv, "V");
}

// A command as the rules see it: from a project's tree, or from a record of a customer HEX
// file (the record itself owns the words it holds, as a capabilities command owns its PDOs).
struct Item {
    // For project items this is the tree node. For record items it is the item's position in the
    // vector, which is what lets PowerDataObjects find an owner by id.
    ItemId id = kNoItem;
    // kNoItem for a record's own item. A child word points at its command or record item.
    ItemId parent = kNoItem;
    // Copied into every finding, so a finding on a child word still reports its command's record.
    int index = 0;  // CommandTable record, or the record's number in the file
    // The command kind that every rule filters on, such as source PDOs, SVIDs or an identity.
    uint32_t identifier = 0;
    // 0 marks the command itself. A nonzero value names the word and selects its layout, for
    // example the PDO supply type or the identity VDO.
    uint32_t subIndex = 0;
    // Shown in each finding as its command. It is also part of the key ReportUsbPdChanges uses to
    // match findings between runs.
    std::string path;
    // Values stay text until Number parses them in the base the caller asks for. Hex slots
    // therefore have to carry a "0x" form that ReadHex accepts.
    SlotTexts slots = {};
    // Billboard only asks whether some item of each string command has this set. It never reads
    // the string itself.
    bool hasText = false;  // a Billboard string that is not empty
};

// Walks the tree in pre-order, skipping the root. The vector order is then tree order, which Run's
// final sort relies on. Without a root the result is empty and no rule finds anything.
std::vector<Item> ProjectItems(const DataList& page) {
    std::vector<Item> items;
    if (page.rootItem == kNoItem)
        return items;
    for (ItemId id : page.tree.PreOrder(page.rootItem)) {
        if (id == page.rootItem)
            continue;
        // The tree node's data is the command's row in page.commands and in page.values.
        const int index = page.tree.Data(id);
        const CommandRecord& record = page.commands.Get(index);
        // hasText comes from the command's first value column being non-empty.
        items.push_back({id, page.tree.Parent(id), index,
                         static_cast<uint32_t>(RecordIdentifier(record)),
                         static_cast<uint32_t>(RecordSubIndex(record)), ItemPath(page.tree, id),
                         SlotsOf(page, index), !page.values.RowValue(index, 0).empty()});
    }
    return items;
}

// The words of a decoded field list back into value slots, as a project would hold them.
SlotTexts SlotsOfWord(const WordLayout& layout, uint32_t word) {
    const SlotNumbers numbers = DecodeWord(layout, word);
    SlotTexts slots;
    for (const WordField& field : layout.fields) {
        const uint32_t value = numbers[static_cast<size_t>(field.slot)];
        slots[static_cast<size_t>(field.slot)] =
            field.base == FieldBase::kHex ? Format("0x%X", value) : Format("%u", value);
    }
    return slots;
}

// The name of a decoded object in a path: its title up to the colon ("PDO 1", "VDO 4").
std::string ObjectName(const DecodedObject& object) {
    return object.title.substr(0, object.title.find(':'));
}

// Only the first field named "Text" decides. Its value must start with a quote and be longer than
// two characters, so a quoted empty string counts as no text.
bool HoldsText(const DecodedObject& object) {
    for (const DecodedField& field : object.fields) {
        if (field.name == "Text")
            return field.value.size() > 2 && field.value.front() == '"';
    }
    return false;
}

// Turns decoded records into the same item shape ProjectItems builds. Each usable record becomes
// an owner item followed by one child per word it carries.
std::vector<Item> RecordItems(const std::array<DecodedArea, 2>& areas) {
    std::vector<Item> items;
    // Counts every record of both areas, skipped ones included, so index is the record's true
    // position in the file.
    int number = 0;
    for (const DecodedArea& area : areas) {
        for (const DecodedRecord& record : area.records) {
            ++number;
            // A record whose length does not check out adds no item, yet it still used up a
            // number.
            if (!record.lengthValid)
                continue;
            Item owner;
            // The id is the position the owner takes in items. Children point at it through
            // parent.
            owner.id = static_cast<ItemId>(items.size());
            owner.index = number;
            owner.identifier = record.identifier;
            // The path gives the record kind and its flash address as five hex digits, so findings
            // name where in the image the record sits.
            owner.path =
                Format("%s at 0x%05X", record.kind.c_str(), kCustomerFlashBase + record.hexAddress);
            // PortRoles reads Port Configuration from the command item, sub-index 0. The first
            // word's slots are therefore put on the owner rather than on a child.
            if (record.identifier == record::kPortConfiguration && !record.objects.empty())
                owner.slots =
                    SlotsOfWord(*SettingLayout(record.identifier), *record.objects[0].word);
            // Set if any object of the record holds text. Children copy the owner, so they carry
            // the flag too.
            for (const DecodedObject& object : record.objects)
                owner.hasText = owner.hasText || HoldsText(object);
            items.push_back(owner);
            // Each child starts as a copy of the owner: index, identifier and hasText are
            // inherited, and only id, parent, sub-index, path and slots change.
            auto child = [&](uint32_t subIndex, std::string name, SlotTexts slots) {
                Item item = owner;
                item.id = static_cast<ItemId>(items.size());
                item.parent = owner.id;
                item.subIndex = subIndex;
                item.path = owner.path + "/" + name;
                item.slots = std::move(slots);
                items.push_back(std::move(item));
            };
            const bool pdos =
                record.identifier == record::kSourcePdos || record.identifier == record::kSinkPdos;
            // SVIDs are decoded from the raw words, not per object. Each becomes a sub-index 1
            // child with the SVID as hex text in slot 2, where the SVID checks read it. The
            // continue skips the per-object loop for this record.
            if (record.identifier == record::kSvids && !record.objects.empty()) {
                int n = 0;
                for (const uint16_t svid : DecodeSvids(RecordWords(record.raw))) {
                    SlotTexts slots;
                    slots[2] = Format("0x%X", svid);
                    child(1, Format("SVID %d", ++n), slots);
                }
                continue;
            }
            // Numbers identity words that no layout covers, so each gets its own sub-index past
            // kAmcVdo and no two collide.
            int extra = 0;
            for (const DecodedObject& object : record.objects) {
                // Objects without a word add no child.
                if (!object.word)
                    continue;
                if (pdos) {
                    // An augmented PDO has no layout here: the fixed one shows its type bits.
                    const uint32_t sub =
                        object.subIndex > 0 ? static_cast<uint32_t>(object.subIndex) : 1u;
                    child(sub, ObjectName(object),
                          SlotsOfWord(*PdoLayout(record.identifier, sub), *object.word));
                } else if (IsIdentityRecord(record.identifier)) {
                    // A word no product type calls for gets a sub-index of no VDO.
                    const WordLayout* layout =
                        object.subIndex > 0
                            ? VdoLayout(record.identifier, static_cast<uint32_t>(object.subIndex))
                            : nullptr;
                    // A word with a layout keeps its sub-index and decoded slots. One without a
                    // layout gets empty slots and the next extra sub-index.
                    child(layout ? static_cast<uint32_t>(object.subIndex)
                                 : record::kAmcVdo + static_cast<uint32_t>(++extra),
                          ObjectName(object),
                          layout ? SlotsOfWord(*layout, *object.word) : SlotTexts{});
                } else if (object.subIndex == 1) {
                    // For other records only the sub-index 1 word becomes a child, decoded with
                    // the record's setting layout.
                    child(1, ObjectName(object),
                          SlotsOfWord(*SettingLayout(record.identifier), *object.word));
                }
            }
        }
    }
    return items;
}

// Runs every rule family over one list of items and collects findings. Each finding also records
// its item's position in items_, which Run uses to put the findings into item order.
class Checker {
  public:
    // `names` is the project whose catalogue names the parameters; a field it has no row for
    // goes by its own name.
    Checker(const DataList& names, std::vector<Item> items)
        : page_(names), items_(std::move(items)) {}

    // The order of these calls is the order in which one item's findings are listed, because the
    // sort below is stable.
    std::vector<Finding> Run() {
        PowerDataObjects();
        PowerRules();
        PortRoles();
        Identities();
        ModalOperation();
        SvidsAndDisplayPort();
        Billboard();
        // In tree order, each command's findings in the order the rules found them.
        std::vector<size_t> order(findings_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return positions_[a] < positions_[b]; });
        std::vector<Finding> sorted;
        for (size_t i : order)
            sorted.push_back(std::move(findings_[i]));
        return sorted;
    }

  private:
    // The position is computed from the item's address, so item must be an element of items_.
    // Every caller passes a reference into items_ or a pointer taken from it.
    void Add(const std::string& rule, Severity severity, const Item& item, std::string parameter,
             std::string message) {
        findings_.push_back(
            {rule, severity, item.path, item.index, std::move(parameter), std::move(message)});
        positions_.push_back(static_cast<size_t>(&item - items_.data()));
    }

    // An item's slot read as a number. The caller picks hex or decimal to match how the slot text
    // was written.
    uint32_t Number(const Item& item, int slot, FieldBase base) const {
        const std::string& text = item.slots[static_cast<size_t>(slot)];
        return base == FieldBase::kHex ? ReadHex(text) : ReadDec(text);
    }

    // Finds the layout field at that slot and names it as the project's catalogue does. It returns
    // an empty string when the layout has no such slot.
    std::string Name(const Item& item, const WordLayout& layout, int slot) const {
        for (const WordField& field : layout.fields) {
            if (field.slot == slot)
                return ParameterName(page_, item.identifier, item.subIndex, field);
        }
        return {};
    }

    // Values too wide for their fields (generate refuses them) and values between two steps of
    // a field's unit (the chip gets the step below).
    void FieldValues(const Item& item, const WordLayout& layout) {
        // Each field gets at most one finding. The unit-step warning is checked only when the
        // value fits. For example, with a 10 mA unit, 1505 mA is reported as written as 1500 mA.
        const SlotTexts& slots = item.slots;
        for (const WordField& field : layout.fields) {
            const std::string name = ParameterName(page_, item.identifier, item.subIndex, field);
            const uint32_t value = Number(item, field.slot, field.base);
            if (value > FieldMaximum(field)) {
                Add("field-too-wide", Severity::kError, item, name,
                    Format("%s does not fit its field (at most %s): generate refuses it",
                           RemoveBlanks(slots[static_cast<size_t>(field.slot)]).c_str(),
                           (field.base == FieldBase::kHex ? Format("0x%X", FieldMaximum(field))
                                                          : Format("%u", FieldMaximum(field)))
                               .c_str()));
            } else if (field.unit > 1 && value % field.unit != 0) {
                const std::string unit(field.unitName);
                Add("field-unit-step", Severity::kWarning, item, name,
                    Format("%u %s is written as %u %s: the field counts %u %s steps", value,
                           unit.c_str(), value / field.unit * field.unit, unit.c_str(), field.unit,
                           unit.c_str()));
            }
        }
    }

    // A PDO with the decoded power values the rules compare. item points into items_.
    struct Pdo {
        const Item* item;
        PowerObject power;  // its layout is never nullptr here
    };

    // Gathers each capabilities command's PDO words into a group under their owner and runs
    // PdoGroup on each group. A PDO whose sub-index has no layout is left out of all checks.
    void PowerDataObjects() {
        // The PDOs of each Capabilities command, in tree order.
        std::vector<std::pair<const Item*, std::vector<Pdo>>> groups;
        for (const Item& item : items_) {
            if (item.identifier != record::kSourcePdos && item.identifier != record::kSinkPdos)
                continue;
            // A command item opens an empty group. If no PDO follows, PdoGroup reports it as
            // holding no PDO.
            if (item.subIndex == 0) {
                groups.push_back({&item, {}});
                continue;
            }
            const WordLayout* layout = PdoLayout(item.identifier, item.subIndex);
            if (layout == nullptr)
                continue;
            // Field widths and unit steps are checked here for every PDO with a layout, separately
            // from the per-group rules.
            FieldValues(item, *layout);
            const ItemId parent = item.parent;
            // A PDO whose parent is not the last group's owner starts a new group. This happens
            // when no command item was seen first for that parent.
            if (groups.empty() || groups.back().first->id != parent) {
                const auto owner = std::find_if(items_.begin(), items_.end(),
                                                [&](const Item& i) { return i.id == parent; });
                // If the parent cannot be found, the PDO itself serves as the owner, so the group
                // is still checked.
                groups.push_back({owner == items_.end() ? &item : &*owner, {}});
            }
            groups.back().second.push_back(
                {&item, PowerObjectOf(item.identifier, item.subIndex, item.slots)});
        }
        for (const auto& [owner, pdos] : groups)
            PdoGroup(*owner, pdos);
    }

    // Checks one command's PDOs in order. Each PDO is tested for its supply type against its
    // layout, then as the first or a later PDO, then for its ranges.
    void PdoGroup(const Item& owner, const std::vector<Pdo>& pdos) {
        const bool sink = owner.identifier == record::kSinkPdos;
        const char* side = sink ? "sink" : "source";
        // A command with no PDOs gets a single error and no further checks.
        if (pdos.empty()) {
            Add("pdo-first-vsafe5v", Severity::kError, owner, "",
                Format("holds no PDO: every %s lists a fixed 5 V PDO (vSafe5V) first", side));
            return;
        }
        for (size_t i = 0; i < pdos.size(); ++i) {
            const Pdo& pdo = pdos[i];
            const Item& item = *pdo.item;
            // The sub-index picks the layout, so sub-index 1 is laid out as Supply Type 0 (fixed),
            // 2 as type 1, and so on. The decoded type must equal this value.
            const uint32_t layoutType = item.subIndex - 1;
            const std::string typeName = Name(item, *pdo.power.layout, kSupplyTypeSlot);
            // An augmented PDO is reported whatever its layout, since the tool has no layout for
            // it.
            if (pdo.power.supplyType == kAugmented) {
                Add("pdo-supply-type", Severity::kError, item, typeName,
                    "Supply Type 3 is an augmented PDO, which this tool cannot configure: the "
                    "word would carry the fields of another supply type");
            } else if (pdo.power.supplyType != layoutType) {
                Add("pdo-supply-type", Severity::kError, item, typeName,
                    Format("Supply Type %u (%s) does not match the %s fields of this PDO",
                           pdo.power.supplyType, SupplyTypeName(pdo.power.supplyType),
                           SupplyTypeName(layoutType)));
            }
            // Only the first PDO is tested against vSafe5V. Every later PDO is compared with the
            // one just before it and with all earlier ones.
            if (i == 0)
                FirstPdo(pdo, side);
            else
                LaterPdo(pdo, pdos[i - 1], sink, pdos);
            PdoRanges(pdo, sink);
        }
    }

    // Returns with no finding only for a fixed PDO at exactly 5000 mV. Any other first PDO is
    // described in the message: a fixed one by its voltage, and any other by its supply type name,
    // with "an ... PDO" for augmented.
    void FirstPdo(const Pdo& pdo, const char* side) {
        const Item& item = *pdo.item;
        if (pdo.power.supplyType == kFixed && pdo.power.fields[kFixedVoltageSlot] == kVSafe5V)
            return;
        const bool fixed = pdo.power.supplyType == kFixed;
        const std::string what =
            fixed ? "a fixed " + Volts(pdo.power.fields[kFixedVoltageSlot]) + " supply"
                  : std::string(pdo.power.supplyType == kAugmented ? "an " : "a ") +
                        SupplyTypeName(pdo.power.supplyType) +
                        (pdo.power.supplyType == kAugmented ? " PDO" : " supply");
        // The finding names the voltage field for a fixed PDO and the Supply Type field otherwise.
        Add("pdo-first-vsafe5v", Severity::kError, item,
            Name(item, *pdo.power.layout, fixed ? kFixedVoltageSlot : kSupplyTypeSlot),
            Format("the first %s PDO must be a fixed 5 V supply (vSafe5V), not %s", side,
                   what.c_str()));
    }

    void LaterPdo(const Pdo& pdo, const Pdo& before, bool sink, const std::vector<Pdo>& pdos) {
        const Item& item = *pdo.item;
        // Order is judged by the numeric Supply Type against the previous PDO only. In 5 V, 9 V,
        // battery, 12 V fixed, just the 12 V PDO is flagged.
        if (pdo.power.supplyType < before.power.supplyType) {
            Add("pdo-order", Severity::kError, item, Name(item, *pdo.power.layout, kSupplyTypeSlot),
                Format("a %s PDO after a %s PDO: USB PD lists fixed, battery, variable, then "
                       "augmented PDOs",
                       SupplyTypeName(pdo.power.supplyType),
                       SupplyTypeName(before.power.supplyType)));
        } else if (pdo.power.supplyType == before.power.supplyType &&
                   pdo.power.supplyType == kFixed) {
            const uint32_t now = pdo.power.fields[kFixedVoltageSlot];
            const uint32_t then = before.power.fields[kFixedVoltageSlot];
            if (now < then) {
                Add("pdo-order", Severity::kError, item,
                    Name(item, *pdo.power.layout, kFixedVoltageSlot),
                    Format("fixed PDOs go in ascending voltage: %s follows %s", Volts(now).c_str(),
                           Volts(then).c_str()));
            }
        } else if (pdo.power.supplyType == before.power.supplyType &&
                   pdo.power.supplyType != kAugmented &&
                   pdo.power.fields[kMinVoltageSlot] < before.power.fields[kMinVoltageSlot]) {
            Add("pdo-order", Severity::kError, item, Name(item, *pdo.power.layout, kMinVoltageSlot),
                Format("%s PDOs go in ascending minimum voltage: %s follows %s",
                       SupplyTypeName(pdo.power.supplyType),
                       Volts(pdo.power.fields[kMinVoltageSlot]).c_str(),
                       Volts(before.power.fields[kMinVoltageSlot]).c_str()));
        }
        // The same supply twice.
        for (const Pdo& other : pdos) {
            if (&other == &pdo)
                break;
            const bool same =
                other.power.supplyType == pdo.power.supplyType &&
                (pdo.power.supplyType == kFixed
                     ? other.power.fields[kFixedVoltageSlot] == pdo.power.fields[kFixedVoltageSlot]
                     : other.power.fields[kMinVoltageSlot] == pdo.power.fields[kMinVoltageSlot] &&
                           other.power.fields[kMaxVoltageSlot] ==
                               pdo.power.fields[kMaxVoltageSlot]);
            if (same && pdo.power.supplyType != kAugmented) {
                Add("pdo-duplicate", Severity::kError, item, "",
                    Format("offers the same %s supply as %s", SupplyTypeName(pdo.power.supplyType),
                           other.item->path.c_str()));
                break;
            }
        }
        // The port's capabilities are told once, in the vSafe5V PDO; other fixed PDOs keep
        // those bits 0. A source's Peak Current is its own and stays.
        if (pdo.power.supplyType == kFixed && pdo.power.layout == PdoLayout(item.identifier, 1)) {
            for (const WordField& field : pdo.power.layout->fields) {
                const bool flag = field.slot >= 3 && field.slot <= (sink ? 8 : 7);
                if (flag && pdo.power.fields[static_cast<size_t>(field.slot)] != 0) {
                    Add("pdo-flags-first-only", Severity::kError, item,
                        ParameterName(page_, item.identifier, item.subIndex, field),
                        "is set only in the first PDO, which describes the port; other fixed "
                        "PDOs keep it 0");
                }
            }
        }
    }

    // A fixed PDO laid out as fixed is checked for 5 V to 20 V and for its current. Battery and
    // variable PDOs are checked for their voltage range and then for current or power. Any other
    // PDO, including a fixed one with another layout, gets no range check.
    void PdoRanges(const Pdo& pdo, bool sink) {
        const Item& item = *pdo.item;
        const WordLayout& layout = *pdo.power.layout;
        const char* spr = "is outside the fixed supplies of USB PD 3.1 SPR (5 V to 20 V)";
        if (pdo.power.supplyType == kFixed && pdo.power.layout == PdoLayout(item.identifier, 1)) {
            const uint32_t mv = pdo.power.fields[kFixedVoltageSlot];
            const uint32_t ma = pdo.power.fields[kFixedCurrentSlot];
            if (mv < kVSafe5V || mv > kSprMaxVoltage) {
                Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kFixedVoltageSlot),
                    Format("%s %s", Volts(mv).c_str(), spr));
            }
            Current(item, layout, kFixedCurrentSlot, ma, sink);
            return;
        }
        if (pdo.power.supplyType != kBattery && pdo.power.supplyType != kVariable)
            return;
        const uint32_t high = pdo.power.fields[kMaxVoltageSlot];
        const uint32_t low = pdo.power.fields[kMinVoltageSlot];
        // These checks are independent. A PDO with a 0 V minimum above its maximum gets both
        // findings.
        if (low > high) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kMinVoltageSlot),
                Format("the minimum voltage %s is above the maximum voltage %s", Volts(low).c_str(),
                       Volts(high).c_str()));
        }
        if (low == 0) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kMinVoltageSlot),
                "a minimum voltage of 0.00 V is no supply");
        }
        if (high > kSprMaxVoltage) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kMaxVoltageSlot),
                Format("%s is above the 20 V of USB PD 3.1 SPR", Volts(high).c_str()));
        }
        // A variable PDO's slot holds current and goes through Current. A battery's holds power
        // and is checked below.
        if (pdo.power.supplyType == kVariable) {
            Current(item, layout, kPowerOrCurrentSlot, pdo.power.fields[kPowerOrCurrentSlot], sink);
            return;
        }
        const uint32_t mw = pdo.power.fields[kPowerOrCurrentSlot];
        if (mw > kSprMaxPower) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kPowerOrCurrentSlot),
                Format("%u mW is above the 100 W of USB PD 3.1 SPR", mw));
        }
        // Only a sink's zero power is an error. A source PDO of 0 mW passes.
        if (sink && mw == 0) {
            Add("pdo-sink-zero", Severity::kError, item, Name(item, layout, kPowerOrCurrentSlot),
                "a sink PDO of 0 mW asks for no power");
        }
    }

    // Current above 5 A is an error on either side. Zero current is an error only for a sink.
    void Current(const Item& item, const WordLayout& layout, int slot, uint32_t ma, bool sink) {
        if (ma > kMaxCurrent) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, slot),
                Format("%u mA is above the 5 A that USB PD allows", ma));
        }
        if (sink && ma == 0) {
            Add("pdo-sink-zero", Severity::kError, item, Name(item, layout, slot),
                "a sink PDO of 0 mA asks for no current");
        }
    }

    // Returns the first matching item in tree order, or nullptr. When several commands share an
    // identifier, only the first is checked.
    const Item* FirstItem(uint32_t identifier, uint32_t subIndex) const {
        for (const Item& item : items_) {
            if (item.identifier == identifier && item.subIndex == subIndex)
                return &item;
        }
        return nullptr;
    }

    // The fixed PDOs of a Capabilities command, as the chip gets them.
    struct FixedSupply {
        const Item* item;
        uint32_t mv;
        uint32_t ma;
    };
    // Collects every sub-index 1 item of the identifier, across all commands, whose decoded Supply
    // Type is fixed. A PDO without a current counts as 0 mA.
    std::vector<FixedSupply> FixedSupplies(uint32_t identifier) const {
        std::vector<FixedSupply> supplies;
        for (const Item& item : items_) {
            if (item.identifier != identifier || item.subIndex != 1)
                continue;
            const PowerObject power = PowerObjectOf(item.identifier, item.subIndex, item.slots);
            if (power.supplyType == kFixed)
                supplies.push_back({&item, power.maxMillivolts, power.milliamps.value_or(0)});
        }
        return supplies;
    }

    // A source offers what its PDP calls for (the highest power of its fixed PDOs), and warns
    // of every PDO above 3 A.
    void PowerRules() {
        // Without a source capabilities command, or without a fixed source PDO, there is nothing
        // to judge.
        const Item* owner = FirstItem(record::kSourcePdos, 0);
        const std::vector<FixedSupply> supplies = FixedSupplies(record::kSourcePdos);
        if (owner == nullptr || supplies.empty())
            return;
        // Without vSafe5V first the capabilities are no source's: pdo-first-vsafe5v tells it.
        const Item* first = FirstItem(record::kSourcePdos, 1);
        // The rules run only when the first fixed supply is the first source PDO and reads exactly
        // 5 V. Otherwise they stay silent.
        if (first == nullptr || supplies.front().item != first || supplies.front().mv != kVSafe5V)
            return;
        const WordLayout& layout = *PdoLayout(record::kSourcePdos, 1);
        uint32_t pdp = 0;  // mW
        for (const FixedSupply& supply : supplies) {
            // PDP is the largest mv × ma / 1000 over the fixed supplies, in mW. The 64-bit product
            // avoids overflow: 20000 mV at 3250 mA gives 65000 mW.
            pdp = std::max(pdp, static_cast<uint32_t>(uint64_t{supply.mv} * supply.ma / 1000));
            // Every fixed PDO above 3000 mA gets this warning. It is raised before the SPR check
            // below, so out-of-range sources still get it.
            if (supply.ma > kCableDefaultMaxCurrent) {
                Add("pdo-5a-cable", Severity::kWarning, *supply.item,
                    Name(*supply.item, layout, kFixedCurrentSlot),
                    Format("%s needs a 5 A cable: the source must discover the cable (Discover "
                           "Identity on SOP') before it offers more than 3 A",
                           Physical(supply.ma, "A").c_str()));
            }
        }
        // A source outside SPR is pdo-spr-range's finding; the power rules judge SPR sources.
        if (pdp > kSprMaxPower ||
            std::any_of(supplies.begin(), supplies.end(), [](const FixedSupply& s) {
                return s.mv < kVSafe5V || s.mv > kSprMaxVoltage || s.ma > kMaxCurrent;
            }))
            return;
        // Each rule whose threshold the PDP exceeds is checked. At 65000 mW, 5 V, 9 V and 15 V
        // each need min(PDP / V, 3000) = 3000 mA, and 20 V needs 65000 × 1000 / 20000 = 3250 mA,
        // under its 5000 mA cap.
        for (const PowerRule& rule : kPowerRules) {
            if (pdp <= rule.aboveMilliwatts)
                continue;
            const uint32_t need = std::min<uint32_t>(
                static_cast<uint32_t>(uint64_t{pdp} * 1000 / rule.millivolts), rule.maxMilliamps);
            // The current field counts 10 mA steps: what rounds down to the need is enough.
            const uint32_t needStep = need / 10 * 10;
            // Only the first fixed supply at exactly the rule's voltage is compared.
            const auto at =
                std::find_if(supplies.begin(), supplies.end(),
                             [&](const FixedSupply& s) { return s.mv == rule.millivolts; });
            // A missing voltage is reported on the command. A voltage present with too little
            // current is reported on that PDO's current field.
            if (at == supplies.end()) {
                Add("pdo-power-rules", Severity::kError, *owner, "",
                    Format("a source of %s PDP offers %s at %s (USB PD Power Rules), which no "
                           "fixed PDO does",
                           Physical(pdp, "W").c_str(), Volts(rule.millivolts).c_str(),
                           Physical(needStep, "A").c_str()));
            } else if (at->ma < needStep) {
                Add("pdo-power-rules", Severity::kError, *at->item,
                    Name(*at->item, layout, kFixedCurrentSlot),
                    Format("a source of %s PDP offers %s at %s (USB PD Power Rules), not %s",
                           Physical(pdp, "W").c_str(), Volts(rule.millivolts).c_str(),
                           Physical(needStep, "A").c_str(), Physical(at->ma, "A").c_str()));
            }
        }
    }

    // The power role of Port Configuration against the capabilities the port sends.
    void PortRoles() {
        // Only the first Port Configuration command is used. Without one, no role is checked.
        const Item* port = FirstItem(record::kPortConfiguration, 0);
        if (port == nullptr)
            return;
        const WordLayout& config = *SettingLayout(record::kPortConfiguration);
        const uint32_t role = Number(*port, kPowerRoleSlot, FieldBase::kDec);
        // Roles above 2 are left alone. FieldValues or the value list deal with them.
        if (role > 2)
            return;  // field-too-wide or a value the list does not offer
        const bool dualRole = role == 2;
        const char* roleName = role == 0   ? "a sink-only port"
                               : role == 1 ? "a source-only port"
                                           : "a dual-role port";
        const std::string roleParameter = Name(*port, config, kPowerRoleSlot);
        struct Side {
            uint32_t identifier;
            uint32_t refusingRole;  // the single role that sends no such capabilities
            const char* what;
        };
        // A sink-only port (0) sends no Source Capabilities and a source-only port (1) no Sink
        // Capabilities. Each side's command, if present, is checked against the role.
        for (const Side side : {Side{record::kSourcePdos, 0, "Source Capabilities"},
                                Side{record::kSinkPdos, 1, "Sink Capabilities"}}) {
            const Item* caps = FirstItem(side.identifier, 0);
            if (caps == nullptr)
                continue;
            if (role == side.refusingRole) {
                Add("port-power-role", Severity::kError, *caps, "",
                    Format("%s sends no %s: set the Power Role of %s, or leave this command out",
                           roleName, side.what, port->path.c_str()));
            }
            const Item* first = FirstItem(side.identifier, 1);
            if (first == nullptr)
                continue;
            // The Dual-Role Power flag of each side's first PDO must be set exactly when the role
            // is dual-role (2).
            const bool flag = Number(*first, kDualRolePowerSlot, FieldBase::kDec) != 0;
            if (flag != dualRole) {
                Add("port-power-role", Severity::kError, *first,
                    Name(*first, *PdoLayout(side.identifier, 1), kDualRolePowerSlot),
                    Format("%s, but %s is %s", flag ? "set" : "clear", port->path.c_str(),
                           roleName));
            }
        }
        // Only a dual-role port may accept PR_Swap.
        if (!dualRole && Number(*port, kAcceptPrSwapSlot, FieldBase::kDec) != 0) {
            Add("port-power-role", Severity::kError, *port, Name(*port, config, kAcceptPrSwapSlot),
                Format("%s cannot swap its power role, so it cannot accept PR_Swap", roleName));
        }
    }

    // True when any SVID word holds 0xFF01.
    bool ListsDisplayPortSvid() const {
        return std::any_of(items_.begin(), items_.end(), [&](const Item& item) {
            return item.identifier == record::kSvids && item.subIndex != 0 &&
                   Number(item, 2, FieldBase::kHex) == kDisplayPortSvid;
        });
    }

    // Modal Operation Supported says whether Discover SVIDs leads to a mode: set with a
    // DisplayPort mode the identity's side offers, clear without one.
    void ModalOperation() {
        // Each ID Header is judged on its own. The mode command it looks for depends only on
        // whether the header belongs to the SOP identity or to a cable identity.
        for (const Item& header : items_) {
            if (!IsIdentityRecord(header.identifier) || header.subIndex != record::kIdHeaderVdo)
                continue;
            const uint32_t modeId = header.identifier == record::kIdentity
                                        ? record::kDisplayPortMode
                                        : record::kCableDisplayPortMode;
            const Item* mode = FirstItem(modeId, 1);
            // The mode counts as offered only if the first such command's word encodes to nonzero,
            // matching the rule that an all-zero word writes no record.
            const bool offersMode =
                mode != nullptr && EncodeWord(*SettingLayout(modeId), mode->slots) != 0;
            const bool modal = Number(header, kModalSlot, FieldBase::kDec) != 0;
            if (modal == offersMode)
                continue;
            // The DisplayPort SVID without its mode is dp-svid's finding.
            if (modal && ListsDisplayPortSvid())
                continue;
            Add("id-modal-operation", Severity::kError, header,
                Name(header, *VdoLayout(header.identifier, header.subIndex), kModalSlot),
                offersMode
                    ? Format("must be set: %s offers the DisplayPort mode", mode->path.c_str())
                    : std::string("must be clear: no SVID of this identity offers a mode "
                                  "(no DisplayPort Mode word)"));
        }
    }

    void Identities() {
        // First pass: in AMA and AMC VDOs, VCONN power must be 0 when VCONN Required is 0.
        for (const Item& item : items_) {
            if (!IsIdentityRecord(item.identifier) ||
                (item.subIndex != record::kAmaVdo && item.subIndex != record::kAmcVdo))
                continue;
            if (Number(item, kVconnRequiredSlot, FieldBase::kDec) == 0 &&
                Number(item, kVconnPowerSlot, FieldBase::kDec) != 0) {
                Add("ama-vconn-power", Severity::kError, item,
                    Name(item, *VdoLayout(item.identifier, item.subIndex), kVconnPowerSlot),
                    "must be 0 when VCONN Required is No: an adapter that needs no VCONN draws no "
                    "VCONN power");
            }
        }
        // Second pass: every identity word with a layout gets the field width and unit step
        // checks. ID Headers then get the product type rules.
        for (const Item& header : items_) {
            if (!IsIdentityRecord(header.identifier))
                continue;
            if (const WordLayout* layout = VdoLayout(header.identifier, header.subIndex))
                FieldValues(header, *layout);
            if (header.subIndex != record::kIdHeaderVdo)
                continue;
            const WordLayout& layout = *VdoLayout(header.identifier, header.subIndex);
            const uint32_t ufp = Number(header, kUfpTypeSlot, FieldBase::kDec);
            const uint32_t dfp = Number(header, kDfpTypeSlot, FieldBase::kDec);
            // A UFP product type of 4 is reported on both identities, with a different reason for
            // the SOP identity and for the cable identity.
            if (header.identifier == record::kIdentity && ufp == 4) {
                Add("id-product-type-vdo", Severity::kError, header,
                    Name(header, layout, kUfpTypeSlot),
                    "4 is reserved on SOP: a port is no cable (a cable plug answers on SOP' "
                    "only)");
            }
            if (header.identifier == record::kCableIdentity && ufp == 4) {
                Add("id-product-type-vdo", Severity::kError, header,
                    Name(header, layout, kUfpTypeSlot),
                    "a USB PD 3.0 active cable answers with Active Cable VDO 1 and VDO 2, but the "
                    "customer data holds no Active Cable VDO 2: the chip sends VDO 1 alone");
            }
            // A vendor ID of 0 is only a warning.
            if (Number(header, kVendorIdSlot, FieldBase::kHex) == 0) {
                Add("id-vendor-id", Severity::kWarning, header, Name(header, layout, kVendorIdSlot),
                    "0x0000 is not an assigned vendor ID: the USB-IF assigns each vendor its "
                    "own");
            }
            // The VDO items beside the ID Header against the ones its product types call for.
            std::set<uint32_t> wanted;
            // A product type whose sub-index is 0 calls for no VDO. If both types call for the
            // same VDO, the set keeps it once.
            for (const ProductTypeVdo vdo :
                 {UfpProductTypeVdo(header.identifier, ufp), DfpProductTypeVdo(dfp)}) {
                if (vdo.subIndex != 0)
                    wanted.insert(vdo.subIndex);
            }
            std::set<uint32_t> present;
            const ItemId parent = header.parent;
            // Sibling words of the same identity under the same parent, from kAmaVdo on, count as
            // present. Each one neither product type calls for is reported, including the extra
            // words RecordItems numbers past kAmcVdo.
            for (const Item& item : items_) {
                if (item.id == header.id || item.parent != parent ||
                    item.identifier != header.identifier || item.subIndex < record::kAmaVdo) {
                    continue;
                }
                present.insert(item.subIndex);
                if (!wanted.count(item.subIndex)) {
                    Add("id-product-type-vdo", Severity::kError, item, "",
                        Format("no product type of %s calls for this VDO (UFP %u, DFP %u)",
                               header.path.c_str(), ufp, dfp));
                }
            }
            // Each wanted VDO that is absent is reported on the header field that asked for it.
            // When both types want the same VDO, it is put down to the UFP type.
            for (uint32_t sub : wanted) {
                if (present.count(sub))
                    continue;
                const bool fromUfp = UfpProductTypeVdo(header.identifier, ufp).subIndex == sub;
                Add("id-product-type-vdo", Severity::kError, header,
                    Name(header, layout, fromUfp ? kUfpTypeSlot : kDfpTypeSlot),
                    Format("%u calls for the %s item, which the identity does not hold",
                           fromUfp ? ufp : dfp,
                           std::string(fromUfp ? UfpProductTypeVdo(header.identifier, ufp).itemName
                                               : DfpProductTypeVdo(dfp).itemName)
                               .c_str()));
            }
        }
    }

    // Each SVID is checked for zero and for repeats. The map keeps the first item per SVID, so a
    // repeat names the earlier one. A zero SVID listed twice gets both findings.
    void SvidsAndDisplayPort() {
        std::map<uint32_t, const Item*> svids;
        for (const Item& item : items_) {
            if (item.identifier != record::kSvids || item.subIndex == 0)
                continue;
            const uint32_t svid = Number(item, 2, FieldBase::kHex);
            if (svid == 0) {
                Add("svid-zero", Severity::kError, item, "SVID",
                    "0x0000 ends the list a host reads: the SVIDs after it are never seen");
            }
            const auto [at, fresh] = svids.emplace(svid, &item);
            if (!fresh) {
                Add("svid-duplicate", Severity::kError, item, "SVID",
                    Format("0x%04X is listed twice (also %s)", svid, at->second->path.c_str()));
            }
        }
        const Item* displayPort = nullptr;
        // Every DisplayPort Mode word, for the port or the cable, with a nonzero encoding is
        // checked and must have the 0xFF01 SVID. displayPort ends up as the last such word.
        for (const Item& item : items_) {
            if ((item.identifier != record::kDisplayPortMode &&
                 item.identifier != record::kCableDisplayPortMode) ||
                item.subIndex != 1) {
                continue;
            }
            const WordLayout& layout = *SettingLayout(item.identifier);
            if (EncodeWord(layout, item.slots) == 0)
                continue;  // an all-zero word writes no record
            displayPort = &item;
            DisplayPortCapabilities(item, layout);
            if (!svids.count(kDisplayPortSvid)) {
                Add("dp-svid", Severity::kError, item, "",
                    "needs the SVID 0xFF01 in Discover SVIDs: without it a host never asks for "
                    "the DisplayPort mode");
            }
        }
        // The reverse case: 0xFF01 is listed but no nonzero DisplayPort Mode word exists. The
        // finding goes on the first SVID item holding it.
        if (displayPort == nullptr && svids.count(kDisplayPortSvid)) {
            Add("dp-svid", Severity::kError, *svids[kDisplayPortSvid], "SVID",
                "0xFF01 (DisplayPort) needs a DisplayPort Mode command: a host asks for its "
                "capabilities with Discover Modes");
        }
    }

    void DisplayPortCapabilities(const Item& item, const WordLayout& layout) {
        const uint32_t capability = Number(item, kPortCapabilitySlot, FieldBase::kDec);
        const bool receptacle = Number(item, kReceptacleSlot, FieldBase::kDec) != 0;
        // The slots are taken from the encoded-then-decoded word, so bits are judged as EncodeWord
        // writes them. Port capability and receptacle are still read from the slot text.
        const SlotNumbers v = DecodeWord(layout, EncodeWord(layout, item.slots));
        // True if any of count slots from first is nonzero.
        auto any = [&](int first, int count) {
            for (int slot = first; slot < first + count; ++slot) {
                if (v[static_cast<size_t>(slot)] != 0)
                    return true;
            }
            return false;
        };
        // Six slots per byte cover assignments A to F, matching the row layout described at
        // kPinsLowSlot.
        const bool lowByte = any(kPinsLowSlot, 6);    // bits 15-8: A to F
        const bool highByte = any(kPinsHighSlot, 6);  // bits 23-16: A to F
        // The DisplayPort signalling bit must be set, or the word gets an error.
        if (v[kDpSignalingSlot] == 0) {
            Add("dp-signaling", Severity::kError, item, Name(item, layout, kDpSignalingSlot),
                "bit 2 (DisplayPort signalling) is always set in the DisplayPort capabilities");
        }
        // Each deprecated assignment that is set gets its own warning.
        for (const int slot : kDeprecatedPinSlots) {
            if (v[static_cast<size_t>(slot)] != 0) {
                Add("dp-pin-deprecated", Severity::kWarning, item, Name(item, layout, slot),
                    "pin assignments A, B and F are deprecated since DisplayPort Alt Mode 1.0b");
            }
        }
        if (capability == 0) {
            Add("dp-pin-assignment", Severity::kError, item,
                Name(item, layout, kPortCapabilitySlot),
                "0 is reserved: a port is UFP_D capable, DFP_D capable or both");
        }
        // A receptacle lists its DFP_D pin assignments in bits 15-8 and its UFP_D ones in bits
        // 23-16; a plug the other way round.
        struct Role {
            uint32_t bit;  // of Port Capability
            const char* name;
            bool inHighByte;
        };
        // For a receptacle, UFP_D assignments are expected in bits 23-16 and DFP_D in bits 15-8. A
        // plug swaps them. A receptacle with capability 1 and slots 13-18 all zero, for example,
        // is reported with bits 23-16.
        for (const Role role : {Role{1u, "UFP_D", receptacle}, Role{2u, "DFP_D", !receptacle}}) {
            if (!(capability & role.bit) || (role.inHighByte ? highByte : lowByte))
                continue;
            Add("dp-pin-assignment", Severity::kError, item,
                Name(item, layout, kPortCapabilitySlot),
                Format("%s capable, but no %s pin assignment where a host reads it: a %s sets "
                       "them in bits %s",
                       role.name, role.name, receptacle ? "receptacle" : "plug",
                       role.inHighByte ? "23-16" : "15-8"));
        }
    }

    void Billboard() {
        // The last SOP ID Header whose UFP product type calls for an AMA VDO is taken as the
        // adapter. Without one, Billboard strings are not required.
        const Item* adapter = nullptr;
        for (const Item& item : items_) {
            if (item.identifier == record::kIdentity && item.subIndex == record::kIdHeaderVdo &&
                UfpProductTypeVdo(item.identifier, Number(item, kUfpTypeSlot, FieldBase::kDec))
                        .subIndex == record::kAmaVdo) {
                adapter = &item;
            }
        }
        if (adapter == nullptr)
            return;
        std::string missing;
        // Each string command needs at least one item with text anywhere in the list. The names of
        // the missing ones are joined, for example "product, serial".
        for (const auto& string : {std::pair{record::kVendorString, "vendor"},
                                   std::pair{record::kProductString, "product"},
                                   std::pair{record::kSerialString, "serial"}}) {
            const auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& i) {
                return i.identifier == string.first && i.hasText;
            });
            if (found == items_.end())
                missing += std::string(missing.empty() ? "" : ", ") + string.second;
        }
        if (!missing.empty()) {
            Add("ama-billboard", Severity::kError, *adapter,
                Name(*adapter, *VdoLayout(adapter->identifier, adapter->subIndex), kUfpTypeSlot),
                "an alternate mode adapter needs its Billboard strings (missing: " + missing +
                    "): a host shows the Billboard device when no alternate mode is entered");
        }
    }

    // A reference, so the DataList must outlive the Checker. It is used only to name parameters.
    const DataList& page_;
    // Must not change after construction. Pdo and FixedSupply hold pointers into it, and Add
    // computes positions from addresses in it.
    std::vector<Item> items_;
    std::vector<Finding> findings_;
    // Parallel to findings_. It is used only by Run's sort.
    std::vector<size_t> positions_;  // of each finding's item in items_
};

// Rule, command path and parameter joined by newlines. ReportUsbPdChanges parses keys back along
// these newlines.
std::string Key(const Finding& f) {
    return f.rule + "\n" + f.command + "\n" + f.parameter;
}

// Adds the "s" for every count but one: "1 error", "0 errors", "3 warnings".
std::string Plural(int n, const char* what) {
    return Format("%d %s%s", n, what, n == 1 ? "" : "s");
}

}  // namespace

// Checks the project tree. Parameter names come from the same page.
std::vector<Finding> CheckUsbPdRules(const DataList& page) {
    return Checker(page, ProjectItems(page)).Run();
}

// Checks decoded HEX records. names only supplies the catalogue used for parameter names.
std::vector<Finding> CheckCustomerRecords(const DataList& names,
                                          const std::array<DecodedArea, 2>& areas) {
    return Checker(names, RecordItems(areas)).Run();
}

// Any problem InspectProblems reports stops the check. why then gets the count and the result is
// nullopt. A sound image returns its findings, which may be empty.
std::optional<std::vector<Finding>> CheckCustomerHex(const DataList& names, std::string_view text,
                                                     std::string& why) {
    const CustomerImage image = ReadCustomerHex(text);
    const std::array<DecodedArea, 2> areas = DecodeCustomerImage(image);
    const std::vector<InspectProblem> problems = InspectProblems(image, areas);
    if (!problems.empty()) {
        why = Format("not a sound customer HEX file (%zu problem(s); inspect lists them)",
                     problems.size());
        return std::nullopt;
    }
    return CheckCustomerRecords(names, areas);
}

// The line reads as severity and rule, the command path, the parameter if any, and then the
// message. An empty parameter drops the ", parameter" part.
std::string FindingLine(const Finding& finding) {
    std::string line = finding.severity == Severity::kError ? "Error " : "Warning ";
    line += finding.rule + ": " + finding.command;
    if (!finding.parameter.empty())
        line += ", " + finding.parameter;
    return line + ": " + finding.message;
}

int ErrorCount(const std::vector<Finding>& findings) {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::kError;
    }));
}

// With 3 findings of which 1 is an error, the summary reads "USB PD check: 1 error, 2 warnings."
std::string FindingsSummary(const std::vector<Finding>& findings) {
    if (findings.empty())
        return "USB PD check: no findings.";
    const int errors = ErrorCount(findings);
    return "USB PD check: " + Plural(errors, "error") + ", " +
           Plural(static_cast<int>(findings.size()) - errors, "warning") + ".";
}

// Without a root item nothing is checked and nothing, not even the summary, is logged.
std::vector<Finding> LogUsbPdCheck(DataList& page) {
    if (page.rootItem == kNoItem)
        return {};  // no project, nothing to check
    std::vector<Finding> findings = CheckUsbPdRules(page);
    LogFindings(page, findings);
    return findings;
}

// Every finding and then the summary go to the log, each ended by CRLF. The summary is written
// even when there are no findings.
void LogFindings(DataList& page, const std::vector<Finding>& findings) {
    for (const Finding& finding : findings)
        page.AppendLog(FindingLine(finding) + "\r\n");
    page.AppendLog(FindingsSummary(findings) + "\r\n");
}

// Runs and logs the check. Returns an empty string when there are no errors, so warnings alone
// raise no question. Otherwise action completes the question, as in "... Save anyway?".
std::string UsbPdQuestion(DataList& page, const char* action) {
    const int errors = ErrorCount(LogUsbPdCheck(page));
    if (errors == 0)
        return {};
    return Format("The project breaks %d USB PD rule(s) (see the log). %s anyway?", errors, action);
}

// Compares this check with page.reportedFindings. Resolved findings are logged first, then new or
// changed ones, and the current set replaces the stored one.
void ReportUsbPdChanges(DataList& page) {
    std::map<std::string, std::string> now;
    std::vector<std::string> appeared;
    for (const Finding& finding : CheckUsbPdRules(page)) {
        const std::string line = FindingLine(finding);
        // One rule can find a command's parameter twice: the second is told apart by number.
        std::string key = Key(finding);
        // A repeated key gets "\n#2", then "\n#3" and so on, so two findings of one rule on one
        // parameter stay apart.
        for (int n = 2; now.count(key); ++n)
            key = Key(finding) + Format("\n#%d", n);
        const auto at = now.emplace(key, line).first;
        const auto before = page.reportedFindings.find(at->first);
        // A finding is logged if its key is new, or if the key was seen before but its line,
        // severity or message included, has changed.
        if (before == page.reportedFindings.end() || before->second != line)
            appeared.push_back(line);
    }
    // Every stored key that this check did not produce is logged as resolved.
    for (const auto& [key, line] : page.reportedFindings) {
        if (now.count(key))
            continue;
        // The key is rule, command and parameter on three lines (and a number on a fourth).
        const size_t first = key.find('\n');
        // Without a fourth line, the find after the parameter returns npos and substr takes the
        // parameter up to the end of the key.
        const size_t second = key.find('\n', first + 1);
        const std::string parameter =
            key.substr(second + 1, key.find('\n', second + 1) - second - 1);
        // Becomes "rule: command", with ", parameter" added below when the parameter is not empty.
        std::string what = key.substr(0, first) + ": " + key.substr(first + 1, second - first - 1);
        if (!parameter.empty())
            what += ", " + parameter;
        page.AppendLog("Resolved " + what + "\r\n");
    }
    for (const std::string& line : appeared)
        page.AppendLog(line + "\r\n");
    // The next call compares against this check's findings.
    page.reportedFindings = std::move(now);
}

}  // namespace ktp
