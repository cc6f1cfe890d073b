// SPDX-License-Identifier: Apache-2.0
// The chip models as data: one table of what the code asks of a model (its name and number as
// a project file writes them, its default list, what kind of product it is), read by every
// module that once knew the models by their numbers.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ktp {

// What a model is built into, as the VIF and its importer tell products apart.
enum class ProductKind {
    kPort,       // a source or dual-role port
    kAdapter,    // an alternate mode adapter
    kCablePlug,  // a cable plug (the VIF's cable product type)
    kSinkPort,   // a sink port
};

struct ChipModel {
    int number;  // as a project file writes it
    std::string_view name;
    std::string_view listFile;  // the default list in Files/
    ProductKind kind;
    std::string_view kindText;  // "a cable plug"
};

inline constexpr std::array<ChipModel, 4> kChipModels = {{
    {0, "KTP6190", "default6190.lst", ProductKind::kPort, "a source or dual-role port"},
    {1, "KTP5281", "default5281.lst", ProductKind::kAdapter, "an alternate mode adapter"},
    {2, "KTP5263", "default5263.lst", ProductKind::kCablePlug, "a cable plug"},
    {3, "KTP5265", "default5265.lst", ProductKind::kSinkPort, "a sink port"},
}};

// The names in number order, as the Project dialog lists them.
inline constexpr std::array<std::string_view, 4> kModelNames = {
    kChipModels[0].name, kChipModels[1].name, kChipModels[2].name, kChipModels[3].name};

// The model of `number`; every number that names none stands for the first model.
const ChipModel& ChipModelOf(int number);
// The first model of `kind`.
const ChipModel& ChipModelOfKind(ProductKind kind);
std::string_view ModelName(int number);
std::string_view DefaultListFile(int number);
// The model number of a name, exactly as listed; nullopt for an unknown name.
std::optional<int> ModelNumber(std::string_view name);
// "KTP6190, KTP5281, KTP5263 or KTP5265", for help texts and refusals.
std::string ModelNamesText();

}  // namespace ktp
