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

using Kind = CommandEncoding::Kind;

void StoreWord(GenerateState& state, int wordIndex, uint32_t word) {
    const auto at = static_cast<size_t>(2 + 4 * wordIndex);
    for (size_t i = 0; i < 4; ++i)
        state.RecordBuffer[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

CommandEncoding Refused(std::string lines) {
    CommandEncoding encoding;
    encoding.refusal = std::move(lines);
    return encoding;
}

// A value wider than its field would spill into the fields above it (99 as a supply type turns
// a fixed PDO into an augmented one), so it is refused. A value that fits its field is encoded
// even outside the catalogue's narrower limits: files written by hand or by other tools keep
// working. Empty when every value fits.
std::string TooWide(const DataList& page, int index, uint32_t identifier, uint32_t subIndex,
                    const WordLayout* layout, const SlotTexts& slots) {
    const WordField* field = layout ? FieldTooWide(*layout, slots) : nullptr;
    if (!field)
        return {};
    const bool hex = field->base == FieldBase::kHex;
    const uint32_t top = FieldMaximum(*field);
    return Format(kFieldTooWideFormat, page.commands.Get(index).name().c_str(), identifier,
                  ParameterName(page, identifier, subIndex, *field).c_str(),
                  slots[static_cast<size_t>(field->slot)].c_str(), hex ? "0x0" : "0",
                  (hex ? Format("0x%X", top) : Format("%u", top)).c_str());
}

// TooWide for the first `count` bytes of kRecordBytes.
std::string BytesTooWide(const DataList& page, int index, uint32_t identifier, uint32_t subIndex,
                         size_t count, const SlotTexts& slots) {
    const WordLayout bytes{"Bytes", std::span<const WordField>(kRecordBytes).first(count)};
    return TooWide(page, index, identifier, subIndex, &bytes, slots);
}

// A word its group's record gathers: a PDO or a VDO.
CommandEncoding GroupWord(const DataList& page, int index, uint32_t identifier, uint32_t subIndex,
                          const WordLayout* layout) {
    const SlotTexts slots = SlotsOf(page, index);
    if (std::string wide = TooWide(page, index, identifier, subIndex, layout, slots); !wide.empty())
        return Refused(std::move(wide));
    CommandEncoding encoding;
    encoding.kind = Kind::kWord;
    encoding.layout = layout;
    encoding.value = layout ? EncodeWord(*layout, slots) : 0;
    return encoding;
}

// A record of its own holding `bytes`.
CommandEncoding OwnRecord(std::span<const uint8_t> bytes, const WordLayout* layout = nullptr,
                          uint32_t word = 0) {
    CommandEncoding encoding;
    encoding.kind = Kind::kRecords;
    encoding.layout = layout;
    encoding.value = word;
    encoding.endsGroup = true;
    encoding.records.push_back(ChecksummedRecord(bytes));
    return encoding;
}

CommandEncoding SettingWord(const DataList& page, int index, uint32_t identifier, uint32_t subIndex,
                            bool skipZero) {
    const SlotTexts slots = SlotsOf(page, index);
    const WordLayout* layout = SettingLayout(identifier);
    if (std::string wide = TooWide(page, index, identifier, subIndex, layout, slots); !wide.empty())
        return Refused(std::move(wide));
    const uint32_t word = EncodeWord(*layout, slots);
    if (skipZero && word == 0)
        return {};
    const uint8_t bytes[] = {0x05,
                             static_cast<uint8_t>(identifier),
                             static_cast<uint8_t>(word),
                             static_cast<uint8_t>(word >> 8),
                             static_cast<uint8_t>(word >> 16),
                             static_cast<uint8_t>(word >> 24)};
    return OwnRecord(bytes, layout, word);
}

CommandEncoding Triplets(const DataList& page, int index, uint32_t subIndex) {
    const SlotTexts slots = SlotsOf(page, index);
    const uint32_t n = ReadDec(slots[2]);
    if (n > kMaxTriplets)
        return Refused(RecordDoesNotFit(page, index, 0x50,
                                        Format("group count %u is above %u", n, kMaxTriplets)));
    const size_t count = 3 + 3 * n;
    if (std::string wide = BytesTooWide(page, index, 0x50, subIndex, count, slots); !wide.empty())
        return Refused(std::move(wide));
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(3 * n + 4), 0x50};
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(ReadHex(slots[3 + i])));
    return OwnRecord(bytes);
}

CommandEncoding ByteString(const DataList& page, int index, uint32_t subIndex) {
    const SlotTexts slots = SlotsOf(page, index);
    // Counted in 64 bits, so that a count of 0xFFFFFFFF is refused instead of wrapping to 0.
    const uint64_t count = uint64_t{ReadDec(slots[5])} + 1;
    if (count > kMaxStringBytes)
        return Refused(
            RecordDoesNotFit(page, index, 0xFD,
                             Format("byte count %llu is above %u",
                                    static_cast<unsigned long long>(count), kMaxStringBytes)));
    const auto m = static_cast<uint32_t>(count);
    if (std::string wide = BytesTooWide(page, index, 0xFD, subIndex, 2, slots); !wide.empty())
        return Refused(std::move(wide));
    // The bytes read are the first 2m characters; a missing pair reads as 0x00.
    const std::string& text = slots[6];
    const std::string_view used = std::string_view(text).substr(0, 2 * size_t{m});
    if (!std::all_of(used.begin(), used.end(), [](char c) { return HexDigit(c).has_value(); }))
        return Refused(Format(kNotHexDigitsFormat, page.commands.Get(index).name().c_str(), 0xFDu,
                              ParameterName(page, 0xFD, subIndex, kStringDataField).c_str(),
                              text.c_str()));
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(m + 5),
                                  0xFD,
                                  0x01,
                                  static_cast<uint8_t>(ReadHex(slots[3])),
                                  static_cast<uint8_t>(ReadHex(slots[4])),
                                  static_cast<uint8_t>(m)};
    for (size_t i = 0; i < m; ++i) {
        const std::string pair = 2 * i < text.size() ? text.substr(2 * i, 2) : std::string();
        bytes.push_back(static_cast<uint8_t>(ReadHex(pair)));
    }
    return OwnRecord(bytes);
}

// Stops the run with the lines of a refusal.
void Refuse(DataList& page, const std::string& lines) {
    page.generate.failure = page.Fail(ResultCode::kRefused, lines);
    page.generate.Failed = true;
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
    if (state.WordIndex >= kMaxRecordWords)
        return Refuse(page, RecordDoesNotFit(page, index, identifier, kTooManyWords));
    state.RecordBuffer[0] = 0x05;
    state.RecordBuffer[1] = static_cast<uint8_t>(identifier);
    StoreWord(state, state.WordIndex, word);
    if (!state.LastItem) {
        ++state.WordIndex;
        return;
    }
    CloseWordRecord(page);
}

void AccumulateSvid(DataList& page, uint32_t svid) {
    GenerateState& state = page.generate;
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

// Records of their own, in order; a long product string's header and block in one area.
void AppendRecords(DataList& page, const CommandEncoding& encoding) {
    GenerateState& state = page.generate;
    if (encoding.reserveRows > 0 && !ReserveRows(page, encoding.reserveRows))
        return;
    for (const std::vector<uint8_t>& bytes : encoding.records) {
        // A record goes through RecordBuffer (a group's words are stored over it later), a
        // descriptor block through LongBuffer.
        const bool record = bytes.size() == kRecordSize;
        uint8_t* buffer = record ? state.RecordBuffer.data() : state.LongBuffer.data();
        if (!record)
            state.LongBuffer.fill(0xFF);
        std::copy(bytes.begin(), bytes.end(), buffer);
        if (!AppendRows(page, std::span<const uint8_t>(buffer, bytes.size())))
            return;
    }
    if (encoding.endsGroup)
        state.WordIndex = 0;
}

}  // namespace

bool HasValues(const DataList& page, int index) {
    const std::string& count = page.values.Get(index, 1);
    return !count.empty() && static_cast<int32_t>(ReadDec(count)) > 0;
}

std::string RecordDoesNotFit(const DataList& page, int index, uint32_t identifier,
                             const std::string& why) {
    return Format("%s (0x%02X): %s, the record does not fit!\r\n",
                  page.commands.Get(index).name().c_str(), identifier, why.c_str());
}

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

CommandEncoding EncodeCommandAlone(const DataList& page, uint32_t identifier, uint32_t subIndex,
                                   int index) {
    switch (identifier) {
        case record::kSourcePdos:
        case record::kSinkPdos:
            if (subIndex == 0)
                return {};
            return GroupWord(page, index, identifier, subIndex, PdoLayout(identifier, subIndex));
        case record::kIdentity:
        case record::kCableIdentity:
        case record::kCableIdentityPd2:
            if (subIndex == 0)
                return {};
            return GroupWord(page, index, identifier, subIndex, VdoLayout(identifier, subIndex));
        case record::kSvids: {
            if (subIndex == 0)
                return {};
            const SlotTexts slots = SlotsOf(page, index);
            if (std::string wide = TooWide(page, index, 0x03, subIndex, &kSvidLayout, slots);
                !wide.empty())
                return Refused(std::move(wide));
            CommandEncoding encoding;
            encoding.kind = Kind::kSvid;
            encoding.value = ReadHex(slots[2]);
            return encoding;
        }
        case record::kPortConfiguration:
            return SettingWord(page, index, identifier, subIndex, false);
        case record::kDisplayPortMode:
        case record::kCableDisplayPortMode:
            if (subIndex != 1)
                return {};
            return SettingWord(page, index, identifier, subIndex, true);
        case record::kVendorString:
        case record::kProductString:
        case record::kSerialString:
            return EncodeBillboardString(page, identifier, index);
        case record::kGpio:
            if (subIndex == 0)
                return {};
            return Triplets(page, index, subIndex);
        case record::kStartupWrite:
            if (subIndex == 0)
                return {};
            return ByteString(page, index, subIndex);
        default:
            return {};
    }
}

void EncodeCommand(DataList& page, uint32_t identifier, uint32_t subIndex, int index) {
    // A record full of SVIDs is refused before the SVID itself is looked at.
    if (identifier == record::kSvids && subIndex != 0 && page.generate.WordIndex >= kMaxRecordWords)
        return Refuse(page, RecordDoesNotFit(page, index, 0x03, kTooManySvids));
    const CommandEncoding encoding = EncodeCommandAlone(page, identifier, subIndex, index);
    if (!encoding.refusal.empty())
        return Refuse(page, encoding.refusal);
    switch (encoding.kind) {
        case Kind::kNothing:
            return;
        case Kind::kWord:
            return AccumulateWord(page, index, identifier, encoding.value);
        case Kind::kSvid:
            return AccumulateSvid(page, encoding.value);
        case Kind::kRecords:
            return AppendRecords(page, encoding);
    }
}

}  // namespace ktp
