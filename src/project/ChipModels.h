// SPDX-License-Identifier: Apache-2.0
// The four chip models and their default list files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {

inline constexpr std::array<std::string_view, 4> kModelNames = {"KTP6190", "KTP5281", "KTP5263",
                                                                "KTP5265"};

// Every number other than 1, 2 and 3 stands for KTP6190.
std::string_view ModelName(int number);
std::string_view DefaultListFile(int number);
// The model number of a name, exactly as listed; nullopt for an unknown name.
std::optional<int> ModelNumber(std::string_view name);

}  // namespace ktp
