// SPDX-License-Identifier: Apache-2.0
// One line of an Intel HEX file checked as a record: the one record reader behind both the
// decoder that shows a damaged file and the loader that refuses one before it is programmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

struct HexRecordLine {
    // Byte count, address (two bytes), type, data, checksum; empty when the line is no record.
    std::vector<uint8_t> bytes;
    // Why the line is not a sound record, as the decoder reports it; empty when sound. A record
    // whose checksum is wrong keeps its bytes.
    std::string problem;
};

// `line` without its line end (a CR before the LF is the caller's to remove).
HexRecordLine ReadHexRecordLine(std::string_view line);

}  // namespace ktp
