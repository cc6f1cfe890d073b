// SPDX-License-Identifier: Apache-2.0
#include "project/ChipModels.h"

namespace ktp {

namespace {

constexpr std::array<std::string_view, 4> kListFiles = {"default6190.lst", "default5281.lst",
                                                        "default5263.lst", "default5265.lst"};

size_t ModelIndex(int number) {
    return (number >= 1 && number <= 3) ? static_cast<size_t>(number) : 0;
}

}  // namespace

std::string_view ModelName(int number) {
    return kModelNames[ModelIndex(number)];
}

std::string_view DefaultListFile(int number) {
    return kListFiles[ModelIndex(number)];
}

std::optional<int> ModelNumber(std::string_view name) {
    for (size_t i = 0; i < kModelNames.size(); ++i) {
        if (kModelNames[i] == name)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace ktp
