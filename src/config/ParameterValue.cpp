// SPDX-License-Identifier: Apache-2.0
#include "config/ParameterValue.h"

#include <algorithm>
#include <array>

#include "base/Text.h"

namespace ktp {

namespace {

// The units the catalogue writes after a parameter's name; "(DFP)" and the like are not one.
constexpr std::array<std::string_view, 3> kParameterUnits = {"mV", "mA", "mW"};

// Field `field` of the row's parameter line, from the RowTable that AddRow filled.
const std::string& RowField(const DataList& page, int row, int field) {
    return page.rowTable.Get(row, field + 2);
}

}  // namespace

std::string_view InputKindName(InputKind kind) {
    switch (kind) {
        case kDecimalRange:
            return "decimal";
        case kHexRange:
            return "hex";
        case kTextLength:
            return "text";
        case kOptionList:
            break;
    }
    return "option";
}

std::string UnitOfParameter(std::string_view name) {
    for (std::string_view unit : kParameterUnits) {
        const std::string suffix = "(" + std::string(unit) + ")";
        if (name.ends_with(suffix))
            return std::string(unit);
    }
    return {};
}

ParameterValue ParameterValueOf(const ParameterFields& line, std::string stored) {
    ParameterValue value;
    value.stored = std::move(stored);
    value.unit = UnitOfParameter(line.Field(0));
    switch (ReadHex(line.Field(2))) {
        case kDecimalRange:
            value.kind = kDecimalRange;
            value.number = ReadDec(value.stored);
            value.text = value.stored;
            return value;
        case kHexRange:
            value.kind = kHexRange;
            value.number = ReadHex(value.stored);
            value.text = value.stored;
            return value;
        case kTextLength:
            value.kind = kTextLength;
            value.text = value.stored;
            return value;
        default:
            break;
    }
    // Fields 4 to n are the options.
    const uint32_t index = ReadDec(value.stored);
    const uint64_t field = 4u + uint64_t{index};
    value.number = index;
    if (field < line.fields.size()) {
        value.label = line.Field(static_cast<int>(field));
        value.text = *value.label;
    } else {
        value.text = Format(kOptionNotInListFormat, index);
    }
    return value;
}

ParameterValue RowParameterValue(const DataList& page, int row) {
    // The RowTable holds n in slot 1 and the line's fields 0 to n from slot 2.
    ParameterFields line;
    line.n = static_cast<int>(std::min<uint32_t>(ReadDec(page.rowTable.Get(row, 1)), 254));
    for (int i = 0; i <= line.n; ++i)
        line.fields.push_back(RowField(page, row, i));
    return ParameterValueOf(line, page.values.RowValue(page.currentCommand, row));
}

}  // namespace ktp
