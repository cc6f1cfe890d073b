// SPDX-License-Identifier: Apache-2.0
// The shipped projects generate: every model with all its commands, and with every product
// type choice, fills Area 0 with one record per command or group and writes its HEX file.
#include <gtest/gtest.h>

#include <utility>

#include "ShippedData.h"
#include "base/Text.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "config/ProjectEdit.h"
#include "generate/CustomerDiff.h"
#include "generate/GenerateRun.h"
#include "generate/HexImage.h"
#include "generate/RecordView.h"

namespace ktp::test {
namespace {

using Record = std::pair<int, int>;  // identifier byte, length byte

// The bytes of the data rows of HexLines, without the trailer rows.
std::vector<uint8_t> DataBytes(const HexLines& lines) {
    std::vector<uint8_t> data;
    for (const std::string& line : lines) {
        const uint32_t address = ReadHex(line.substr(3, 4));
        if (address >= 0xE3C0)
            continue;  // trailer rows
        for (size_t i = 9; i + 2 <= 41; i += 2)
            data.push_back(static_cast<uint8_t>(ReadHex(line.substr(i, 2))));
    }
    return data;
}

// The records of the data rows of HexLines: identifier and length of each, a long Billboard
// descriptor block counted with its header.
std::vector<Record> RecordsOf(const HexLines& lines) {
    const std::vector<uint8_t> data = DataBytes(lines);
    std::vector<Record> records;
    for (size_t at = 0; at + 32 <= data.size(); at += 32) {
        const int length = data[at];
        const int id = data[at + 1];
        records.emplace_back(id, length);
        if (id == 0x41 && length == 3)
            at += (static_cast<unsigned>(data[at + 2] | data[at + 3] << 8) + 31u) & ~31u;
    }
    return records;
}

// What the tree should write: one record per group of word-carrying siblings, one per other
// command, none for a DisplayPort word that is all zero.
std::vector<Record> ExpectedRecords(const DataList& page) {
    std::vector<Record> records;
    for (ItemId item : page.tree.Children(page.rootItem)) {
        const int r = page.tree.Data(item);
        const int id = RecordIdentifier(page.commands.Get(r));
        const auto& children = page.tree.Children(item);
        if (id <= 0x03 || id == 0x0B || id == 0x0C) {
            if (children.empty())
                continue;
            const int n = static_cast<int>(children.size());
            records.emplace_back(id, 1 + 4 * (id == 0x03 ? (n + 1) / 2 : n));
            continue;
        }
        const int count = static_cast<int>(ReadDec(page.values.Get(r, 1)));
        const std::string& first = page.values.Get(r, 2);
        switch (id) {
            case 0x07:
                records.emplace_back(id, 5);
                break;
            case 0x08:
            case 0x0D: {
                bool zero = true;
                for (int k = 2; k < count + 2; ++k)
                    zero = zero && ReadDec(page.values.Get(r, k)) == 0;
                if (!zero)
                    records.emplace_back(id, 5);
                break;
            }
            case 0x40:
            case 0x42:
                records.emplace_back(id, 2 * static_cast<int>(first.size()) + 5);
                break;
            case 0x41:
                records.emplace_back(
                    id, first.size() < 12 ? 2 * static_cast<int>(first.size()) + 7 : 3);
                break;
            case 0x50:
                records.emplace_back(id, 3 * static_cast<int>(ReadDec(first)) + 4);
                break;
            case 0xFD:
                records.emplace_back(id, static_cast<int>(ReadDec(page.values.Get(r, 5))) + 6);
                break;
            default:
                ADD_FAILURE() << "unexpected command " << id;
        }
    }
    return records;
}

// Runs a HEX generation and checks that it succeeded inside Area 0.
void ExpectGeneratedInAreaZero(ShippedPage& fixture, const std::string& file) {
    fixture.log.Take();
    const auto path = fixture.dir / file;
    ASSERT_TRUE(GenerateCustomerData(fixture.page, kRunHex, path)) << fixture.log.Text();
    const std::string log = fixture.log.Take();
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_NE(log.find("Generated hex file to:\r\n"), std::string::npos);
    const HexLines& lines = fixture.page.hexLines;
    ASSERT_GE(lines.size(), 4u);
    // No switch to Area 1: the run ends with Area 0's trailer rows.
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), ":10E3C000");
    EXPECT_EQ(lines.back().substr(0, 9), ":10E3D000");
    EXPECT_FALSE(ReadFile(path).empty());
}

class GenerateShippedTestPerModel : public ::testing::TestWithParam<Model> {};

TEST_P(GenerateShippedTestPerModel, EveryModelWithAllCommandsWritesOneRecordPerCommandInAreaZero) {
    const Model& model = GetParam();
    ShippedPage fixture;
    ASSERT_TRUE(CreateWithAllCommands(fixture.page, model.number));
    ExpectGeneratedInAreaZero(fixture, std::string(model.name) + ".hex");
    EXPECT_EQ(RecordsOf(fixture.page.hexLines), ExpectedRecords(fixture.page));
}

TEST_P(GenerateShippedTestPerModel, EveryProductTypeChoiceGeneratesItsVdoInTheIdentityRecord) {
    const Model& model = GetParam();
    ShippedPage fixture;
    DataList& page = fixture.page;
    ASSERT_TRUE(CreateWithAllCommands(page, model.number));
    ForEachProductTypeChoice(page, [&](int id, int, int, int r) {
        ExpectGeneratedInAreaZero(fixture, "choice.hex");
        const auto records = RecordsOf(page.hexLines);
        EXPECT_EQ(records, ExpectedRecords(page));
        EXPECT_NE(std::find(records.begin(), records.end(), Record{id, r >= 0 ? 17 : 13}),
                  records.end());
    });
}

// What a view shows beside each command is what the generator writes: every command's record,
// through its checksum (a group's record holds other bytes behind it), stands in the rows.
TEST_P(GenerateShippedTestPerModel, EachCommandsRecordViewIsWhatTheGeneratorWrites) {
    ShippedPage fixture;
    DataList& page = fixture.page;
    ASSERT_TRUE(CreateWithAllCommands(page, GetParam().number));
    // A long product string takes a header record and a descriptor block; two SVIDs more (a
    // cable's list starts without one) share a word.
    for (ItemId item : page.tree.PreOrder(page.rootItem)) {
        const CommandRecord& record = page.commands.Get(page.tree.Data(item));
        if (item != page.rootItem && RecordIdentifier(record) == 0x41)
            page.values.SetRowValue(page.tree.Data(item), 0, "A product string that is long");
        if (item != page.rootItem && RecordIdentifier(record) == 0x03 &&
            RecordSubIndex(record) == 0) {
            ASSERT_TRUE(AddSubItem(page, item));
            ASSERT_TRUE(AddSubItem(page, item));
            const auto& svids = page.tree.Children(item);
            ASSERT_GE(svids.size(), 2u);
            page.values.SetRowValue(page.tree.Data(svids[svids.size() - 2]), 0, "0x1234");
            page.values.SetRowValue(page.tree.Data(svids.back()), 0, "0xABCD");
        }
    }
    ExpectGeneratedInAreaZero(fixture, "view.hex");
    const std::vector<uint8_t> data = DataBytes(page.hexLines);
    const auto written = [&](const std::vector<uint8_t>& bytes, size_t count) {
        for (size_t at = 0; at + count <= data.size(); at += 32) {
            if (std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count),
                           data.begin() + static_cast<ptrdiff_t>(at)))
                return true;
        }
        return false;
    };
    size_t shown = 0;
    for (ItemId item : page.tree.PreOrder(page.rootItem)) {
        const RecordView view = RecordViewOf(page, item);
        const std::string path = ItemPath(page.tree, item);
        EXPECT_EQ(view.refusal, "") << path;
        if (view.bytes.empty())
            continue;
        ++shown;
        const size_t significant = view.bytes.size() > 32 ? view.bytes.size() : view.bytes[0] + 2u;
        EXPECT_TRUE(written(view.bytes, significant)) << path;
        for (const RecordView::Word& word : view.words)
            EXPECT_EQ(view.bytes.at(word.offset + 3), word.value >> 24) << path;
    }
    EXPECT_GE(shown, ExpectedRecords(page).size());
}

// The lists' texts may change (names, labels, defaults); a saved project's bytes must not. Each
// project saved before the lists named their fields as USB PD does generates the HEX it generated
// then, and each shipped example differs from its old self only where it was fixed on purpose.
TEST_P(GenerateShippedTestPerModel, SavedProjectsKeepTheirBytesAndExamplesChangeOnlyOnPurpose) {
    const Model& model = GetParam();
    const std::string name(model.name);
    const std::filesystem::path saved = SourceFile("tests/data/saved-projects");
    ShippedPage fixture;
    std::filesystem::copy_file(saved / (name + ".xml"), fixture.dir / "saved.xml");
    std::filesystem::copy_file(SourceFile("examples/" + name + ".xml"), fixture.dir / "now.xml");
    std::string out;
    ASSERT_EQ(RunCli(fixture.dir.path(), "generate saved.xml -o saved.hex", &out), 0) << out;
    ASSERT_EQ(RunCli(fixture.dir.path(), "generate now.xml -o now.hex", &out), 0) << out;
    const std::string before = ReadFile(saved / (name + ".hex"));
    EXPECT_EQ(ReadFile(fixture.dir / "saved.hex"), before);

    std::vector<std::string> changed;
    for (const std::string& line : DiffCustomerImages(
             ReadCustomerHex(before), ReadCustomerHex(ReadFile(fixture.dir / "now.hex")))) {
        if (line.find("CRC32") == std::string::npos && line.find("checksum") == std::string::npos)
            changed.push_back(line);
    }
    std::vector<std::string> expected;
    if (name == "KTP5281") {
        // The adapter is powered from VBUS, and as a plug it offers its UFP_D pin assignments
        // C, D and E in bits 15-8, where a host reads them.
        const std::string dp =
            "0x08 DisplayPort capabilities word: Word: DisplayPort capabilities word: ";
        const std::string plug = " (DFP_D receptacle or UFP_D plug) (bit ";
        const std::string receptacle = " (UFP_D receptacle or DFP_D plug) (bit ";
        expected = {
            "0x02 Vendor defined objects (Discover Identity): VDO 4: AMA VDO: VBUS Required "
            "(bit 3): 0 -> 1",
            dp + "Pin Assignment C" + plug + "10): 0 -> 1",
            dp + "Pin Assignment D" + plug + "11): 0 -> 1",
            dp + "Pin Assignment E" + plug + "12): 0 -> 1",
            dp + "Pin Assignment C" + receptacle + "18): 1 -> 0",
            dp + "Pin Assignment D" + receptacle + "19): 1 -> 0",
            dp + "Pin Assignment E" + receptacle + "20): 1 -> 0",
        };
    }
    EXPECT_EQ(changed, expected);
}

INSTANTIATE_TEST_SUITE_P(Models, GenerateShippedTestPerModel, ::testing::ValuesIn(kModels),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ktp::test
