// SPDX-License-Identifier: Apache-2.0
// A parameter row's stored value as data, for `show` and its JSON: the number it stands for,
// its unit, the option it names, and a text that never hides what is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/ParameterLine.h"
#include "state/DataList.h"

namespace ktp {

struct ParameterValue {
    InputKind kind = kOptionList;  // an unknown input kind is shown as an option list
    std::string stored;            // the ValueTable text
    // Option list: the stored index. Decimal or hexadecimal range: the stored text read in its
    // base, as the generator reads it. Text: none.
    std::optional<uint32_t> number;
    // Option list: the text of the option the index names; none when it names no option.
    std::optional<std::string> label;
    std::string unit;  // "mV", "mA" or "mW" when the parameter's name ends in it, as "(mV)"
    // As `show` prints it: the list's text, or, for an index that names no option,
    // kOptionNotInListFormat (where the parameter list shows an empty cell).
    std::string text;
};

inline constexpr const char* kOptionNotInListFormat = "%u (not in the list)";

// The name of an input kind, as the JSON output calls it: "option", "decimal", "hex", "text".
std::string_view InputKindName(InputKind kind);

// The unit at the end of a parameter's name ("Voltage (mV)" gives "mV"); empty for none.
std::string UnitOfParameter(std::string_view name);

// The value `stored` of a parameter whose catalogue line is `line`, as data.
ParameterValue ParameterValueOf(const ParameterFields& line, std::string stored);

// Row `row` of the parameter list shown for CurrentCommand (ShowCommand), as data.
ParameterValue RowParameterValue(const DataList& page, int row);

}  // namespace ktp
