// SPDX-License-Identifier: Apache-2.0
#include "generate/BillboardString.h"

#include <algorithm>

#include "base/Text.h"
#include "generate/CustomerArea.h"

namespace ktp {

namespace {

// Size of the pieces the CRC16 check walks the descriptor in; the last piece may be shorter.
constexpr size_t kPieceBytes = 8;
// Descriptor length below which the product string fits one record with its two length bytes.
constexpr size_t kShortProductLimit = 26;

}  // namespace

// Works bit by bit, least significant bit first: each input bit is XORed with the register's low
// bit, and that result decides whether the shifted register is also XORed with 0xA001.
uint16_t Crc16(std::span<const uint8_t> bytes) {
    if (bytes.empty())
        return 0;
    uint32_t r = 0xFFFF;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const uint32_t in = (static_cast<uint32_t>(byte) >> bit) & 1u;
            r = ((r ^ in) & 1u) ? (r >> 1) ^ 0xA001u : r >> 1;
        }
    }
    return static_cast<uint16_t>(r ^ 0xFFFFu);
}

std::string AbnormalPieceLine(std::span<const uint8_t> piece) {
    const uint16_t v = Crc16(piece);
    // Only the top seven bits of the high byte are tested, so only CRCs from 0xFC00 through 0xFDFF
    // count as abnormal; an empty piece has CRC 0 and is never abnormal.
    if (((v >> 8) & 0xFEu) != 0xFCu)
        return {};
    std::string text = "Input string \"";
    // The zero high bytes of the code units are dropped, so the line shows only the piece's
    // characters.
    for (uint8_t b : piece) {
        if (b != 0)
            text.push_back(static_cast<char>(b));
    }
    return text + "\" CRC abnormal!\r\n";
}

std::string AbnormalDescriptorLine(std::span<const uint8_t> descriptor) {
    // Stops at the first abnormal piece; a descriptor of 20 bytes is checked as pieces of 8, 8 and
    // 4 bytes.
    for (size_t at = 0; at < descriptor.size(); at += kPieceBytes) {
        const size_t count = std::min(kPieceBytes, descriptor.size() - at);
        std::string line = AbnormalPieceLine(descriptor.subspan(at, count));
        if (!line.empty())
            return line;
    }
    return {};
}

bool CheckPiece(DataList& page, std::span<const uint8_t> piece) {
    const std::string line = AbnormalPieceLine(piece);
    if (line.empty())
        return false;
    page.AppendLog(line);
    return true;
}

bool CheckStringCrc(DataList& page, std::span<const uint8_t> descriptor) {
    const std::string line = AbnormalDescriptorLine(descriptor);
    if (line.empty())
        return false;
    // The Fail result becomes the generate failure, and Failed marks the run as failed.
    page.generate.failure = page.Fail(ResultCode::kRefused, line);
    page.generate.Failed = true;
    return true;
}

// n counts the code units plus the terminating one, in bytes; the first byte adds the two header
// bytes and keeps only the low 8 bits, so "AB" gives 08 03 41 00 42 00 00 00.
std::vector<uint8_t> BuildStringDescriptor(std::string_view text) {
    const size_t n = 2 * text.size() + 2;
    std::vector<uint8_t> descriptor;
    descriptor.reserve(n + 2);
    descriptor.push_back(static_cast<uint8_t>(n + 2));
    descriptor.push_back(0x03);
    for (char c : text) {
        descriptor.push_back(static_cast<uint8_t>(c));
        descriptor.push_back(0x00);
    }
    descriptor.push_back(0x00);
    descriptor.push_back(0x00);
    return descriptor;
}

// bLength is never read: code units are walked from byte 2 until a zero unit, and a trailing odd
// byte is ignored.
std::optional<std::string> DecodeStringDescriptor(std::span<const uint8_t> descriptor) {
    if (descriptor.size() < 2 || descriptor[1] != 0x03)
        return std::nullopt;
    std::string text;
    for (size_t at = 2; at + 1 < descriptor.size(); at += 2) {
        if (descriptor[at] == 0 && descriptor[at + 1] == 0)
            return text;
        text.push_back(static_cast<char>(descriptor[at]));
    }
    return std::nullopt;  // no terminating zero code unit
}

std::string_view BillboardStringName(uint32_t identifier) {
    switch (identifier) {
        case record::kVendorString:
            return "0x40 BillBoard Vendor string";
        case record::kProductString:
            return "0x41 BillBoard Product string";
        default:
            // Any identifier other than 0x40 and 0x41 is named as the serial string.
            return "0x42 BillBoard Serial string";
    }
}

CommandEncoding EncodeBillboardString(const DataList& page, uint32_t identifier, int index) {
    CommandEncoding encoding;
    const std::string& text = page.values.RowValue(index, 0);
    // An empty text leaves the encoding at kNothing, so the command adds no record.
    if (text.empty())
        return encoding;
    const std::string name(BillboardStringName(identifier));

    // Longer texts do not fit their record or the descriptor block; the catalogue's length
    // limit normally keeps them out, and a longer one is refused rather than cut.
    const size_t limit =
        identifier == record::kProductString ? kMaxProductStringChars : kMaxShortStringChars;
    if (text.size() > limit) {
        encoding.refusal = Format("%s is longer than %zu characters, the string does not fit!\r\n",
                                  name.c_str(), limit);
        return encoding;
    }

    const std::vector<uint8_t> descriptor = BuildStringDescriptor(text);
    // n is the descriptor without its two header bytes: 2 per character plus the zero unit, so 2c
    // + 2.
    const size_t n = descriptor.size() - 2;
    if (std::string abnormal = AbnormalDescriptorLine(descriptor); !abnormal.empty()) {
        encoding.refusal =
            abnormal +
            Format("%s CRC16 check failed, the input string need to modfy!!!\r\n", name.c_str());
        return encoding;
    }

    encoding.kind = CommandEncoding::Kind::kRecords;
    std::vector<uint8_t> bytes;
    // Vendor and serial: length byte n + 3, the identifier, then the descriptor; at 12 characters
    // that is 2 + 28 = 30 bytes, so the checksum fits in byte 30 of the 32.
    if (identifier != record::kProductString) {
        bytes = {static_cast<uint8_t>(n + 3), static_cast<uint8_t>(identifier)};
    } else if (n < kShortProductLimit) {
        bytes = {static_cast<uint8_t>(n + 5), static_cast<uint8_t>(record::kProductString), 0x00,
                 0x00};
    } else {
        // Long form: a header record, then the descriptor block in whole records; both must
        // land in the same area.
        const size_t blockBytes = (descriptor.size() + kRecordSize - 1) / kRecordSize * kRecordSize;
        // The header's checksummed record takes two rows and the block blockBytes / 16 more: 12
        // characters make a 28-byte descriptor, a 32-byte block and 4 rows; 125 characters make
        // 254 bytes, a 256-byte block and 18 rows.
        encoding.reserveRows = 2 + static_cast<int>(blockBytes / kRowBytes);
        // Bytes 2 and 3 hold the descriptor length, low byte first, which AnnouncedBlockBytes
        // reads back; the block is padded with 0xFF and has no checksum of its own.
        const uint8_t header[] = {0x03, static_cast<uint8_t>(record::kProductString),
                                  static_cast<uint8_t>(descriptor.size() & 0xFFu),
                                  static_cast<uint8_t>(descriptor.size() >> 8)};
        encoding.records.push_back(ChecksummedRecord(header));
        std::vector<uint8_t> block(blockBytes, 0xFF);
        std::copy(descriptor.begin(), descriptor.end(), block.begin());
        encoding.records.push_back(std::move(block));
        return encoding;
    }
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    encoding.records.push_back(ChecksummedRecord(bytes));
    return encoding;
}

}  // namespace ktp
