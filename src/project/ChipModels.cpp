// SPDX-License-Identifier: Apache-2.0
#include "project/ChipModels.h"

namespace ktp {

const ChipModel& ChipModelOf(int number) {
    for (const ChipModel& model : kChipModels) {
        if (model.number == number)
            return model;
    }
    return kChipModels[0];
}

const ChipModel& ChipModelOfKind(ProductKind kind) {
    for (const ChipModel& model : kChipModels) {
        if (model.kind == kind)
            return model;
    }
    return kChipModels[0];
}

std::string_view ModelName(int number) {
    return ChipModelOf(number).name;
}

std::string_view DefaultListFile(int number) {
    return ChipModelOf(number).listFile;
}

std::optional<int> ModelNumber(std::string_view name) {
    for (const ChipModel& model : kChipModels) {
        if (model.name == name)
            return model.number;
    }
    return std::nullopt;
}

std::string ModelNamesText() {
    std::string text;
    for (size_t i = 0; i < kChipModels.size(); ++i) {
        if (i > 0)
            text += i + 1 == kChipModels.size() ? " or " : ", ";
        text += kChipModels[i].name;
    }
    return text;
}

}  // namespace ktp
