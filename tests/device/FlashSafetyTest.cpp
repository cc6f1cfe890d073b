// SPDX-License-Identifier: Apache-2.0
// No false success: page reads that did not happen deliver nothing, the bank switch is read
// back for real, the remembered bank follows it, faults of any pattern never end in a reported
// success over a wrong flash, and service operations running beside a run cannot get between
// the steps of its flash primitives.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DeviceRig.h"
#include "device/FlashRegisters.h"
#include "device/FlashUpdate.h"
#include "device/ServiceOperations.h"

namespace ktp::test {

namespace {

// A page read whose command could not be given, or whose completion was never seen, leaves the
// caller's preset alone and says so, although the read buffer holds the page read before.
struct ReadFault {
    const char* name;
    std::function<void(RecordingDevice&)> arm;
};

class PageReadFaults : public DeviceRig, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(PageReadFaults, DeliverNoDataAndSaySo) {
    Attach();
    std::vector<uint8_t> before(32, 0x11);
    chip->SetFlash(before, 0x1E000);
    std::array<uint8_t, 32> buffer{};
    ASSERT_TRUE(eeprom.ReadFlashPage(0, 1, 0x1E000, buffer));  // the read buffer holds 0x11s
    GetParam().arm(*recorder);
    buffer.fill(0xA5);
    EXPECT_FALSE(eeprom.ReadFlashPage(0, 1, 0x1E020, buffer));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }));
}

const ReadFault kReadFaults[] = {
    {"CommandRegisterUnreadable", [](RecordingDevice& r) { r.failReadsOf = kRegCommand; }},
    {"CommandWriteFails", [](RecordingDevice& r) { r.failFrom = "W 01 30 02"; }},
    {"CompletionNeverSeen",
     [](RecordingDevice& r) {
         r.answer = [](uint8_t reg, int) -> std::optional<uint8_t> {
             return reg == kRegDone ? std::optional<uint8_t>(0x00) : std::nullopt;
         };
     }},
    {"CompletionReadFails", [](RecordingDevice& r) { r.failReadsOf = kRegDone; }},
};

INSTANTIATE_TEST_SUITE_P(Reads, PageReadFaults, ::testing::ValuesIn(kReadFaults),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// An erased page that cannot be read back is not taken as verified by its 0xFF preset.
TEST_F(DeviceRig, UnreadableErasedPageFailsTheRun) {
    Attach();
    recorder->recording = false;
    std::vector<uint8_t> image(992, 0xFF);
    SealWithCrc(image);
    recorder->failReadsOf = kRegReadBuffer;
    EXPECT_FALSE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log));
    EXPECT_NE(log.Take().find("Data verify failed! Address: 0x1e000, retry ...\r\n"),
              std::string::npos);
}

// Bank B runs; the new image goes to bank A, then the link dies from the marker-sector erase
// on. Bank 0 must not be taken for switched because the read-back failed.
TEST_F(DeviceRig, BankZeroSwitchOverADeadLinkFails) {
    Attach();
    recorder->recording = false;
    chip->SetFlash(std::vector<uint8_t>{0x00}, kBankMarkerPage);
    recorder->failFrom = "W 01 0c f0 00";  // the marker sector's address, sent by its erase only
    EXPECT_FALSE(RunFlashUpdate(session, Job(Firmware(4), 0), log));
    const std::string text = log.Take();
    const std::string eraseFailed = "Sector erase at 1f000 failed.\r\n";
    std::string switchBack;
    for (int attempt = 0; attempt < 8; ++attempt)
        switchBack += eraseFailed;
    EXPECT_TRUE(text.ends_with(
        "100%\r\nRead back 1792 pages after the last write: all match.\r\n"
        "OCM FW ...\r\n" +
        eraseFailed + eraseFailed + eraseFailed +
        "Bank marker verify failed!\r\nSwitching back to bank 1 ...\r\n" + switchBack +
        "Bank marker verify failed!\r\nProgram Failed, pls. try again!\r\n"))
        << text;
    EXPECT_EQ(text.find("Switch ponit"), std::string::npos);
    EXPECT_TRUE(chip->BankBCurrent());
    // Which bank runs is not known now: the next update reads the marker again.
    EXPECT_FALSE(session.rememberedBankB.has_value());
}

// A second update in the same run of the program goes to the bank that is not running; when
// it fails, the running bank still holds its image and the marker points at it.
TEST_F(DeviceRig, FailedSecondUpdateLeavesTheRunningBankWhole) {
    Attach();
    recorder->recording = false;
    const auto first = Firmware(5);
    ASSERT_TRUE(RunFlashUpdate(session, Job(first, 0), log));
    ASSERT_TRUE(chip->BankBCurrent());
    recorder->failFrom = "W 01 0c 0a";  // dies in the middle of bank A's pages
    EXPECT_FALSE(RunFlashUpdate(session, Job(Firmware(6), 0), log));
    EXPECT_TRUE(chip->BankBCurrent());
    EXPECT_EQ(FlashRange(*chip, kBankBTarget, kFirmwareImageSize), first);
}

// What a run leaves, whatever the faults: a reported success only over the image, and a
// marker that points at a bank holding a whole image.
void CheckOutcome(const ChipSimulator& chip, bool ok, const std::string& text,
                  const std::vector<uint8_t>& image, const std::vector<uint8_t>& running,
                  const std::string& what) {
    EXPECT_EQ(ok, text.find("Flash Update Succeeded!\r\n") != std::string::npos) << what;
    EXPECT_EQ(!ok, text.find("Program Failed, pls. try again!\r\n") != std::string::npos) << what;
    if (image.size() != kFirmwareImageSize) {
        if (ok) {
            EXPECT_EQ(FlashRange(chip, kCustomerFlashAddress, image.size()), image) << what << "\n"
                                                                                    << text;
        }
        return;
    }
    const uint32_t marked = chip.BankBCurrent() ? kBankBTarget : 0;
    const auto inMarked = FlashRange(chip, marked, kFirmwareImageSize);
    if (ok) {
        EXPECT_EQ(inMarked, image) << what;
    } else {
        EXPECT_TRUE(inMarked == image || inMarked == running) << what << "\n" << text;
    }
}

struct FaultCase {
    const char* name;
    SimulatorOptions timing;
    double rate;  // per request and kind of fault
};

class FaultPatterns : public ::testing::TestWithParam<FaultCase> {};

// A fresh chip, session and recorder per seed.
struct SeedRig : ChipRig {
    explicit SeedRig(SimulatorOptions options) : ChipRig(options) {}
};

TEST_P(FaultPatterns, NeverReportSuccessOverAWrongFlash) {
    int succeeded = 0;
    int failed = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SeedRig rig(GetParam().timing);
        const double rate = GetParam().rate * (1 + seed % 4) / 4;
        rig.Attach(FaultPlan{.failRequest = rate, .dropWrite = rate, .flipReadBit = rate}, seed);
        rig.recorder->recording = false;
        // Bank A runs an image of its own; customer data sits in Area 0.
        const auto running = Firmware(1000 + seed);
        rig.chip->SetFlash(running, 0);
        for (int run = 0; run < 2; ++run) {
            const bool firmware = (seed + static_cast<uint32_t>(run)) % 4 == 0;
            const auto image = firmware ? Firmware(seed * 2 + static_cast<uint32_t>(run))
                                        : PatternBytes(seed % 2 ? 992 : 1984, seed);
            const auto before = FlashRange(*rig.chip, rig.chip->BankBCurrent() ? kBankBTarget : 0,
                                           kFirmwareImageSize);
            const bool ok =
                RunFlashUpdate(rig.session, Job(image, firmware ? 0 : 0x1E000), rig.log);
            CheckOutcome(*rig.chip, ok, rig.log.Take(), image, before,
                         Format("seed %u run %d", seed, run));
            ++(ok ? succeeded : failed);
        }
    }
    // The patterns reach both outcomes.
    EXPECT_GT(succeeded, 5);
    EXPECT_GT(failed, 5);
}

INSTANTIATE_TEST_SUITE_P(Links, FaultPatterns,
                         ::testing::Values(FaultCase{"Typical", SimulatorOptions{}, 0.02},
                                           FaultCase{"Slow", SlowTiming(), 0.02},
                                           FaultCase{"Flaky", SimulatorOptions{}, 0.03}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Sleeps that two threads may take at once.
class SharedFakeClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override {
        totalMs += ms;
        std::this_thread::yield();
    }
    std::atomic<uint64_t> totalMs{0};
};

// Service operations (customer CRC, version, register dump, page reads) run in a loop beside
// customer and firmware runs: every run reports success, and every success is the image.
TEST(ConcurrentService, NeverGetsBetweenTheStepsOfARun) {
    SharedFakeClock clock;
    const auto now = [&clock] { return clock.totalMs.load() * 1000; };
    auto chip = std::make_shared<ChipSimulator>(now);
    DeviceSession session(clock, now);
    session.channel.WriteCode = kBackendWriteCode;
    session.channel.ReadCode = kBackendReadCode;
    SimulatorBackend backend(chip);
    ASSERT_NE(session.channel.FindDevice(backend, *ParseGuid(kSimulatorGuid)), kNotFound);
    TempDir dir;
    StringLog serviceLog;
    DataList page(serviceLog, dir.path());
    page.device.DriverPresent = true;

    std::atomic<bool> done{false};
    std::thread service([&] {
        CEEpromUpdate eeprom(session.channel, clock);
        for (uint32_t round = 0; !done; ++round) {
            switch (round % 4) {
                case 0:
                    ReadCustomerCrc(serviceLog, page.device, session, 0, 1, false);
                    break;
                case 1:
                    ReadOcmVersion(serviceLog, page.device, session, 0, 1);
                    break;
                case 2:
                    DumpRegisters(serviceLog, session, 0, 1);
                    break;
                default: {
                    std::array<uint8_t, 32> other{};
                    eeprom.ReadFlashPage(0, 1, 0x1F800, other);
                }
            }
            serviceLog.Take();
        }
    });
    for (uint32_t run = 0; run < 12; ++run) {
        const bool firmware = run % 6 == 5;
        const auto image = firmware ? Firmware(run) : PatternBytes(run % 2 ? 992 : 1984, run);
        StringLog log;
        const bool ok = RunFlashUpdate(session, Job(image, firmware ? 0 : 0x1E000), log);
        EXPECT_TRUE(ok) << "run " << run << "\n" << log.Text();
        const uint32_t target =
            firmware ? (chip->BankBCurrent() ? kBankBTarget : 0) : kCustomerFlashAddress;
        if (ok) {
            EXPECT_EQ(FlashRange(*chip, target, image.size()), image) << "run " << run;
        }
    }
    done = true;
    service.join();
}

}  // namespace

}  // namespace ktp::test
