// SPDX-License-Identifier: Apache-2.0
// The chip's 128 KB flash as the tool uses it: two firmware banks, the two customer areas,
// each closed by its CRC32, and the bank marker. The generator lays out the areas and the
// device code programs and checks them by this one map.
#pragma once

#include <cstdint>

namespace ktp {

inline constexpr uint32_t kFlashSize = 0x20000;
inline constexpr uint32_t kSectorSize = 0x1000;

// The start of the 4 KB sector that holds `address`.
inline constexpr uint32_t SectorOf(uint32_t address) {
    return address & ~(kSectorSize - 1);
}

// A firmware image fills one bank; bank A starts at 0, bank B at 0xFC00.
inline constexpr uint32_t kFirmwareImageSize = 0xE000;
inline constexpr uint32_t kBankBTarget = 0xFC00;

// Customer Area 0 and Area 1, 62 rows of 16 bytes each. The last four bytes of an area hold
// the CRC32 (high byte first) of the bytes before them.
inline constexpr uint32_t kCustomerFlashAddress = 0x1E000;
inline constexpr uint32_t kCustomerAreaSize = 0x3E0;
inline constexpr uint32_t kCustomerArea1Address = kCustomerFlashAddress + kCustomerAreaSize;
inline constexpr uint32_t kAreaCrcOffset = kCustomerAreaSize - 4;
inline constexpr uint32_t kBothAreasSize = 2 * kCustomerAreaSize;

// The bank marker: the first byte of this page is 0xFF while bank A is in use.
inline constexpr uint32_t kBankMarkerSector = 0x1F000;
inline constexpr uint32_t kBankMarkerPage = 0x1F800;

}  // namespace ktp
