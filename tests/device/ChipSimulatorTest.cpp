// SPDX-License-Identifier: Apache-2.0
// The chip simulator is as strict as a real NOR flash: its timing profiles, a controller that
// is busy for a moment after each command, two chips behind the two ports, and the fault keys
// of Device.ini with a flash file that keeps what a faulty run left.
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/DeviceConfig.h"
#include "device/FlashRegisters.h"
#include "device/FlashUpdate.h"

namespace ktp::test {

namespace {

std::string Ini(const std::string& extra) {
    return "Device_GUID: " + std::string(kSimulatorGuid) +
           "\r\nDeviceType_w: 22\r\nFunction_w: 800\r\nDeviceType_r: 22\r\nFunction_r: 801\r\n" +
           extra;
}

// A command written while the controller is still busy is ignored; 0x05 says "not done"
// until the moment has passed. The status write keeps the flash busy for its time.
TEST_F(DeviceRig, ControllerAndStatusWriteTakeTheirTime) {
    Attach();
    const auto write = [&](uint8_t reg, uint8_t value) {
        session.channel.WriteByte(0, 1, reg, value);
    };
    write(kRegInstruction, 0x06);
    write(kRegCommand, 0x40);  // write enable
    EXPECT_EQ(session.channel.ReadByte(0, 1, kRegDone), 0x00);
    write(kRegCommand, 0x04);  // status write, too early
    EXPECT_EQ(chip->Counters().ignoredCommands, 1u);
    clock.SleepMs(1);
    EXPECT_EQ(session.channel.ReadByte(0, 1, kRegDone), 0x80);
    write(kRegCommand, 0x04);
    EXPECT_EQ(chip->Counters().statusWrites, 1u);
    clock.SleepMs(9);
    write(kRegStatusFetch, 0x80);
    EXPECT_EQ(session.channel.ReadByte(0, 1, kRegFlashStatus) & 0x01, 0x01);  // 10 ms typical
    clock.SleepMs(1);
    write(kRegStatusFetch, 0x80);
    EXPECT_EQ(session.channel.ReadByte(0, 1, kRegFlashStatus) & 0x01, 0x00);
}

// With the datasheet maxima (a 400 ms erase, a 15 ms status write, a 3 ms page program)
// programming still succeeds: the waits are long enough. A page is read after the typical
// program time; the first few reads that meet a flash still busy make the engine wait longer
// (0.7 ms, 1.4 ms, 2.8 ms, then the 3 ms maximum): a handful of the thousands of commands of
// the two runs is ignored by a busy flash, none after that.
struct SlowChip : DeviceRig {
    SlowChip() : DeviceRig(SlowTiming()) {}
};

TEST_F(SlowChip, ProgramsCustomerDataAndFirmware) {
    Attach();
    recorder->recording = false;
    const auto customer = PatternBytes(1984, 3);
    ASSERT_TRUE(RunFlashUpdate(session, Job(customer, kCustomerFlashAddress), log)) << log.Text();
    auto firmware = PatternBytes(kFirmwareImageSize, 4);
    SealWithCrc(firmware);
    ASSERT_TRUE(RunFlashUpdate(session, Job(firmware, 0), log)) << log.Text();
    const auto flash = chip->Flash();
    EXPECT_TRUE(std::equal(customer.begin(), customer.end(), flash.begin() + 0x1E000));
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), flash.begin() + kBankBTarget));
    EXPECT_TRUE(chip->BankBCurrent());
    EXPECT_LT(chip->Counters().ignoredCommands, 10u);
}

// Ports 0 and 1 reach two chips, each with its flash file; a run with faults from
// SimFaultRate leaves its flash in the file for a clean read afterwards.
TEST(SimulatorBackend, TwoChipsBehindTwoPortsAndFaultsReachableFromDeviceIni) {
    PageFixture fixture;
    FakeClock clock;
    const auto now = [&clock] { return clock.totalUs; };
    WriteFile(fixture.dir / "Device.ini", Ini("SimFlashFile: chip.bin\r\n"));
    const auto image = PatternBytes(992, 11);
    {
        DeviceSession session(clock, now);
        LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
        ASSERT_TRUE(fixture.page.device.DriverPresent);
        ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress, 1), fixture.log));
        CloseDeviceConfig(fixture.page.device, session);
    }
    EXPECT_EQ(ReadFile(fixture.dir / "chip.bin"), std::string(kChipFlashSize, '\xff'));
    EXPECT_EQ(ReadFile(fixture.dir / "chip.bin.port1").substr(0x1E000, 992),
              std::string(image.begin(), image.end()));

    // A link with a fault in about one request of seven: the run fails, and the file keeps what it
    // left.
    WriteFile(fixture.dir / "Device.ini",
              Ini("SimFlashFile: chip.bin\r\nSimFaultRate: 150\r\nSimFaultSeed: 1\r\n"));
    fixture.log.Take();
    {
        DeviceSession session(clock, now);
        LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
        EXPECT_EQ(fixture.log.Take(),
                  "Simulator: 150 faults per 1000 requests (fail, drop, flip-read, flip-write, "
                  "lost-read, wrong-read, reset), seed 1.\r\n"
                  "Driver found! Work for generate hex file and programming flash ...\r\n"
                  "Simulated chip: programming goes to the chip simulator, no hardware is "
                  "written.\r\n");
        EXPECT_FALSE(RunFlashUpdate(session, Job(PatternBytes(992, 12), kCustomerFlashAddress),
                                    fixture.log));
        CloseDeviceConfig(fixture.page.device, session);
    }
    EXPECT_NE(ReadFile(fixture.dir / "chip.bin"), std::string(kChipFlashSize, '\xff'));
}

// The flash file was checked when the driver opened; a link planted during the run at its
// name, or at a folder on its way, once made the write-back replace a file outside the folder.
TEST(SimulatorBackend, TheWriteBackFollowsNoLinkPlantedDuringTheRun) {
    TempDir outside;
    const std::string victim(kChipFlashSize, 'v');
    WriteFile(outside / "victim.bin", victim);
    for (const std::string name : {"chip.bin", "sub/chip.bin"}) {
        SCOPED_TRACE(name);
        PageFixture fixture;
        FakeClock clock;
        const auto now = [&clock] { return clock.totalUs; };
        std::filesystem::create_directory(fixture.dir / "sub");
        WriteFile(fixture.dir / "Device.ini", Ini("SimFlashFile: " + name + "\r\n"));
        const auto image = PatternBytes(992, 11);
        DeviceSession session(clock, now);
        LoadDeviceConfig(fixture.log, fixture.dir.path(), fixture.page.device, session);
        ASSERT_TRUE(fixture.page.device.DriverPresent);
        // Planted while the driver is open.
        if (name == "chip.bin") {
            std::filesystem::remove(fixture.dir / "chip.bin");
            std::filesystem::create_symlink(outside / "victim.bin", fixture.dir / "chip.bin");
        } else {
            std::filesystem::rename(fixture.dir / "sub", fixture.dir / "was-sub");
            std::filesystem::create_symlink(outside.path(), fixture.dir / "sub");
        }
        // A folder on the way that now leads out: the write-back is refused, and the run with it.
        EXPECT_EQ(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), fixture.log),
                  name == "chip.bin");
        CloseDeviceConfig(fixture.page.device, session);
        EXPECT_EQ(ReadFile(outside / "victim.bin"), victim);
        EXPECT_FALSE(std::filesystem::exists(outside / "chip.bin"));
        if (name == "chip.bin") {
            // The link is replaced by the file itself.
            EXPECT_FALSE(std::filesystem::is_symlink(fixture.dir / "chip.bin"));
            EXPECT_EQ(ReadFile(fixture.dir / "chip.bin").substr(0x1E000, 992),
                      std::string(image.begin(), image.end()));
        }
    }
}

}  // namespace

}  // namespace ktp::test
