// SPDX-License-Identifier: Apache-2.0
// The chip models read from the data folder's default lists: the names their first lines give,
// the product kind their command sections make, the numbers they get, the lists that add no
// model, and project files of a model known by its list.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "base/TextFile.h"
#include "project/ChipModels.h"
#include "project/ProjectFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

// A list of `header` and the commands (identifier, sub-index, level) given.
std::string List(const std::string& header, const std::string& commands) {
    return header + "\r\nCommand section: one command a line.\r\n[COMMAND_LIST_START]\r\n" +
           commands + "[COMMAND_LIST_END]\r\n[SEGMENT_DATA_START]\r\n[SEGMENT_DATA_END]\r\n";
}

std::vector<std::string> Names(const ModelRegistry& models) {
    std::vector<std::string> names;
    for (const ChipModel& model : models.Models())
        names.push_back(std::to_string(model.number) + " " + model.name + " " + model.listFile);
    return names;
}

TEST(ChipModels, TheFirstLineNamesTheModel) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"KTP5263: cable plug controller (electronically marked cable).\r\n[", "KTP5263"},
        {"\xEF\xBB\xBFKTP5299:x\n", "KTP5299"},
        {"A-1_b:", "A-1_b"},
        {"KTP5299", std::nullopt},
        {": no name\r\n", std::nullopt},
        {"Small default list for tests: three commands\n", std::nullopt},
        {"KTP,5299: a comma would split the project entry\n", std::nullopt},
        {"{KTP5299}: braces too\n", std::nullopt},
        {std::string(29, 'K') + ": as long as a caption shows", std::string(29, 'K')},
        {std::string(30, 'K') + ": longer", std::nullopt},
        {"[COMMAND_LIST_START]\nKTP5299: not the first line\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(ModelNameOfList(text), name) << text;
}

TEST(ChipModels, TheCommandsMakeTheProductKind) {
    using enum ProductKind;
    const std::pair<std::string, std::optional<ProductKind>> cases[] = {
        // A cable identity wins over everything a port could also have.
        {"{Source Capabilities,0x00,0,0,1,PDO1}\r\n{Cable Identity,0x0B,0,0,0,0}\r\n", kCablePlug},
        {"{Cable Identity (PD 2.0), 0x0C ,0,0,0,0}\r\n", kCablePlug},
        {"{Sink,0x01,0,0,1,PDO1}\r\n{PDO1,0x01,1,1,0,0}\r\n{Source,0x00,0,0,1,PDO1}\r\n", kPort},
        // A sink whose identity answers with the AMA VDO is an adapter, one without is a sink.
        {"{Sink,0x01,0,0,1,PDO1}\r\n{Identity,0x02,0,0,0,0}\r\n{AMA VDO,0x02,4,1,0,0}\r\n",
         kAdapter},
        {"{Sink,0x01,0,0,1,PDO1}\r\n{Identity,0x02,0,0,0,0}\r\n{Product VDO,0x02,3,1,0,0}\r\n",
         kSinkPort},
        {"{Identity,0x02,0,0,0,0}\r\n{SVIDs,0x03,0,0,1,SVID0}\r\n", kAdapter},
        // Only commands count: a level the Project dialog drops is none, and so is a line
        // outside the section.
        {"{Sink,0x01,0,0,1,PDO1}\r\n{Dropped,0x0B,0,2,0,0}\r\n", kSinkPort},
        {"", std::nullopt},
        {"{Dropped,0x00,0,2,0,0}\r\n", std::nullopt},
    };
    for (const auto& [commands, kind] : cases)
        EXPECT_EQ(ProductKindOfList(List("KTP5299: x", commands)), kind) << commands;
    EXPECT_EQ(ProductKindOfList("KTP5299: x\r\n{Source,0x00,0,0,1,PDO1}\r\n"), std::nullopt);
    // The Project dialog lists the commands of a second section too.
    EXPECT_EQ(ProductKindOfList(List("KTP5299: x", "{Sink,0x01,0,0,1,PDO1}\r\n") +
                                "[COMMAND_LIST_START]\r\n{Cable Identity,0x0B,0,0,0,0}\r\n"),
              kCablePlug);
}

struct ModelRegistryTest : ::testing::Test, test::PageFixture {};

TEST_F(ModelRegistryTest, WithoutListsTheBuiltInModelsRemain) {
    EXPECT_EQ(Names(ModelsOf(page)), Names(ModelRegistry::BuiltIn()));
    EXPECT_EQ(Names(ModelRegistry::BuiltIn()),
              (std::vector<std::string>{"0 KTP6190 default6190.lst", "1 KTP5281 default5281.lst",
                                        "2 KTP5263 default5263.lst", "3 KTP5265 default5265.lst"}));
    EXPECT_EQ(ModelRegistry::BuiltIn().NamesText(), "KTP6190, KTP5281, KTP5263 or KTP5265");
}

TEST_F(ModelRegistryTest, ListsAddModelsNumberedByNameAndOddListsAreNamed) {
    const std::string source = "{Source,0x00,0,0,1,PDO1}\r\n";
    const std::string sink = "{Sink,0x01,0,0,1,PDO1}\r\n";
    // A list of a test keeps its model as built; a model's own list gives its facts.
    WriteList("default6190.lst", List("Small list for tests: x", sink));
    WriteList("default5281.lst", List("KTP5281: now a sink", sink));
    WriteList("default5263.lst", List("KTP5298: a built-in model's list", sink));
    // Further models are numbered by their names, not their files'.
    WriteList("defaultA.lst", List("KTPZ9: x", source));
    WriteList("defaultB.lst", List("KTPB2: x", sink));
    WriteList("default.lst", List("KTPC3: x", source));
    WriteList("defaultC.lst", List("KTP5265: a built-in name", source));
    WriteList("defaultD.lst", List("KTPB2: a second time", source));
    WriteList("defaultE.lst", List("Notes about lists", source));
    WriteList("defaultF.lst", List("KTPF6: x", ""));
    WriteList("defaultG.lst", std::string("KTPG7: x\r\n\0", 11));
    WriteList("other.lst", List("KTPX: x", source));
    WriteList("defaultH.txt", List("KTPY: x", source));
    std::filesystem::create_directories(dir / "Files" / "defaultI.lst");

    std::vector<std::string> notes;
    const ModelRegistry models = ModelsOf(page, &notes);
    EXPECT_EQ(Names(models),
              (std::vector<std::string>{"0 KTP6190 default6190.lst", "1 KTP5281 default5281.lst",
                                        "2 KTP5263 default5263.lst", "3 KTP5265 default5265.lst",
                                        "4 KTPB2 defaultB.lst", "5 KTPC3 default.lst",
                                        "6 KTPZ9 defaultA.lst"}));
    const auto kind = [&](std::string_view name) { return models.ByName(name)->kind; };
    EXPECT_EQ(kind("KTP6190"), ProductKind::kPort);
    EXPECT_EQ(kind("KTP5281"), ProductKind::kSinkPort);
    EXPECT_EQ(kind("KTP5263"), ProductKind::kCablePlug);
    EXPECT_EQ(kind("KTPB2"), ProductKind::kSinkPort);
    EXPECT_EQ(kind("KTPZ9"), ProductKind::kPort);
    EXPECT_EQ(models.NamesText(), "KTP6190, KTP5281, KTP5263, KTP5265, KTPB2, KTPC3 or KTPZ9");
    EXPECT_EQ(models.Of(99).name, "KTP6190");
    const std::string nul = FullPath(dir / "Files" / "defaultG.lst");
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "Files/default5263.lst names KTP5298 in its first line, but it is the list of "
                  "KTP5263; it stays KTP5263's list\r\n",
                  "Files/defaultE.lst lists no chip model: its first line does not name one "
                  "(NAME: description)\r\n",
                  "Files/defaultF.lst lists no chip model: its command section holds no "
                  "command\r\n",
                  "Files/defaultG.lst lists no chip model: NUL byte in line 2 of " + nul +
                      ", file not read\r\n",
                  "Files/defaultC.lst lists no chip model: it names KTP5265, whose list is "
                  "Files/default5265.lst\r\n",
                  "Files/defaultD.lst lists no chip model: it names KTPB2, whose list is "
                  "Files/defaultB.lst\r\n"}));
    EXPECT_EQ(log.Text(), "");
}

// Project files of a model known by its list: the name decides, since the number such a model
// gets follows the lists beside it. The built-in models' files keep their rules.
TEST_F(ModelRegistryTest, AProjectOfAListedModelIsKnownByItsName) {
    const std::string commands = "{Setting,0x07,0,0,0,0}\r\n";
    WriteList("default5299.lst", List("KTP5299: x", commands));
    const auto project = [](const std::string& entry) {
        return "[PROJECT_LIST_START]\r\r\n" + entry +
               "\r\r\n[PROJECT_LIST_END]\r\r\n\r\r\n[COMMAND_LIST_START]\r\r\n"
               "{Setting,0x07,0,0,0,0}\r\r\n[COMMAND_LIST_END]\r\r\n\r\r\n"
               "[DATA_VALUE_START]\r\r\n[DATA_VALUE_END]\r\r\n";
    };
    const std::string full = FullPath(dir / "p.xml");
    const struct {
        std::string entry;
        std::string refusal;  // empty: opens as KTP5299, number 4
    } cases[] = {
        {"{KTP5299, 4}", ""},
        {"{KTP5299, 0}", ""},
        {"{KTP5299, 9}", ""},
        {"{MyBoard, 4}",
         full + " names the chip MyBoard, which is no known chip model; not opened"},
        {"{KTP5265, 4}",
         full + " names the chip KTP5265 but the model number 4 of the KTP5299; not opened"},
        {"{KTP5281, 0}",
         full + " names the chip KTP5281 but the model number 0 of the KTP6190; not opened"},
        {"{KTP5265, 9}",
         full + " has the model number 9, which is no known chip model; not opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        test::WriteFile(dir / "p.xml", project(c.entry));
        log.Clear();
        const bool opened = OpenProject(page, dir / "p.xml");
        EXPECT_EQ(opened, c.refusal.empty());
        if (!opened) {
            EXPECT_EQ(log.Text(), c.refusal + "\r\n");
            continue;
        }
        EXPECT_EQ(page.chip.name, "KTP5299");
        EXPECT_EQ(page.chip.number, 4);
        EXPECT_EQ(page.tree.Text(page.rootItem), "KTP5299");
        ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "saved.xml"));
        EXPECT_EQ(test::ReadFile(dir / "saved.xml"), project("{KTP5299, 4}"));
    }

    // A model listed before it takes its number: its files still open as KTP5299, now 5.
    WriteList("default5200.lst", List("KTP5200: x", commands));
    test::WriteFile(dir / "p.xml", project("{KTP5299, 4}"));
    ASSERT_TRUE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(page.chip.name, "KTP5299");
    EXPECT_EQ(page.chip.number, 5);
    ASSERT_TRUE(SaveProject(page, kSaveFile, dir / "saved.xml"));
    EXPECT_EQ(test::ReadFile(dir / "saved.xml"), project("{KTP5299, 5}"));

    // Without its list the model is unknown, as any other name.
    std::filesystem::remove(dir / "Files" / "default5299.lst");
    std::filesystem::remove(dir / "Files" / "default5200.lst");
    log.Clear();
    EXPECT_FALSE(OpenProject(page, dir / "p.xml"));
    EXPECT_EQ(log.Text(),
              full + " has the model number 4, which is no known chip model; not opened\r\n");
}

}  // namespace
}  // namespace ktp
