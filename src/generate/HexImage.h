// SPDX-License-Identifier: Apache-2.0
// Reading a customer HEX file back: the bytes of both customer areas, with every line that
// is not a sound Intel HEX record reported instead of trusted blindly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generate/CustomerArea.h"

namespace ktp {

inline constexpr size_t kCustomerImageBytes = kBothAreasSize;

struct CustomerImage {
    // Both areas, 0xFF where no record wrote.
    std::array<uint8_t, kCustomerImageBytes> bytes;
    std::array<bool, kCustomerImageBytes> written{};
    // One text per problem found, "Line N: ..." where it belongs to a line.
    std::vector<std::string> problems;
    int dataRecords = 0;
    size_t bytesOutside = 0;  // data bytes outside the customer areas (a firmware image)

    CustomerImage() { bytes.fill(0xFF); }
    bool AreaWritten(int area) const;
};

// Parses Intel HEX text (data, end-of-file, extended segment and linear address records;
// start address records are ignored). Malformed, truncated or mis-summed lines are reported;
// a line whose checksum is wrong still supplies its data, so that a damaged file can be seen.
// Of each kind of problem the first kShownRepeats lines are reported, the rest counted in one
// kMoreLinesFormat problem.
CustomerImage ReadCustomerHex(std::string_view text);
inline constexpr const char* kMoreLinesFormat = "%zu more lines: %s";

}  // namespace ktp
