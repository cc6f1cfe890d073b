// SPDX-License-Identifier: Apache-2.0
// Comparing customer data: one decoded line per difference, records paired by identifier,
// trees by path, and files recognised by their content.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "generate/DiffSources.h"
#include "generate/GenerateFixture.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"

namespace ktp::test {
namespace {

using Lines = std::vector<std::string>;

// A project of a source PDO (voltage and current given), a vendor string and, when asked, a
// setting word; its generated data as a HEX file reads back.
struct Side : ProjectPage {
    CustomerImage Build(const std::string& mV, const std::string& mA, const std::string& vendor,
                        bool setting) {
        Add("0x00", "1", 0, {});
        Add("0x00", "1", 1, {"0", "0", "0", "0", "0", "0", "0", mV, mA});
        Add("0x40", "0", 0, {vendor});
        if (setting)
            Add("0x07", "0", 0, {"2"});
        EXPECT_TRUE(BuildCustomerData(page)) << Log();
        return ReadCustomerHex(HexFileText(page.hexLines));
    }
};

CustomerImage Image(const std::string& mV, const std::string& mA, const std::string& vendor,
                    bool setting = false) {
    Side side;
    return side.Build(mV, mA, vendor, setting);
}

TEST(Diff, RecordsAreComparedFieldByFieldWithTheirNamesAndUnits) {
    const auto a = Image("5000", "3000", "AB");
    EXPECT_EQ(DiffCustomerImages(a, a), Lines{});
    EXPECT_EQ(DiffCustomerImages(a, Image("5000", "3000", "AB")), Lines{});

    const Lines changed = DiffCustomerImages(a, Image("9000", "3000", "ABC", true));
    const std::string pdo = "0x00 Source power data objects: PDO 1: Fixed Supply PDO (source): ";
    const std::string vendor = "0x40 Billboard vendor string: ";
    ASSERT_EQ(changed.size(), 6u) << ::testing::PrintToString(changed);
    EXPECT_EQ(changed[0], pdo + "Voltage (bits 19-10): 5.00 V -> 9.00 V");
    EXPECT_EQ(changed[1], vendor + "length 0x09 -> 0x0B");
    EXPECT_EQ(changed[2], vendor + "String descriptor: bLength: 8 -> 10");
    EXPECT_EQ(changed[3], vendor + "String descriptor: Text: \"AB\" -> \"ABC\"");
    EXPECT_EQ(changed[4], "0x07 Port configuration word: (none) -> at 0x1E040");
    EXPECT_EQ(changed[5].substr(0, 25), "Customer area 0: CRC32 0x") << changed[5];

    // The other way round, the port configuration word is the one that is gone.
    const Lines back = DiffCustomerImages(Image("9000", "3000", "ABC", true), a);
    EXPECT_EQ(back[4], "0x07 Port configuration word: at 0x1E040 -> (none)");
}

TEST(Diff, ChecksumsAndBytesNoRecordExplainsAreDifferencesToo) {
    const auto a = Image("5000", "3000", "AB");
    auto b = a;
    b.bytes[0x06] ^= 0x01;  // the PDO record's checksum
    const Lines checksum = DiffCustomerImages(a, b);
    ASSERT_EQ(checksum.size(), 1u);
    EXPECT_EQ(checksum[0],
              Format("0x00 Source power data objects: checksum OK -> checksum 0x%02X MISMATCH "
                     "(expected 0x%02X)",
                     b.bytes[0x06], a.bytes[0x06]));

    b = a;
    b.bytes[0x20] = 0x40;  // the vendor string's length out of range: no fields to compare
    auto c = b;
    c.bytes[0x24] = 0x43;
    const Lines raw = DiffCustomerImages(b, c);
    ASSERT_EQ(raw.size(), 1u) << ::testing::PrintToString(raw);
    EXPECT_EQ(raw[0].substr(0, 78),
              "0x40 Not a record (length out of 1 to 30): bytes 40 40 08 03 41 00 42 00 00 00")
        << raw[0];
    EXPECT_NE(raw[0].find(" -> 40 40 08 03 43 00 42 00 00 00"), std::string::npos);

    b = a;
    b.bytes[0x3C0] = 0x00;  // the 0xFF row before the CRC32 row
    EXPECT_EQ(DiffCustomerImages(a, b), Lines{"0x1E3C0: byte 0xFF -> 0x00"});
}

TEST(Diff, AreaBytesAsAChipGivesThem) {
    const auto a = Image("5000", "3000", "AB");
    const DiffSource chip = SourceOfAreaBytes("chip", a.bytes);
    EXPECT_TRUE(chip.image.AreaWritten(0));
    EXPECT_FALSE(chip.image.AreaWritten(1));  // erased
    EXPECT_EQ(DiffCustomerImages(a, chip.image), Lines{});
    std::array<uint8_t, kCustomerImageBytes> erased;
    erased.fill(0xFF);
    EXPECT_EQ(DiffCustomerImages(a, SourceOfAreaBytes("chip", erased).image).back(),
              "Customer area 0: 2 records -> no data");
}

TEST(Diff, ProjectsAreComparedByDataAndTree) {
    const auto image = Image("5000", "3000", "AB");
    const TreeEntry root{"KTP5281", {}};
    const TreeEntry pdo{"KTP5281/Source PDO", {{"Voltage (mV)", "5000", ""}}};
    const TreeEntry gpio{"KTP5281/GPIO", {}};
    DiffSource a{"project", image, std::vector<TreeEntry>{root, pdo, gpio}};
    DiffSource b = a;
    EXPECT_EQ(DiffSources(a, b), Lines{});

    b.tree = std::vector<TreeEntry>{root, gpio, pdo};
    EXPECT_EQ(DiffSources(a, b), Lines{"same data, different order"});
    b.image = Image("9000", "3000", "AB");
    const Lines both = DiffSources(a, b);
    EXPECT_EQ(both.back(), "tree: same items, different order");

    TreeEntry changed = pdo;
    changed.rows[0].value = "9000";
    changed.rows.push_back({"Current (mA)", "3000", ""});
    b.tree = std::vector<TreeEntry>{root, changed};
    const Lines tree = DiffSources(a, DiffSource{"project", image, b.tree});
    EXPECT_EQ(tree, (Lines{"tree: KTP5281/Source PDO: Voltage (mV): 5000 -> 9000",
                           "tree: KTP5281/GPIO: item -> (none)",
                           "tree: KTP5281/Source PDO: Current (mA): (none) -> 3000"}));
    // A HEX file has no tree: only the data counts.
    EXPECT_EQ(DiffSources(a, DiffSource{"customer HEX file", image, std::nullopt}), Lines{});
}

TEST(Diff, FilesAreRecognisedByTheirContent) {
    const struct {
        const char* content;
        FileKind kind;
    } cases[] = {
        {"[PROJECT_LIST_START]\r\r\n{KTP5281, 1}\r\r\n", FileKind::kProject},
        {"\r\n:020000040001F9\r\n", FileKind::kCustomerHex},
        {"0x05 0x01 0x96 0x90\r\n", FileKind::kTextExport},
        {"0501969001\n", FileKind::kTextExport},
        {"[COMMAND_LIST_START]\n", FileKind::kUnknown},
        {"", FileKind::kUnknown},
        {"PK\x03\x04", FileKind::kUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecogniseFileKind(c.content), c.kind) << c.content;
}

}  // namespace
}  // namespace ktp::test
