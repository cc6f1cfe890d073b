// SPDX-License-Identifier: Apache-2.0
#include "device/HexLoaders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "base/IntelHexRecord.h"
#include "base/Text.h"
#include "base/TextFile.h"

namespace ktp {

namespace {

// Each line's 16 bytes must fit below this size, and the copy into the image takes
// kCustomerAreaSize or kBothAreasSize bytes from this buffer.
constexpr size_t kGeneratedBufferSize = 2016;

// The characters of `text` from `position` on, at most `count`; nothing past its end.
std::string_view Group(std::string_view text, size_t position, size_t count) {
    // Guards substr, which throws for a position past the end; a short line yields an empty group
    // instead.
    if (position >= text.size())
        return {};
    return text.substr(position, count);
}

uint8_t HexByte(std::string_view text, size_t position) {
    return static_cast<uint8_t>(ReadHex(Group(text, position, 2)));
}

// Reads the four bytes just before `end` as a big-endian value: bytes 12 34 56 78 give 0x12345678.
uint32_t StoredCrc(std::span<const uint8_t> bytes, size_t end) {
    assert(end >= 4 && end <= bytes.size());
    return uint32_t{bytes[end - 4]} << 24 | uint32_t{bytes[end - 3]} << 16 |
           uint32_t{bytes[end - 2]} << 8 | bytes[end - 1];
}

}  // namespace

void LoadGeneratedData(LogSink& log, const std::vector<std::string>& hexLines,
                       DeviceState& device) {
    std::array<uint8_t, kGeneratedBufferSize> buffer;
    // Bytes that no line sets stay 0xFF.
    buffer.fill(0xFF);
    log.Append(Format("Total line = %d\r\n", static_cast<int>(hexLines.size())));
    for (size_t line = 0; line < hexLines.size(); ++line) {
        // Removing blanks and ":10E" turns ":10E01000..." into "01000...": three hex digits of
        // offset (0x010), then two of record type, then the data from position 5.
        const std::string text = RemoveAll(RemoveBlanks(hexLines[line]), ":10E");
        const uint32_t offset = ReadHex(Group(text, 0, 3));
        // The generator keeps every line inside the two customer areas; a line that is not
        // is refused rather than written past the buffer.
        if (offset + 16 > buffer.size()) {
            log.Append(Format("Line %d is outside the customer areas, skipped!\r\n",
                              static_cast<int>(line)));
            continue;
        }
        for (size_t k = 0; k < 16; ++k)
            buffer[offset + k] = HexByte(text, 5 + 2 * k);
    }
    // The number of lines, skipped ones included, chooses the length: more lines than one area
    // holds means both areas.
    const uint32_t length =
        hexLines.size() > kCustomerAreaSize / 16 ? kBothAreasSize : kCustomerAreaSize;
    device.FlashStart = kCustomerFlashAddress;
    device.FlashLength = length;
    std::copy_n(buffer.begin(), length, device.FlashImage.begin());
    log.Append(Format("Start address: %x, Length: %x\r\n", kCustomerFlashAddress, length));
    log.Append("Press \"Start\" to burn hex ...\r\n");
}

std::string HexFileTooLargeLine(std::string_view name, size_t size, size_t limit,
                                std::string_view kind) {
    return Format(kHexFileTooLargeFormat, std::string(name).c_str(), size, limit,
                  std::string(kind).c_str());
}

HexFileLoad LoadHexFile(LogSink& log, const std::filesystem::path& workDir, DeviceState& device,
                        DeviceSession& session, const std::filesystem::path& path) {
    if (path.empty())
        return HexFileLoad::Cancelled;
    const std::filesystem::path file = path.is_absolute() ? path : workDir / path;
    const std::string name = FullPath(file);
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    // The error_code overloads keep exceptions out; if the size cannot be read, ec is set and this
    // refusal is skipped.
    const auto size = exists ? std::filesystem::file_size(file, ec) : 0;
    if (exists && !ec && size > kMaxFirmwareHexBytes) {
        log.Append(
            HexFileTooLargeLine(name, static_cast<size_t>(size), kMaxFirmwareHexBytes, "firmware"));
        return HexFileLoad::Refused;
    }
    // A file that cannot be read loads no records, which the span check reports as abnormal;
    // the reason follows that line.
    const auto bytes = exists ? ReadFileBytes(file, kMaxFirmwareHexBytes) : std::nullopt;
    const HexFileLoad result =
        LoadHexBytes(log, name, bytes.value_or(std::string()), device, session.HexRecordCount);
    // The reason is added only when reading failed and the load was refused, naming a missing file
    // apart from an unreadable one.
    if (!bytes && result == HexFileLoad::Refused) {
        log.Append(
            Format(exists ? kHexFileUnreadableFormat : kHexFileNotFoundFormat, name.c_str()));
    }
    return result;
}

HexFileLoad LoadHexBytes(LogSink& log, std::string_view name, std::string_view bytes,
                         DeviceState& device, uint32_t& hexRecordCount) {
    // Callers that pass bytes directly get the same size limit as files.
    if (bytes.size() > kMaxFirmwareHexBytes) {
        log.Append(HexFileTooLargeLine(name, bytes.size(), kMaxFirmwareHexBytes, "firmware"));
        return HexFileLoad::Refused;
    }
    // Every record is checked as the decoder checks it before any byte is taken: a line with
    // a wrong checksum, cut short or of no record at all is never programmed. Blanks between
    // the fields and empty lines are allowed, as the reader below takes them.
    {
        size_t lineNumber = 0;
        bool ended = false;
        for (const std::string& raw : SplitLines(bytes)) {
            ++lineNumber;
            const std::string line = RemoveAll(RemoveBlanks(raw), "\r");
            if (line.empty())
                continue;
            const HexRecordLine record = ReadHexRecordLine(line);
            std::string problem = record.problem;
            // A well-formed record after the end-of-file record also refuses the whole file.
            if (problem.empty() && ended)
                problem = "after the end-of-file record, ignored";
            if (!problem.empty()) {
                log.Append(Format("Line %zu: %s\r\n", lineNumber, problem.c_str()));
                log.Append("Error: Hex file abnormal, pls. check Hex file!\r\n");
                return HexFileLoad::Refused;
            }
            // Byte 3 of a decoded Intel HEX record is the record type; 0x01 marks end-of-file.
            ended = ended || record.bytes[3] == 0x01;
        }
        // Input with no lines passes here. It then has no records, so lowest = highest = 0 and
        // length = 16, and the span check refuses it.
        if (!ended && lineNumber > 0) {
            log.Append("No end-of-file record\r\n");
            log.Append("Error: Hex file abnormal, pls. check Hex file!\r\n");
            return HexFileLoad::Refused;
        }
    }
    std::vector<uint8_t> buffer(kFlashImageSize, 0xFF);
    bool anyRecord = false;
    uint32_t lowest = 0;
    uint32_t highest = 0;
    bool customer = false;
    for (const std::string& raw : SplitLines(bytes)) {
        const std::string line = RemoveAll(RemoveAll(RemoveBlanks(raw), "\r"), "\n");
        // Only lines containing ":10" (16-byte records) are taken; end-of-file and other records
        // are skipped.
        if (!Contains(line, ":10"))
            continue;
        // What remains has the address at 0..3, the type at 4..5 and the data from 6.
        const std::string record = RemoveAll(line, ":10");
        uint32_t address = ReadHex(Group(record, 0, 4));
        // Addresses from 0xE000 on mark a customer file and are folded by the mask, so 0xE120
        // becomes offset 0x120.
        if (address >= 0xE000) {
            customer = true;
            address &= 0xFFF;
        }
        lowest = anyRecord ? std::min(lowest, address) : address;
        highest = std::max(highest, address);
        anyRecord = true;
        for (size_t k = 0; k < 16; ++k) {
            // One byte past the image refuses the whole load; the bytes already placed in the
            // local buffer are discarded with it.
            if (address + k >= kFlashImageSize) {
                log.Append("Error: Data size > 0xE000, pls. check Hex file!\r\n");
                return HexFileLoad::Refused;
            }
            buffer[address + k] = HexByte(record, 6 + 2 * k);
        }
        ++hexRecordCount;
    }

    // Records at 0x000 and 0x3F0 give length 0x400; gaps between records stay 0xFF and count
    // toward the length.
    const uint32_t length = highest + 16 - lowest;
    const uint32_t end = highest + 16;
    uint32_t computed = 0;
    uint32_t stored = 0;
    const std::span<const uint8_t> data(buffer);
    bool block2Matches = true;
    // A customer file is taken only when its span is exactly one area or both; any other customer
    // span falls through to the else branches.
    if (customer && (length == kCustomerAreaSize || length == kBothAreasSize)) {
        if (bytes.size() > kMaxCustomerHexBytes) {
            log.Append(HexFileTooLargeLine(name, bytes.size(), kMaxCustomerHexBytes, "customer"));
            return HexFileLoad::Refused;
        }
        log.Append("Customer file ... \r\n");
        computed = Crc32(data.first(kAreaCrcOffset));
        if (length == kBothAreasSize) {
            const uint32_t block2 = Crc32(data.subspan(kCustomerAreaSize, kAreaCrcOffset));
            // Block 2's stored CRC is the last four bytes of both areas, and its computed CRC
            // covers kAreaCrcOffset bytes starting at kCustomerAreaSize.
            const uint32_t block2Stored = StoredCrc(data, kBothAreasSize);
            log.Append(Format("Block 2: Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", block2,
                              block2Stored));
            // Programmed anyway, area 1 would reach the chip corrupt while the run reports
            // success: it is refused as a block 1 mismatch is.
            block2Matches = block2 == block2Stored;
            // Block 1's stored CRC is taken from the four bytes ending at end / 2.
            stored = StoredCrc(data, end / 2);
        } else {
            stored = StoredCrc(data, end);
        }
    } else if (length == kFlashImageSize) {
        log.Append("OCM file ... \r\n");
        computed = Crc32(data.first(kFlashImageSize - 4));
        stored = StoredCrc(data, end);
    } else {
        log.Append("Error: Hex file abnormal, pls. check Hex file!\r\n");
        return HexFileLoad::Refused;
    }

    // A file whose stored CRC32 does not match is reported like any other, but never becomes
    // the image: switching the source and pressing "Start" would program it.
    const uint32_t flashStart = customer ? kCustomerFlashAddress : lowest;
    log.Append(Format("Start addr = %x, length = %x\r\n", flashStart, length));
    log.Append(Format("Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", computed, stored));
    if (!block2Matches)
        log.Append(std::string(kBlock2CrcMismatch));
    if (computed != stored || !block2Matches) {
        log.Append("CRC32 not match, pls. check Hex file!\r\n");
        return HexFileLoad::CrcMismatch;
    }
    // The copy starts at buffer offset 0 rather than at lowest. For a whole-image file, length ==
    // kFlashImageSize forces lowest to 0.
    std::copy_n(buffer.begin(), length, device.FlashImage.begin());
    device.FlashLength = length;
    device.FlashStart = flashStart;
    return HexFileLoad::Loaded;
}

}  // namespace ktp
