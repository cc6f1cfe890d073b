// SPDX-License-Identifier: Apache-2.0
#include "base/Crc32.h"

#include <array>

namespace ktp {

namespace {

// Entry i is byte i put through eight shift-and-xor steps with the reflected polynomial, so the
// main loop handles a whole byte per lookup.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

constexpr auto kTable = MakeTable();

uint32_t ReverseBits(uint32_t v) {
    uint32_t out = 0;
    for (int i = 0; i < 32; ++i) {
        out = (out << 1) | (v & 1u);
        v >>= 1;
    }
    return out;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t r = 0xFFFFFFFFu;
    for (uint8_t b : bytes)
        r = (r >> 8) ^ kTable[(r ^ b) & 0xFFu];
    // Empty input leaves r at 0xFFFFFFFF, which the reversal returns unchanged.
    return ReverseBits(r);
}

}  // namespace ktp
