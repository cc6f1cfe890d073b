// SPDX-License-Identifier: Apache-2.0
// Every encoder has its inverse: values encoded and decoded again come back unchanged, and
// the inspect report reads HEX files robustly, including damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "base/Crc32.h"
#include "base/Text.h"
#include "generate/DecodeRecords.h"
#include "generate/GenerateFixture.h"
#include "generate/GenerateRun.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"
#include "generate/RecordEncoders.h"
#include "generate/TextExchange.h"

namespace ktp::test {
namespace {

// A display name and a layout for one round-trip case. The layout pointer comes from the layout
// tables and is only borrowed here.
struct LayoutCase {
    const char* name;
    const WordLayout* layout;
};

// There are three PDO sub-indices for each of 0x00 and 0x01, seven VDO sub-indices for each of
// 0x02, 0x0B and 0x0C, and three setting words: 6 + 21 + 3 = 30 cases.
std::vector<LayoutCase> AllLayouts() {
    std::vector<LayoutCase> cases;
    for (uint32_t id : {0x00u, 0x01u}) {
        for (uint32_t sub : {1u, 2u, 3u})
            cases.push_back({"PDO", PdoLayout(id, sub)});
    }
    for (uint32_t id : {0x02u, 0x0Bu, 0x0Cu}) {
        for (uint32_t sub = 1; sub <= 7; ++sub)
            cases.push_back({"VDO", VdoLayout(id, sub)});
    }
    for (uint32_t id : {0x07u, 0x08u, 0x0Du})
        cases.push_back({"Setting", SettingLayout(id)});
    return cases;
}

// Each layout from AllLayouts runs as a test of its own.
class LayoutRoundTrip : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutRoundTrip, DecodeGivesTheEncodedValuesBack) {
    const WordLayout& layout = *GetParam().layout;
    // There are four seeds. Seed 0xFFFFFFFF replaces every random value with the field's full
    // mask, so each field is also tried at its largest value.
    for (uint32_t seed : {0u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        SlotTexts slots;
        SlotNumbers expected{};
        uint32_t state = seed;
        for (const WordField& field : layout.fields) {
            // One linear congruential step per field gives each field its own value from the same
            // seed, and a failing seed repeats exactly.
            state = state * 1664525u + 1013904223u;
            // A field of width w has the mask 2^w - 1; width 10 gives 0x3FF. Widths of 32 or more
            // take every bit, because shifting 1u by 32 would be undefined.
            const uint32_t bits = field.width >= 32 ? 0xFFFFFFFFu : (1u << field.width) - 1u;
            // Taking state % (bits + 1) keeps the value inside the field. For a 32-bit field, bits
            // + 1 wraps to 0, so the whole state is used instead.
            const uint32_t random = bits == 0xFFFFFFFFu ? state : state % (bits + 1u);
            // The expected value is in the field's unit: raw 300 with unit 10 expects 3000.
            const uint32_t value = (seed == 0xFFFFFFFFu ? bits : random) * field.unit;
            // The decimal text written next adds state % unit, which is less than one unit. The
            // encoder must drop it: with unit 10, "3007" encodes as 300 and decodes to 3000.
            expected[static_cast<size_t>(field.slot)] = value;
            // Hexadecimal fields are written with and without the "0x" prefix.
            slots[static_cast<size_t>(field.slot)] =
                field.base == FieldBase::kHex
                    ? Format(state % 2 ? "0x%X" : "%x", value)
                    : std::to_string(value + (field.unit > 1 ? state % field.unit : 0));
        }
        // Encode then decode must return every slot exactly. Slots no field uses must come back as
        // the zero that expected starts with.
        const uint32_t word = EncodeWord(layout, slots);
        EXPECT_EQ(DecodeWord(layout, word), expected) << layout.name << " seed " << seed;
    }
}

// Several cases share a layout name, so the case index is appended to keep test names unique.
INSTANTIATE_TEST_SUITE_P(Encoders, LayoutRoundTrip, ::testing::ValuesIn(AllLayouts()),
                         [](const auto& testCase) {
                             return ktp::test::CaseName(testCase.param.layout->name) +
                                    std::to_string(testCase.index);
                         });

// Slots of 5000 mV and 3000 mA become 100 and 300 in their fields: 300 = 0x12C, and 100 << 10 =
// 0x19000, giving 0x0001912C. That decodes as 5 V × 3 A = 15 W.
TEST(Encoders, PdoWordsAndTheirPhysicalValues) {
    SlotTexts slots;
    slots[2] = "0";
    slots[9] = "5000";
    slots[10] = "3000";
    EXPECT_EQ(PdoWord(0x00, 1, slots), 0x0001912Cu);
    EXPECT_EQ(DecodePdo(0x00, 0x0001912C, 1).title,
              "PDO 1: Fixed Supply PDO (source) 0x0001912C = 5.00 V, 3.00 A, 15.00 W");
    // Slot 3 set to 1 puts bit 29 (0x20000000) into the word. Slot 8 is shifted by 23 for
    // identifier 0x01 and by 20 for 0x00.
    slots[3] = "1";  // sink: d(8) lands at bit 23, not 20
    slots[8] = "3";
    EXPECT_EQ(PdoWord(0x01, 1, slots), 0x2001912Cu | 3u << 23);
    EXPECT_EQ(PdoWord(0x00, 1, slots), 0x2001912Cu | 3u << 20);
    // Sub-index 4 has no PDO formula and encodes as zero.
    EXPECT_EQ(PdoWord(0x00, 4, slots), 0u);  // other sub-indices give a zero word
    // A value wider than its field is not cut: it spills into the field above.
    slots = {};
    // 20000 / 10 = 2000 = 0x7D0, which needs eleven bits. Its top bit lands in bit 10, the voltage
    // field, and the word is exactly 2000.
    slots[10] = "20000";  // 2000 units of 10 mA do not fit ten bits
    EXPECT_EQ(PdoWord(0x00, 1, slots), 2000u);
    // Except the one masked field of the USB PD 3.0 active cable.
    slots = {};
    slots[13] = "0xFF";
    slots[13] = "255";
    // Under 0x02 sub 6, slot 13 is masked to five bits: 255 & 0x1F = 0x1F at bit 3. Under 0x0C sub
    // 6 the same slot goes in whole, and sub-index 8 gives zero.
    EXPECT_EQ(VdoWord(0x02, 6, slots), 0x1Fu << 3);
    EXPECT_EQ(VdoWord(0x0C, 6, slots), 255u << 3);
    EXPECT_EQ(VdoWord(0x0B, 8, slots), 0u);
    // The top two bits 11 mark an augmented PDO. It is named with its word, but its fields are not
    // decoded.
    EXPECT_EQ(DecodePdo(0x00, 0xC0000000u, 2).title,
              "PDO 2: Augmented PDO 0xC0000000 (not decoded)");
    // In 0x4640A0C8, bits 9-0 are 0xC8 = 200, times 250 mW is 50 W. Bits 19-10 are 40 × 50 mV = 2
    // V, and bits 29-20 are 100 × 50 mV = 5 V.
    EXPECT_EQ(DecodePdo(0x01, 0x4640A0C8u, 3).title,
              "PDO 3: Battery Supply PDO (sink) 0x4640A0C8 = 2.00 V to 5.00 V, 50.00 W");
    // The sink's Battery and Variable objects carry what it uses, not what it could offer.
    const struct {
        uint8_t identifier;
        uint32_t word;
        const char* first;
    } names[] = {
        {0x00, 0x4640A0C8u, "Maximum Allowable Power (bits 9-0) = 50.00 W"},
        {0x01, 0x4640A0C8u, "Operational Power (bits 9-0) = 50.00 W"},
        {0x00, 0x8640A096u, "Maximum Current (bits 9-0) = 1.50 A"},
        {0x01, 0x8640A096u, "Operational Current (bits 9-0) = 1.50 A"},
    };
    // Only the first field's name and value are compared for each word.
    for (const auto& c : names) {
        const auto field = DecodePdo(c.identifier, c.word, 1).fields.at(0);
        EXPECT_EQ(field.name + " = " + field.value, c.first) << c.identifier;
    }
}

// Each field carries its number in its unit and the bits the word holds for it; fields that
// are bytes or text carry none, and every word-based object carries its word.
TEST(Decode, FieldsCarryTheirNumberUnitAndBits) {
    // Two records are given as raw 32-byte buffers whose unlisted bytes are zero. Their objects
    // come from DecodeRecord, not from a layout word.
    const uint8_t svidBytes[32] = {0x05, 0x03, 0x87, 0x80, 0x01, 0xFF};
    const DecodedRecord svids = DecodeRecord(svidBytes, 0x0020);
    const uint8_t stringBytes[32] = {0x05, 0x40, 0x04, 0x03, 0x41, 0x00};
    const DecodedRecord vendor = DecodeRecord(stringBytes, 0x0040);
    // The cases below index this array: 0 is the source PDO, 1 the sink battery PDO, 2 a VDO word,
    // 3 the SVID list and 4 the string.
    const DecodedObject objects[] = {
        DecodePdo(0x00, 0x0001912C, 1),
        DecodePdo(0x01, 0x4640A0C8u, 3),
        DecodeLayoutWord(*VdoLayout(0x02, 1), 0x007F1D5Cu, "VDO 1"),
        svids.objects.at(0),
        vendor.objects.at(0),
    };
    // Both number and raw are optional because fields of bytes or text carry neither. An empty
    // unit marks a plain count or code.
    struct Case {
        size_t object;
        size_t field;
        const char* name;
        std::optional<uint64_t> number;
        const char* unit;
        std::optional<uint32_t> raw;
    };
    // number is raw times the unit step. Raw 300 × 10 mA = 3000 mA, 100 × 50 mV = 5000 mV and 200
    // × 250 mW = 50000 mW. Unitless fields repeat raw, and "Other bits" holds the bits no field
    // claims, here 0x007F0000.
    const Case cases[] = {
        {0, 0, "Maximum Current (bits 9-0)", 3000, "mA", 300},
        {0, 1, "Voltage (bits 19-10)", 5000, "mV", 100},
        {0, 8, "Supply Type (bits 31-30)", 0, "", 0},
        {1, 0, "Operational Power (bits 9-0)", 50000, "mW", 200},
        {1, 3, "Supply Type (bits 31-30)", 1, "", 1},
        {2, 0, "USB Vendor ID (bits 15-0)", 0x1D5C, "", 0x1D5C},
        {2, 6, "Other bits", 0x007F0000, "", 0x007F0000},
        {3, 0, "SVID 1", 0xFF01, "", 0xFF01},
        {3, 1, "SVID 2", 0x8087, "", 0x8087},
        {4, 0, "bLength", 4, "", 4},
        {4, 1, "Text", std::nullopt, "", std::nullopt},
    };
    // All four properties are checked for each case, and each failure is tagged with the field's
    // name.
    for (const Case& c : cases) {
        const DecodedField& field = objects[c.object].fields.at(c.field);
        EXPECT_EQ(field.name, c.name);
        EXPECT_EQ(field.number, c.number) << c.name;
        EXPECT_EQ(field.unit, c.unit) << c.name;
        EXPECT_EQ(field.raw, c.raw) << c.name;
    }
    // A word-based object keeps its whole word, even an undecoded augmented PDO. A list object has
    // none.
    EXPECT_EQ(objects[0].word, 0x0001912Cu);
    EXPECT_EQ(objects[2].word, 0x007F1D5Cu);
    EXPECT_EQ(objects[3].word, std::nullopt);  // a list of SVIDs, not one word
    EXPECT_EQ(DecodePdo(0x00, 0xC0000000u, 2).word, 0xC0000000u);
}

// The DisplayPort capabilities word has one-bit fields at bits 3 and 13 (USB Gen 2 Signaling,
// pin assignment F) and pin F of the other byte at bit 21; bits 5-4 are reserved. The USB PD 3.0
// Active Cable VDO 1 carries USB Highest Speed in bits 2-0.
TEST(Decode, DisplayPortAndActiveCableFieldsHaveTheirOwnBits) {
    struct Case {
        DecodedObject object;
        const char* field;
        const char* value;
    };
    // In 0x00003C15, bit 3 is clear and bits 10 to 13 are set, so pin F reads 1. Reserved bit 4 is
    // set and shows under "Other bits" as 0x10.
    const Case cases[] = {
        {DecodeLayoutWord(*SettingLayout(0x08), 0x00003C15u, "Word"), "USB Gen 2 Signaling (bit 3)",
         "0"},
        {DecodeLayoutWord(*SettingLayout(0x08), 0x00003C15u, "Word"),
         "Pin Assignment F (DFP_D receptacle or UFP_D plug) (bit 13)", "1"},
        {DecodeLayoutWord(*SettingLayout(0x08), 0x00003C15u, "Word"), "Other bits", "0x00000010"},
        {DecodeLayoutWord(*SettingLayout(0x0D), 0x00200000u, "Word"),
         "Pin Assignment F (UFP_D receptacle or DFP_D plug) (bit 21)", "1"},
        {DecodeLayoutWord(*VdoLayout(0x0B, 6), 0x00000002u, "VDO 4"),
         "USB Highest Speed (bits 2-0)", "2"},
    };
    // Fields are found by name rather than position, so each case checks both the name and the bit
    // read for it.
    for (const Case& c : cases) {
        const auto field = std::find_if(c.object.fields.begin(), c.object.fields.end(),
                                        [&](const DecodedField& f) { return f.name == c.field; });
        // A missing name stops the test before the end iterator is dereferenced.
        ASSERT_NE(field, c.object.fields.end()) << c.field;
        EXPECT_EQ(field->value, c.value) << c.field;
    }
    // UnassignedBits returns the same 0x10 that "Other bits" displays.
    EXPECT_EQ(UnassignedBits(*SettingLayout(0x08), 0x00003C15u), 0x10u);
}

// Every word against its formula written out independently of the layout tables: one slot at
// a time holds a digit text, which reads differently in decimal and hexadecimal, so a wrong
// slot, shift, base or unit shows as a different word.
TEST(Encoders, EveryWordFollowsItsFormula) {
    using Formula = std::function<uint32_t(const std::function<uint32_t(int)>& d,
                                           const std::function<uint32_t(int)>& h)>;
    // Each case pairs an encoder with a formula written by hand, not taken from the layout tables.
    struct Case {
        const char* what;
        std::function<uint32_t(const SlotTexts&)> encode;
        Formula formula;
    };
    // These helpers bind the identifier and sub-index so that every case calls encode(slots) the
    // same way.
    const auto pdo = [](uint32_t id, uint32_t sub) {
        return [=](const SlotTexts& s) { return PdoWord(id, sub, s); };
    };
    const auto vdo = [](uint32_t id, uint32_t sub) {
        return [=](const SlotTexts& s) { return VdoWord(id, sub, s); };
    };
    const auto setting = [](uint32_t id) {
        return [=](const SlotTexts& s) { return EncodeWord(*SettingLayout(id), s); };
    };
    // d reads a slot as decimal and h as hexadecimal. Divisions turn physical units into field
    // steps, so 7250 mV / 50 = 145.
    const Formula fixedSource = [](auto& d, auto&) {
        return d(10) / 10 | (d(9) / 50) << 10 | d(8) << 20 | d(7) << 25 | d(6) << 26 | d(5) << 27 |
               d(4) << 28 | d(3) << 29 | d(2) << 30;
    };
    const Formula fixedSink = [](auto& d, auto&) {
        return d(10) / 10 | (d(9) / 50) << 10 | d(8) << 23 | d(7) << 25 | d(6) << 26 | d(5) << 27 |
               d(4) << 28 | d(3) << 29 | d(2) << 30;
    };
    const Formula battery = [](auto& d, auto&) {
        return d(5) / 250 | (d(4) / 50) << 10 | (d(3) / 50) << 20 | d(2) << 30;
    };
    const Formula variable = [](auto& d, auto&) {
        return d(5) / 10 | (d(4) / 50) << 10 | (d(3) / 50) << 20 | d(2) << 30;
    };
    const Formula idHeader = [](auto& d, auto& h) {
        return h(7) | d(6) << 23 | d(5) << 26 | d(4) << 27 | d(3) << 30 | d(2) << 31;
    };
    const Formula certStat = [](auto&, auto& h) { return h(2); };
    const Formula product = [](auto&, auto& h) { return h(3) | h(2) << 16; };
    const Formula ama = [](auto& d, auto& h) {
        return d(7) | d(6) << 3 | d(5) << 4 | d(4) << 5 | h(3) << 24 | h(2) << 28;
    };
    const Formula passive3 = [](auto& d, auto& h) {
        return d(10) | d(9) << 5 | d(8) << 9 | d(7) << 11 | d(6) << 13 | d(5) << 18 | d(4) << 21 |
               h(3) << 24 | h(2) << 28;
    };
    const Formula passive2 = [](auto& d, auto& h) {
        return d(13) | d(12) << 4 | d(11) << 5 | d(10) << 7 | d(9) << 8 | d(8) << 9 | d(7) << 10 |
               d(6) << 11 | d(5) << 13 | d(4) << 18 | h(3) << 24 | h(2) << 28;
    };
    const Formula active2 = [](auto& d, auto& h) {
        return d(14) | d(13) << 3 | d(12) << 4 | d(11) << 5 | d(10) << 7 | d(9) << 8 | d(8) << 9 |
               d(7) << 10 | d(6) << 11 | d(5) << 13 | d(4) << 18 | h(3) << 24 | h(2) << 28;
    };
    const Formula active3 = [](auto& d, auto& h) {
        // Only this formula masks slot 13, to five bits, matching the single masked field.
        return d(14) | (d(13) & 0x1Fu) << 3 | d(12) << 4 | d(11) << 5 | d(10) << 7 | d(9) << 8 |
               d(8) << 9 | d(7) << 11 | d(6) << 13 | d(5) << 18 | h(4) << 21 | h(3) << 24 |
               h(2) << 28;
    };
    const Formula setting07 = [](auto& d, auto&) {
        return d(2) | d(3) << 2 | d(4) << 3 | d(5) << 4 | d(6) << 5 | d(7) << 6 | d(8) << 7 |
               d(9) << 8;
    };
    const Formula setting08 = [](auto& d, auto&) {
        return d(2) | d(3) << 2 | d(4) << 3 | d(5) << 6 | d(6) << 7 | d(7) << 8 | d(8) << 9 |
               d(9) << 10 | d(10) << 11 | d(11) << 12 | d(12) << 13 | d(13) << 16 | d(14) << 17 |
               d(15) << 18 | d(16) << 19 | d(17) << 20 | d(18) << 21;
    };
    // Several identifiers share a formula: 0x08 and 0x0D both follow setting08, and 0x02 sub 4 and
    // 0x0C sub 7 both follow ama.
    const std::vector<Case> cases = {
        {"0x00 sub 1", pdo(0x00, 1), fixedSource}, {"0x01 sub 1", pdo(0x01, 1), fixedSink},
        {"0x00 sub 2", pdo(0x00, 2), battery},     {"0x01 sub 2", pdo(0x01, 2), battery},
        {"0x00 sub 3", pdo(0x00, 3), variable},    {"0x01 sub 3", pdo(0x01, 3), variable},
        {"0x02 sub 1", vdo(0x02, 1), idHeader},    {"0x0C sub 1", vdo(0x0C, 1), idHeader},
        {"0x0B sub 2", vdo(0x0B, 2), certStat},    {"0x02 sub 3", vdo(0x02, 3), product},
        {"0x02 sub 4", vdo(0x02, 4), ama},         {"0x0C sub 7", vdo(0x0C, 7), ama},
        {"0x02 sub 5", vdo(0x02, 5), passive3},    {"0x0B sub 5", vdo(0x0B, 5), passive3},
        {"0x0C sub 5", vdo(0x0C, 5), passive2},    {"0x0C sub 6", vdo(0x0C, 6), active2},
        {"0x02 sub 6", vdo(0x02, 6), active3},     {"0x0B sub 6", vdo(0x0B, 6), active3},
        {"0x07", setting(0x07), setting07},        {"0x08", setting(0x08), setting08},
        {"0x0D", setting(0x0D), setting08},
    };
    for (const Case& c : cases) {
        // One slot from 2 to 18 is filled at a time. "19" reads as 19 in decimal but 0x19 = 25 in
        // hex, so a wrong base changes the word. Large texts spill into neighbouring fields the
        // same way in the formula, which masks nothing either.
        for (int slot = 2; slot <= 18; ++slot) {
            for (const char* text : {"1", "19", "7250", "123456"}) {
                SlotTexts slots;
                slots[static_cast<size_t>(slot)] = text;
                // The formulas parse slots with the same ReadDec and ReadHex, so only field
                // placement, base and unit are under test.
                const auto d = [&](int k) { return ReadDec(slots[static_cast<size_t>(k)]); };
                const auto h = [&](int k) { return ReadHex(slots[static_cast<size_t>(k)]); };
                EXPECT_EQ(c.encode(slots), c.formula(d, h))
                    << c.what << ", slot " << slot << " = " << text;
            }
        }
    }
}

using RecordRoundTrip = GenerateFixture;

// SVID lists grow from 1 to 14 entries, one record per round, so records 0 to 13 hold lists of
// length 1 to 14.
TEST_F(RecordRoundTrip, SvidsStringsAndByteRecordsComeBack) {
    std::vector<uint16_t> svids;
    for (int count = 1; count <= 14; ++count) {
        svids.push_back(static_cast<uint16_t>(0xFF00 + count));
        Add("0x03", "0", 0, {});
        for (uint16_t svid : svids)
            Add("0x03", "1", 1, {Format("0x%04X", svid)});
    }
    // Five strings of different lengths, up to 125 characters, go into records 0x40, 0x41 and
    // 0x42.
    const std::vector<std::string> strings = {"AB", "ABCDEFGHIJK", "ABCDEFGHIJKL", "Serial 0123",
                                              std::string(125, 'z')};
    Add("0x40", "0", 0, {strings[0]});
    Add("0x41", "0", 0, {strings[1]});
    Add("0x41", "0", 0, {strings[2]});
    Add("0x42", "0", 0, {strings[3]});
    Add("0x41", "0", 0, {strings[4]});
    // A triplet record and a byte-string record follow, making 14 + 5 + 2 records in order.
    Add("0x50", "1", 0, {"1", "11", "22", "33", "44", "55", "66"});
    Add("0xFD", "1", 0, {"", "7E", "0x7F", "2", "A1B2C3"});
    ASSERT_TRUE(BuildCustomerData(page)) << Log();

    // The generated lines go back through the HEX reader and decoder. Every area CRC and record
    // checksum must hold.
    const auto image = ReadCustomerHex(HexFileText(page.hexLines));
    EXPECT_TRUE(image.problems.empty());
    const auto areas = DecodeCustomerImage(image);
    std::vector<const DecodedRecord*> records;
    for (const auto& area : areas) {
        EXPECT_TRUE(area.crcOk());
        for (const auto& record : area.records) {
            EXPECT_TRUE(record.checksumOk());
            records.push_back(&record);
        }
    }
    ASSERT_EQ(records.size(), 14u + 5 + 2);
    for (size_t count = 1; count <= 14; ++count) {
        const auto& fields = records[count - 1]->objects.at(0).fields;
        // An odd count pads with a zero half-word: a count of 3 gives 4 fields, the last being the
        // padding text.
        const size_t padded = count % 2;  // an odd list fills its last word with 0x0000
        ASSERT_EQ(fields.size(), count + padded);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(fields[i].value, Format("0x%04zX", 0xFF01 + i));
        if (padded) {
            EXPECT_EQ(fields.back().value, "lower half 0x0000: padding, or SVID 0x0000");
        }
    }
    // An even list ending in SVID 0x0000 is the same bytes, and is reported the same way.
    std::array<uint8_t, kRecordSize> even;
    // This record is built by hand: bytes after the six listed stay 0xFF, and byte 6 holds the
    // checksum of the first six. The decoder cannot tell this zero SVID from padding.
    even.fill(0xFF);
    const uint8_t head[] = {0x05, 0x03, 0x00, 0x00, 0x01, 0xFF};
    std::copy(std::begin(head), std::end(head), even.begin());
    even[6] = ChecksumOf(std::span<const uint8_t>(even).first(6));
    const auto evenFields = DecodeRecord(even, 0xE000).objects.at(0).fields;
    ASSERT_EQ(evenFields.size(), 2u);
    EXPECT_EQ(evenFields[0].name + " = " + evenFields[0].value, "SVID 1 = 0xFF01");
    EXPECT_EQ(evenFields[1].name + " = " + evenFields[1].value,
              "SVID 2 = lower half 0x0000: padding, or SVID 0x0000");
    // String records 14 to 18 show their text quoted in the second field of their last object.
    for (size_t i = 0; i < strings.size(); ++i) {
        const auto& objects = records[14 + i]->objects;
        EXPECT_EQ(objects.back().fields.at(1).value, "\"" + strings[i] + "\"");
    }
    // Six triplet values make two triplets, and the second reads "44 55 66".
    const auto& triplets = records[19]->objects.at(0);
    EXPECT_EQ(triplets.title, "2 byte triplets");
    EXPECT_EQ(triplets.fields.at(1).value, "44 55 66");
    // "7E" and "0x7F" both come back with the prefix, and "A1B2C3" comes back split into bytes.
    const auto& byteString = records[20]->objects.at(0).fields;
    EXPECT_EQ(byteString.at(1).value, "0x7E");
    EXPECT_EQ(byteString.at(2).value, "0x7F");
    EXPECT_EQ(byteString.at(3).value, "3");
    EXPECT_EQ(byteString.at(4).value, "A1 B2 C3");
}

TEST_F(RecordRoundTrip, VdosAreNamedByTheirProductTypes) {
    // ID Header with UFP product type 3 (passive cable): the fourth word is the cable VDO.
    Add("0x0C", "0", 0, {});
    Add("0x0C", "1", 1, {"1", "0", "3", "0", "0", "0x1234"});
    Add("0x0C", "2", 1, {"0xABCDEF01"});
    Add("0x0C", "3", 1, {"0x5678", "0x0100"});
    Add("0x0C", "5", 1, {"0x2", "0x3", "1", "0", "2", "1", "0", "1", "0", "1", "1", "1"});
    ASSERT_TRUE(BuildCustomerData(page)) << Log();
    const auto areas = DecodeCustomerImage(ReadCustomerHex(HexFileText(page.hexLines)));
    ASSERT_EQ(areas[0].records.size(), 1u);
    const auto& objects = areas[0].records[0].objects;
    ASSERT_EQ(objects.size(), 4u);
    // The header word built from the slot texts reads back as 0x98001234, with the vendor ID in
    // bits 15-0.
    EXPECT_EQ(objects[0].title, "VDO 1: ID Header VDO (cable plug) 0x98001234");
    EXPECT_EQ(objects[0].fields[0].name + " = " + objects[0].fields[0].value,
              "USB Vendor ID (bits 15-0) = 0x1234");
    EXPECT_EQ(objects[1].title, "VDO 2: Cert Stat VDO 0xABCDEF01");
    EXPECT_EQ(objects[2].fields[1].value, "0x5678");
    // Only the fixed prefix of the title is compared; the word follows it.
    EXPECT_EQ(objects[3].title.substr(0, 38), "VDO 4: Passive Cable VDO (USB PD 2.0) ");
    EXPECT_EQ(objects[3].fields.back().value, "0x2");
}

// One source PDO and one string record go in area 0, and area 1 stays empty. The whole inspect
// report must match line for line.
TEST_F(RecordRoundTrip, ReportOfASmallProject) {
    Add("0x00", "0", 0, {});
    Add("0x00", "1", 1, {"0", "1", "0", "0", "1", "0", "0", "5000", "3000"});
    Add("0x40", "0", 0, {"AB"});
    ASSERT_TRUE(BuildCustomerData(page));
    bool sound = false;
    const std::string report = InspectReport(ReadCustomerHex(HexFileText(page.hexLines)), &sound);
    EXPECT_TRUE(sound);
    // The CRC value is taken from the eight hex digits at character 33 of hexLines[5]. A sound
    // file shows the same value as computed and stored.
    EXPECT_EQ(
        report,
        "Customer area 0 at 0x1E000 (HEX address 0xE000): 2 records\n"
        "  0x1E000  identifier 0x00  length 0x05  checksum 0x19 OK  Source power data objects\n"
        "    PDO 1: Fixed Supply PDO (source) 0x2401912C = 5.00 V, 3.00 A, 15.00 W\n"
        "      Maximum Current (bits 9-0) = 3.00 A\n"
        "      Voltage (bits 19-10) = 5.00 V\n"
        "      Peak Current (bits 21-20) = 0\n"
        "      Dual-Role Data (bit 25) = 0\n"
        "      USB Communications Capable (bit 26) = 1\n"
        "      Unconstrained Power (bit 27) = 0\n"
        "      USB Suspend Supported (bit 28) = 0\n"
        "      Dual-Role Power (bit 29) = 1\n"
        "      Supply Type (bits 31-30) = 0\n"
        "  0x1E020  identifier 0x40  length 0x09  checksum 0x29 OK  Billboard vendor string\n"
        "    String descriptor\n"
        "      bLength = 8\n"
        "      Text = \"AB\"\n" +
            Format("  CRC32 computed 0x%08X, stored 0x%08X: match\n",
                   ReadHex(page.hexLines[5].substr(33, 8)),
                   ReadHex(page.hexLines[5].substr(33, 8))) +
            "Customer area 1 at 0x1E3E0 (HEX address 0xE3E0): no data\n");
}

// A label, the file text, and the expected problem lines, each ending in "\n".
struct DamageCase {
    const char* what;
    std::string text;
    std::string problems;
};

class DamagedHex : public ::testing::TestWithParam<DamageCase> {};

// Any read problem must also make InspectReport call the file unsound.
TEST_P(DamagedHex, IsReportedLineByLine) {
    const auto image = ReadCustomerHex(GetParam().text);
    std::string problems;
    for (const auto& problem : image.problems)
        problems += problem + "\n";
    EXPECT_EQ(problems, GetParam().problems) << GetParam().what;
    bool sound = true;
    InspectReport(image, &sound);
    EXPECT_FALSE(sound);
}

// An address line and one data line with no end-of-file record. Several damage cases start from
// it.
const std::string kGood = ":020000040001F9\r\n:10E000000940080341004200000029FFFFFFFFFF15\r\n";

// Problem lines count from 1, including blank lines. In the flood case 6 + 4 = 10 empty lines are
// reported as 3 listed lines and "7 more".
INSTANTIATE_TEST_SUITE_P(
    Inspect, DamagedHex,
    ::testing::Values(
        DamageCase{"empty file", "", "No end-of-file record\n"},
        DamageCase{"truncated line", kGood + ":10E01000FFFF\r\n:00000001FF\r\n",
                   "Line 3: byte count 16, data bytes present: 1 (truncated or too long)\n"},
        DamageCase{"bad line checksum",
                   ":020000040001F9\n:10E000000940080341004200000029FFFFFFFFFF00\n:00000001FF\n",
                   "Line 2: checksum 0x00, expected 0x15\n"},
        DamageCase{"garbage and blanks", kGood + "hello\n\n:1G\n:1\n:00\n:00000001FF\nmore\n",
                   "Line 3: does not start with ':'\nLine 4: empty line\n"
                   "Line 5: not an even number of hexadecimal digits\n"
                   "Line 6: not an even number of hexadecimal digits\n"
                   "Line 7: too short for a record\n"
                   "Line 9: after the end-of-file record, ignored\n"},
        DamageCase{"unknown type and a bad address record",
                   kGood + ":00000006FA\n:0100000401FA\n:00000001FF\n",
                   "Line 3: unknown record type 0x06, ignored\n"
                   "Line 4: address record without two data bytes\n"},
        DamageCase{"no end record", kGood, "No end-of-file record\n"},
        // A flood of one kind: three lines of it, then the count of the rest.
        DamageCase{"many empty lines and one other",
                   std::string(6, '\n') + "x\n" + std::string(4, '\n'),
                   "Line 1: empty line\nLine 2: empty line\nLine 3: empty line\n"
                   "Line 7: does not start with ':'\n"
                   "7 more lines: empty line\n"
                   "No end-of-file record\n"}),
    [](const auto& testCase) { return ktp::test::CaseName(testCase.param.what); });

// The file reads with no line problem, yet inspect calls it unsound. Record and CRC findings are
// separate from the reader's findings.
TEST(Inspect, MismatchesAndUnknownRecordsAreShown) {
    // A record whose checksum is wrong, an unknown identifier, and no CRC32 row.
    const std::string text =
        ":020000040001F9\n"
        ":10E000000507010000000000FFFFFFFFFFFFFFFF0B\n"
        ":10E020000377010283FFFFFFFFFFFFFFFFFFFFFFFB\n"
        ":00000001FF\n";
    const auto image = ReadCustomerHex(text);
    ASSERT_TRUE(image.problems.empty());
    bool sound = true;
    const std::string report = InspectReport(image, &sound);
    EXPECT_FALSE(sound);
    EXPECT_NE(report.find("checksum 0x00 MISMATCH (expected 0xF3)  Port configuration word\n"),
              std::string::npos)
        << report;
    // An unknown identifier keeps its data and shows it as a plain byte list.
    EXPECT_NE(report.find("identifier 0x77  length 0x03  checksum 0x83 OK  Unknown identifier\n"
                          "    Data\n      Bytes = 01 02\n"),
              std::string::npos)
        << report;
    // Where no CRC row was written, the stored value reads 0xFFFFFFFF.
    EXPECT_NE(report.find(Format("stored 0xFFFFFFFF: MISMATCH\n")), std::string::npos);

    // The same findings as data, one per failed checksum and CRC32.
    using Kind = InspectProblem::Kind;
    // Findings come in order: the checksum first, then the CRC32. Each carries its area, address,
    // stored value and expected value, and the expected CRC equals the decoder's computedCrc.
    const auto areas = DecodeCustomerImage(image);
    const auto problems = InspectProblems(image, areas);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(ProblemKindName(problems[0].kind), "checksum");
    EXPECT_EQ(problems[0].area, 0);
    EXPECT_EQ(problems[0].address, 0x1E000u);
    EXPECT_EQ(problems[0].stored, 0x00u);
    EXPECT_EQ(problems[0].expected, 0xF3u);
    EXPECT_EQ(problems[1].kind, Kind::kCrc32);
    EXPECT_EQ(problems[1].address, 0x1E000u);
    EXPECT_EQ(problems[1].stored, 0xFFFFFFFFu);
    EXPECT_EQ(problems[1].expected, areas[0].computedCrc);

    // A damaged file: its reader's lines, then no customer data; a sound file has none.
    const auto damaged = ReadCustomerHex(":10E000000507\n");
    const auto damagedProblems = InspectProblems(damaged, DecodeCustomerImage(damaged));
    ASSERT_EQ(damagedProblems.size(), damaged.problems.size() + 1);
    EXPECT_EQ(damagedProblems[0].kind, Kind::kFile);
    EXPECT_EQ(damagedProblems[0].text, damaged.problems[0]);
    EXPECT_EQ(ProblemKindName(damagedProblems.back().kind), "noCustomerData");
}

// Import takes the block that 0x38, 0x39 and 0x41 announce whatever the length byte says;
// inspect splits the area the same way, so the record after the block stays a record.
TEST_F(RecordRoundTrip, InspectTakesTheBlocksThatImportTakes) {
    // Each block identifier takes 64 bytes, four rows, whatever length byte 03 or 05 says, so the
    // 07 row is swallowed and 0x40 comes next. 0x37 takes 32 bytes, and 07 becomes a record of its
    // own.
    for (const std::string identifier : {"38", "39", "41", "37"}) {
        for (const std::string length : {"03", "05"}) {
            const auto in = dir / "long.txt";
            // Every line holds its sixteen bytes; zeros fill the rest.
            const auto row = [](const std::string& bytes) {
                std::string line = bytes;
                for (size_t n = (bytes.size() + 1) / 3; n < 16; ++n)
                    line += " 00";
                return line + "\n";
            };
            WriteFile(in, row(length + " " + identifier + " 20 00 00 00") + row("") +
                              row("05 07 01") + row("") + row("09 40 08 03 41 00 42 00 00 00 29") +
                              row(""));
            ASSERT_TRUE(ReadTextImport(page, in, StaleChecksums::kKeep)) << identifier << Log();
            Log();
            const auto areas = DecodeCustomerImage(ReadCustomerHex(HexFileText(page.hexLines)));
            std::vector<int> identifiers;
            for (const DecodedRecord& record : areas[0].records)
                identifiers.push_back(record.identifier);
            const int announced = static_cast<int>(ReadHex(identifier));
            const std::vector<int> expected = identifier == "37"
                                                  ? std::vector<int>{announced, 0x07, 0x40}
                                                  : std::vector<int>{announced, 0x40};
            EXPECT_EQ(identifiers, expected) << identifier << " length " << length;
            // The first record's raw bytes are 64 for a block and 32 otherwise.
            EXPECT_EQ(areas[0].records[0].raw.size(), identifier == "37" ? 32u : 64u);
        }
    }
}

// This test needs srec_info and srec_cat on the path.
TEST_F(RecordRoundTrip, SrecordReadsTheGeneratedFile) {
    // An independent Intel HEX reader checks every line checksum and places the bytes.
    AddSettingRecords(29);
    Add("0x41", "0", 0, {std::string(40, 'S')});
    const auto hex = dir / "both.hex";
    ASSERT_TRUE(GenerateCustomerData(page, kRunHex, hex));
    const auto bin = dir / "both.bin";
    // srec_info checks the file. srec_cat fills gaps with 0xFF from 0x1E000 up to 0x1E7C0 and
    // shifts to offset 0. That gives 0x7C0 bytes: two areas of 0x3E0 = 992.
    const std::string command = "srec_info '" + hex.string() + "' -intel >/dev/null && srec_cat '" +
                                hex.string() +
                                "' -intel -fill 0xFF 0x1E000 0x1E7C0 -crop 0x1E000 0x1E7C0 "
                                "-offset -0x1E000 -o '" +
                                bin.string() + "' -binary";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "srec_info/srec_cat failed (is srecord installed?)";
    const std::string bytes = ReadFile(bin);
    ASSERT_EQ(bytes.size(), 0x7C0u);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t area = 0; area < 2; ++area) {
        const uint8_t* at = data + area * 0x3E0;
        // Each area stores its CRC32 big-endian in bytes 988 to 991, computed over bytes 0 to 987.
        const uint32_t stored =
            uint32_t{at[988]} << 24 | uint32_t{at[989]} << 16 | uint32_t{at[990]} << 8 | at[991];
        EXPECT_EQ(Crc32({at, 988}), stored) << "area " << area;
    }
    // The first record must equal the generator's own first record. Area 1 must begin with the
    // five listed bytes.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 32), RecordAt(page.hexLines, 0));
    EXPECT_EQ(std::vector<uint8_t>(data + 0x3E0, data + 0x3E0 + 5),
              (std::vector<uint8_t>{0x03, 0x41, 0x54, 0x00, 0x68}));
}

}  // namespace
}  // namespace ktp::test

namespace ktp::test {
namespace {

// Damaged files of every kind (bytes flipped, cut, doubled) are read without a crash and
// without reaching outside a buffer; run under the address sanitizer this proves it.
TEST_F(RecordRoundTrip, MutatedFilesAreReadSafely) {
    // The project mixes a VDO group, a string, an SVID list and a byte string. It is read both as
    // HEX and as exported text.
    AddGroup("0x02", "1", 1, {"1", "0", "5", "0", "0", "0x1234"});
    Add("0x41", "0", 0, {std::string(30, 'L')});
    Add("0x03", "1", 0, {"0xFF01"});
    Add("0xFD", "1", 0, {"", "1", "2", "3", "A1B2C3D4"});
    ASSERT_TRUE(BuildCustomerData(page));
    const std::string hex = HexFileText(page.hexLines);
    std::string text;
    for (const auto& line : page.hexLines)
        text += TextLineOf(line) + "\n";

    // A fixed seed makes the mutations repeat on every run. next returns the state without its low
    // 8 bits.
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
    // Each mutation makes one to four edits: overwrite a byte, erase up to 39 bytes, duplicate up
    // to 59 bytes in place, or insert one of 21 characters, which are hex digits and separators.
    auto mutate = [&](std::string input) {
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            // at may equal the size, so inserts can land at the end; the overwrite checks for that
            // case.
            const size_t at = next() % (input.size() + 1);
            switch (next() % 4) {
                case 0:
                    if (at < input.size())
                        input[at] = static_cast<char>(next());
                    break;
                case 1:
                    input.erase(at, next() % 40);
                    break;
                case 2:
                    input.insert(at, input.substr(at, next() % 60));
                    break;
                default:
                    input.insert(at, 1, "0123456789ABCDEF:\n,x "[next() % 21]);
                    break;
            }
        }
        return input;
    };
    const auto in = dir / "mutated.txt";
    int soundFiles = 0;
    int imports = 0;
    // Each of the 400 rounds mutates the HEX file and the text export separately.
    for (int i = 0; i < 400; ++i) {
        bool sound = false;
        // The first file is the unmutated one, so the check below runs at least once.
        const CustomerImage image = ReadCustomerHex(i == 0 ? hex : mutate(hex));
        InspectReport(image, &sound);
        if (sound) {
            // What inspect calls sound decodes to records that are the file's own bytes.
            ++soundFiles;
            for (const DecodedArea& area : DecodeCustomerImage(image)) {
                for (const DecodedRecord& record : area.records) {
                    // A record's offset in image.bytes is its area index times kAreaBytes plus its
                    // distance from the area's start. Its bytes must lie inside the buffer and
                    // match the decoder's raw bytes.
                    const size_t at = static_cast<size_t>(area.area) * kAreaBytes +
                                      (record.hexAddress - AreaAddress(area.area));
                    ASSERT_LE(at + record.raw.size(), image.bytes.size());
                    EXPECT_TRUE(std::equal(record.raw.begin(), record.raw.end(),
                                           image.bytes.begin() + static_cast<ptrdiff_t>(at)))
                        << "mutation " << i << " record at 0x" << std::hex << record.hexAddress;
                }
            }
        }
        // When mutated text still imports, the HEX regenerated from it must read without a line
        // problem.
        WriteFile(in, mutate(text));
        if (ReadTextImport(page, in)) {
            // An import that succeeds gives a HEX file without a line problem.
            ++imports;
            EXPECT_TRUE(ReadCustomerHex(HexFileText(page.hexLines)).problems.empty())
                << "mutation " << i;
        }
    }
    // Some imports of mutated text succeed, so their check runs too.
    EXPECT_GT(soundFiles, 0);
    EXPECT_GT(imports, 0);
    Log();
}

}  // namespace
}  // namespace ktp::test
