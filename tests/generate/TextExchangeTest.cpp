// SPDX-License-Identifier: Apache-2.0
// Text export and import: the exact text form, the forms the import accepts, the round trip
// back to the same HEX file, and every way a text file is refused.
#include <gtest/gtest.h>

#include "base/Crc32.h"
#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "generate/CustomerArea.h"
#include "generate/GenerateFixture.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"
#include "generate/TextExchange.h"

namespace ktp::test {
namespace {

// The exported row for a page with one 0x40 record holding "AB": the record's bytes, its record
// checksum 0x29 in byte 10, then 0xFF filler up to sixteen bytes.
const std::string kVendorAbRow =
    "0x09 0x40 0x08 0x03 0x41 0x00 0x42 0x00 0x00 0x00 0x29 0xFF 0xFF 0xFF 0xFF 0xFF";
// An all-0xFF row; the export writes it after the 0x40 record, so a file of these two rows is a
// complete import.
const std::string kFfRow =
    "0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF";

// `row` with " 00" bytes after it up to sixteen bytes.
std::string Pad(const std::string& row) {
    std::string padded = row;
    // CleanImportLine leaves two hex digits per byte, so half its length is the byte count;
    // Pad("1E FD 01") counts 3 bytes and appends thirteen " 00". Pad("") gives sixteen, with a
    // leading blank that the import accepts.
    for (size_t n = CleanImportLine(row).size() / 2; n < 16; ++n)
        padded += " 00";
    return padded;
}

struct TextExchange : GenerateFixture {
    // The HEX file that a generate run writes for the page as it is.
    std::string GeneratedHex() {
        const auto out = dir / "generated.hex";
        EXPECT_TRUE(GenerateCustomerData(page, kRunHex, out)) << Log();
        // Reads the log away, so a test's next Log() starts with what the import writes.
        Log();
        return ReadFile(out);
    }
    // Imports `text` (written as given) and returns the HEX file, empty when none was written.
    std::string Import(const std::string& text, StaleChecksums policy = StaleChecksums::kRefuse) {
        const auto in = dir / "in.txt";
        const auto out = dir / "imported.hex";
        // Removes the previous output first, so a refused import cannot leave an older file that
        // reads as its result.
        std::filesystem::remove(out);
        WriteFile(in, text);
        ImportText(page, in, out, policy);
        // An empty string means the import wrote no file.
        return std::filesystem::exists(out) ? ReadFile(out) : std::string();
    }
};

TEST_F(TextExchange, ExportWritesDataRowsOnly) {
    Add("0x40", "0", 0, {"AB"});
    const auto out = dir / "out.txt";
    ASSERT_TRUE(GenerateCustomerData(page, kRunText, out));
    EXPECT_EQ(ReadFile(out), kVendorAbRow + "\r\n" + kFfRow + "\r\n");
    const std::string logged = Log();
    // 27 is the 25 characters of "Generated text file to:\r\n" plus the final CR LF; together with
    // the path they must end the log.
    EXPECT_EQ(logged.substr(logged.size() - 27 - out.string().size()),
              "Generated text file to:\r\n" + out.string() + "\r\n");
}

TEST_F(TextExchange, ImportAcceptsEverySeparatorForm) {
    Add("0x40", "0", 0, {"AB"});
    const std::string expected = GeneratedHex();
    for (const std::string& row :
         {kVendorAbRow, std::string("09,40,08,03,41,00,42,00,00,00,29,FF,FF,FF,FF,FF"),
          std::string("0940080341004200000029FFFFFFFFFF"),
          std::string(" 0x09, 0x40,0x08 0x03 0x41 0x00 0x42 0x00 0x00 0x00 0x29 ff ff ff ff ff")}) {
        // Each form is followed by an LF and then a CR LF line, so mixed line ends are accepted
        // too.
        EXPECT_EQ(Import(row + "\n" + kFfRow + "\r\n"), expected) << row;
        // The first log line is the row with commas, blanks and "0x" removed: 32 hex digits and CR
        // LF, 34 characters, keeping the digits' case as written.
        EXPECT_EQ(Log().substr(0, 34), RemoveAll(RemoveBlanks(RemoveAll(row, ",")), "0x") + "\r\n")
            << row;
    }
}

TEST_F(TextExchange, ExportThenImportGivesTheSameHexInBothAreas) {
    AddGroup("0x00", "1", 3, {"0", "1", "0", "0", "1", "0", "0", "5000", "3000"});
    Add("0x03", "1", 0, {"0xFF01"});
    Add("0x41", "0", 0, {"ABCDEFGHIJKL"});  // long form, 28-byte descriptor
    Add("0x41", "0", 0, {"Short"});         // short product record: bytes 2 and 3 zero
    Add("0x50", "1", 0, {"1", "1", "2", "3", "4", "5", "6"});
    AddSettingRecords(22);
    // At 100 bytes this record no longer fits Area 0, so it and the three records after it go to
    // the next area.
    Add("0x41", "0", 0, {std::string(100, 'q')});  // does not fit Area 0 any more
    AddSettingRecords(3);
    const std::string hex = GeneratedHex();
    // The HEX must hold a sixteen-byte data line at address 0xE3E0.
    EXPECT_NE(hex.find(":10E3E000"), std::string::npos);

    const auto text = dir / "out.txt";
    ASSERT_TRUE(GenerateCustomerData(page, kRunText, text));
    const std::string exported = ReadFile(text);
    // The export leaves out the row that ends with 0x03 0x42 after twelve 0xFF bytes; the import
    // has to produce it again for the HEX to match.
    EXPECT_EQ(
        exported.find("0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0x03 0x42"),
        std::string::npos);  // no trailer row
    EXPECT_EQ(Import(exported), hex);
}

TEST_F(TextExchange, AStaleRecordChecksumStopsTheImportUnlessItIsRebuilt) {
    std::string row = kVendorAbRow;
    // One data byte is raised by one while byte 10 stays 0x29; the log then says the bytes need
    // 0x28.
    row.replace(row.find("0x42"), 4, "0x43");  // data byte changed, record checksum 0x29 kept
    const std::string text = row + "\n" + kFfRow + "\n";
    // Under the default kRefuse policy a stale checksum writes no file at all.
    EXPECT_EQ(Import(text), "");
    std::string logged = Log();
    EXPECT_NE(logged.find("Record at text line 1 (identifier 0x40): checksum 0x29, its bytes "
                          "need 0x28\r\n"),
              std::string::npos)
        << logged;
    EXPECT_TRUE(
        logged.ends_with("1 record checksum(s) do not match their bytes, import stopped!\r\n"))
        << logged;
    // The page's HEX lines are left empty after the refusal.
    EXPECT_TRUE(page.hexLines.empty());

    // Rebuilt: the record gets the checksum its bytes need, each line and the area theirs.
    const std::string hex = Import(text, StaleChecksums::kRebuild);
    ASSERT_FALSE(hex.empty());
    EXPECT_NE(Log().find("1 record checksum(s) rebuilt from their bytes.\r\n"), std::string::npos);
    // 43 characters: the colon, 2 for the length, 4 for the address, 2 for the type, 32 for the
    // data and 2 for the line checksum.
    const std::string first = hex.substr(hex.find(":10E00000"), 43);
    EXPECT_EQ(first,
              ":10E0000009400803410043000000"
              "28FFFFFFFFFF" +
                  Format("%02X", ChecksumOf(std::vector<uint8_t>{
                                     0x10, 0xE0, 0x00, 0x00, 0x09, 0x40, 0x08, 0x03, 0x41, 0x00,
                                     0x43, 0x00, 0x00, 0x00, 0x28, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    // The area CRC covers 988 bytes: the rebuilt record at the start and 0xFF everywhere else. It
    // follows twelve 0xFF bytes in the HEX.
    std::array<uint8_t, 988> area;
    area.fill(0xFF);
    const std::vector<uint8_t> data = {0x09, 0x40, 0x08, 0x03, 0x41, 0x00,
                                       0x43, 0x00, 0x00, 0x00, 0x28};
    std::copy(data.begin(), data.end(), area.begin());
    EXPECT_NE(hex.find(Format("FFFFFFFFFFFFFFFFFFFFFFFF%08X", Crc32(area))), std::string::npos);
}

TEST_F(TextExchange, EveryLineEndStyleBringsEveryRecord) {
    Add("0x40", "0", 0, {"AB"});
    Add("0x03", "1", 0, {"0xFF01"});
    // The export is written straight to in.txt, so its CR LF text serves as the baseline for every
    // other line-end form.
    ASSERT_TRUE(GenerateCustomerData(page, kRunText, dir / "in.txt"));
    const std::string text = ReadFile(dir / "in.txt");  // CR LF line ends
    const std::string expected = Import(text);
    ASSERT_FALSE(expected.empty());
    const std::string lf = ReplaceAll(text, "\r\n", "\n");
    const std::string cr = ReplaceAll(text, "\r\n", "\r");
    // CR alone once made the whole file one line: the first record only, and exit 0.
    for (const std::string& form :
         {lf, cr, cr.substr(0, cr.size() / 2) + lf.substr(lf.size() / 2), text + "\n\r\n"}) {
        // CRs are made visible in the failure message.
        EXPECT_EQ(Import(form), expected) << ReplaceAll(form, "\r", "<CR>");
    }
}

// Identifiers 0x38, 0x39 and 0x41 announce a descriptor block in bytes 2 and 3, which is
// copied without a look at its length bytes; any other identifier makes a two-line block
// whatever those bytes hold. "0x" is removed last, so a prefix split by a blank or a comma
// still goes.
TEST_F(TextExchange, LongFormIdentifiersTakeTheBlockTheyAnnounce) {
    for (const std::string identifier : {"38", "39", "41", "37", "40"}) {
        const bool longForm = identifier == "38" || identifier == "39" || identifier == "41";
        // The first line splits "0x" with a comma and a blank; blanks and commas are removed
        // before "0x", so the line still cleans to 03, the identifier, 20, 00.
        const std::string imported = Import(
            Pad("0,x03 0 x" + identifier + " 0x20 0x00") + "\n" + Pad("") + "\n" +
                Pad("0x05 0x07 0x01") + "\n" + kFfRow + "\n" + kVendorAbRow + "\n" + kFfRow + "\n",
            StaleChecksums::kKeep);  // the blocks are what counts here
        const std::string logged = Log();
        ASSERT_FALSE(imported.empty()) << identifier << logged;
        EXPECT_EQ(logged.substr(0, 34),
                  CleanImportLine(Pad("03 " + identifier + " 20 00")) + "\r\n");
        std::vector<std::string> rows;
        // Characters 3 to 12 of each HEX line are the address, the type and the first two data
        // bytes, e.g. "E0000003" followed by the identifier.
        for (const std::string& line : page.hexLines)
            rows.push_back(line.substr(3, 10));
        // The HEX lines are the same for every identifier; only where a block is taken to start
        // differs, and that shows in the log.
        EXPECT_EQ(rows, (std::vector<std::string>{"E0000003" + identifier, "E010000000",
                                                  "E020000507", "E03000FFFF", "E040000940",
                                                  "E05000FFFF", "E3C000FFFF", "E3D000FFFF"}))
            << identifier;
        // A block line is logged only where it starts a block of its own.
        EXPECT_EQ(logged.find("\r\n050701") == std::string::npos, longForm) << identifier;
    }
}

struct RefusedCase {
    const char* what;
    std::string text;
    std::string logTail;
};

class ImportRefusal : public TextExchange, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ImportRefusal, NothingIsWritten) {
    // Record checksums aside: each case is refused for a reason of its own.
    EXPECT_EQ(Import(GetParam().text, StaleChecksums::kKeep), "") << GetParam().what;
    EXPECT_TRUE(page.hexLines.empty()) << GetParam().what;
    const std::string logged = Log();
    // Guards the substr below against a log shorter than the expected tail.
    ASSERT_GE(logged.size(), GetParam().logTail.size()) << GetParam().what;
    EXPECT_EQ(logged.substr(logged.size() - GetParam().logTail.size()), GetParam().logTail)
        << GetParam().what;
}

// Repeats `line` n times, each ending in CR LF.
std::string Lines(size_t n, const std::string& line) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += line + "\r\n";
    return text;
}

// Each log tail names the first fault met. Bytes 2 and 3 of 01 01 announce a 257-byte block. 122
// two-line records make 61, one too many, yet the last record's line is still logged after the
// no-room message.
INSTANTIATE_TEST_SUITE_P(
    TextExchange, ImportRefusal,
    ::testing::Values(
        RefusedCase{"empty file", "", "No data in file!\r\n"},
        RefusedCase{"uppercase 0X", "0X09 0X40\n0xFF\n",
                    "Text line 1 holds the character 0x58, which is no hexadecimal digit, "
                    "import stopped!\r\n"},
        RefusedCase{"empty first line", "\n" + kVendorAbRow + "\n",
                    "Text line 1 holds 0 bytes, not 16, import stopped!\r\n"},
        RefusedCase{"a short line", kVendorAbRow + "\n0xFF 0xFF\n",
                    "Text line 2 holds 2 bytes, not 16, import stopped!\r\n"},
        RefusedCase{"a byte past the sixteenth", kVendorAbRow + " 0x01\n" + kFfRow + "\n",
                    "Text line 1 holds 17 bytes, not 16, import stopped!\r\n"},
        RefusedCase{"half a byte", kVendorAbRow + "\n" + kFfRow + "F\n",
                    "Text line 2 holds 16 and a half bytes, not 16, import stopped!\r\n"},
        RefusedCase{"the second row missing", kVendorAbRow + "\n",
                    "The record at text line 1 needs 2 lines, the file has 1 from there, "
                    "import stopped!\r\n"},
        RefusedCase{"a long block cut short",
                    Pad("03 41 1C 00 A0") + "\n" + Pad("") + "\n" + Pad("1C 03") + "\n",
                    "The record at text line 1 needs 4 lines, the file has 3 from there, "
                    "import stopped!\r\n"},
        RefusedCase{"length 0x1E", Pad("1E FD 01") + "\n" + Pad("00") + "\n",
                    "Input format abnormal!\r\n"},
        RefusedCase{"garbage", "hello world\n",
                    "Text line 1 holds the character 0x68, which is no hexadecimal digit, "
                    "import stopped!\r\n"},
        RefusedCase{"garbage after a record", kVendorAbRow + "\n" + kFfRow + "\nzz\n",
                    "Text line 3 holds the character 0x7A, which is no hexadecimal digit, "
                    "import stopped!\r\n"},
        RefusedCase{"127 lines", Lines(127, kVendorAbRow),
                    "Text file has 127 lines, more than 126, import refused!\r\n"},
        RefusedCase{"long header over 256 bytes", Pad("03 41 01 01 BA") + "\n" + Pad("") + "\n",
                    "Long string block of 257 bytes is larger than 256 bytes, "
                    "import refused!\r\n"},
        RefusedCase{"61 records: the rest is still read",
                    Lines(122, Pad("0x05 0x07 0x00 0x00 0x00 0x00 0xF4")) + Pad("0x01") + "\n" +
                        Pad("") + "\n",
                    "Customer size is not enough!\r\n" + CleanImportLine(Pad("01")) + "\r\n"}),
    [](const auto& testCase) { return ktp::test::CaseName(testCase.param.what); });

TEST_F(TextExchange, MissingFileAndCancelledDialog) {
    Add("0x40", "0", 0, {"AB"});
    GeneratedHex();
    ASSERT_FALSE(page.hexLines.empty());
    // An empty path stands for a cancelled dialog: the page's HEX lines are cleared first, and
    // nothing is logged.
    EXPECT_FALSE(ImportText(page, {}, dir / "out.hex"));
    EXPECT_TRUE(page.hexLines.empty());  // reset before the dialog
    EXPECT_EQ(Log(), "");
    // A missing file is reported in the same words as an empty one, and no output is written.
    EXPECT_FALSE(ImportText(page, dir / "missing.txt", dir / "out.hex"));
    EXPECT_EQ(Log(), "No data in file!\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
}

TEST_F(TextExchange, OversizedFileIsRefusedUnreadAndBytesImportAsTheFile) {
    Add("0x40", "0", 0, {"AB"});
    ASSERT_TRUE(GenerateCustomerData(page, kRunText, dir / "in.txt"));
    const std::string text = ReadFile(dir / "in.txt");
    Log();
    // Importing the text held in memory must give the same HEX lines as importing the same text
    // from the file.
    ASSERT_TRUE(ReadTextImportText(page, text));
    const HexLines fromBytes = page.hexLines;
    ASSERT_TRUE(ReadTextImport(page, dir / "in.txt"));
    EXPECT_EQ(page.hexLines, fromBytes);
    Log();

    // Blank lines after the rows would import, but a file this large is no export.
    WriteFile(dir / "big.txt", text + std::string(kMaxCustomerHexBytes, '\n'));
    // The "old" content shows that a refused import leaves an existing output file as it was.
    WriteFile(dir / "out.hex", "old");
    EXPECT_FALSE(ImportText(page, dir / "big.txt", dir / "out.hex"));
    EXPECT_EQ(Log(), "File too large: " + (dir / "big.txt").string() + " has " +
                         std::to_string(text.size() + kMaxCustomerHexBytes) +
                         " bytes, the limit is 65536 bytes\r\n");
    EXPECT_EQ(ReadFile(dir / "out.hex"), "old");
}

TEST_F(TextExchange, UnwritableExportIsLogged) {
    Add("0x40", "0", 0, {"AB"});
    // The folder "no" does not exist, so the write fails and the log names the path.
    const auto out = dir / "no" / "out.txt";
    EXPECT_FALSE(GenerateCustomerData(page, kRunText, out));
    EXPECT_NE(Log().find("Failed to write text file:\r\n" + out.string() + "\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace ktp::test
