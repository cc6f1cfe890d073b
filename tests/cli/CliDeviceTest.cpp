// SPDX-License-Identifier: Apache-2.0
// ktpcli's device commands, in process, against the simulator of examples/Device.ini.
#include <cctype>
#include <string>
#include <vector>

#include "cli/CliFixture.h"
#include "device/DeviceRig.h"
#include "generate/GenerateFixture.h"
#include "generate/GenerateRun.h"
#include "project/ProjectFile.h"

namespace ktp::test {

namespace {

std::string ToLowerHex(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::string kOpening =
    "Driver found! Work for generate hex file and programming flash ...\r\n"
    "Simulated chip: programming goes to the chip simulator, no hardware is written.\r\n"
    "Preparing for hex burn ... \r\nOCM current verion = 123\r\nPower up OCM ...\r\n";
const std::string kSucceeded =
    "100%\r\nRead back 62 pages after the last write: all match.\r\nFlash Update "
    "Succeeded!\r\nRun Test_R ...\r\nUpdate finish ...\r\n";

struct DeviceCli : CliFixture {
    DeviceCli() { WriteFile(dir / "Device.ini", ReadFile(SourceFile("examples/Device.ini"))); }
};

TEST_F(DeviceCli, ProgramAHexFileAndReadItsCrcsBack) {
    auto areas = PatternBytes(1984, 11);
    std::vector<uint8_t> area0(areas.begin(), areas.begin() + 992);
    std::vector<uint8_t> area1(areas.begin() + 992, areas.end());
    SealWithCrc(area0);
    SealWithCrc(area1);
    std::copy(area0.begin(), area0.end(), areas.begin());
    std::copy(area1.begin(), area1.end(), areas.begin() + 992);
    WriteFile(dir / "customer.hex", HexFileText(areas, 0xE000));
    const uint32_t crc0 = Crc32(std::span<const uint8_t>(area0.data(), 988));
    const uint32_t crc1 = Crc32(std::span<const uint8_t>(area1.data(), 988));

    ASSERT_EQ(Run("program customer.hex"), 0) << out << err;
    EXPECT_EQ(
        out.rfind(kOpening + "Customer file ... \r\n" +
                      Format("Block 2: Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", crc1, crc1) +
                      "Start addr = 1e000, length = 7c0\r\n" +
                      Format("Calculate CRC32 = %.8x, File CRC32 = %.8x\r\n", crc0, crc0) +
                      "Customer area erase done...\r\n"
                      "Port: 0, Slave : 1, Start address: 1e000, size = 7c0\r\n",
                  0),
        0u)
        << out;
    // The chip is read back after the run: what it now holds, to compare with the file.
    const std::string crcs = Format("Area 0 CRC32 = %.8x\r\nArea 1 CRC32 = %.8x\r\n", crc0, crc1);
    EXPECT_TRUE(out.ends_with("98%\r\n" + kSucceeded + "The chip now holds:\r\n" + crcs)) << out;
    EXPECT_EQ(ReadFile(dir / "SimFlash.bin").substr(0x1E000, 1984),
              std::string(areas.begin(), areas.end()));

    ASSERT_EQ(Run("read-crc"), 0);
    EXPECT_EQ(out, kOpening + crcs);
}

// inspect refused a HEX file with a wrong record checksum that program took and reported as
// programmed; program now refuses it with inspect's line.
TEST_F(DeviceCli, ProgramRefusesARecordChecksumThatInspectRefuses) {
    auto area = PatternBytes(992, 5);
    SealWithCrc(area);
    std::string text = HexFileText(area, 0xE000);
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text))
        lines.push_back(RemoveAll(line, "\r"));
    ASSERT_GT(lines.size(), 3u);
    std::string& third = lines[2];  // its checksum is its last two digits
    const size_t at = third.size() - 2;
    const std::string sum = third.substr(at, 2);
    third.replace(at, 2, sum == "00" ? "01" : "00");
    text.clear();
    for (const std::string& line : lines)
        text += line + "\r\n";
    WriteFile(dir / "bad-sum.hex", text);
    ASSERT_EQ(Run("inspect bad-sum.hex"), 1);
    const size_t problem = out.find("Line 3: checksum 0x");
    ASSERT_NE(problem, std::string::npos) << out;
    const std::string line = out.substr(problem, out.find('\n', problem) - problem);
    EXPECT_EQ(Run("program bad-sum.hex"), 1);
    EXPECT_TRUE(out.ends_with(line + "\r\nError: Hex file abnormal, pls. check Hex file!\r\n"))
        << out;
    EXPECT_EQ(out.find("Flash Update Succeeded!"), std::string::npos);
}

TEST_F(DeviceCli, ReadCrcAfterProgrammingAProjectGivesTheGeneratedCrcs) {
    ProjectPage project;
    project.AddSettingRecords(35);  // both areas
    ASSERT_TRUE(SaveProject(project.page, kSaveFile, dir / "project.xml"));
    ASSERT_TRUE(BuildCustomerData(project.page));
    std::string trailers;
    for (const std::string& line : project.page.hexLines) {
        if (line.rfind(":10E3D0", 0) == 0 || line.rfind(":10E7B0", 0) == 0) {
            trailers += Format("Area %d CRC32 = %s\r\n", line[4] == '3' ? 0 : 1,
                               ToLowerHex(line.substr(33, 8)).c_str());
        }
    }
    ASSERT_EQ(Run("program --project project.xml --port 1"), 0) << out << err;
    EXPECT_NE(out.find("Port: 1, Slave : 1, Start address: 1e000, size = 7c0\r\n"),
              std::string::npos);
    EXPECT_TRUE(out.ends_with(kSucceeded + "The chip now holds:\r\n" + trailers)) << out;
    ASSERT_EQ(Run("read-crc --port 1"), 0);
    EXPECT_EQ(out, kOpening + trailers);
}

struct CliCase {
    const char* name;
    const char* args;
    int status;
    const char* logEnd;  // the end of the printed log
};

class DeviceCliRefusals : public DeviceCli, public ::testing::WithParamInterface<CliCase> {};

// Nothing of these is programmed: the chip's customer areas stay erased.
TEST_P(DeviceCliRefusals, FailWithTheirStatusAndMessage) {
    WriteFile(dir / "bad.hex", HexFileText(PatternBytes(992, 1), 0xE000));
    auto areas = PatternBytes(992, 2);
    SealWithCrc(areas);
    auto area1 = PatternBytes(992, 3);
    SealWithCrc(area1);
    area1[100] ^= 0x40;
    areas.insert(areas.end(), area1.begin(), area1.end());
    WriteFile(dir / "bad-area1.hex", HexFileText(areas, 0xE000));
    EXPECT_EQ(Run(GetParam().args), GetParam().status) << out << err;
    EXPECT_TRUE(out.ends_with(GetParam().logEnd)) << out;
    EXPECT_EQ(out.find("Flash Update Succeeded!"), std::string::npos);
    if (std::filesystem::exists(dir / "SimFlash.bin")) {
        EXPECT_EQ(ReadFile(dir / "SimFlash.bin").substr(0x1E000, 0x2000),
                  std::string(0x2000, '\xff'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DeviceCliRefusals,
    ::testing::Values(
        CliCase{"CrcMismatch", "program bad.hex", 1, "CRC32 not match, pls. check Hex file!\r\n"},
        CliCase{"Area1CrcMismatch", "program bad-area1.hex", 1,
                "Block 2 CRC32 does not match its file CRC32.\r\n"
                "CRC32 not match, pls. check Hex file!\r\n"},
        CliCase{"MissingFile", "program none.hex", 1, "/none.hex: file not found.\r\n"},
        CliCase{"NoArguments", "program", 2, ""}, CliCase{"BadPort", "ocm-version --port 2", 2, ""},
        CliCase{"BadIndex", "dump-regs 7", 1, "Pls. set index 0 - 3 in Editbox!\r\n"},
        CliCase{"DumpSlave2", "dump-regs 2", 0,
                "f0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \r\n"},
        CliCase{"Version", "ocm-version --port 1", 0, "Port 1, Current OCM version is 123\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CliFixture, DeviceCommandsWithoutADriverSayWhyAndFail) {
    EXPECT_EQ(Run("read-crc"), 1);
    EXPECT_EQ(out, "No Device.ini file for GUID!\r\n");
    WriteFile(dir / "Device.ini", "Device_GUID: {nonsense}\r\n");
    EXPECT_EQ(Run("program x.hex"), 1);
    EXPECT_EQ(out, "Pls. set correct GUID!\r\n");
}

}  // namespace

}  // namespace ktp::test
