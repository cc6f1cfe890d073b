// SPDX-License-Identifier: Apache-2.0
// Loading the generated lines and hex files: spans, shapes, CRC checks and their messages.
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "base/TextFile.h"
#include "device/HexLoaders.h"
#include "device/ProgrammingDialog.h"

namespace ktp::test {

namespace {

struct HexFiles : DeviceRig {
    // Writes `text` as `name` in the working folder and loads it.
    bool Load(const std::string& text, const std::string& name = "image.hex") {
        WriteFile(dir / name, text);
        return dialog.ChooseFile(name);
    }
    std::vector<uint8_t> Image(size_t size) const {
        return std::vector<uint8_t>(page.device.FlashImage.begin(),
                                    page.device.FlashImage.begin() + static_cast<long>(size));
    }
};

std::vector<uint8_t> Sealed(size_t size, uint32_t seed) {
    auto bytes = PatternBytes(size, seed);
    SealWithCrc(bytes);
    return bytes;
}

TEST_F(HexFiles, OneBlockCustomerFileLoadsAndEnablesStart) {
    const auto area = Sealed(992, 1);
    EXPECT_TRUE(Load(HexFileText(area, 0xE000)));
    const uint32_t crc = Crc32(std::span<const uint8_t>(area.data(), 988));
    EXPECT_EQ(log.Take(), "Customer file ... \r\nStart addr = 1e000, length = 3e0\r\n" +
                              Format("Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", crc, crc));
    EXPECT_EQ(page.device.FlashStart, 0x1E000u);
    EXPECT_EQ(page.device.FlashLength, 992u);
    EXPECT_EQ(Image(992), area);
    EXPECT_EQ(session.HexRecordCount, 62u);
    EXPECT_EQ(dialog.fileText(), "image.hex");
}

// A wrong block 2 CRC32 is refused as a wrong block 1 CRC32 is: the image stays the one loaded
// before and "Start" is disabled, so that area 1 never reaches the chip corrupt.
TEST_F(HexFiles, TwoBlockFileWithAWrongBlockTwoCrcIsRefused) {
    const auto before = Sealed(992, 2);
    ASSERT_TRUE(Load(HexFileText(before, 0xE000)));
    log.Take();
    auto areas = Sealed(992, 1);
    auto second = Sealed(992, 3);
    second[7] ^= 0x10;
    areas.insert(areas.end(), second.begin(), second.end());
    EXPECT_FALSE(Load(HexFileText(areas, 0xE000)));
    const uint32_t block1 = Crc32(std::span<const uint8_t>(areas.data(), 988));
    const uint32_t block2 = Crc32(std::span<const uint8_t>(areas.data() + 992, 988));
    EXPECT_EQ(log.Take(),
              "Customer file ... \r\n" +
                  Format("Block 2: Calculate CRC32 = %.8x, File CRC32 = %.2x%.2x%.2x%.2x\r\n",
                         block2, areas[1980], areas[1981], areas[1982], areas[1983]) +
                  "Start addr = 1e000, length = 7c0\r\n" +
                  Format("Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", block1, block1) +
                  std::string(kBlock2CrcMismatch) + "CRC32 not match, pls. check Hex file!\r\n");
    EXPECT_EQ(page.device.FlashLength, 992u);
    EXPECT_EQ(Image(992), before);
    EXPECT_FALSE(dialog.startEnabled());

    // Both blocks sound: loaded.
    second[7] ^= 0x10;
    std::copy(second.begin(), second.end(), areas.begin() + 992);
    EXPECT_TRUE(Load(HexFileText(areas, 0xE000)));
    EXPECT_EQ(log.Take().find("not match"), std::string::npos);
    EXPECT_EQ(page.device.FlashLength, 1984u);
    EXPECT_EQ(Image(1984), areas);
}

TEST_F(HexFiles, FirmwareFileOfAllRecordsLoadsWithBlanksBetweenFields) {
    const auto firmware = Sealed(kFlashImageSize, 3);
    std::string text = HexFileText(firmware, 0);
    // blanks between the fields of the first record
    text.replace(0, 9, ": 10 0000 00 ");
    EXPECT_TRUE(Load(text));
    EXPECT_NE(log.Take().find("OCM file ... \r\nStart addr = 0, length = e000\r\n"),
              std::string::npos);
    EXPECT_EQ(page.device.FlashStart, 0u);
    EXPECT_EQ(page.device.FlashLength, kFlashImageSize);
    EXPECT_EQ(Image(kFlashImageSize), firmware);
    EXPECT_EQ(session.HexRecordCount, 3584u);
}

// A file whose CRC32 does not match logs as before but never becomes the image: switching
// the source back to the generated data must not program it.
TEST_F(HexFiles, CrcMismatchLeavesTheImageAndDisablesStart) {
    const auto before = Sealed(992, 2);
    EXPECT_TRUE(Load(HexFileText(before, 0xE000)));
    log.Take();
    auto area = Sealed(kFlashImageSize, 1);
    area[5] ^= 1;
    EXPECT_FALSE(Load(HexFileText(area, 0)));
    const uint32_t computed = Crc32(std::span<const uint8_t>(area.data(), kFlashImageSize - 4));
    const size_t end = kFlashImageSize;
    const uint32_t stored = uint32_t{area[end - 4]} << 24 | uint32_t{area[end - 3]} << 16 |
                            uint32_t{area[end - 2]} << 8 | area[end - 1];
    EXPECT_EQ(log.Take(),
              "OCM file ... \r\nStart addr = 0, length = e000\r\n" +
                  Format("Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", computed, stored) +
                  "CRC32 not match, pls. check Hex file!\r\n");
    EXPECT_EQ(page.device.FlashStart, kCustomerFlashAddress);
    EXPECT_EQ(page.device.FlashLength, 992u);
    EXPECT_EQ(Image(992), before);
    EXPECT_FALSE(dialog.startEnabled());
}

struct RefusedCase {
    const char* name;
    std::string text;  // empty: no file at all; "/": a folder
    // "{file}" stands for the full path of the file.
    std::string message;
};

class RefusedFiles : public HexFiles, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, LeaveTheLoadedImageAndStartAsTheyWere) {
    const auto area = Sealed(992, 1);
    ASSERT_TRUE(Load(HexFileText(area, 0xE000), "good.hex"));
    log.Take();
    const std::string& text = GetParam().text;
    if (text == "/")
        std::filesystem::create_directory(dir / "image.hex");
    const bool loaded = text.empty() || text == "/" ? dialog.ChooseFile("image.hex") : Load(text);
    EXPECT_TRUE(loaded);  // "Start" stays as it was
    EXPECT_EQ(log.Take(), ReplaceAll(GetParam().message, "{file}", FullPath(dir / "image.hex")));
    EXPECT_EQ(page.device.FlashLength, 992u);
    EXPECT_EQ(page.device.FlashStart, 0x1E000u);
    EXPECT_EQ(Image(992), area);
}

const std::string kAbnormal = "Error: Hex file abnormal, pls. check Hex file!\r\n";
const std::string kTooLarge = "Error: Data size > 0xE000, pls. check Hex file!\r\n";

// A sound customer file followed by comment lines that take it past any customer file's size.
std::string PaddedCustomerFile() {
    auto area = PatternBytes(992, 4);
    SealWithCrc(area);
    return HexFileText(area, 0xE000) + std::string(kMaxCustomerHexBytes, '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Loader, RefusedFiles,
    ::testing::Values(
        RefusedCase{"MissingFile", "", kAbnormal + "Hex file {file}: file not found.\r\n"},
        RefusedCase{"Folder", "/", kAbnormal + "Hex file {file}: file cannot be read.\r\n"},
        RefusedCase{"TrailerRowsOnly", HexFileText(PatternBytes(32, 1), 0xE3C0), kAbnormal},
        RefusedCase{"RecordAtDFF8", HexFileText(PatternBytes(16, 1), 0xDFF8), kTooLarge},
        // Each record is checked as inspect checks it before any byte is taken.
        RefusedCase{"Truncated", HexFileText(PatternBytes(992, 1), 0xE000).substr(0, 1000),
                    "Line 23: not an even number of hexadecimal digits\r\n" + kAbnormal},
        RefusedCase{"Garbage", "\x01\x02 not a hex file\r\n:10\r\n::::\r\n",
                    "Line 1: does not start with ':'\r\n" + kAbnormal},
        RefusedCase{"NoEndOfFileRecord",
                    HexFileText(Sealed(992, 1), 0xE000)
                        .substr(0, HexFileText(Sealed(992, 1), 0xE000).find(":00000001FF")),
                    "No end-of-file record\r\n" + kAbnormal},
        RefusedCase{"LargerThanAnyFirmwareFile", std::string(kMaxFirmwareHexBytes + 1, '\n'),
                    "Hex file {file} is 524289 bytes, larger than the 524288 bytes of any "
                    "firmware hex file, refused.\r\n"},
        RefusedCase{"LargerThanAnyCustomerFile", PaddedCustomerFile(),
                    Format("Hex file {file} is %zu bytes, larger than the 65536 bytes of any "
                           "customer hex file, refused.\r\n",
                           PaddedCustomerFile().size())}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// inspect refused a record whose checksum is wrong while the loader took it for programming.
TEST_F(HexFiles, ARecordChecksumThatInspectRefusesIsRefused) {
    const auto area = Sealed(992, 1);
    ASSERT_TRUE(Load(HexFileText(area, 0xE000), "good.hex"));
    log.Take();
    std::string text = HexFileText(Sealed(992, 7), 0xE000);
    const size_t second = text.find("\r\n") + 2;
    const size_t sum = text.find("\r\n", second) - 2;
    const std::string right = text.substr(sum, 2);
    const std::string wrong = right == "00" ? "01" : "00";
    text.replace(sum, 2, wrong);
    EXPECT_TRUE(Load(text));  // "Start" stays as it was, on the good file
    EXPECT_EQ(log.Take(), "Line 2: checksum 0x" + wrong + ", expected 0x" + right +
                              "\r\nError: Hex file abnormal, pls. check Hex file!\r\n");
    EXPECT_EQ(Image(992), area);
}

TEST_F(HexFiles, GeneratedLinesBecomeTheCustomerImage) {
    const auto areas = Sealed(1984, 6);
    std::string text = HexFileText(areas, 0xE000);
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        if (line.rfind(":10", 0) == 0)
            page.hexLines.push_back(line);
        start = end + 2;
    }
    page.hexLines.resize(62);
    dialog.Open();
    // Without a device every register reads 0xFF: the start-up sees a link and version 0x7fff.
    EXPECT_EQ(log.Take(),
              "Preparing for hex burn ... \r\nTotal line = 62\r\n"
              "Start address: 1e000, Length: 3e0\r\n"
              "Press \"Start\" to burn hex ...\r\n"
              "OCM current verion = 7fff\r\nPower up OCM ...\r\n");
    EXPECT_EQ(page.device.FlashLength, 992u);
    EXPECT_EQ(Image(992), std::vector<uint8_t>(areas.begin(), areas.begin() + 992));
    EXPECT_FALSE(session.UseHexFile);
    EXPECT_TRUE(dialog.startEnabled());

    page.hexLines.push_back(":10E3E000" + std::string(32, '0') + "00");
    LoadGeneratedData(log, page.hexLines, page.device);
    EXPECT_EQ(page.device.FlashLength, 1984u);
    // A line outside the customer areas is refused, not written past the buffer.
    page.hexLines = {":10EFF000" + std::string(32, '0') + "00"};
    LoadGeneratedData(log, page.hexLines, page.device);
    EXPECT_NE(log.Take().find("Line 0 is outside the customer areas, skipped!\r\n"),
              std::string::npos);
}

// The dialog's file edit belongs to one opening: a file chosen in an earlier opening is not
// programmed by "Start" in the next one.
TEST_F(HexFiles, ReopenedDialogStartsWithAnEmptyFileEdit) {
    ASSERT_TRUE(Load(HexFileText(Sealed(992, 1), 0xE000)));
    dialog.Open();
    log.Take();
    EXPECT_TRUE(dialog.fileText().empty());
    EXPECT_FALSE(dialog.PressStart());
    EXPECT_EQ(log.Take(), "Pls. select correct Hex file!\r\n");
}

TEST_F(HexFiles, StartChecksTheChosenSource) {
    session.UseHexFile = true;
    EXPECT_FALSE(dialog.PressStart());
    EXPECT_EQ(log.Take(), "Pls. select correct Hex file!\r\n");
    dialog.SelectSource(0);
    EXPECT_FALSE(dialog.PressStart());
    EXPECT_EQ(log.Take(), "Select generate data ... \r\nPls. generate customer data first!\r\n");
}

}  // namespace

}  // namespace ktp::test
