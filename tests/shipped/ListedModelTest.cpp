// SPDX-License-Identifier: Apache-2.0
// The chip models come from the shipped lists: each list's first line and commands give the
// built-in table, and a list added for a fifth model, whose records reuse known identifiers,
// makes a model that is created, saved, reopened and generated without code.
#include <gtest/gtest.h>

#include "ShippedData.h"
#include "base/Text.h"
#include "generate/GenerateRun.h"
#include "project/ChipModels.h"
#include "project/ProjectFile.h"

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

// The shipped Files/ and default5299.lst, KTP5281's list under a header naming KTP5299.
struct FifthModel : ::testing::Test, PageFixture {
    FifthModel() {
        std::filesystem::copy(SourceFile("Files"), dir / "Files",
                              std::filesystem::copy_options::recursive);
        const std::string list = ReadFile(SourceFile("Files/default5281.lst"));
        WriteList("default5299.lst", "KTP5299: the adapter's list, added for a fifth model." +
                                         list.substr(list.find("\r\n")));
    }

    // A project of `model` with every command, made and saved as `ktpcli new --all` makes it.
    std::string NewProject(DataList& on, int model, const std::string& file) {
        ProjectDialogState state;
        ProjectDialog dialog(on, state);
        dialog.ModelChange(model);
        for (size_t i = 0; i < dialog.supportedRows().size(); ++i) {
            dialog.RecordSupportedSelection({static_cast<int>(i)});
            dialog.Add();
        }
        EXPECT_TRUE(dialog.Create());
        EXPECT_TRUE(SaveProject(on, kSaveFile, dir / file));
        return ReadFile(dir / file);
    }
};

TEST_F(FifthModel, IsListedCreatedSavedReopenedAndGenerated) {
    const ModelRegistry models = ModelsOf(page);
    ASSERT_EQ(models.Models().size(), 5u);
    EXPECT_EQ(Facts(models.Models()[4]),
              "4 KTP5299 default5299.lst an alternate mode adapter VIF 0");

    const std::string made = NewProject(page, 4, "KTP5299.xml");
    EXPECT_EQ(page.tree.Text(page.rootItem), "KTP5299");
    // The same records as the adapter's project; only the project entry names the model.
    StringLog adapterLog;
    DataList adapter(adapterLog, dir.path());
    const std::string adapterMade = NewProject(adapter, 1, "KTP5281.xml");
    EXPECT_EQ(ReplaceAll(made, "{KTP5299, 4}", "{KTP5281, 1}"), adapterMade);
    EXPECT_NE(made, adapterMade);

    StringLog reopenedLog;
    DataList reopened(reopenedLog, dir.path());
    ASSERT_TRUE(OpenProject(reopened, dir / "KTP5299.xml"));
    EXPECT_EQ(reopened.chip.name, "KTP5299");
    EXPECT_EQ(reopened.chip.number, 4);
    ASSERT_TRUE(SaveProject(reopened, kSaveFile, dir / "again.xml"));
    EXPECT_EQ(ReadFile(dir / "again.xml"), made);

    ASSERT_TRUE(BuildCustomerData(reopened)) << reopenedLog.Text();
    ASSERT_TRUE(BuildCustomerData(adapter)) << adapterLog.Text();
    EXPECT_FALSE(reopened.hexLines.empty());
    EXPECT_EQ(reopened.hexLines, adapter.hexLines);
}

}  // namespace
}  // namespace ktp::test
