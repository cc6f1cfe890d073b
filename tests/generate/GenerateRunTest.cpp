// SPDX-License-Identifier: Apache-2.0
// The generate run: record examples, the area writer with its switch and failure, the
// trailers and CRC32, the limits that refuse records that would not fit, and the HEX file.
#include <gtest/gtest.h>

#include <functional>
#include "base/Crc32.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "generate/BillboardString.h"
#include "generate/CustomerArea.h"
#include "generate/GenerateFixture.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"
#include "generate/RecordView.h"

namespace ktp::test {
namespace {

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Checksums, CheckValues) {
    EXPECT_EQ(Crc32(AsBytes("123456789")), 0x9B63D02Cu);
    EXPECT_EQ(Crc16(AsBytes("123456789")), 0xB4C8u);
    EXPECT_EQ(Crc16({}), 0u);
    std::array<uint8_t, 988> empty;
    empty.fill(0xFF);
    EXPECT_EQ(Crc32(empty), 0x03422243u);
}

using GenerateRun = GenerateFixture;

TEST_F(GenerateRun, EmptyTreeLogsBothMessages) {
    DataList empty(log, dir.path());
    EXPECT_FALSE(GenerateCustomerData(empty, kRunHex, dir / "out.hex"));
    EXPECT_EQ(Log(), "No any command for store!\r\nNo any command in list!\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
}

TEST_F(GenerateRun, CommandsWithoutValuesGiveOnlyTheArea0Trailer) {
    Add("0x00", "1", 0, {});
    page.values.Set(1, 1, "0");
    Add("0x07", "0", 0, {"1"});
    page.values.Set(2, 1, "-3");
    Add("0x40", "0", 0, {""});  // an empty Billboard string writes nothing
    const auto out = dir / "out.hex";
    ASSERT_TRUE(GenerateCustomerData(page, kRunHex, out));
    EXPECT_EQ(ReadFile(out), ToTextMode(":020000040001F9\n" + kArea0Trailer + ":00000001FF\n"));
    EXPECT_EQ(Log(),
              ToTextMode(kArea0Trailer) + "Generated hex file to:\r\n" + out.string() + "\r\n");
}

TEST_F(GenerateRun, EmptyArea1TrailerLines) {
    CloseArea(page, 1);
    EXPECT_EQ(page.hexLines, (HexLines{":10e7a000ffffffffffffffffffffffffffffffff79",
                                       ":10e7b000ffffffffffffffffffffffff03422243bb"}));
}

struct RecordCase {
    const char* what;
    std::function<void(GenerateFixture&)> build;
    std::vector<uint8_t> record;
};

class RecordExamples : public GenerateFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordExamples, EncodeAsDocumented) {
    GetParam().build(*this);
    ASSERT_TRUE(BuildCustomerData(page)) << Log();
    ASSERT_EQ(page.hexLines.size(), 4u) << GetParam().what;
    const auto record = RecordAt(page.hexLines, 0);
    EXPECT_EQ(record, GetParam().record) << GetParam().what;
    // Bytes 0 to L+1 of every record sum to 0.
    unsigned sum = 0;
    for (size_t i = 0; i <= size_t{record[0]} + 1; ++i)
        sum += record[i];
    EXPECT_EQ(sum % 256, 0u);
    EXPECT_EQ(page.hexLines[0].substr(0, 9), ":10E00000");
    EXPECT_EQ(page.hexLines[1].substr(0, 9), ":10E01000");
}

// Fixed source PDO values: type, five flags, peak current, voltage (mV), current (mA).
const std::vector<std::string> kPdo5V3A = {"0", "1", "0", "0", "1", "0", "0", "5000", "3000"};

INSTANTIATE_TEST_SUITE_P(
    GenerateRun, RecordExamples,
    ::testing::Values(
        RecordCase{"vendor string AB", [](auto& f) { f.Add("0x40", "0", 0, {"AB"}); },
                   Bytes({0x09, 0x40, 0x08, 0x03, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x29})},
        RecordCase{"three source PDOs",
                   [](auto& f) {
                       f.AddGroup("0x00", "1", 2, kPdo5V3A);
                       f.Add("0x00", "1", 1, {"0", "0", "0", "0", "0", "0", "0", "9000", "2000"});
                   },
                   // 0x0001912C | 1 << 29 | 1 << 26; 9 V 2 A: 180 << 10 | 200 = 0x0002D0C8.
                   Bytes({0x0D, 0x00, 0x2C, 0x91, 0x01, 0x24, 0x2C, 0x91, 0x01, 0x24, 0xC8, 0xD0,
                          0x02, 0x00, 0x95})},
        RecordCase{"PDO word 0x0001912C",
                   [](auto& f) {
                       f.Add("0x00", "1", 0, {"0", "0", "0", "0", "0", "0", "0", "5000", "3000"});
                   },
                   Bytes({0x05, 0x00, 0x2C, 0x91, 0x01, 0x00, 0x3D})},
        RecordCase{"single SVID 0xFF01", [](auto& f) { f.Add("0x03", "1", 0, {"0xFF01"}); },
                   Bytes({0x05, 0x03, 0x00, 0x00, 0x01, 0xFF, 0xF8})},
        RecordCase{"seven SVIDs fill four words",
                   [](auto& f) {
                       f.Add("0x03", "0", 0, {});
                       for (int i = 1; i <= 7; ++i)
                           f.Add("0x03", "1", 1, {Format("%04X", i)});
                   },
                   Bytes({0x11, 0x03, 0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x03, 0x00, 0x06, 0x00,
                          0x05, 0x00, 0x00, 0x00, 0x07, 0x00, 0xD0})},
        RecordCase{"0x50 with n = 0",
                   [](auto& f) { f.Add("0x50", "1", 0, {"0", "12", "0x34", "56"}); },
                   Bytes({0x04, 0x50, 0x12, 0x34, 0x56, 0x10})},
        RecordCase{"0xFD with A1B2",
                   [](auto& f) { f.Add("0xFD", "1", 0, {"9", "10", "20", "2", "A1B2"}); },
                   Bytes({0x08, 0xFD, 0x01, 0x10, 0x20, 0x03, 0xA1, 0xB2, 0x00, 0x74})},
        RecordCase{"0x07 encodes sub-index 0 too",
                   [](auto& f) { f.Add("0x07", "0", 0, {"3", "1", "0", "0", "0", "0", "0", "1"}); },
                   Bytes({0x05, 0x07, 0x07, 0x01, 0x00, 0x00, 0xEC})},
        RecordCase{"short product string of 11 characters",
                   [](auto& f) { f.Add("0x41", "0", 0, {"ABCDEFGHIJK"}); },
                   [] {
                       std::vector<uint8_t> r = {0x1D, 0x41, 0x00, 0x00, 0x1A, 0x03};
                       for (char c = 'A'; c <= 'K'; ++c)
                           r.insert(r.end(), {uint8_t(c), 0});
                       r.insert(r.end(), {0, 0});
                       unsigned sum = 0;
                       for (uint8_t b : r)
                           sum += b;
                       r.push_back(uint8_t(0x100 - sum % 256));
                       r.push_back(0xFF);
                       return r;
                   }()}),
    [](const auto& testCase) { return ktp::test::CaseName(testCase.param.what); });

TEST_F(GenerateRun, ZeroSettingWordWritesNoRecord) {
    Add("0x08", "1", 0, std::vector<std::string>(16, "0"));
    Add("0x0D", "2", 0, std::vector<std::string>(16, "1"));  // only sub-index 1 encodes
    Add("0x99", "1", 0, {"1"});                              // unknown identifiers are skipped
    ASSERT_TRUE(BuildCustomerData(page));
    EXPECT_EQ(page.hexLines.size(), 2u);
}

TEST_F(GenerateRun, LastItemStaysSetUntilTheNextRecordIsAppended) {
    // A last sibling that writes nothing (a zero 0x08 word) still sets LastItem, so the first
    // word of the next group closes a record of its own.
    Add("0x08", "0", 0, {});
    Add("0x08", "1", 1, std::vector<std::string>(16, "0"));
    AddGroup("0x00", "1", 2, kPdo5V3A);
    ASSERT_TRUE(BuildCustomerData(page)) << Log();
    ASSERT_EQ(page.hexLines.size(), 6u);
    EXPECT_EQ(RecordAt(page.hexLines, 0), Bytes({0x05, 0x00, 0x2C, 0x91, 0x01, 0x24, 0x19}));
    EXPECT_EQ(RecordAt(page.hexLines, 2), RecordAt(page.hexLines, 0));
}

TEST_F(GenerateRun, AreaSwitchAfterThirtyRecordsAndFailureAtTheSixtyFirst) {
    AddSettingRecords(31);
    ASSERT_TRUE(BuildCustomerData(page));
    ASSERT_EQ(page.hexLines.size(), 66u);
    EXPECT_EQ(page.hexLines[59].substr(0, 9), ":10E3B000");
    EXPECT_EQ(page.hexLines[60].substr(0, 9), ":10E3C000");
    EXPECT_EQ(page.hexLines[61].substr(0, 9), ":10E3D000");
    EXPECT_EQ(page.hexLines[62].substr(0, 9), ":10E3E000");
    EXPECT_EQ(page.hexLines[64].substr(0, 9), ":10E7A000");
    EXPECT_EQ(page.hexLines[65].substr(0, 9), ":10E7B000");
    Log();

    // 60 records fill both areas; the 61st has no room and the run stops without a file.
    page.values.Set(1, 1, "1");
    AddSettingRecords(29);
    ASSERT_TRUE(BuildCustomerData(page));
    EXPECT_EQ(page.hexLines.size(), 124u);
    const HexLines full = page.hexLines;
    Log();
    AddSettingRecords(1);
    const auto out = dir / "out.hex";
    EXPECT_FALSE(GenerateCustomerData(page, kRunHex, out));
    EXPECT_EQ(Log(), "Customer size is not enough!\r\nGenerate failed!\r\n");
    EXPECT_TRUE(page.hexLines.empty());
    EXPECT_FALSE(std::filesystem::exists(out));

    // A run after a failed one gives what a fresh run gives.
    page.values.Set(page.commandCounter - 1, 1, "0");
    ASSERT_TRUE(BuildCustomerData(page));
    EXPECT_EQ(page.hexLines, full);
}

TEST_F(GenerateRun, AreaCrcCountsUnwrittenRowsAsFF) {
    Add("0x40", "0", 0, {"AB"});
    ASSERT_TRUE(BuildCustomerData(page));
    std::array<uint8_t, 988> area;
    area.fill(0xFF);
    const auto record = RecordAt(page.hexLines, 0);
    std::copy(record.begin(), record.end(), area.begin());
    const std::string expected = ToUpper(Format("%08x", Crc32(area)));
    EXPECT_EQ(page.hexLines[3].substr(33, 8), expected);
}

TEST_F(GenerateRun, LinesAreBuiltLowercaseAndOutputUppercase) {
    const std::array<uint8_t, 32> block = [] {
        std::array<uint8_t, 32> b;
        b.fill(0xAB);
        return b;
    }();
    ASSERT_TRUE(AppendRows(page, block));
    EXPECT_EQ(page.hexLines[0], ":10e00000abababababababababababababababab60");
    Add("0x40", "0", 0, {"ab"});
    ASSERT_TRUE(BuildCustomerData(page));
    const std::string logged = Log();
    for (const auto& line : page.hexLines) {
        EXPECT_EQ(line, ToUpper(line));
        EXPECT_NE(logged.find(line + "\r\n"), std::string::npos);
    }
}

TEST_F(GenerateRun, LongProductStringsTakeHeaderAndBlock) {
    Add("0x41", "0", 0, {"ABCDEFGHIJKL"});  // 12 characters: descriptor 28 bytes
    ASSERT_TRUE(BuildCustomerData(page));
    ASSERT_EQ(page.hexLines.size(), 6u);
    EXPECT_EQ(RecordAt(page.hexLines, 0), Bytes({0x03, 0x41, 0x1C, 0x00, 0xA0}));
    auto block = RecordAt(page.hexLines, 2);
    EXPECT_EQ(block[0], 0x1C);
    EXPECT_EQ(block[27], 0x00);
    EXPECT_EQ(block[28], 0xFF);

    page.values.Set(1, 2, "ABCDEFGHIJKLMNO");  // 15 characters: a 64-byte block
    ASSERT_TRUE(BuildCustomerData(page));
    EXPECT_EQ(page.hexLines.size(), 8u);
    EXPECT_EQ(RecordAt(page.hexLines, 0), Bytes({0x03, 0x41, 0x22, 0x00, 0x9A}));
    EXPECT_EQ(RecordAt(page.hexLines, 4)[0], 0x00);  // the code units go on into row 4
}

TEST_F(GenerateRun, LongProductStringMovesWithItsHeaderToArea1) {
    AddSettingRecords(29);                         // rows 0-57 of Area 0
    Add("0x41", "0", 0, {std::string(125, 'x')});  // 2 + 16 rows
    ASSERT_TRUE(BuildCustomerData(page)) << Log();
    ASSERT_EQ(page.hexLines.size(), 58u + 2 + 18 + 2);
    EXPECT_EQ(page.hexLines[58].substr(0, 9), ":10E3C000");
    EXPECT_EQ(page.hexLines[60].substr(0, 9), ":10E3E000");
    EXPECT_EQ(RecordAt(page.hexLines, 60), Bytes({0x03, 0x41, 0xFE, 0x00, 0xBE}));
    EXPECT_EQ(page.hexLines[77].substr(0, 9), ":10E4F000");  // last of the 256-byte block

    // With Area 1 nearly full as well, the long string stops the run.
    page.values.Set(page.commandCounter - 1, 1, "0");
    AddSettingRecords(25);
    Add("0x41", "0", 0, {std::string(125, 'x')});
    Log();
    EXPECT_FALSE(BuildCustomerData(page));
    EXPECT_EQ(Log(), "Customer size is not enough!\r\nGenerate failed!\r\n");
    EXPECT_TRUE(page.hexLines.empty());
}

TEST_F(GenerateRun, AbnormalStringPieceStopsTheRun) {
    Add("0x07", "0", 0, {"1"});
    Add("0x40", "0", 0, {"CI"});
    EXPECT_FALSE(GenerateCustomerData(page, kRunHex, dir / "out.hex"));
    EXPECT_EQ(
        Log(),
        "Input string \"\x08\x03"
        "CI\" CRC abnormal!\r\n"
        "0x40 BillBoard Vendor string CRC16 check failed, the input string need to modfy!!!\r\n"
        "Generate failed!\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
    EXPECT_TRUE(page.hexLines.empty());  // the row appended before the stop is not kept
}

TEST(CheckStringCrc, SplitsIntoPiecesOfEight) {
    // Pieces are checked in order and the first abnormal one stops the check.
    StringLog log;
    DataList page(log, ".");
    const auto six = BuildStringDescriptor("ABCDEF");
    ASSERT_EQ(six.size(), 16u);
    EXPECT_FALSE(CheckStringCrc(page, six));
    std::vector<uint8_t> bad = BuildStringDescriptor("ABCDEFG");  // 18 bytes: 8 + 8 + 2
    const auto ci = BuildStringDescriptor("CI");
    std::copy(ci.begin(), ci.end(), bad.begin() + 8);
    EXPECT_TRUE(CheckStringCrc(page, bad));
    EXPECT_TRUE(page.generate.Failed);
    EXPECT_EQ(log.Text(),
              "Input string \"\x08\x03"
              "CI\" CRC abnormal!\r\n");
}

TEST(CheckPiece, AbnormalRangeIsFC00ToFDFF) {
    // Pieces found by search whose CRC16 lies at each edge of the range.
    StringLog log;
    DataList page(log, ".");
    struct Case {
        uint16_t target;
        bool abnormal;
    };
    for (const Case c : {Case{0xFC00, true}, Case{0xFCFF, true}, Case{0xFD00, true},
                         Case{0xFDFF, true}, Case{0xFBFF, false}, Case{0xFE00, false}}) {
        std::array<uint8_t, 2> piece{};
        bool found = false;
        for (unsigned v = 0; v < 0x10000 && !found; ++v) {
            piece = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
            found = Crc16(piece) == c.target;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(CheckPiece(page, piece), c.abnormal) << std::hex << c.target;
    }
}

struct LimitCase {
    const char* what;
    std::function<void(GenerateFixture&)> build;
    std::string log;
};

class Limits : public GenerateFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, OversizedInputIsRefusedWithoutOutput) {
    GetParam().build(*this);
    const auto out = dir / "out.hex";
    EXPECT_FALSE(GenerateCustomerData(page, kRunHex, out)) << GetParam().what;
    EXPECT_EQ(Log(), GetParam().log + "Generate failed!\r\n") << GetParam().what;
    EXPECT_FALSE(std::filesystem::exists(out));
    // A view of the refused command tells it as the run does, and shows no bytes.
    const RecordView view = RecordViewOf(page, page.tree.PreOrder(page.rootItem).back());
    EXPECT_EQ(view.refusal, GetParam().log) << GetParam().what;
    EXPECT_TRUE(view.bytes.empty()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    GenerateRun, Limits,
    ::testing::Values(
        LimitCase{"vendor string of 13",
                  [](auto& f) { f.Add("0x40", "0", 0, {"ABCDEFGHIJKLM"}, "Vendor"); },
                  "0x40 BillBoard Vendor string is longer than 12 characters, the string does "
                  "not fit!\r\n"},
        LimitCase{"serial string of 13",
                  [](auto& f) { f.Add("0x42", "0", 0, {"ABCDEFGHIJKLM"}, "Serial"); },
                  "0x42 BillBoard Serial string is longer than 12 characters, the string does "
                  "not fit!\r\n"},
        // 126 characters would make a descriptor of 256 bytes, whose length byte wraps to 0.
        LimitCase{"product string of 126",
                  [](auto& f) { f.Add("0x41", "0", 0, {std::string(126, 'p')}); },
                  "0x41 BillBoard Product string is longer than 125 characters, the string "
                  "does not fit!\r\n"},
        LimitCase{"eight PDOs", [](auto& f) { f.AddGroup("0x00", "1", 8, kPdo5V3A); },
                  "Command (0x00): more than 7 words in one record, the record does not "
                  "fit!\r\n"},
        LimitCase{"fifteen SVIDs",
                  [](auto& f) {
                      f.Add("0x03", "0", 0, {});
                      for (int i = 0; i < 15; ++i)
                          f.Add("0x03", "1", 1, {"0xFF01"}, "SVID");
                  },
                  "SVID (0x03): more than 14 SVIDs in one record, the record does not fit!\r\n"},
        LimitCase{"0x50 with n = 9", [](auto& f) { f.Add("0x50", "1", 0, {"9"}, "Group"); },
                  "Group (0x50): group count 9 is above 8, the record does not fit!\r\n"},
        LimitCase{"0xFD with m = 26",
                  [](auto& f) {
                      f.Add("0xFD", "1", 0, {"0", "0", "0", "25", ""}, "Bytes");
                  },
                  "Bytes (0xFD): byte count 26 is above 25, the record does not fit!\r\n"},
        // d(5) + 1 must not wrap to a zero-byte record.
        LimitCase{"0xFD with d(5) = 0xFFFFFFFF",
                  [](auto& f) {
                      f.Add("0xFD", "1", 0, {"0", "0", "0", "4294967295", ""}, "Bytes");
                  },
                  "Bytes (0xFD): byte count 4294967296 is above 25, the record does not "
                  "fit!\r\n"}),
    [](const auto& testCase) { return ktp::test::CaseName(testCase.param.what); });

TEST_F(GenerateRun, LargestRecordsStillFit) {
    AddGroup("0x00", "1", 7, kPdo5V3A);  // seven words
    Add("0x03", "0", 0, {});
    for (int i = 0; i < 14; ++i)
        Add("0x03", "1", 1, {"0xFF01"});  // fourteen SVIDs
    Add("0x50", "1", 0, std::vector<std::string>(1 + 27, "0x5A"));
    page.values.Set(page.commandCounter - 1, 2, "8");
    Add("0xFD", "1", 0, {"0", "0", "0", "24", std::string(60, 'C')});
    Add("0x40", "0", 0, {"ABCDEFGHIJKL"});
    ASSERT_TRUE(BuildCustomerData(page)) << Log();
    ASSERT_EQ(page.hexLines.size(), 12u);
    EXPECT_EQ(RecordAt(page.hexLines, 0)[0], 0x1D);
    EXPECT_EQ(RecordAt(page.hexLines, 2)[0], 0x1D);
    EXPECT_EQ(RecordAt(page.hexLines, 4)[0], 0x1C);
    EXPECT_EQ(RecordAt(page.hexLines, 6)[0], 0x1E);
    EXPECT_EQ(RecordAt(page.hexLines, 8)[0], 0x1D);
}

TEST_F(GenerateRun, HexFileFormat) {
    AddSettingRecords(31);
    const auto out = dir / "out.hex";
    WriteFile(out, "old content");
    ASSERT_TRUE(GenerateCustomerData(page, kRunHex, out));
    const std::string text = ReadFile(out);
    EXPECT_EQ(text, ToTextMode(HexFileText(page.hexLines)));
    EXPECT_EQ(text.substr(0, 17), ":020000040001F9\r\n");
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
    size_t lines = 0;
    for (size_t at = 17; at + 13 < text.size(); at += 45, ++lines) {
        EXPECT_EQ(text.substr(at + 43, 2), "\r\n");
    }
    EXPECT_EQ(lines, 66u);
}

TEST_F(GenerateRun, UnwritableFileIsLoggedAndCancelWritesNothing) {
    Add("0x40", "0", 0, {"AB"});
    const auto out = dir / "missing" / "out.hex";
    EXPECT_FALSE(GenerateCustomerData(page, kRunHex, out));
    const std::string logged = Log();
    EXPECT_NE(logged.find("Failed to write hex file:\r\n" + out.string() + "\r\n"),
              std::string::npos);
    EXPECT_EQ(logged.find("Generated"), std::string::npos);

    EXPECT_FALSE(GenerateCustomerData(page, kRunHex, {}));
    EXPECT_EQ(Log(), ToTextMode(HexFileText(page.hexLines).substr(16, 4 * 44)));
    EXPECT_EQ(page.hexLines.size(), 4u);
}

}  // namespace
}  // namespace ktp::test

namespace ktp::test {
namespace {

// A source fixed PDO: supply type, five flags, peak current, voltage (mV), current (mA).
struct FieldCase {
    const char* what;
    std::vector<std::string> values;
    const char* refusal;  // empty: generated
    uint32_t word;
};

TEST_F(GenerateRun, AValueWiderThanItsFieldStopsTheRunAndWritesNothing) {
    const FieldCase cases[] = {
        {"top of the range",
         {"0", "0", "0", "0", "0", "0", "3", "51199", "10239"},
         "",
         0x003FFFFFu},
        {"one over",
         {"0", "0", "0", "0", "0", "0", "0", "51200", "0"},
         "Command (0x00): Voltage 51200 does not fit its field, range 0 to 51199!\r\n",
         0},
        {"supply type 99",
         {"99", "0", "0", "0", "0", "0", "0", "5000", "0"},
         "Command (0x00): Supply Type 99 does not fit its field, range 0 to 3!\r\n",
         0},
        {"flag 2",
         {"0", "2", "0", "0", "0", "0", "0", "5000", "0"},
         "Command (0x00): Dual-Role Power 2 does not fit its field, range 0 to 1!\r\n",
         0},
    };
    for (const FieldCase& c : cases) {
        ProjectPage p;
        p.Add("0x00", "1", 0, {});
        p.Add("0x00", "1", 1, c.values);
        const auto out = p.dir / "out.hex";
        WriteFile(out, "old");
        const bool generated = static_cast<bool>(GenerateCustomerData(p.page, kRunHex, out));
        EXPECT_EQ(generated, *c.refusal == '\0') << c.what;
        if (!generated) {
            EXPECT_EQ(p.Log(), std::string(c.refusal) + "Generate failed!\r\n") << c.what;
            EXPECT_EQ(ReadFile(out), "old") << c.what;
            EXPECT_TRUE(p.page.hexLines.empty());
            continue;
        }
        const auto record = RecordAt(p.page.hexLines, 0);
        const uint32_t word =
            static_cast<uint32_t>(record[2] | record[3] << 8 | record[4] << 16 | record[5] << 24);
        EXPECT_EQ(word, c.word) << c.what;
    }
}

}  // namespace
}  // namespace ktp::test
