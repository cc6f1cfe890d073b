// SPDX-License-Identifier: Apache-2.0
// Device.ini, the driver lookup and the driver channel's requests and results.
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "base/TextFile.h"
#include "device/DeviceConfig.h"
#include "device/I2cDevBackend.h"

namespace ktp::test {

namespace {

// Most cases begin their Device.ini with this line, which names the simulator's device class and
// ends in CRLF.
const std::string kSimGuidLine = "Device_GUID: " + std::string(kSimulatorGuid) + "\r\n";

// One Device.ini and what loading it must give: the exact log text, the channel's two request
// codes, slave ID 1 and whether the driver opened. The name becomes the test's name through the
// lambda at the end of the instantiation.
struct IniCase {
    const char* name;
    std::string ini;  // empty: no Device.ini
    std::string log;
    uint32_t writeCode;
    uint32_t readCode;
    uint32_t slave1;
    bool driver;
};

class DeviceIni : public ::testing::TestWithParam<IniCase> {};

// Each case loads into a fresh page, clock and session, so no setting carries over from another
// case.
TEST_P(DeviceIni, SettingsCodesAndOutcome) {
    PageFixture fixture;
    FakeClock clock;
    DeviceSession session(clock);
    // An empty text means that no file is written, which is how "Missing" differs from a file with
    // no lines. A Device.ini of zero bytes therefore cannot be a case here.
    if (!GetParam().ini.empty())
        WriteFile(fixture.dir / "Device.ini", GetParam().ini);
    LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
    EXPECT_EQ(fixture.log.Text(), GetParam().log);
    EXPECT_EQ(session.channel.WriteCode, GetParam().writeCode);
    EXPECT_EQ(session.channel.ReadCode, GetParam().readCode);
    EXPECT_EQ(fixture.page.device.slaveId[1], GetParam().slave1);
    EXPECT_EQ(fixture.page.device.DriverPresent, GetParam().driver);
    // FindResult and DriverPresent must agree: the driver counts as present exactly when the
    // lookup did not return kNotFound.
    EXPECT_EQ(fixture.page.device.FindResult != kNotFound, GetParam().driver);
}

// This closing line follows every reason the driver was not opened, except where a more specific
// line replaces it.
const std::string kNoDriver = "No driver found, only for generate hex file ...\r\n";
// These two lines are logged when the simulator's class is found and opened.
const std::string kFound =
    "Driver found! Work for generate hex file and programming flash ...\r\n"
    "Simulated chip: programming goes to the chip simulator, no hardware is written.\r\n";
// This is a well-formed GUID of a class that is not supported, so it passes the GUID check and
// fails at the lookup.
const std::string kOtherGuid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// A Device.ini far too large to be one once said that there was none.
TEST(DeviceIniSize, AnOversizedFileSaysSoAndIsNotRead) {
    PageFixture fixture;
    FakeClock clock;
    DeviceSession session(clock);
    // The size is the GUID line plus 1048576 newlines, so it is just over the limit of 1048576
    // bytes that the log names.
    const std::string ini = kSimGuidLine + std::string(1u << 20, '\n');
    WriteFile(fixture.dir / "Device.ini", ini);
    LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
    EXPECT_EQ(fixture.log.Take(), "File too large: " + FullPath(fixture.dir / "Device.ini") +
                                      " has " + std::to_string(ini.size()) +
                                      " bytes, the limit is 1048576 bytes\r\n");
    // The file was refused before any of it was parsed, so even the valid GUID line did not open
    // the driver.
    EXPECT_FALSE(fixture.page.device.DriverPresent);
    // Bytes passed in directly are held to the same limit, and the message still names Device.ini
    // in the working folder.
    LoadDeviceConfigBytes(fixture.log, ini, fixture.dir.path(), fixture.page.device, session);
    EXPECT_EQ(fixture.log.Take(), "File too large: " + FullPath(fixture.dir / "Device.ini") +
                                      " has " + std::to_string(ini.size()) +
                                      " bytes, the limit is 1048576 bytes\r\n");
}

// The values are read as hex with or without "0x", and a repeated key keeps its last value
// (Slave_ID1 ends at 2). The codes are composed like a Windows CTL_CODE: DeviceType 0x22 shifted
// by 16 gives 0x220000, and Function 0x800 shifted by 2 gives 0x2000, so the write code is
// 0x222000. The read code, with Function 801, is 0x222004. "zz" counts as 0, and Function 0x1000
// shifts to 0x4000, past the function bits. The codes are still parsed when the GUID is refused.
// Lines may end in LF only. Slow timing logs nothing, and chosen fault kinds are listed in the
// order they were given.
INSTANTIATE_TEST_SUITE_P(
    Config, DeviceIni,
    ::testing::Values(
        IniCase{"Missing", "", "No Device.ini file for GUID!\r\n", 0, 0, 0, false},
        IniCase{"SimulatorWithComposedCodes",
                kSimGuidLine +
                    "Slave_ID1: 0x1\r\nSlave_ID1: 2\r\nDeviceType_w: 0x22\r\nFunction_w: 0x800\r\n"
                    "Method_w: 0\r\nAccess_w: 0\r\nDeviceType_r: 22\r\nFunction_r: 801\r\n",
                kFound, 0x00222000, 0x00222004, 2, true},
        IniCase{"NotHexGivesZeroAndOverflowSpills",
                kSimGuidLine + "DeviceType_w: 0x22\r\nFunction_w: zz\r\nDeviceType_r: 0x22\r\n"
                               "Function_r: 0x1000\r\n",
                kFound, 0x00220000, 0x00224000, 0, true},
        IniCase{"GuidWithTrailingBlank",
                "Device_GUID: " + std::string(kSimulatorGuid) + " \r\nFunction_w: 0x800\r\n",
                "Pls. set correct GUID!\r\n", 0x2000, 0, 0, false},
        IniCase{"Garbage", std::string("\x01\xff\x00zz\r\n\r\n::::", 11),
                "Pls. set correct GUID!\r\n", 0, 0, 0, false},
        IniCase{"UnknownClass", "Device_GUID: " + kOtherGuid + "\nSlave_ID1: 1\n",
                "Device class " + kOtherGuid + " is not supported on this system.\r\n" + kNoDriver,
                0, 0, 1, false},
        IniCase{"UnusableSimulatorFlashFile", kSimGuidLine + "SimFlashFile: ./\r\n",
                "Device.ini: SimFlashFile \"./\" is not inside the working folder, refused.\r\n" +
                    kNoDriver,
                0, 0, 0, false},
        // Bad simulator values: a line each, the default taken, the driver still found.
        IniCase{"BadSimulatorValues",
                kSimGuidLine +
                    "SimTiming: fast\r\nSimFaultRate: 1001\r\nSimFaultKinds: drop, flop\r\n"
                    "SimFaultSeed: -3\r\n",
                "Device.ini: SimTiming \"fast\" is not typical or slow, typical timing used.\r\n"
                "Device.ini: SimFaultRate \"1001\" is not 0 - 1000 faults per 1000 requests, no "
                "faults injected.\r\n"
                "Device.ini: SimFaultKinds \"drop, flop\" names the unknown kind \"flop\", every "
                "kind used.\r\n"
                "Device.ini: SimFaultSeed \"-3\" is not a decimal number, seed 1 used.\r\n" +
                    kFound,
                0, 0, 0, true},
        IniCase{"SimulatorFaultsAndSlowTiming",
                kSimGuidLine +
                    "SimTiming: slow\r\nSimFaultRate: 5\r\nSimFaultSeed: 18446744073709551615\r\n",
                "Simulator: 5 faults per 1000 requests (fail, drop, flip-read, flip-write, "
                "lost-read, wrong-read, reset), seed 18446744073709551615.\r\n" +
                    kFound,
                0, 0, 0, true},
        IniCase{
            "ChosenFaultKinds",
            kSimGuidLine + "SimFaultRate: 20\r\nSimFaultKinds: lost-read,flip-write\r\n",
            "Simulator: 20 faults per 1000 requests (lost-read, flip-write), seed 1.\r\n" + kFound,
            0, 0, 0, true},
        IniCase{"NoFaultKindNamed", kSimGuidLine + "SimFaultRate: 20\r\nSimFaultKinds: ,\r\n",
                "Device.ini: SimFaultKinds \",\" names no kind, every kind used.\r\n"
                "Simulator: 20 faults per 1000 requests (fail, drop, flip-read, flip-write, "
                "lost-read, wrong-read, reset), seed 1.\r\n" +
                    kFound,
                0, 0, 0, true},
        IniCase{"SeedTooLarge", kSimGuidLine + "SimFaultSeed: 18446744073709551616\r\n",
                "Device.ini: SimFaultSeed \"18446744073709551616\" is not a decimal number, seed 1 "
                "used.\r\n" +
                    kFound,
                0, 0, 0, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

#ifdef __linux__
// A bus device that does not open is named with the reason and the fix, in place of the general
// line.
TEST(DeviceIniI2c, BusThatDoesNotExistIsNamedWithTheFix) {
    PageFixture fixture;
    FakeClock clock;
    DeviceSession session(clock);
    // The I2C class is named with a bus path that cannot exist, so opening port 1's bus fails.
    LoadDeviceConfigBytes(
        fixture.log,
        "Device_GUID: " + std::string(kI2cDevGuid) + "\r\nI2cBusOfPort1: /dev/ktp-no-such-bus\r\n",
        fixture.dir.path(), fixture.page.device, session);
    // The first line carries the system's reason for the failed open. The second names the key to
    // check, and it stands in place of the general line.
    EXPECT_EQ(fixture.log.Text(),
              "i2c-dev: /dev/ktp-no-such-bus: No such file or directory\r\n"
              "No such I2C bus: pls. load i2c-dev (modprobe i2c-dev), plug the adapter in and "
              "check I2cBusOfPort1 in Device.ini (i2cdetect -l lists the buses), only for "
              "generate hex file ...\r\n");
    // One port whose bus does not open is enough to keep the whole driver from being present.
    EXPECT_FALSE(fixture.page.device.DriverPresent);
}
#endif

// Every key is checked both ways, with the standard keys including their ": ", so neither kind of
// key can be found inside the other.
TEST(DeviceIniKeys, ExtraKeysNeverContainAStandardKey) {
    const std::vector<std::string_view> standard = {
        "Device_GUID: ",  "Slave_ID0: ",  "Slave_ID1: ", "Slave_ID2: ", "Slave_ID3: ",
        "DeviceType_w: ", "Function_w: ", "Method_w: ",  "Access_w: ",  "DeviceType_r: ",
        "Function_r: ",   "Method_r: ",   "Access_r: "};
    std::vector<std::string_view> extra = {kSimFlashFileKey, kSimTimingKey, kSimFaultSeedKey,
                                           kSimFaultRateKey};
#ifdef __linux__
    // On Linux, the I2C key arrays and the test-line GPIO key join the simulator's keys.
    extra.insert(extra.end(), std::begin(kI2cBusKeys), std::end(kI2cBusKeys));
    extra.insert(extra.end(), std::begin(kI2cAddrKeys), std::end(kI2cAddrKeys));
    extra.insert(extra.end(), std::begin(kI2cModeKeys), std::end(kI2cModeKeys));
    extra.insert(extra.end(), std::begin(kI2cMaxTransferKeys), std::end(kI2cMaxTransferKeys));
    extra.push_back(kTestLineGpioKey);
#endif
    for (std::string_view key : extra) {
        for (std::string_view other : standard) {
            EXPECT_FALSE(Contains(key, other)) << key;
            EXPECT_FALSE(Contains(other, key)) << key;
        }
    }
}

TEST(DeviceIniSimulator, FlashFileIsCreatedErasedAndKeptBetweenRuns) {
    PageFixture fixture;
    FakeClock clock;
    WriteFile(fixture.dir / "Device.ini", kSimGuidLine + "SimFlashFile: chip.bin\r\n" +
                                              "DeviceType_w: 22\r\nFunction_w: 800\r\n"
                                              "DeviceType_r: 22\r\nFunction_r: 801\r\n");
    // The simulator's busy times follow the fake clock that the waits sleep on.
    const auto now = [&clock] { return clock.totalUs; };
    {
        DeviceSession session(clock, now);
        LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
        ASSERT_TRUE(fixture.page.device.DriverPresent);
        // A flash file that does not exist yet is created at the chip's full size, with every byte
        // 0xFF as if erased.
        EXPECT_EQ(ReadFile(fixture.dir / "chip.bin"), std::string(kChipFlashSize, '\xff'));
        CEEpromUpdate eeprom(session.channel, clock);
        // The sector is erased first so that the page write at 0x1E000 lands on 0xFF bytes. The
        // page of 0x5A bytes is written through slave 1 on port 0.
        eeprom.EraseSector(0, 1, 0x1E000);
        std::array<uint8_t, 32> page;
        page.fill(0x5A);
        eeprom.WriteFlashPage(0, 1, 0x1E000, page);
        // The flash file is expected to hold the write once the session is closed, and the check
        // below reads it back from disk.
        CloseDeviceConfig(fixture.page.device, session);
    }
    // 32 bytes of 0x5A (the character 'Z') are followed by an untouched 0xFF, so the write stopped
    // at the end of the page.
    EXPECT_EQ(ReadFile(fixture.dir / "chip.bin").substr(0x1E000, 33),
              std::string(32, 'Z') + "\xff");
    // A second session loads the file that exists instead of creating a new one, so the page
    // written in the first run reads back.
    DeviceSession next(clock, now);
    LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, next);
    std::array<uint8_t, 32> back{};
    CEEpromUpdate(next.channel, clock).ReadFlashPage(0, 1, 0x1E000, back);
    EXPECT_EQ(back[31], 0x5A);
}

// The simulator creates and replaces its flash files (and port 1's "<file>.port1") only inside
// the working folder: a name that leads out of it, also through a symbolic link, keeps the
// driver from opening, and nothing is created where it leads.
TEST(DeviceIniSimulator, FlashFileOnlyInsideTheWorkingFolder) {
    // This folder lies outside the working folder. It is the target of the links, and afterwards
    // it is checked for files that should not have been created.
    TempDir outside;
    struct Case {
        std::string name;  // the SimFlashFile value
        bool inside;
    };
    PageFixture fixture;
    const auto& dir = fixture.dir.path();
    // This link is dangling: its target does not exist, so following it would create a file
    // outside.
    std::filesystem::create_symlink(outside.path() / "target.bin", dir / "dangling.bin");
    // This file already has the chip's size, so only its location can be the reason it is refused.
    WriteFile(outside.path() / "existing.bin", std::string(kChipFlashSize, '\xff'));
    std::filesystem::create_symlink(outside.path() / "existing.bin", dir / "existing.bin");
    // A link to the outside folder itself, so "away/chip.bin" leads out through a directory.
    std::filesystem::create_symlink(outside.path(), dir / "away");
    std::filesystem::create_directory(dir / "sub");
    // The target of this link is inside the working folder but does not exist yet. Accepting the
    // link creates the target.
    std::filesystem::create_symlink(dir / "sub" / "real.bin", dir / "near.bin");
    const Case cases[] = {
        {"chip.bin", true},
        {"sub/../sub/chip.bin", true},
        {(dir / "absolute.bin").string(), true},
        {"near.bin", true},  // a link that stays inside
        {(outside.path() / "chip.bin").string(), false},
        {"../chip.bin", false},
        {"sub/../../chip.bin", false},
        {"dangling.bin", false},
        {"existing.bin", false},
        {"away/chip.bin", false},
        {".", false},
    };
    // Each case gets its own clock, session and log, while the page is shared and closed at the
    // end of each run through the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        DeviceSession session(clock);
        StringLog log;
        WriteFile(dir / "Device.ini", kSimGuidLine + "SimFlashFile: " + c.name + "\r\n");
        LoadDeviceConfig(log, dir, fixture.page.device, session);
        EXPECT_EQ(fixture.page.device.DriverPresent, c.inside);
        // A refused name is logged as it was written in Device.ini, followed by the general
        // no-driver line.
        EXPECT_EQ(log.Text(),
                  c.inside ? kFound : Format(kFlashFileOutsideFormat, c.name.c_str()) + kNoDriver);
        CloseDeviceConfig(fixture.page.device, session);
    }
    // The accepted "chip.bin" also gave port 1 its own file beside it.
    EXPECT_TRUE(std::filesystem::exists(dir / "chip.bin.port1"));
    // exists() follows the link, so this shows that the link's target inside sub was created.
    EXPECT_TRUE(std::filesystem::exists(dir / "near.bin"));
    EXPECT_TRUE(std::filesystem::exists(dir / "absolute.bin"));
    // Nothing was created outside: only the file put there for the link.
    std::vector<std::string> names;
    // Neither the dangling link's target nor "away/chip.bin" appeared outside.
    for (const auto& entry : std::filesystem::directory_iterator(outside.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"existing.bin"});
    // "../chip.bin" and "sub/../../chip.bin" both lead to the parent folder, and no file was
    // created there.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "chip.bin"));
}

TEST(DeviceIniSimulator, FlashFileOfTheWrongSizeIsNamedWithItsSize) {
    PageFixture fixture;
    FakeClock clock;
    DeviceSession session(clock);
    WriteFile(fixture.dir / "Device.ini", kSimGuidLine + "SimFlashFile: chip.bin\r\n");
    // The file exists with the wrong size, so it is neither recreated nor resized. It is refused
    // instead.
    WriteFile(fixture.dir / "chip.bin", std::string(100, '\0'));
    LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
    EXPECT_EQ(fixture.log.Text(), "Simulator flash file " + FullPath(fixture.dir / "chip.bin") +
                                      " holds 100 bytes, not 131072.\r\n" + kNoDriver);
    EXPECT_FALSE(fixture.page.device.DriverPresent);
}

// A flash file that cannot be written after a run fails the run with the reason: the next run
// would find the chip without what this one programmed.
TEST(DeviceIniSimulator, FlashFileThatCannotBeSavedFailsTheRun) {
    PageFixture fixture;
    FakeClock clock;
    const auto now = [&clock] { return clock.totalUs; };
    std::filesystem::create_directory(fixture.dir / "sub");
    WriteFile(fixture.dir / "Device.ini", kSimGuidLine + "SimFlashFile: sub/chip.bin\r\n" +
                                              "Slave_ID1: 1\r\nDeviceType_w: 22\r\n"
                                              "Function_w: 800\r\nDeviceType_r: 22\r\n"
                                              "Function_r: 801\r\n");
    DeviceSession session(clock, now);
    LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
    ASSERT_TRUE(fixture.page.device.DriverPresent);
    // 992 pattern bytes closed by their CRC, written as a HEX file at 0xE000, make an image the
    // dialog accepts.
    auto image = PatternBytes(992, 5);
    SealWithCrc(image);
    WriteFile(fixture.dir / "c.hex", HexFileText(image, 0xE000));
    ProgrammingDialog dialog(fixture.log, fixture.dir.path(), fixture.page.device,
                             fixture.page.hexLines, session);
    dialog.Open();
    ASSERT_TRUE(dialog.ChooseFile("c.hex"));
    // The folder is removed after the file was chosen and before the run, so only saving the flash
    // file at the end of the run can fail.
    std::filesystem::remove_all(fixture.dir / "sub");
    // The log up to here is discarded, so the checks below see only the run's own lines.
    fixture.log.Take();
    ASSERT_TRUE(dialog.PressStart());
    EXPECT_FALSE(dialog.WaitForRun());
    const std::string text = fixture.log.Take();
    // The failure comes right after "all match.", so programming and verifying succeeded and only
    // the save failed. The system's reason after the colon is not compared.
    const std::string reason = "all match.\r\nSimulator flash file " +
                               FullPath(fixture.dir / "sub" / "chip.bin") + " cannot be written: ";
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(".\r\nProgram Failed, pls. try again!\r\n")) << text;
    EXPECT_EQ(text.find("Flash Update Succeeded!"), std::string::npos);
    CloseDeviceConfig(fixture.page.device, session);
}

// Lists the paths it is given and remembers which one was opened.
class ListedBackend : public DriverBackend {
  public:
    // The GUID is ignored and the same path list is always returned.
    explicit ListedBackend(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::optional<std::vector<std::string>> ListInterfaces(const Guid&) override { return paths_; }
    // Every path that is opened is recorded, and the device it gets fails each request.
    std::unique_ptr<DriverDevice> Open(const std::string& path) override {
        opened.push_back(path);
        return std::make_unique<FailingDevice>();
    }
    struct FailingDevice : DriverDevice {
        bool Request(uint32_t, std::span<const uint8_t>, std::span<uint8_t>) override {
            return false;
        }
    };
    std::vector<std::string> opened;

  private:
    std::vector<std::string> paths_;
};

TEST(DriverChannel, LookupOpensTheFirstPathOnceAndRefusesLongLists) {
    const Guid guid = *ParseGuid(kSimulatorGuid);
    CRegisterOperation channel;
    ListedBackend two({"first", "second"});
    // With two paths, the lookup opens only the first.
    EXPECT_NE(channel.FindDevice(two, guid), kNotFound);
    EXPECT_EQ(two.opened, std::vector<std::string>{"first"});
    // Looking up again while a device is open gives kNotFound.
    EXPECT_EQ(channel.FindDevice(two, guid), kNotFound);  // open already
    // The device is closed so that the lookups below start from no open device.
    channel.CloseDevice();

    ListedBackend none({});
    EXPECT_EQ(channel.FindDevice(none, guid), kNotFound);
    ListedBackend tooLong({std::string(249, 'p')});  // 249 + NUL + final NUL = 251 characters
    EXPECT_EQ(channel.FindDevice(tooLong, guid), kNotFound);
    // The overlong list is refused before any path is opened.
    EXPECT_TRUE(tooLong.opened.empty());
}

TEST(DriverChannel, ResultsWithoutDeviceAndWithAFailingDriver) {
    CRegisterOperation channel;
    std::array<uint8_t, 2> bytes{};
    // With no device, reads give 0xFF and writes and the test line give -1.
    EXPECT_EQ(channel.ReadByte(0, 1, 0), 0xFF);
    EXPECT_EQ(channel.ReadBlock(0, 1, 0, bytes), 0xFF);
    EXPECT_EQ(channel.WriteByte(0, 1, 0, 0), -1);
    EXPECT_EQ(channel.SetTestLine(0, 1), -1);

    ListedBackend failing({"only"});
    ASSERT_NE(channel.FindDevice(failing, *ParseGuid(kSimulatorGuid)), kNotFound);
    // With a device whose requests fail, reads give 0xFE and writes give -2, so the two failures
    // can be told apart.
    EXPECT_EQ(channel.ReadByte(0, 1, 0), 0xFE);
    EXPECT_EQ(channel.ReadBlock(0, 1, 0, bytes), 0xFE);
    EXPECT_EQ(channel.WriteByte(0, 1, 0, 0), -2);
    EXPECT_EQ(channel.SetTestLine(0, 1), -2);
}

// Keeps the raw buffers of every request.
struct RawDevice : DriverDevice {
    // Each request's code, a copy of its input and the size of its output are kept, and each
    // output byte is filled with its own index. A read's result therefore shows which output bytes
    // were copied back.
    bool Request(uint32_t code, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        codes.push_back(code);
        inputs.emplace_back(input.begin(), input.end());
        outputSizes.push_back(output.size());
        for (size_t i = 0; i < output.size(); ++i)
            output[i] = static_cast<uint8_t>(i);
        return true;
    }
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<size_t> outputSizes;
};

TEST(DriverChannel, RequestLayouts) {
    auto device = std::make_unique<RawDevice>();
    RawDevice& raw = *device;
    OneDeviceBackend backend(std::move(device));
    CRegisterOperation channel;
    // These codes differ from any real setting, which shows that block requests use the channel's
    // WriteCode and ReadCode fields.
    channel.WriteCode = 0x1234;
    channel.ReadCode = 0x5678;
    ASSERT_NE(channel.FindDevice(backend, *ParseGuid(kSimulatorGuid)), kNotFound);

    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0xA0 + i);
    // A block write reports success as 1, while the block read below reports success as 0.
    EXPECT_EQ(channel.WriteBlock(1, 0x01, 0x0E, data), 1);
    std::array<uint8_t, 2> read{};
    EXPECT_EQ(channel.ReadBlock(0, 0x03, 0xB4, read), 0);
    EXPECT_EQ(channel.SetTestLine(0, 1), 1);

    // The test line uses its own fixed code, not the configured write or read code.
    EXPECT_EQ(raw.codes, (std::vector<uint32_t>{0x1234, 0x5678, 0xA0002814}));
    // Writes and reads both send a 260-byte input buffer. Only the read also gets a 260-byte
    // output buffer.
    EXPECT_EQ(raw.outputSizes, (std::vector<size_t>{0, 260, 0}));
    ASSERT_EQ(raw.inputs[0].size(), 260u);
    // The header holds port, slave, register, count and a zero byte, and the data starts right
    // after it at offset 5.
    EXPECT_EQ(std::vector<uint8_t>(raw.inputs[0].begin(), raw.inputs[0].begin() + 5),
              (std::vector<uint8_t>{1, 0x01, 0x0E, 32, 0}));
    EXPECT_EQ(std::vector<uint8_t>(raw.inputs[0].begin() + 5, raw.inputs[0].begin() + 37), data);
    EXPECT_EQ(std::vector<uint8_t>(raw.inputs[1].begin(), raw.inputs[1].begin() + 5),
              (std::vector<uint8_t>{0, 0x03, 0xB4, 2, 0}));
    // The result is copied from output offset 5 on, just past the header.
    EXPECT_EQ(read, (std::array<uint8_t, 2>{5, 6}));  // output bytes 5 and 6
    // The test line sends its two arguments as two bytes, in the order they were given.
    EXPECT_EQ(raw.inputs[2], (std::vector<uint8_t>{0, 1}));
}

}  // namespace

}  // namespace ktp::test
