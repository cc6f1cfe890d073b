// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ktp {

// The customer area checksum: the reflected CRC-32 table of polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, no final XOR, the 32-bit result bit-reversed. "123456789" gives 0x9B63D02C.
uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace ktp
