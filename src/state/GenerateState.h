// SPDX-License-Identifier: Apache-2.0
// The state of a generate or import run, shared by the generate run, the record encoders and
// the text import, and the run's output lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"

namespace ktp {

inline constexpr size_t kHexLinesCapacity = 126;
inline constexpr size_t kRecordSize = 32;
inline constexpr size_t kLongBufferSize = 256;
inline constexpr size_t kAreaBufferSize = 1008;  // 63 rows of 16 bytes

// The generator's output: at most 126 Intel HEX data lines of 16 bytes, without line ends.
using HexLines = std::vector<std::string>;

struct GenerateState {
    int AreaSelector = 0;   // 0 while Area 0 is filled, 1 after the switch
    int AddressOffset = 0;  // byte offset of the next row inside the current area
    int RowsUsed = 0;       // rows appended to the current area so far
    bool Failed = false;
    Result failure;  // why Failed was set
    bool LastItem = false;
    int WordIndex = 0;
    int SvidCount = 0;
    std::array<uint8_t, kRecordSize> RecordBuffer{};
    std::array<uint8_t, kLongBufferSize> LongBuffer{};
    std::array<uint8_t, kAreaBufferSize> AreaBuffer{};

    GenerateState() {
        RecordBuffer.fill(0xFF);
        LongBuffer.fill(0xFF);
        AreaBuffer.fill(0xFF);
    }

    // A cleared page starts the next run at the first row of Area 0.
    void RewindAreas() {
        AreaSelector = 0;
        AddressOffset = 0;
        RowsUsed = 0;
    }
};

}  // namespace ktp
