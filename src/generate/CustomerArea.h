// The customer areas: two areas of 62 rows of 16 bytes under the extended linear address
// 0x0001, filled with 32-byte customer records and closed by a 0xFF row and a CRC32 row. The
// area writer turns every appended row into an Intel HEX data line of HexLines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "state/DataList.h"

namespace ktp {

inline constexpr int kRowBytes = 16;
inline constexpr int kAreaRows = 62;                      // 60 data rows and two trailer rows
inline constexpr int kAreaBytes = kAreaRows * kRowBytes;  // 0x3E0
inline constexpr int kAreaCrcBytes = kAreaBytes - 4;      // the CRC32 covers offsets 0x000-0x3DB
inline constexpr int kMaxRowsBeforeTrailer = 61;          // room test of the area writer
inline constexpr uint16_t kArea0Address = 0xE000;
inline constexpr uint16_t kArea1Address = 0xE3E0;
inline constexpr uint32_t kCustomerFlashBase = 0x10000;  // extended linear address 0x0001

inline constexpr std::string_view kNoRoomMessage = "Customer size is not enough!\r\n";

// First HEX address of an area (0 or 1).
inline uint16_t AreaAddress(int area) {
    return area == 0 ? kArea0Address : kArea1Address;
}

// The two's complement of the 8-bit sum of `bytes`: the record and line checksum.
uint8_t ChecksumOf(std::span<const uint8_t> bytes);

// One Intel HEX data line of 16 bytes, lowercase digits, no line end.
std::string BuildHexLine(uint16_t address, std::span<const uint8_t, kRowBytes> row);

// Start of a generate or import run: GenerateState as new, HexLines empty.
void ResetGenerateState(DataList& page);

// Appends `block` (a multiple of 32 bytes) as rows of the current area, switching to Area 1
// when Area 0 has no room. Returns false (and sets Failed) when Area 1 has no room either.
bool AppendRows(DataList& page, std::span<const uint8_t> block);

// Appends the two trailer lines of `area` to HexLines and empties AreaBuffer.
void CloseArea(DataList& page, int area);

// Room test for `rows` that must land together in one area (a long string header and its
// block): switches to Area 1 when Area 0 has no room; returns false after logging the
// no-room message and emptying HexLines when Area 1 has none either.
bool ReserveRows(DataList& page, int rows);

}  // namespace ktp
