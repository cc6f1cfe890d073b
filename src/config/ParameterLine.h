// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// A parameter line split at its commas: n is the number of commas consumed and `fields`
// holds fields 0 to n.
struct ParameterFields {
    int n = 0;
    std::vector<std::string> fields;

    const std::string& Field(int i) const;
};

// Parameter line fields: name, uninterpreted, input kind, default, options or limits.
enum InputKind { kOptionList = 0, kDecimalRange = 1, kHexRange = 2, kTextLength = 3 };

// A line yields at most 255 fields (n at most 254): past the 254th comma the rest of the line,
// commas included, is the last field.
ParameterFields SplitParameterLine(std::string_view line);

// Field 3 of the line, the default; empty when the line has fewer than four fields.
std::string DefaultOf(std::string_view line);

}  // namespace ktp
