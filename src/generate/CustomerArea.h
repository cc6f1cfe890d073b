// SPDX-License-Identifier: Apache-2.0
// The customer areas: two areas of 62 rows of 16 bytes under the extended linear address
// 0x0001, filled with 32-byte customer records and closed by a 0xFF row and a CRC32 row. The
// area writer turns every appended row into an Intel HEX data line of HexLines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/DataList.h"
#include "state/FlashMap.h"
#include "state/RecordTable.h"

namespace ktp {

inline constexpr int kRowBytes = 16;
inline constexpr int kAreaBytes = static_cast<int>(kCustomerAreaSize);
inline constexpr int kAreaRows = kAreaBytes / kRowBytes;  // 60 data rows and two trailer rows
inline constexpr int kAreaCrcBytes = static_cast<int>(kAreaCrcOffset);
inline constexpr int kMaxRowsBeforeTrailer = 61;  // room test of the area writer
// The HEX file addresses the areas as offsets under the extended linear address 0x0001.
inline constexpr uint32_t kCustomerFlashBase = kCustomerFlashAddress & 0xFFFF0000u;
inline constexpr uint16_t kArea0Address = static_cast<uint16_t>(kCustomerFlashAddress);
inline constexpr uint16_t kArea1Address = static_cast<uint16_t>(kCustomerArea1Address);

inline constexpr std::string_view kNoRoomMessage = "Customer size is not enough!\r\n";

// First HEX address of an area (0 or 1).
inline uint16_t AreaAddress(int area) {
    return area == 0 ? kArea0Address : kArea1Address;
}

// The two's complement of the 8-bit sum of `bytes`: the record and line checksum.
uint8_t ChecksumOf(std::span<const uint8_t> bytes);
// A 32-byte record: `bytes` (at most 31), their checksum, 0xFF to the end.
std::vector<uint8_t> ChecksummedRecord(std::span<const uint8_t> bytes);

// One Intel HEX data line of 16 bytes, lowercase digits, no line end.
std::string BuildHexLine(uint16_t address, std::span<const uint8_t, kRowBytes> row);

// Start of a generate or import run: GenerateState as new, HexLines empty.
void ResetGenerateState(DataList& page);

// Appends `block` (a multiple of 32 bytes) as rows of the current area, switching to Area 1
// when Area 0 has no room. Returns false (and sets Failed) when Area 1 has no room either.
bool AppendRows(DataList& page, std::span<const uint8_t> block);

// Appends the two trailer lines of `area` to HexLines and empties AreaBuffer.
void CloseArea(DataList& page, int area);

// A long-form record (IsLongFormRecord: 0x38, 0x39, 0x41) announces a descriptor block in bytes
// 2 and 3 (low byte first), whatever its length byte says; the block follows the record in
// whole 32-byte records. Import and inspect both split the areas by this rule.
inline size_t AnnouncedBlockBytes(std::span<const uint8_t> record) {
    return record[2] | size_t{record[3]} << 8;
}
// The room a descriptor block of `bytes` takes: whole records.
inline size_t BlockRoom(size_t bytes) {
    return (bytes + kRecordSize - 1) / kRecordSize * kRecordSize;
}

// Closes the current area and logs every HEX line, in capitals: the end of a successful
// generate or import run.
void CloseAreaAndLogLines(DataList& page);

// Room test for `rows` that must land together in one area (a long string header and its
// block): switches to Area 1 when Area 0 has no room; returns false after logging the
// no-room message and emptying HexLines when Area 1 has none either.
bool ReserveRows(DataList& page, int rows);

}  // namespace ktp
