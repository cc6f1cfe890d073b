// SPDX-License-Identifier: Apache-2.0
#include "generate/RecordEncoders.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "base/Text.h"
#include "config/ParameterLine.h"
#include "generate/BillboardString.h"
#include "generate/CustomerArea.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

// Largest groups a 32-byte record takes: n byte triplets of 0x50, m bytes of 0xFD.
constexpr uint32_t kMaxTriplets = 8;
constexpr uint32_t kMaxStringBytes = 25;

// The SVID and the bytes of the 0x50 and 0xFD records take the low half or the low byte of a
// slot read in hexadecimal. They are checked like the fields of a word, so that a wider value
// is refused instead of cut: 0x1FF01 would otherwise be written as the SVID 0xFF01.
constexpr WordField kSvidField[] = {{"SVID", 2, FieldBase::kHex, 0, 16}};
constexpr WordLayout kSvidLayout{"SVID", kSvidField};
// Slots 3, 4, ... as bytes: the 3 + 3n bytes of 0x50, the address and register of 0xFD.
constexpr auto kRecordBytes = [] {
    std::array<WordField, 3 + 3 * kMaxTriplets> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = {"Byte", static_cast<int>(3 + i), FieldBase::kHex, 0, 8};
    return bytes;
}();
// Slot 6 of 0xFD: the data bytes as text.
constexpr WordField kStringDataField{"Data", 6, FieldBase::kHex, 0, 8};

void StoreWord(GenerateState& state, int wordIndex, uint32_t word) {
    const auto at = static_cast<size_t>(2 + 4 * wordIndex);
    for (size_t i = 0; i < 4; ++i)
        state.RecordBuffer[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// Refuses a record that would not fit its 32 bytes: nothing is written past RecordBuffer.
void Refuse(DataList& page, int index, uint32_t identifier, const std::string& why) {
    page.AppendLog(Format("%s (0x%02X): %s, the record does not fit!\r\n",
                          page.commands.Get(index).name().c_str(), identifier, why.c_str()));
    page.generate.Failed = true;
}

// A value wider than its field would spill into the fields above it (99 as a supply type turns
// a fixed PDO into an augmented one), so it is refused. A value that fits its field is encoded
// even outside the catalogue's narrower limits: files written by hand or by other tools keep
// working.
bool FieldsFit(DataList& page, int index, uint32_t identifier, uint32_t subIndex,
               const WordLayout* layout, const SlotTexts& slots) {
    const WordField* field = layout ? FieldTooWide(*layout, slots) : nullptr;
    if (!field)
        return true;
    const bool hex = field->base == FieldBase::kHex;
    const uint32_t top = FieldMaximum(*field);
    page.AppendLog(Format(kFieldTooWideFormat, page.commands.Get(index).name().c_str(), identifier,
                          ParameterName(page, identifier, subIndex, *field).c_str(),
                          slots[static_cast<size_t>(field->slot)].c_str(), hex ? "0x0" : "0",
                          (hex ? Format("0x%X", top) : Format("%u", top)).c_str()));
    page.generate.Failed = true;
    return false;
}

// FieldsFit for the first `count` bytes of kRecordBytes.
bool BytesFit(DataList& page, int index, uint32_t identifier, uint32_t subIndex, size_t count,
              const SlotTexts& slots) {
    const WordLayout bytes{"Bytes", std::span<const WordField>(kRecordBytes).first(count)};
    return FieldsFit(page, index, identifier, subIndex, &bytes, slots);
}

// The last command of a group closes the record: length, checksum, append.
void CloseWordRecord(DataList& page) {
    GenerateState& state = page.generate;
    const int last = 5 + 4 * state.WordIndex;
    state.RecordBuffer[0] = static_cast<uint8_t>(last);
    state.RecordBuffer[static_cast<size_t>(last + 1)] = ChecksumOf(
        std::span<const uint8_t>(state.RecordBuffer.data(), static_cast<size_t>(last + 1)));
    AppendRows(page, state.RecordBuffer);
    state.WordIndex = 0;
}

void AccumulateWord(DataList& page, int index, uint32_t identifier, uint32_t word) {
    GenerateState& state = page.generate;
    if (state.WordIndex >= kMaxRecordWords) {
        return Refuse(page, index, identifier, "more than 7 words in one record");
    }
    state.RecordBuffer[0] = 0x05;
    state.RecordBuffer[1] = static_cast<uint8_t>(identifier);
    StoreWord(state, state.WordIndex, word);
    if (!state.LastItem) {
        ++state.WordIndex;
        return;
    }
    CloseWordRecord(page);
}

void AccumulateSvid(DataList& page, int index, uint32_t subIndex, const SlotTexts& slots) {
    GenerateState& state = page.generate;
    if (state.WordIndex >= kMaxRecordWords) {
        return Refuse(page, index, 0x03, "more than 14 SVIDs in one record");
    }
    if (!FieldsFit(page, index, 0x03, subIndex, &kSvidLayout, slots))
        return;
    const uint32_t svid = ReadHex(slots[2]);
    state.RecordBuffer[0] = 0x05;
    state.RecordBuffer[1] = 0x03;
    if (state.SvidCount % 2 == 0) {
        StoreWord(state, state.WordIndex, svid << 16);
    } else {
        const auto at = static_cast<size_t>(2 + 4 * state.WordIndex);
        state.RecordBuffer[at] = static_cast<uint8_t>(svid);
        state.RecordBuffer[at + 1] = static_cast<uint8_t>(svid >> 8);
    }
    if (!state.LastItem) {
        if (state.SvidCount % 2 == 1)
            ++state.WordIndex;
        ++state.SvidCount;
        return;
    }
    CloseWordRecord(page);
    state.SvidCount = 0;
}

// A record of its own: bytes 0..last already in RecordBuffer, the checksum follows them.
void AppendSingleRecord(DataList& page, size_t last) {
    GenerateState& state = page.generate;
    state.RecordBuffer[last + 1] =
        ChecksumOf(std::span<const uint8_t>(state.RecordBuffer.data(), last + 1));
    AppendRows(page, state.RecordBuffer);
    state.WordIndex = 0;
}

// A one-record command starts from an empty buffer, so that no word of an unfinished group
// is left behind the checksum.
void StartSingleRecord(GenerateState& state, uint32_t identifier) {
    state.RecordBuffer.fill(0xFF);
    state.RecordBuffer[1] = static_cast<uint8_t>(identifier);
}

void EncodeSettingWord(DataList& page, int index, uint32_t identifier, uint32_t subIndex,
                       const SlotTexts& slots, bool skipZero) {
    if (!FieldsFit(page, index, identifier, subIndex, SettingLayout(identifier), slots))
        return;
    const uint32_t word = EncodeWord(*SettingLayout(identifier), slots);
    if (skipZero && word == 0)
        return;
    GenerateState& state = page.generate;
    StartSingleRecord(state, identifier);
    state.RecordBuffer[0] = 0x05;
    StoreWord(state, 0, word);
    AppendSingleRecord(page, 5);
}

void EncodeTriplets(DataList& page, int index, uint32_t subIndex, const SlotTexts& slots) {
    const uint32_t n = ReadDec(slots[2]);
    if (n > kMaxTriplets) {
        return Refuse(page, index, 0x50, Format("group count %u is above %u", n, kMaxTriplets));
    }
    const size_t bytes = 3 + 3 * n;
    if (!BytesFit(page, index, 0x50, subIndex, bytes, slots))
        return;
    GenerateState& state = page.generate;
    StartSingleRecord(state, 0x50);
    state.RecordBuffer[0] = static_cast<uint8_t>(3 * n + 4);
    for (size_t i = 0; i < bytes; ++i) {
        state.RecordBuffer[2 + i] = static_cast<uint8_t>(ReadHex(slots[3 + i]));
    }
    AppendSingleRecord(page, 3 * n + 4);
}

void EncodeByteString(DataList& page, int index, uint32_t subIndex, const SlotTexts& slots) {
    // Counted in 64 bits, so that a count of 0xFFFFFFFF is refused instead of wrapping to 0.
    const uint64_t count = uint64_t{ReadDec(slots[5])} + 1;
    if (count > kMaxStringBytes) {
        return Refuse(page, index, 0xFD,
                      Format("byte count %llu is above %u", static_cast<unsigned long long>(count),
                             kMaxStringBytes));
    }
    const auto m = static_cast<uint32_t>(count);
    if (!BytesFit(page, index, 0xFD, subIndex, 2, slots))
        return;
    // The bytes read are the first 2m characters; a missing pair reads as 0x00.
    const std::string& text = slots[6];
    const std::string_view used = std::string_view(text).substr(0, 2 * size_t{m});
    if (!std::all_of(used.begin(), used.end(), [](char c) { return HexDigit(c).has_value(); })) {
        page.AppendLog(Format(kNotHexDigitsFormat, page.commands.Get(index).name().c_str(), 0xFDu,
                              ParameterName(page, 0xFD, subIndex, kStringDataField).c_str(),
                              text.c_str()));
        page.generate.Failed = true;
        return;
    }
    GenerateState& state = page.generate;
    StartSingleRecord(state, 0xFD);
    state.RecordBuffer[0] = static_cast<uint8_t>(m + 5);
    state.RecordBuffer[2] = 0x01;
    state.RecordBuffer[3] = static_cast<uint8_t>(ReadHex(slots[3]));
    state.RecordBuffer[4] = static_cast<uint8_t>(ReadHex(slots[4]));
    state.RecordBuffer[5] = static_cast<uint8_t>(m);
    for (size_t i = 0; i < m; ++i) {
        const std::string pair = 2 * i < text.size() ? text.substr(2 * i, 2) : std::string();
        state.RecordBuffer[6 + i] = static_cast<uint8_t>(ReadHex(pair));
    }
    AppendSingleRecord(page, 5 + m);
}

}  // namespace

std::string ParameterName(const DataList& page, uint32_t identifier, uint32_t subIndex,
                          const WordField& field) {
    const auto lines = page.subBlocks.ParameterLines(static_cast<int>(std::min(identifier, 9999u)),
                                                     static_cast<int>(std::min(subIndex, 9999u)));
    const int row = field.slot - ValueTable::SlotOfRow(0);
    if (row >= 0 && static_cast<size_t>(row) < lines.size()) {
        const std::string name = SplitParameterLine(lines[static_cast<size_t>(row)]).Field(0);
        if (!name.empty())
            return name;
    }
    return std::string(field.name);
}

SlotTexts SlotsOf(const DataList& page, int index) {
    SlotTexts slots;
    for (size_t slot = 1; slot < slots.size(); ++slot) {
        slots[slot] = page.values.Get(index, static_cast<int>(slot));
    }
    return slots;
}

uint32_t PdoWord(uint32_t identifier, uint32_t subIndex, const SlotTexts& slots) {
    const WordLayout* layout = PdoLayout(identifier, subIndex);
    return layout ? EncodeWord(*layout, slots) : 0;
}

uint32_t VdoWord(uint32_t identifier, uint32_t subIndex, const SlotTexts& slots) {
    const WordLayout* layout = VdoLayout(identifier, subIndex);
    return layout ? EncodeWord(*layout, slots) : 0;
}

void EncodeCommand(DataList& page, uint32_t identifier, uint32_t subIndex, int index) {
    switch (identifier) {
        case record::kSourcePdos:
        case record::kSinkPdos: {
            if (subIndex == 0)
                return;
            const SlotTexts slots = SlotsOf(page, index);
            if (!FieldsFit(page, index, identifier, subIndex, PdoLayout(identifier, subIndex),
                           slots))
                return;
            return AccumulateWord(page, index, identifier, PdoWord(identifier, subIndex, slots));
        }
        case record::kIdentity:
        case record::kCableIdentity:
        case record::kCableIdentityPd2: {
            if (subIndex == 0)
                return;
            const SlotTexts slots = SlotsOf(page, index);
            if (!FieldsFit(page, index, identifier, subIndex, VdoLayout(identifier, subIndex),
                           slots))
                return;
            return AccumulateWord(page, index, identifier, VdoWord(identifier, subIndex, slots));
        }
        case record::kSvids:
            if (subIndex == 0)
                return;
            return AccumulateSvid(page, index, subIndex, SlotsOf(page, index));
        case record::kPortConfiguration:
            return EncodeSettingWord(page, index, identifier, subIndex, SlotsOf(page, index),
                                     false);
        case record::kDisplayPortMode:
        case record::kCableDisplayPortMode:
            if (subIndex != 1)
                return;
            return EncodeSettingWord(page, index, identifier, subIndex, SlotsOf(page, index), true);
        case record::kVendorString:
        case record::kProductString:
        case record::kSerialString:
            return EncodeBillboardString(page, identifier, index);
        case record::kGpio:
            if (subIndex == 0)
                return;
            return EncodeTriplets(page, index, subIndex, SlotsOf(page, index));
        case record::kStartupWrite:
            if (subIndex == 0)
                return;
            return EncodeByteString(page, index, subIndex, SlotsOf(page, index));
        default:
            return;
    }
}

}  // namespace ktp
