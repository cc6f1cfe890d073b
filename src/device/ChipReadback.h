// SPDX-License-Identifier: Apache-2.0
// Reading both customer areas back from the chip, as whole bytes, and checking each area's
// CRC32 against the one it stores. The bytes go to the generator's HEX writer, inspect, diff
// and production verification; this module hands them over and knows nothing of their records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/Log.h"
#include "device/DeviceSession.h"

namespace ktp {

inline constexpr uint32_t kChipAreaBytes = 0x3E0;  // 62 rows of 16 bytes
inline constexpr uint32_t kChipAreasBytes = 2 * kChipAreaBytes;
inline constexpr uint32_t kChipAreaCrcSpan = kChipAreaBytes - 4;

using ChipAreas = std::array<uint8_t, kChipAreasBytes>;

// Area 0 or 1 of `areas`.
std::span<const uint8_t, kChipAreaBytes> ChipArea(const ChipAreas& areas, size_t index);

// Reads flash 0x1E000-0x1E7BF page by page. A page read that did not reach the chip is tried
// again; when it keeps failing, "Read flash page at <address> failed.\r\n" is logged and nothing
// is returned, so that bytes never stand for a read that did not happen.
std::optional<ChipAreas> ReadCustomerAreas(LogSink& log, DeviceSession& session, uint8_t port,
                                           uint8_t slave);

// The CRC32 over an area's first 988 bytes, as the generator seals it.
uint32_t AreaCrc(std::span<const uint8_t, kChipAreaBytes> area);

// Logs "Area N CRC32 = xxxxxxxx\r\n" for each area that is not erased, or "Area N is empty.\r\n",
// and "Area N fails its CRC32: stored xxxxxxxx.\r\n" when the stored CRC differs. Returns false
// when an area fails.
bool CheckAreaCrcs(LogSink& log, const ChipAreas& areas);

}  // namespace ktp
