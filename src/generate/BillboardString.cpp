// SPDX-License-Identifier: Apache-2.0
#include "generate/BillboardString.h"

#include <algorithm>

#include "base/Text.h"
#include "generate/CustomerArea.h"

namespace ktp {

namespace {

constexpr size_t kPieceBytes = 8;
// Descriptor length below which the product string fits one record with its two length bytes.
constexpr size_t kShortProductLimit = 26;

}  // namespace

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

bool CheckPiece(DataList& page, std::span<const uint8_t> piece) {
    const uint16_t v = Crc16(piece);
    if (((v >> 8) & 0xFEu) != 0xFCu)
        return false;
    std::string text = "Input string \"";
    for (uint8_t b : piece) {
        if (b != 0)
            text.push_back(static_cast<char>(b));
    }
    text += "\" CRC abnormal!\r\n";
    page.AppendLog(text);
    return true;
}

bool CheckStringCrc(DataList& page, std::span<const uint8_t> descriptor) {
    for (size_t at = 0; at < descriptor.size(); at += kPieceBytes) {
        const size_t count = std::min(kPieceBytes, descriptor.size() - at);
        if (CheckPiece(page, descriptor.subspan(at, count))) {
            page.generate.Failed = true;
            return true;
        }
    }
    return false;
}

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
            return "0x42 BillBoard Serial string";
    }
}

void EncodeBillboardString(DataList& page, uint32_t identifier, int index) {
    const std::string& text = page.values.RowValue(index, 0);
    if (text.empty())
        return;
    const std::string name(BillboardStringName(identifier));
    GenerateState& state = page.generate;

    // Longer texts do not fit their record or the descriptor block; the catalogue's length
    // limit normally keeps them out, and a longer one is refused rather than cut.
    const size_t limit =
        identifier == record::kProductString ? kMaxProductStringChars : kMaxShortStringChars;
    if (text.size() > limit) {
        page.AppendLog(Format("%s is longer than %zu characters, the string does not fit!\r\n",
                              name.c_str(), limit));
        state.Failed = true;
        return;
    }

    const std::vector<uint8_t> descriptor = BuildStringDescriptor(text);
    const size_t n = descriptor.size() - 2;
    if (CheckStringCrc(page, descriptor)) {
        page.AppendLog(
            Format("%s CRC16 check failed, the input string need to modfy!!!\r\n", name.c_str()));
        state.Failed = true;
        return;
    }

    // The record starts from an empty buffer, so that no word of an unfinished group is left
    // behind the checksum.
    auto& record = state.RecordBuffer;
    record.fill(0xFF);
    auto appendRecord = [&](size_t descriptorAt) {
        std::copy(descriptor.begin(), descriptor.end(),
                  record.begin() + static_cast<ptrdiff_t>(descriptorAt));
        const size_t last = descriptorAt + descriptor.size() - 1;
        record[last + 1] = ChecksumOf(std::span<const uint8_t>(record.data(), last + 1));
        AppendRows(page, record);
    };

    if (identifier != record::kProductString) {
        record[0] = static_cast<uint8_t>(n + 3);
        record[1] = static_cast<uint8_t>(identifier);
        return appendRecord(2);
    }
    if (n < kShortProductLimit) {
        record[0] = static_cast<uint8_t>(n + 5);
        record[1] = static_cast<uint8_t>(record::kProductString);
        record[2] = 0x00;
        record[3] = 0x00;
        return appendRecord(4);
    }

    // Long form: header and descriptor block must land in the same area.
    const size_t blockBytes = (descriptor.size() + kRecordSize - 1) / kRecordSize * kRecordSize;
    const int rows = 2 + static_cast<int>(blockBytes / kRowBytes);
    if (!ReserveRows(page, rows))
        return;
    state.LongBuffer.fill(0xFF);
    record[0] = 0x03;
    record[1] = static_cast<uint8_t>(record::kProductString);
    record[2] = static_cast<uint8_t>(descriptor.size() & 0xFFu);
    record[3] = static_cast<uint8_t>(descriptor.size() >> 8);
    record[4] = ChecksumOf(std::span<const uint8_t>(record.data(), 4));
    if (!AppendRows(page, record))
        return;
    std::copy(descriptor.begin(), descriptor.end(), state.LongBuffer.begin());
    AppendRows(page, std::span<const uint8_t>(state.LongBuffer.data(), blockBytes));
}

}  // namespace ktp
