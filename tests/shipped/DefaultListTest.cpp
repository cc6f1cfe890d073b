// SPDX-License-Identifier: Apache-2.0
// The shipped default lists: every block gives exactly what its encoder reads, in bit fields
// that hold every allowed value, with defaults inside the limits; Create builds every command
// of every model without a complaint, in the tree shape the shape editors rely on.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ShippedData.h"
#include "base/Text.h"
#include "config/Catalogue.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "generate/WordLayouts.h"
#include "project/EntryLine.h"
#include "state/RecordTable.h"

namespace ktp::test {
namespace {

bool AllDigits(const std::string& text, int base) {
    if (text.empty())
        return false;
    std::string_view digits = text;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    for (char c : digits) {
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c)))) {
            return false;
        }
    }
    return true;
}

// Checks one parameter line against the slot its encoder reads; returns the problems found.
std::vector<std::string> CheckParameter(const std::string& line, const SlotField& slot) {
    std::vector<std::string> problems;
    const ParameterFields f = SplitParameterLine(line);
    auto problem = [&](const std::string& what) { problems.push_back(what + ": " + line); };
    if (f.Field(0).empty() || f.Field(1).empty())
        problem("name and help text are required");
    const uint32_t kind = ReadHex(f.Field(2));
    const std::string& def = f.Field(3);
    if (!AllDigits(f.Field(2), 16))
        problem("input kind is not a number");
    switch (kind) {
        case kOptionList: {
            const int options = f.n - 3;
            if (options < 1) {
                problem("option list without options");
                break;
            }
            if (!AllDigits(def, 10) || ReadDec(def) >= static_cast<uint32_t>(options)) {
                problem("default names no option");
            }
            if (slot.read == SlotField::kText)
                problem("a text slot holds an option list");
            if (static_cast<uint32_t>(options - 1) > slot.maxField)
                problem("options overflow the field");
            // An option index is stored in decimal; read as hex it only agrees up to 9.
            if (slot.read == SlotField::kHex && options > 10)
                problem("hex slot with more than 10 options");
            break;
        }
        case kDecimalRange:
        case kHexRange: {
            const int base = kind == kDecimalRange ? 10 : 16;
            if (f.n != 5)
                problem("a range needs exactly a minimum and a maximum");
            if (slot.read != (kind == kDecimalRange ? SlotField::kDec : SlotField::kHex)) {
                problem("input base differs from the base the encoder reads");
            }
            if (!AllDigits(f.Field(4), base) || !AllDigits(f.Field(5), base) ||
                !AllDigits(def, base)) {
                problem("limits and default must be plain numbers");
            }
            const uint32_t lo = ReadUnsigned(f.Field(4), base);
            const uint32_t hi = ReadUnsigned(f.Field(5), base);
            const uint32_t value = ReadUnsigned(def, base);
            if (lo > hi || value < lo || value > hi)
                problem("default outside its limits");
            if (hi / slot.unit > slot.maxField)
                problem("maximum overflows the field");
            if (value % slot.unit != 0)
                problem("default is not a whole number of field units");
            break;
        }
        case kTextLength:
            if (f.n != 4)
                problem("a text needs exactly its length");
            if (slot.read != SlotField::kText)
                problem("a text in a numeric slot");
            if (!AllDigits(f.Field(4), 10) || ReadDec(f.Field(4)) > slot.maxField) {
                problem("text length above what the record holds");
            }
            if (def.size() > ReadDec(f.Field(4)))
                problem("default text longer than its limit");
            break;
        default:
            problem("unknown input kind");
    }
    return problems;
}

class ShippedListTestPerModel : public ::testing::TestWithParam<Model> {};

TEST_P(ShippedListTestPerModel, EveryBlockGivesExactlyWhatItsEncoderReadsWithinItsFields) {
    const Model& model = GetParam();
    ShippedPage fixture;
    LoadSegmentData(fixture.page, model.file);
    EXPECT_EQ(fixture.log.Text(), "");
    int blocks = 0;
    for (int id = 0; id < kIdentifiers; ++id) {
        for (int sub = 0; sub < kSubIndices; ++sub) {
            if (fixture.page.subBlocks.Line(id, sub, 0).empty())
                continue;
            ++blocks;
            SCOPED_TRACE(Format("block 0x%02X/%d", id, sub));
            const auto lines = BlockLines(fixture.page, id, sub);
            // No stored line past the parameter lines: nothing that the editor would cut.
            EXPECT_TRUE(
                fixture.page.subBlocks.Line(id, sub, static_cast<int>(lines.size())).empty());
            const auto layout = EncoderLayout(id, sub);
            ASSERT_TRUE(layout.has_value()) << "no encoder reads this block";
            ASSERT_EQ(lines.size(), layout->size());
            for (size_t i = 0; i < lines.size(); ++i) {
                for (const auto& p : CheckParameter(lines[i], (*layout)[i]))
                    ADD_FAILURE() << p;
            }
        }
    }
    EXPECT_GT(blocks, 3);
}

TEST_P(ShippedListTestPerModel, VariantAndGroupBlocksAgreeWithTheirChoices) {
    const Model& model = GetParam();
    ShippedPage fixture;
    LoadSegmentData(fixture.page, model.file);
    for (int id : {0x00, 0x01}) {
        if (BlockLines(fixture.page, id, 1).empty())
            continue;
        // Supply type choice k shows block k + 1, whose own default must be k again.
        for (int k = 0; k < 3; ++k) {
            const auto lines = BlockLines(fixture.page, id, k + 1);
            ASSERT_FALSE(lines.empty()) << "variant " << k << " of 0x0" << id << " has no block";
            const ParameterFields row0 = SplitParameterLine(lines[0]);
            EXPECT_EQ(row0.n - 3, 3);
            EXPECT_EQ(row0.Field(3), std::to_string(k));
        }
    }
    const auto group = BlockLines(fixture.page, 0x50, 0);
    if (!group.empty()) {
        // Choice k shows 3(k+1)+1 rows: every choice has its rows, none more.
        const int choices = SplitParameterLine(group[0]).n - 3;
        EXPECT_LE(choices, 8);
        EXPECT_EQ(group.size(), static_cast<size_t>(3 * choices + 1));
    }
}

TEST(ShippedListTest, LoadingOneModelAfterAnotherLeavesNoStaleLines) {
    // The catalogue is never emptied between loads: a block of a later model must overwrite the
    // whole block of an earlier one, and no file may leave the block parser inside a block.
    std::map<std::string_view, std::vector<std::vector<std::string>>> alone;
    for (const Model& model : kModels) {
        ShippedPage fixture;
        LoadSegmentData(fixture.page, model.file);
        EXPECT_FALSE(fixture.page.subBlocks.inBlock);
        auto& blocks = alone[model.file];
        for (int id = 0; id < kIdentifiers; ++id) {
            for (int sub = 0; sub < kSubIndices; ++sub)
                blocks.push_back(BlockLines(fixture.page, id, sub));
        }
    }
    for (const Model& first : kModels) {
        for (const Model& second : kModels) {
            SCOPED_TRACE(std::string(first.name) + " then " + std::string(second.name));
            ShippedPage fixture;
            LoadSegmentData(fixture.page, first.file);
            LoadSegmentData(fixture.page, second.file);
            const auto& expected = alone[second.file];
            for (int id = 0; id < kIdentifiers; ++id) {
                for (int sub = 0; sub < kSubIndices; ++sub) {
                    const auto& want = expected[static_cast<size_t>(id * kSubIndices + sub)];
                    if (!want.empty()) {
                        EXPECT_EQ(BlockLines(fixture.page, id, sub), want);
                    }
                }
            }
        }
    }
}

TEST_P(ShippedListTestPerModel, CommandSectionsFollowTheEditorsRules) {
    const Model& model = GetParam();
    const std::string bytes = ReadFile(SourceFile("Files/" + std::string(model.file)));
    std::vector<std::vector<std::string>> lines;
    bool inSection = false;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        const std::string line = bytes.substr(start, end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (HasMarker(line, "COMMAND_LIST_END"))
            inSection = false;
        if (!line.empty() && inSection)
            lines.push_back(SplitEntryLine(line));
        if (HasMarker(line, "COMMAND_LIST_START"))
            inSection = true;
    }
    ASSERT_FALSE(lines.empty());
    std::set<std::string> names;
    std::set<std::string> groupIdentifiers;
    for (const auto& f : lines) {
        ASSERT_EQ(f.size(), 6u) << f[0];
        const std::string& id = f[1];
        EXPECT_EQ(RemoveBlanks(id), id);
        EXPECT_EQ(id.substr(0, 2), "0x") << id;
        EXPECT_EQ(id, ToUpper(id.substr(2)).insert(0, "0x")) << "one spelling in every list";
        EXPECT_TRUE(f[3] == "0" || f[3] == "1") << f[0];
        if (f[3] == "0") {
            EXPECT_TRUE(names.insert(f[0]).second) << "Create adds a name twice: " << f[0];
            groupIdentifiers.insert(id);
        } else {
            EXPECT_TRUE(groupIdentifiers.count(id)) << "sub-item of no command: " << f[0];
        }
        const uint32_t mask = ReadDec(f[4]);
        if (mask & 1u) {
            // Add takes the prefix and first number from the seed: a name and one digit.
            ASSERT_GE(f[5].size(), 2u);
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(f[5].back()))) << f[5];
            EXPECT_EQ(f[2], "0") << "a command with sub-items encodes nothing itself";
        } else {
            EXPECT_EQ(f[5], "0");
        }
    }
}

TEST_P(ShippedListTestPerModel, CreateWithAllCommandsFillsEveryRecordWithItsDefaults) {
    const Model& model = GetParam();
    ShippedPage fixture;
    DataList& page = fixture.page;
    ASSERT_TRUE(CreateWithAllCommands(page, model.number));
    EXPECT_EQ(fixture.log.Text(), "");
    EXPECT_EQ(page.tree.Text(page.rootItem), model.name);
    const auto items = page.tree.PreOrder(page.rootItem);
    ASSERT_GT(items.size(), 2u);
    for (size_t i = 1; i < items.size(); ++i) {
        const int r = page.tree.Data(items[i]);
        const CommandRecord& record = page.commands.Get(r);
        SCOPED_TRACE(record.name());
        const int id = RecordIdentifier(record);
        const int sub = RecordSubIndex(record);
        const auto layout = EncoderLayout(id, sub);
        ASSERT_TRUE(layout.has_value());
        const auto lines = BlockLines(page, id, sub);
        ASSERT_EQ(lines.size(), layout->size());
        EXPECT_EQ(page.values.Get(r, 1), std::to_string(lines.size()));
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(page.values.Get(r, static_cast<int>(k) + 2), DefaultOf(lines[k]));
        }
    }
}

TEST(ShippedListTest, ProductTypeCommandsHaveTwoFixedSiblingsAndTheMatchingVdoItem) {
    int productTypeCommands = 0;
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        ShippedPage fixture;
        DataList& page = fixture.page;
        ASSERT_TRUE(CreateWithAllCommands(page, model.number));
        for (ItemId item : page.tree.PreOrder(page.rootItem)) {
            const int r = page.tree.Data(item);
            const CommandRecord& record = page.commands.Get(r);
            const int id = RecordIdentifier(record);
            if (id != 0x02 && id != 0x0B && id != 0x0C)
                continue;
            if (record.subIndex() != "1")
                continue;
            ++productTypeCommands;
            SCOPED_TRACE(record.name());
            // The product type logic deletes every sibling after these two.
            const ItemId certStat = page.tree.NextSibling(item);
            ASSERT_NE(certStat, kNoItem);
            const ItemId product = page.tree.NextSibling(certStat);
            ASSERT_NE(product, kNoItem);
            EXPECT_EQ(page.commands.Get(page.tree.Data(certStat)).subIndex(), "2");
            EXPECT_EQ(page.commands.Get(page.tree.Data(product)).subIndex(), "3");
            EXPECT_EQ(page.tree.PrevSibling(item), kNoItem);

            // The default tree holds exactly the VDO item that the default choices call for.
            const int ufp = static_cast<int>(ReadDec(page.values.Get(r, 4)));
            const int dfp = static_cast<int>(ReadDec(page.values.Get(r, 6)));
            EXPECT_FALSE(UfpVdoSubIndex(id, ufp) && DfpVdoSubIndex(dfp)) << "two VDO items";
            const int wanted =
                UfpVdoSubIndex(id, ufp) ? UfpVdoSubIndex(id, ufp) : DfpVdoSubIndex(dfp);
            const ItemId vdo = page.tree.NextSibling(product);
            if (wanted == 0) {
                EXPECT_EQ(vdo, kNoItem);
            } else {
                ASSERT_NE(vdo, kNoItem);
                EXPECT_EQ(page.commands.Get(page.tree.Data(vdo)).subIndex(),
                          std::to_string(wanted));
                EXPECT_EQ(page.tree.NextSibling(vdo), kNoItem);
            }
            // Cable identities turn UFP choices below 3 into Passive Cable, shown by that name.
            const ParameterFields ufpRow = SplitParameterLine(BlockLines(page, id, 1)[2]);
            if (id != 0x02) {
                EXPECT_EQ(ufpRow.Field(4 + 3), "Passive Cable");
            } else {
                // A port answers on SOP, where USB PD 3.0 names 3 a PSD and keeps 4 reserved.
                EXPECT_EQ(ufpRow.Field(4 + 3), "PSD");
                EXPECT_EQ(ufpRow.Field(4 + 4), "Reserved");
            }
            // Every VDO choice that the option lists offer has its block.
            for (int j = 0; j < ufpRow.n - 3; ++j) {
                if (UfpVdoSubIndex(id, j)) {
                    EXPECT_FALSE(BlockLines(page, id, UfpVdoSubIndex(id, j)).empty()) << j;
                }
            }
            const ParameterFields dfpRow = SplitParameterLine(BlockLines(page, id, 1)[4]);
            for (int j = 0; j < dfpRow.n - 3; ++j) {
                if (DfpVdoSubIndex(j)) {
                    EXPECT_FALSE(BlockLines(page, id, DfpVdoSubIndex(j)).empty()) << j;
                }
            }
        }
    }
    EXPECT_EQ(productTypeCommands, 5);
}

// A cable's VBUS Current Handling Capability 0 is the USB Type-C default current (pd_vdo.h:
// CABLE_CURR_DEF), in every cable block of every list.
TEST(ShippedListTest, CableCurrentZeroIsTheTypeCDefaultCurrent) {
    int lines = 0;
    for (const Model& model : kModels) {
        for (const std::string& line :
             SplitLines(ReadFile(SourceFile("Files/" + std::string(model.file))))) {
            if (line.rfind("{VBUS Current Handling Capability,", 0) != 0)
                continue;
            ++lines;
            EXPECT_EQ(SplitParameterLine(line).Field(4), "USB Type-C Default Current")
                << model.name << ": " << line;
        }
    }
    EXPECT_EQ(lines, 4 * 2 + 2);  // passive and active blocks of each list, the 5263's PD 2.0 ones
}

TEST(ShippedListTest, EveryProductTypeChoiceAddsAVdoRecordWithItsDefaults) {
    int vdoRecords = 0;
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        ShippedPage fixture;
        DataList& page = fixture.page;
        ASSERT_TRUE(CreateWithAllCommands(page, model.number));
        ForEachProductTypeChoice(page, [&](int id, int row, int j, int r) {
            const int sub = row == 2 ? UfpVdoSubIndex(id, j) : DfpVdoSubIndex(j);
            if (sub == 0) {
                EXPECT_EQ(r, -1);
                return;
            }
            ++vdoRecords;
            EXPECT_EQ(RecordSubIndex(page.commands.Get(r)), sub);
            const auto lines = BlockLines(page, id, sub);
            ASSERT_EQ(lines.size(), EncoderLayout(id, sub)->size());
            EXPECT_EQ(page.values.Get(r, 1), std::to_string(lines.size()));
            for (size_t k = 0; k < lines.size(); ++k) {
                EXPECT_EQ(page.values.Get(r, static_cast<int>(k) + 2), DefaultOf(lines[k]));
            }
        });
    }
    // Ports offer AMA and AMC (three models; on SOP 3 is a PSD and 4 reserved, without a VDO);
    // cable identities the two cables.
    EXPECT_EQ(vdoRecords, 3 * 2 + 2 * 2);
}

// The word layouts name the fields that inspect prints; the lists name the rows that show
// prints. For every field of a word, the row it comes from carries the same name (with its
// unit in brackets where it has one), so that both reports say the same thing.
TEST_P(ShippedListTestPerModel, RowsAndDecodedFieldsCarryTheSameNames) {
    const Model& model = GetParam();
    ShippedPage fixture;
    LoadSegmentData(fixture.page, model.file);
    int fields = 0;
    for (int id = 0; id < kIdentifiers; ++id) {
        for (int sub = 0; sub < kSubIndices; ++sub) {
            const auto lines = BlockLines(fixture.page, id, sub);
            const auto identifier = static_cast<uint32_t>(id);
            const auto subIndex = static_cast<uint32_t>(sub);
            const WordLayout* layout =
                identifier <= record::kSinkPdos ? PdoLayout(identifier, subIndex)
                : IsIdentityRecord(identifier)  ? VdoLayout(identifier, subIndex)
                                                : SettingLayout(identifier);
            if (lines.empty() || layout == nullptr)
                continue;
            for (const WordField& field : layout->fields) {
                const auto row = static_cast<size_t>(field.slot - 2);
                ASSERT_LT(row, lines.size());
                std::string name = SplitParameterLine(lines[row]).Field(0);
                const std::string unit = " (" + std::string(field.unitName) + ")";
                if (!field.unitName.empty() && name.ends_with(unit))
                    name.resize(name.size() - unit.size());
                EXPECT_EQ(name, field.name) << Format("block 0x%02X/%d row %zu", id, sub, row);
                ++fields;
            }
        }
    }
    EXPECT_GT(fields, 20);
}

// Reading a command's parameters gives the rows and values that selecting it shows, and
// changes nothing of the page: the command line reads every item this way.
TEST_P(ShippedListTestPerModel, ParametersReadWithoutSelectingAreTheShownOnes) {
    const Model& model = GetParam();
    ShippedPage fixture;
    DataList& page = fixture.page;
    ASSERT_TRUE(CreateWithAllCommands(page, model.number));
    size_t rows = 0;
    for (const ItemId item : page.tree.AllItems()) {
        SCOPED_TRACE(page.tree.Text(item));
        const ItemId selected = page.tree.Selected();
        const size_t shown = page.listRows.size();
        const std::vector<CommandParameter> read = CommandParameters(page, item);
        EXPECT_EQ(page.tree.Selected(), selected);
        EXPECT_EQ(page.listRows.size(), shown);
        if (item == page.rootItem)
            continue;
        SelectItem(page, item);
        ASSERT_EQ(read.size(), page.listRows.size());
        for (size_t r = 0; r < read.size(); ++r) {
            EXPECT_EQ(read[r].row.parameter, page.listRows[r].parameter);
            EXPECT_EQ(read[r].row.value, page.listRows[r].value);
            EXPECT_EQ(read[r].row.help, page.listRows[r].help);
            EXPECT_EQ(read[r].value.text, RowParameterValue(page, static_cast<int>(r)).text);
        }
        rows += read.size();
    }
    EXPECT_GT(rows, 30u);
    EXPECT_TRUE(CommandParameters(page, kNoItem).empty());
}

INSTANTIATE_TEST_SUITE_P(Models, ShippedListTestPerModel, ::testing::ValuesIn(kModels),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ktp::test
