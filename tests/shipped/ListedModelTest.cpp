// SPDX-License-Identifier: Apache-2.0
// The chip models come from the shipped lists: each list's first line and commands give the
// built-in table.
#include <gtest/gtest.h>

#include "ShippedData.h"
#include "project/ChipModels.h"

namespace ktp::test {
namespace {

std::string Facts(const ChipModel& model) {
    return std::to_string(model.number) + " " + model.name + " " + model.listFile + " " +
           std::string(model.kindText) + " VIF " + std::to_string(model.vifProductType) +
           (model.builtIn ? " built-in" : "");
}

TEST(ListedModels, TheShippedListsGiveTheBuiltInTable) {
    for (const ChipModel& model : ModelRegistry::BuiltIn().Models()) {
        SCOPED_TRACE(model.name);
        const std::string list = ReadFile(SourceFile("Files/" + model.listFile));
        EXPECT_EQ(ModelNameOfList(list), model.name);
        EXPECT_EQ(ProductKindOfList(list), model.kind);
    }
    std::vector<std::string> notes;
    const ModelRegistry shipped = ReadModelRegistry(SourceFile("Files").parent_path(), &notes);
    std::vector<std::string> read, builtIn;
    for (const ChipModel& model : shipped.Models())
        read.push_back(Facts(model));
    for (const ChipModel& model : ModelRegistry::BuiltIn().Models())
        builtIn.push_back(Facts(model));
    EXPECT_EQ(read, builtIn);
    EXPECT_EQ(notes, std::vector<std::string>{});
}

}  // namespace
}  // namespace ktp::test
