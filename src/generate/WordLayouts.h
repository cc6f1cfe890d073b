// SPDX-License-Identifier: Apache-2.0
// The 32-bit words of the power data objects, vendor defined objects and firmware settings:
// each layout lists its fields once, and the same list both builds a word from ValueTable
// slots and takes a word apart again, so that every encoder has its inverse.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ktp {

// The value slots of one command, as texts (index = ValueTable slot; slot 1 is the count).
using SlotTexts = std::array<std::string, 32>;
// The same slots as numbers, as a decoder gives them back.
using SlotNumbers = std::array<uint32_t, 32>;

enum class FieldBase { kDec, kHex };

struct WordField {
    std::string_view name;  // USB Power Delivery field name, or the setting's position
    int slot;               // ValueTable slot the value comes from
    FieldBase base;
    int shift;          // lowest bit of the field
    int width;          // bits of the field in the word
    uint32_t unit = 1;  // slot units per field unit (10 mA, 50 mV, 250 mW)
    int maskBits = 0;   // when not 0, the value is cut to this many bits before the shift
    std::string_view unitName = {};  // "mA", "mV", "mW" for the physical fields
};

struct WordLayout {
    std::string_view name;
    std::span<const WordField> fields;
    std::string_view key = {};  // a name for scripts, e.g. "fixed-supply-pdo"
};

// The field of the layout that (identifier, sub-index) encodes from ValueTable slot `slot`;
// nullptr when no layout or no field reads that slot.
const WordField* EncodedField(uint32_t identifier, uint32_t subIndex, int slot);

// Builds the word: every field's slot read in its base, divided by its unit, shifted. A value
// wider than its field is not cut (it spills into the fields above) unless the field has
// maskBits.
uint32_t EncodeWord(const WordLayout& layout, const SlotTexts& slots);
// The largest slot value that fits `field`: its bits all set, times its unit, plus what the
// unit division drops (51199 mV for ten bits of 50 mV).
uint32_t FieldMaximum(const WordField& field);
// The first field whose slot value, divided by its unit, is wider than the field and so would
// spill into the fields above it; nullptr when every value fits.
const WordField* FieldTooWide(const WordLayout& layout, const SlotTexts& slots);
// Takes the word apart: every field's bits times its unit, at the field's slot.
SlotNumbers DecodeWord(const WordLayout& layout, uint32_t word);
// Bits of the word that no field covers.
uint32_t UnassignedBits(const WordLayout& layout, uint32_t word);

// Layout of a power data object by identifier (0x00 source, 0x01 sink) and sub-index
// (1 fixed, 2 battery, 3 variable); nullptr for any other sub-index (a zero word).
const WordLayout* PdoLayout(uint32_t identifier, uint32_t subIndex);
// Layout of a vendor defined object by identifier (0x02, 0x0B, 0x0C) and sub-index (1 ID
// Header, 2 Cert Stat, 3 Product, 4 and 7 AMA, 5 passive cable, 6 active cable); nullptr for
// any other sub-index (a zero word).
const WordLayout* VdoLayout(uint32_t identifier, uint32_t subIndex);
// Layout of the setting words: identifier 0x07, and 0x08 / 0x0D (sub-index 1).
const WordLayout* SettingLayout(uint32_t identifier);

}  // namespace ktp
