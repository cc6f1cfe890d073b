// SPDX-License-Identifier: Apache-2.0
#include "generate/DecodeRecords.h"

#include <algorithm>

#include "base/Crc32.h"
#include "base/Text.h"
#include "generate/BillboardString.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

// Takes the customer areas of an image back apart into records, objects and fields, and checks
// every record checksum and each area's CRC32. DecodeCustomerImage walks each written area and
// cuts its data region (the area minus its last two rows) into record slots. It passes each slot
// to DecodeRecord, which checks the length byte and checksum and then picks a decoder by
// identifier: PDOs, VDOs, SVIDs, a setting word, strings, byte triplets or plain bytes.
// InspectProblems and InspectReport both read these decoded areas, one as structured findings and
// the other as printed text, and they flag the same faults in the same order.
constexpr size_t kDataBytes = kAreaBytes - 2 * kRowBytes;  // offsets 0x000-0x3BF

// Little-endian read of four bytes: 0x78 0x56 0x34 0x12 give 0x12345678. The caller must keep `at
// + 4` within the span.
uint32_t WordAt(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Milli-units print as V, A or W through Physical. Other hex fields are zero-padded to one digit
// per four bits, so width 10 gives (10+3)/4 = 3 digits. The text comes from the decoded slot
// value, not the raw bits.
std::string FieldValue(const WordField& field, uint32_t value) {
    if (field.unitName == "mV")
        return Physical(value, "V");
    if (field.unitName == "mA")
        return Physical(value, "A");
    if (field.unitName == "mW")
        return Physical(value, "W");
    if (field.base == FieldBase::kHex)
        return Format("0x%0*X", (field.width + 3) / 4, value);
    return std::to_string(value);
}

// Width 32 is a special case because shifting 1u by 32 is undefined; width 5 gives 0x1F.
uint32_t WidthMask(int width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// A field that is one byte of the record, its number the byte itself.
DecodedField ByteField(std::string name, std::string text, uint8_t byte) {
    // Both the number and the raw value are the byte, and the unit stays empty, so it reads as a
    // plain number.
    return {std::move(name), std::move(text), byte, {}, byte};
}

// Shift 10 and width 6 give "bits 15-10", with the high bit first; a one-bit field gives "bit N".
std::string BitRange(const WordField& field) {
    const int high = field.shift + field.width - 1;
    return high == field.shift ? Format("bit %d", high) : Format("bits %d-%d", high, field.shift);
}

// Uppercase pairs separated by single spaces, with no leading blank; an empty span gives an empty
// string.
std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t b : bytes)
        text += Format(text.empty() ? "%02X" : " %02X", b);
    return text;
}

// bLength is the descriptor's first byte, or 0 when there is none. Text carries no number, and is
// quoted only when DecodeStringDescriptor accepts the bytes.
DecodedObject StringObject(std::span<const uint8_t> descriptor) {
    DecodedObject object{"String descriptor", {}, std::nullopt, "string-descriptor"};
    const auto text = DecodeStringDescriptor(descriptor);
    const uint32_t length = descriptor.empty() ? 0u : descriptor[0];
    object.fields.push_back({"bLength", Format("%u", length), length, {}, length});
    object.fields.push_back({"Text", text ? "\"" + *text + "\"" : "(not a string descriptor)"});
    return object;
}

// Words 1 to 3 take sub-indices 1 to 3. Later words take, in order, the extra sub-indices that
// word 0's product types announce: UFP from bits 29-27 (together with the record identifier), then
// DFP from bits 25-23. Word 4 gets the first extra sub-index that is not 0, and word 5 the second.
void DecodeVdos(DecodedRecord& record, const std::vector<uint32_t>& words) {
    std::vector<uint32_t> extraSubIndices;  // the VDO the product types add, in order
    if (!words.empty()) {
        for (const ProductTypeVdo vdo :
             {UfpProductTypeVdo(record.identifier, (words[0] >> 27) & 7u),
              DfpProductTypeVdo((words[0] >> 23) & 7u)}) {
            if (vdo.subIndex != 0)
                extraSubIndices.push_back(vdo.subIndex);
        }
    }
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t subIndex = 0;
        if (i < 3)
            subIndex = static_cast<uint32_t>(i + 1);
        else if (i - 3 < extraSubIndices.size())
            subIndex = extraSubIndices[i - 3];
        // A word with sub-index 0, or whose sub-index has no layout, is shown only as its hex
        // value.
        const WordLayout* layout = subIndex ? VdoLayout(record.identifier, subIndex) : nullptr;
        const std::string title = Format("VDO %zu", i + 1);
        if (layout) {
            record.objects.push_back(DecodeLayoutWord(*layout, words[i], title));
            record.objects.back().subIndex = static_cast<int>(subIndex);
        } else {
            record.objects.push_back(
                {title + ": 0x" + Format("%08X", words[i]), {}, words[i], "vdo-word"});
        }
    }
}

}  // namespace

// The length byte counts the identifier plus the payload, so the payload is length - 1 bytes
// starting at byte 2. Length 9 gives 8 payload bytes, which are words at bytes 2 and 6. An
// incomplete last word is dropped. Length 0 gives no words, and the span's own size also bounds
// the loop.
std::vector<uint32_t> RecordWords(std::span<const uint8_t> record) {
    std::vector<uint32_t> words;
    if (record.empty())
        return words;
    const size_t payload = record[0] >= 1 ? record[0] - 1u : 0;  // bytes after the identifier
    for (size_t at = 2; at + 4 <= 2 + payload && at + 4 <= record.size(); at += 4) {
        words.push_back(WordAt(record, at));
    }
    return words;
}

// Truncates rather than rounds, going through hundredths: 1500 mA becomes 150 hundredths, giving
// "1.50 A".
std::string Physical(uint32_t milli, const char* unit) {
    const uint64_t hundredths = milli / 10u;
    return Format("%llu.%02llu %s", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100), unit);
}

// Each field's text comes from its ValueTable slot as DecodeWord scales it. Its number is the raw
// bits times the field's unit and its raw value is the bits themselves, so scripts get both. Bits
// that no field covers are appended as "Other bits", but only when some of them are set.
DecodedObject DecodeLayoutWord(const WordLayout& layout, uint32_t word, const std::string& title) {
    DecodedObject object{
        Format("%s: %s 0x%08X", title.c_str(), std::string(layout.name).c_str(), word), {}, word};
    const SlotNumbers values = DecodeWord(layout, word);
    for (const WordField& field : layout.fields) {
        const uint32_t value = values[static_cast<size_t>(field.slot)];
        const uint32_t bits = (word >> field.shift) & WidthMask(field.width);
        object.fields.push_back({std::string(field.name) + " (" + BitRange(field) + ")",
                                 FieldValue(field, value), uint64_t{bits} * field.unit,
                                 std::string(field.unitName), bits, std::string(field.name),
                                 field.shift, field.shift + field.width - 1, field.slot});
    }
    object.layout = std::string(layout.key);
    if (const uint32_t rest = UnassignedBits(layout, word)) {
        object.fields.push_back({"Other bits", Format("0x%08X", rest), rest, {}, rest});
    }
    return object;
}

// Bits 31-30 select the supply type. Types 0 to 2 use PDO layouts with sub-indices 1 to 3. Type 3,
// or a type without a layout, keeps only the word under an "augmented-pdo" title.
DecodedObject DecodePdo(uint8_t identifier, uint32_t word, int number) {
    const uint32_t supplyType = word >> 30;
    const std::string title = Format("PDO %d", number);
    const WordLayout* layout = supplyType < 3 ? PdoLayout(identifier, supplyType + 1) : nullptr;
    if (!layout)
        return {Format("%s: Augmented PDO 0x%08X (not decoded)", title.c_str(), word),
                {},
                word,
                "augmented-pdo"};
    DecodedObject object = DecodeLayoutWord(*layout, word, title);
    object.subIndex = static_cast<int>(supplyType + 1);
    // A summary in volts, amperes and watts in front of the fields.
    const SlotNumbers v = DecodeWord(*layout, word);
    std::string summary;
    if (supplyType == 0) {
        // For a fixed supply, slot 9 is the voltage in mV and slot 10 the current in mA. For
        // example, 5000 × 3000 / 1000 = 15000 mW, printed as "15.00 W".
        const uint64_t power = uint64_t{v[9]} * v[10] / 1000;  // mW
        summary = Physical(v[9], "V") + ", " + Physical(v[10], "A") + ", " +
                  Physical(static_cast<uint32_t>(power), "W");
    } else if (supplyType == 1) {
        // Slot 4 is printed as the low end of the voltage range and slot 3 as the high end. Slot 5
        // is power for type 1 and current for type 2.
        summary = Physical(v[4], "V") + " to " + Physical(v[3], "V") + ", " + Physical(v[5], "W");
    } else {
        summary = Physical(v[4], "V") + " to " + Physical(v[3], "V") + ", " + Physical(v[5], "A");
    }
    object.title += " = " + summary;
    return object;
}

// Each word yields its upper half, then its lower half. A zero lower half is dropped only on the
// last word. For example, {0xFF018087, 0x12340000} gives FF01, 8087, 1234.
std::vector<uint16_t> DecodeSvids(std::span<const uint32_t> words) {
    std::vector<uint16_t> svids;
    for (size_t i = 0; i < words.size(); ++i) {
        svids.push_back(static_cast<uint16_t>(words[i] >> 16));
        const auto lower = static_cast<uint16_t>(words[i]);
        if (lower != 0 || i + 1 < words.size())
            svids.push_back(lower);
    }
    return svids;
}

// The span must hold at least length + 2 bytes, because the checksum sits right after the payload.
// A length outside 1 to 30 leaves only the kind text and the raw bytes, with no checksum and no
// objects.
DecodedRecord DecodeRecord(std::span<const uint8_t> bytes, uint16_t hexAddress) {
    DecodedRecord record;
    record.hexAddress = hexAddress;
    record.raw.assign(bytes.begin(), bytes.end());
    record.length = bytes[0];
    record.identifier = bytes[1];
    record.kind = std::string(RecordName(record.identifier));
    record.lengthValid = record.length >= 1 && record.length <= 30;
    if (!record.lengthValid) {
        record.kind = "Not a record (length out of 1 to 30)";
        return record;
    }
    const size_t last = record.length;  // the checksum follows byte `last`
    // For length 5, the payload is bytes 2-5, the checksum is byte 6, and it is computed over
    // bytes 0-5, which include the length and identifier bytes.
    record.storedChecksum = bytes[last + 1];
    record.expectedChecksum = ChecksumOf(bytes.first(last + 1));
    const auto words = RecordWords(bytes);
    // The payload is the length - 1 bytes after the identifier, the same bytes RecordWords reads
    // as words.
    const auto payload = bytes.subspan(2, last - 1);

    switch (record.identifier) {
        case record::kSourcePdos:
        case record::kSinkPdos:
            // PDOs are numbered from 1 in their word order.
            for (size_t i = 0; i < words.size(); ++i) {
                record.objects.push_back(
                    DecodePdo(record.identifier, words[i], static_cast<int>(i + 1)));
            }
            break;
        case record::kIdentity:
        case record::kCableIdentity:
        case record::kCableIdentityPd2:
            DecodeVdos(record, words);
            break;
        // The SVIDs are numbered in the order DecodeSvids gives them.
        case record::kSvids: {
            DecodedObject object{"SVIDs", {}, std::nullopt, "svids"};
            for (uint16_t svid : DecodeSvids(words)) {
                object.fields.push_back({Format("SVID %zu", object.fields.size() + 1),
                                         Format("0x%04X", svid),
                                         svid,
                                         {},
                                         svid});
            }
            // An odd list pads its last word with 0x0000, and an even list ending in SVID
            // 0x0000 is the same bytes: say both rather than drop a possible SVID.
            if (!words.empty() && (words.back() & 0xFFFFu) == 0) {
                object.fields.push_back({Format("SVID %zu", object.fields.size() + 1),
                                         "lower half 0x0000: padding, or SVID 0x0000"});
            }
            record.objects.push_back(object);
            break;
        }
        case record::kPortConfiguration:
        case record::kDisplayPortMode:
        case record::kCableDisplayPortMode:
            // Only the first word is decoded. Its sub-index is 0 for the port configuration and 1
            // for both DisplayPort records.
            if (!words.empty()) {
                record.objects.push_back(
                    DecodeLayoutWord(*SettingLayout(record.identifier), words[0], "Word"));
                record.objects.back().subIndex =
                    record.identifier == record::kPortConfiguration ? 0 : 1;
            }
            break;
        case record::kVendorString:
        case record::kSerialString:
            record.objects.push_back(StringObject(payload));
            break;
        case record::kProductString:
            // The block is there whenever bytes 2 and 3 announce one, as import takes it.
            if (record.length == 3 || bytes.size() > kRecordSize) {
                const size_t size = bytes[2] | size_t{bytes[3]} << 8;
                DecodedObject header{"Long string header",
                                     {{"Descriptor bytes",
                                       std::to_string(size),
                                       size,
                                       {},
                                       static_cast<uint32_t>(size)}},
                                     std::nullopt,
                                     "long-string-header"};
                record.objects.push_back(header);
                // The descriptor block starts at byte 32 and is cut to whichever is smaller, the
                // announced size or the bytes actually there.
                if (bytes.size() > 32) {
                    const auto block = bytes.subspan(32);
                    record.objects.push_back(
                        StringObject(block.first(std::min(size, block.size()))));
                }
            } else if (payload.size() >= 2) {
                DecodedObject header{"Short string",
                                     {{"Length bytes", HexBytes(payload.first(2))}},
                                     std::nullopt,
                                     "short-string-header"};
                record.objects.push_back(header);
                record.objects.push_back(StringObject(payload.subspan(2)));
            }
            break;
        case record::kGpio: {
            // A payload of 7 bytes gives two triplets and one extra byte.
            DecodedObject object{
                Format("%zu byte triplets", payload.size() / 3), {}, std::nullopt, "byte-triplets"};
            for (size_t at = 0; at + 3 <= payload.size(); at += 3) {
                object.fields.push_back(
                    {Format("Triplet %zu", at / 3 + 1), HexBytes(payload.subspan(at, 3))});
            }
            if (payload.size() % 3)
                object.fields.push_back(
                    {"Extra bytes", HexBytes(payload.subspan(payload.size() / 3 * 3))});
            record.objects.push_back(object);
            break;
        }
        case record::kStartupWrite:
            // A payload shorter than four bytes cannot carry the marker, two bytes and count, so
            // it falls through to the plain byte dump.
            if (payload.size() >= 4) {
                DecodedObject object{"Byte string", {}, std::nullopt, "byte-string"};
                object.fields.push_back(
                    ByteField("Marker", Format("0x%02X", payload[0]), payload[0]));
                object.fields.push_back(
                    ByteField("Byte 1", Format("0x%02X", payload[1]), payload[1]));
                object.fields.push_back(
                    ByteField("Byte 2", Format("0x%02X", payload[2]), payload[2]));
                object.fields.push_back(ByteField("Count", std::to_string(payload[3]), payload[3]));
                object.fields.push_back({"Data", HexBytes(payload.subspan(4))});
                record.objects.push_back(object);
                break;
            }
            [[fallthrough]];
        default: {
            DecodedObject object{"Data", {{"Bytes", HexBytes(payload)}}, std::nullopt, "data"};
            // Bytes beyond the record slot, a long string's block, are shown on their own.
            if (bytes.size() > kRecordSize) {
                object.fields.push_back({"Block", HexBytes(bytes.subspan(kRecordSize))});
            }
            record.objects.push_back(object);
            break;
        }
    }
    return record;
}

// Area a starts at offset a × kAreaBytes. An area that was never written keeps present false and
// has no records or CRC values.
std::array<DecodedArea, 2> DecodeCustomerImage(const CustomerImage& image) {
    std::array<DecodedArea, 2> areas;
    for (int a = 0; a < 2; ++a) {
        DecodedArea& area = areas[static_cast<size_t>(a)];
        area.area = a;
        area.present = image.AreaWritten(a);
        if (!area.present)
            continue;
        const auto bytes = std::span<const uint8_t>(image.bytes)
                               .subspan(static_cast<size_t>(a) * kAreaBytes, kAreaBytes);
        area.computedCrc = Crc32(bytes.first(kAreaCrcBytes));
        // The stored CRC32 is big-endian, unlike the record words, which are little-endian.
        area.storedCrc =
            static_cast<uint32_t>(bytes[kAreaCrcOffset] << 24 | bytes[kAreaCrcOffset + 1] << 16 |
                                  bytes[kAreaCrcOffset + 2] << 8 | bytes[kAreaCrcOffset + 3]);
        size_t at = 0;
        // Only whole slots that fit before the end of the data region are read. A slot that is all
        // 0xFF is skipped, not treated as the end.
        while (at + kRecordSize <= kDataBytes) {
            auto block = bytes.subspan(at, kRecordSize);
            if (std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; })) {
                at += kRecordSize;  // unused room; records after a gap are still shown
                continue;
            }
            size_t size = kRecordSize;
            // A long string header brings its descriptor block along.
            if (IsLongFormRecord(block[1])) {
                // A long-form record spans its slot plus the room its announced block needs, cut
                // off at the end of the data region so the slice never passes it.
                size =
                    std::min(kRecordSize + BlockRoom(AnnouncedBlockBytes(block)), kDataBytes - at);
            }
            area.records.push_back(
                DecodeRecord(bytes.subspan(at, size), static_cast<uint16_t>(AreaAddress(a) + at)));
            at += size;
        }
    }
    return areas;
}

std::string_view ProblemKindName(InspectProblem::Kind kind) {
    switch (kind) {
        case InspectProblem::Kind::kFile:
            return "file";
        case InspectProblem::Kind::kNoCustomerData:
            return "noCustomerData";
        case InspectProblem::Kind::kRecordLength:
            return "recordLength";
        case InspectProblem::Kind::kChecksum:
            return "checksum";
        case InspectProblem::Kind::kCrc32:
            return "crc32";
    }
    // Reached only for a value outside the enumerators, which then also reads as "file".
    return "file";
}

// The order follows InspectReport: file problems, then no data, then, for each area, its records
// and then its CRC32. A record with a bad length is not also checked for its checksum, and its
// stored value is the length byte.
std::vector<InspectProblem> InspectProblems(const CustomerImage& image,
                                            const std::array<DecodedArea, 2>& areas) {
    using Kind = InspectProblem::Kind;
    std::vector<InspectProblem> problems;
    for (const std::string& problem : image.problems)
        problems.push_back({Kind::kFile, problem});
    if (!areas[0].present && !areas[1].present)
        problems.push_back({Kind::kNoCustomerData, {}});
    for (const DecodedArea& area : areas) {
        if (!area.present)
            continue;
        for (const DecodedRecord& record : area.records) {
            // A flash address: the customer flash base plus the HEX address.
            const uint32_t address = kCustomerFlashBase + record.hexAddress;
            if (!record.lengthValid) {
                problems.push_back({Kind::kRecordLength, {}, area.area, address, record.length});
            } else if (!record.checksumOk()) {
                problems.push_back({Kind::kChecksum,
                                    {},
                                    area.area,
                                    address,
                                    record.storedChecksum,
                                    record.expectedChecksum});
            }
        }
        if (!area.crcOk()) {
            problems.push_back({Kind::kCrc32,
                                {},
                                area.area,
                                kCustomerFlashBase + AreaAddress(area.area),
                                area.storedCrc,
                                area.computedCrc});
        }
    }
    return problems;
}

// Builds the text and the sound flag side by side, so every MISMATCH or bad-length line also
// clears the flag.
std::string InspectReport(const CustomerImage& image, bool* sound) {
    bool ok = image.problems.empty();
    std::string out;
    for (const std::string& problem : image.problems)
        out += "Problem: " + problem + "\n";
    // Bytes outside the areas are only noted and leave the file sound.
    if (image.bytesOutside > 0) {
        out += Format(
            "%zu data bytes lie outside the customer areas (0x1E000-0x1E7BF) and are not shown\n",
            image.bytesOutside);
    }
    const auto areas = DecodeCustomerImage(image);
    if (!areas[0].present && !areas[1].present) {
        out += "No customer data (flash 0x1E000-0x1E7BF) in the file\n";
        ok = false;
    }
    for (const DecodedArea& area : areas) {
        const uint32_t flash = kCustomerFlashBase + AreaAddress(area.area);
        out += Format("Customer area %d at 0x%05X (HEX address 0x%04X): ", area.area, flash,
                      AreaAddress(area.area));
        if (!area.present) {
            out += "no data\n";
            continue;
        }
        out += Format("%zu records\n", area.records.size());
        for (const DecodedRecord& record : area.records) {
            out += Format("  0x%05X  identifier 0x%02X  length 0x%02X  ",
                          kCustomerFlashBase + record.hexAddress, record.identifier, record.length);
            // A bad-length record shows its raw bytes instead of objects, and no checksum line.
            if (!record.lengthValid) {
                out += record.kind + "\n    Bytes: " + HexBytes(record.raw) + "\n";
                ok = false;
                continue;
            }
            if (record.checksumOk()) {
                out += Format("checksum 0x%02X OK  ", record.storedChecksum);
            } else {
                out += Format("checksum 0x%02X MISMATCH (expected 0x%02X)  ", record.storedChecksum,
                              record.expectedChecksum);
                ok = false;
            }
            out += record.kind + "\n";
            for (const DecodedObject& object : record.objects) {
                out += "    " + object.title + "\n";
                for (const DecodedField& field : object.fields) {
                    out += "      " + field.name + " = " + field.value + "\n";
                }
            }
        }
        out += Format("  CRC32 computed 0x%08X, stored 0x%08X: %s\n", area.computedCrc,
                      area.storedCrc, area.crcOk() ? "match" : "MISMATCH");
        if (!area.crcOk())
            ok = false;
    }
    // `sound` is written only when a pointer is given.
    if (sound)
        *sound = ok;
    return out;
}

}  // namespace ktp
