// SPDX-License-Identifier: Apache-2.0
#include "config/ParameterValue.h"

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

ParameterValue RowParameterValue(const DataList& page, int row) {
    ParameterValue value;
    value.stored = page.values.RowValue(page.currentCommand, row);
    value.unit = UnitOfParameter(RowField(page, row, 0));
    const uint32_t kind = ReadHex(RowField(page, row, 2));
    switch (kind) {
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
    // Fields 4 to n are the options; the RowTable holds n in slot 1.
    const uint32_t index = ReadDec(value.stored);
    const uint64_t field = 4u + uint64_t{index};
    value.number = index;
    if (field <= ReadDec(page.rowTable.Get(row, 1))) {
        value.label = RowField(page, row, static_cast<int>(field));
        value.text = *value.label;
    } else {
        value.text = Format(kOptionNotInListFormat, index);
    }
    return value;
}

}  // namespace ktp
