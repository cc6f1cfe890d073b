#include "device/HexLoaders.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "base/Text.h"
#include "base/TextFile.h"

namespace ktp {

namespace {

constexpr size_t kGeneratedBufferSize = 2016;
constexpr uint32_t kAreaSize = 992;
constexpr uint32_t kTwoAreasSize = 1984;
constexpr size_t kAreaCrcSpan = 988;

// The characters of `text` from `position` on, at most `count`; nothing past its end.
std::string_view Group(std::string_view text, size_t position, size_t count) {
    if (position >= text.size())
        return {};
    return text.substr(position, count);
}

uint8_t HexByte(std::string_view text, size_t position) {
    return static_cast<uint8_t>(ReadHex(Group(text, position, 2)));
}

uint32_t StoredCrc(std::span<const uint8_t> bytes, size_t end) {
    assert(end >= 4 && end <= bytes.size());
    return uint32_t{bytes[end - 4]} << 24 | uint32_t{bytes[end - 3]} << 16 |
           uint32_t{bytes[end - 2]} << 8 | bytes[end - 1];
}

}  // namespace

void LoadGeneratedData(LogSink& log, const std::vector<std::string>& hexLines,
                       DeviceState& device) {
    std::array<uint8_t, kGeneratedBufferSize> buffer;
    buffer.fill(0xFF);
    log.Append(Format("Total line = %d\r\n", static_cast<int>(hexLines.size())));
    for (size_t line = 0; line < hexLines.size(); ++line) {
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
    const uint32_t length = hexLines.size() > 62 ? kTwoAreasSize : kAreaSize;
    device.FlashStart = kCustomerFlashAddress;
    device.FlashLength = length;
    std::copy_n(buffer.begin(), length, device.FlashImage.begin());
    log.Append(Format("Start address: %x, Length: %x\r\n", kCustomerFlashAddress, length));
    log.Append("Press \"Start\" to burn hex ...\r\n");
}

HexFileLoad LoadHexFile(LogSink& log, const std::filesystem::path& workDir, DeviceState& device,
                        DeviceSession& session, const std::filesystem::path& path) {
    if (path.empty())
        return HexFileLoad::Cancelled;
    const std::filesystem::path file = path.is_absolute() ? path : workDir / path;

    std::vector<uint8_t> buffer(kFlashImageSize, 0xFF);
    bool anyRecord = false;
    uint32_t lowest = 0;
    uint32_t highest = 0;
    bool customer = false;
    std::error_code ec;
    // A file that cannot be read (or is above the reader's limit, far beyond any image) is
    // treated like a missing one: no records, which the span check reports.
    const auto lines = std::filesystem::exists(file, ec) ? ReadLines(file) : std::nullopt;
    for (const std::string& raw : lines.value_or(std::vector<std::string>{})) {
        const std::string line = RemoveAll(RemoveAll(RemoveBlanks(raw), "\r"), "\n");
        if (!Contains(line, ":10"))
            continue;
        const std::string record = RemoveAll(line, ":10");
        uint32_t address = ReadHex(Group(record, 0, 4));
        if (address >= 0xE000) {
            customer = true;
            address &= 0xFFF;
        }
        lowest = anyRecord ? std::min(lowest, address) : address;
        highest = std::max(highest, address);
        anyRecord = true;
        for (size_t k = 0; k < 16; ++k) {
            if (address + k >= kFlashImageSize) {
                log.Append("Error: Data size > 0xE000, pls. check Hex file!\r\n");
                return HexFileLoad::Refused;
            }
            buffer[address + k] = HexByte(record, 6 + 2 * k);
        }
        ++session.HexRecordCount;
    }

    const uint32_t length = highest + 16 - lowest;
    const uint32_t end = highest + 16;
    uint32_t computed = 0;
    uint32_t stored = 0;
    const std::span<const uint8_t> data(buffer);
    if (customer && (length == kAreaSize || length == kTwoAreasSize)) {
        log.Append("Customer file ... \r\n");
        computed = Crc32(data.first(kAreaCrcSpan));
        if (length == kTwoAreasSize) {
            log.Append(Format("Block 2: Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n",
                              Crc32(data.subspan(kAreaSize, kAreaCrcSpan)),
                              StoredCrc(data, kTwoAreasSize)));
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
    if (computed != stored) {
        log.Append("CRC32 not match, pls. check Hex file!\r\n");
        return HexFileLoad::CrcMismatch;
    }
    std::copy_n(buffer.begin(), length, device.FlashImage.begin());
    device.FlashLength = length;
    device.FlashStart = flashStart;
    return HexFileLoad::Loaded;
}

}  // namespace ktp
