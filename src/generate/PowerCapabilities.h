// SPDX-License-Identifier: Apache-2.0
// The power a project offers and asks for: its power data objects as numbers in their units,
// with their supply type and flags, as the chip gets them (each value read from the word the
// generator writes, so a value between two steps of its field is the step below). The USB PD
// rules, the VIF export and import and `show --json` all read the PDOs through this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/WordLayouts.h"
#include "state/DataList.h"

namespace ktp {

// Supply types as bits 31-30 of a PDO carry them; sub-indices 1 to 3 hold the first three.
enum SupplyType : uint32_t { kFixed = 0, kBattery = 1, kVariable = 2, kAugmented = 3 };
// "fixed", "battery", "variable", "augmented".
const char* SupplyTypeName(uint32_t type);

// The value slots of the PDO layouts (see WordLayouts.cpp).
inline constexpr int kSupplyTypeSlot = 2;
inline constexpr int kFixedVoltageSlot = 9, kFixedCurrentSlot = 10;
inline constexpr int kMaxVoltageSlot = 3, kMinVoltageSlot = 4, kPowerOrCurrentSlot = 5;

struct PowerObject {
    uint32_t identifier = 0;             // 0x00 source, 0x01 sink
    uint32_t subIndex = 0;               // 1 fixed, 2 battery, 3 variable fields
    const WordLayout* layout = nullptr;  // nullptr: a sub-index without fields (a zero word)
    uint32_t word = 0;                   // as the chip gets it
    uint32_t supplyType = 0;             // bits 31-30 of the word
    SlotNumbers fields{};                // the word's fields in their units, by value slot
    // What the fields of the sub-index offer, in their units: a fixed supply's one voltage is
    // both its minimum and its maximum. A supply type that disagrees with the sub-index is the
    // rules' finding; these still read the sub-index's fields.
    uint32_t minMillivolts = 0;
    uint32_t maxMillivolts = 0;
    std::optional<uint32_t> milliamps;  // fixed and variable supplies
    // A battery's power; a fixed or variable supply's current at its highest voltage.
    std::optional<uint32_t> milliwatts;
    // The names of the one-bit fields that are set ("Dual-Role Power", "USB Suspend
    // Supported"), in the word's bit order.
    std::vector<std::string_view> flags;
};

// The object that (identifier, sub-index) and its value slots give the chip.
PowerObject PowerObjectOf(uint32_t identifier, uint32_t subIndex, const SlotTexts& slots);

// One Capabilities command and its PDOs in tree order.
struct PowerList {
    bool sink = false;
    // False for PDOs whose parent is no Capabilities command (a file written by hand): `item`
    // is then that parent.
    bool command = true;
    ItemId item = kNoItem;
    int index = 0;  // the command's record
    std::string path;
    struct Entry {
        ItemId item = kNoItem;
        int index = 0;
        std::string path;
        PowerObject object;
    };
    std::vector<Entry> objects;
};

// Every Capabilities command of the project, in tree order.
std::vector<PowerList> PowerCapabilitiesOf(const DataList& page);
// The first Capabilities command of a side; nullptr when the project has none.
const PowerList* FirstPowerList(const std::vector<PowerList>& lists, bool sink);
// The highest power of the list's fixed supplies in mW (words whose supply type says fixed):
// the power a source states as its own.
uint32_t HighestFixedPower(const PowerList& list);

}  // namespace ktp
