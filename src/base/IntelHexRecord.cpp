// SPDX-License-Identifier: Apache-2.0
#include "base/IntelHexRecord.h"

#include "base/Text.h"

namespace ktp {

// Checks in order (leading colon, even digit count, length, checksum) and stops at the first
// failure, so `problem` names only that one.
HexRecordLine ReadHexRecordLine(std::string_view line) {
    HexRecordLine record;
    if (line.empty()) {
        record.problem = "empty line";
        return record;
    }
    if (line[0] != ':') {
        record.problem = "does not start with ':'";
        return record;
    }
    std::vector<uint8_t> bytes;
    // After the colon an odd digit count is refused before decoding, and the loop stops at the
    // first pair that is not hexadecimal.
    bool hex = (line.size() - 1) % 2 == 0;
    for (size_t i = 1; hex && i + 1 < line.size(); i += 2) {
        const auto high = HexDigit(line[i]);
        const auto low = HexDigit(line[i + 1]);
        hex = high && low;
        if (hex)
            bytes.push_back(static_cast<uint8_t>(*high << 4 | *low));
    }
    if (!hex) {
        record.problem = "not an even number of hexadecimal digits";
        return record;
    }
    // Five bytes: count, two address bytes, type and checksum, with no data.
    if (bytes.size() < 5) {
        record.problem = "too short for a record";
        return record;
    }
    const size_t count = bytes[0];
    // A count of 0x02 needs exactly 7 bytes.
    if (bytes.size() != count + 5) {
        record.problem = Format("byte count %zu, data bytes present: %zu (truncated or too long)",
                                count, bytes.size() - 5);
        return record;
    }
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    // Byte sums 0x1FE: 0xFE mod 256, 0x100 - 0xFE = 0x02; a sum of 0x200 gives 0x100, cast to
    // 0x00.
    const auto expected = static_cast<uint8_t>(0x100 - sum % 256);
    if (expected != bytes.back())
        record.problem = Format("checksum 0x%02X, expected 0x%02X", bytes.back(), expected);
    record.bytes = std::move(bytes);
    return record;
}

}  // namespace ktp
