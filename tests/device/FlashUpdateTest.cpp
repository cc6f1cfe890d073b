// SPDX-License-Identifier: Apache-2.0
// The flash update engine on the simulator: customer and firmware images, verification
// failures, bank switching, the worker thread, and runs under injected faults.
#include <algorithm>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/FlashRegisters.h"
#include "device/FlashUpdate.h"

namespace ktp::test {

namespace {

std::string PercentLines(const std::string& list) {
    std::string lines = "0%\r\n";
    size_t start = 0;
    while (start < list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        lines += list.substr(start, comma - start) + "%\r\n";
        start = comma + 1;
    }
    return lines + "100%\r\n";
}

struct CustomerCase {
    uint32_t size;
    const char* percents;
};

class CustomerImages : public DeviceRig, public ::testing::WithParamInterface<CustomerCase> {};

TEST_P(CustomerImages, ProgramEveryPageWithTheExactProgressLines) {
    Attach();
    const auto image = PatternBytes(GetParam().size, GetParam().size);
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, 0x1E000), log));
    EXPECT_EQ(log.Take(), "Customer area erase done...\r\n" +
                              Format("Port: 0, Slave : 1, Start address: 1e000, size = %x\r\n",
                                     GetParam().size) +
                              "Starting FW update ...\r\n" + PercentLines(GetParam().percents) +
                              Format("Read back %u pages after the last write: all match.\r\n",
                                     GetParam().size / 32) +
                              "Flash Update Succeeded!\r\nRun Test_R ...\r\nUpdate finish ...\r\n");
    EXPECT_EQ(FlashRange(*chip, 0x1E000, image.size()), image);
    EXPECT_EQ(chip->Counters().pagePrograms, GetParam().size / 32);
    const auto sent = Take();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
              (std::vector<std::string>{"T 00 01", "T 00 00"}));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, CustomerImages,
    ::testing::Values(
        CustomerCase{992,
                     "3,6,9,12,16,19,22,25,29,32,35,38,41,45,48,51,54,58,61,64,67,70,74,77,80,"
                     "83,87,90,93,96"},
        CustomerCase{1984,
                     "1,3,4,6,8,9,11,12,14,16,17,19,20,22,24,25,27,29,30,32,33,35,37,38,40,41,43,"
                     "45,46,48,50,51,53,54,56,58,59,61,62,64,66,67,69,70,72,74,75,77,79,80,82,83,"
                     "85,87,88,90,91,93,95,96,98"}),
    [](const auto& testCase) { return std::to_string(testCase.param.size) + "Bytes"; });

struct StuckCell : DeviceRig {
    StuckCell() : DeviceRig(SimulatorOptions{.stuckAddress = 0x1E021, .stuckBits = 0x01}) {}
};

// A page that keeps failing gets its sector erased again and the sector's pages programmed anew
// once every page is written, twice at most; then the run fails with the dump.
TEST_F(StuckCell, PageThatNeverVerifiesIsRewrittenTwiceRecoveredTwiceThenDumped) {
    Attach();
    auto image = PatternBytes(992, 7);
    image[0x21] = 0x00;
    ASSERT_FALSE(RunFlashUpdate(session, Job(image, 0x1E000), log));
    std::string written = "Write: ";
    std::string read = "Read : ";
    for (size_t i = 0x20; i < 0x40; ++i) {
        written += Format("%.2x ", image[i]);
        read += Format("%.2x ", i == 0x21 ? 0x01 : image[i]);
    }
    const std::string verify = "Data verify failed! Address: 0x1e020, retry ...\r\n";
    const std::string spoilt =
        "Page 0x1e020 still differs: sector 0x1e000 will be erased again.\r\n";
    const std::string mend = "Erasing sector 0x1e000 again and programming its pages ...\r\n";
    EXPECT_EQ(log.Take(),
              "Customer area erase done...\r\n"
              "Port: 0, Slave : 1, Start address: 1e000, size = 3e0\r\n"
              "Starting FW update ...\r\n0%\r\n" +
                  verify + verify + verify + spoilt + mend + verify + verify + verify + mend +
                  verify + verify + verify + written + "\r\n" + read +
                  "\r\nProgram Failed, pls. try again!\r\n");
    // Three rounds of page 0x1E000 once and page 0x1E020 three times; no Test_R pulse.
    EXPECT_EQ(chip->Counters().pagePrograms, 12u);
    EXPECT_EQ(chip->Counters().sectorErases, 3u);
    EXPECT_EQ(chip->Counters().testLineRequests, 0u);
}

TEST_F(DeviceRig, ErasedPageIsReadBackButNotWritten) {
    Attach();
    auto image = PatternBytes(992, 3);
    std::fill_n(image.begin() + 64, 32, uint8_t{0xFF});
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, 0x1E000), log));
    EXPECT_EQ(chip->Counters().pagePrograms, 30u);
    EXPECT_EQ(FlashRange(*chip, 0x1E000, 992), image);
}

TEST_F(DeviceRig, CustomerDataAnywhereElseIsRefused) {
    Attach();
    EXPECT_FALSE(RunFlashUpdate(session, Job(PatternBytes(992, 1), 0x1E100), log));
    EXPECT_EQ(log.Take(),
              "Address or length abnorml for update!\r\nProgram Failed, pls. try again!\r\n");
    EXPECT_TRUE(Take().empty());
}

TEST_F(DeviceRig, FirmwareGoesToTheOtherBankAndTheRememberedBankFollowsTheSwitch) {
    Attach();
    recorder->recording = false;
    auto firmware = [](uint32_t seed) {
        auto image = PatternBytes(kFirmwareImageSize, seed);
        SealWithCrc(image);
        return image;
    };
    const auto first = firmware(1);
    ASSERT_TRUE(RunFlashUpdate(session, Job(first, 0), log));
    std::string text = log.Take();
    EXPECT_EQ(text.substr(0, text.find("0%")),
              "Current bank is A\r\nBank B erase done...\r\n"
              "Port: 0, Slave : 1, Start address: fc00, size = e000\r\nStarting FW update ...\r\n");
    EXPECT_NE(text.find("100%\r\nRead back 1792 pages after the last write: all match.\r\n"
                        "OCM FW ...\r\nSwitch ponit to bank 1 ...\r\nFlash Update Succeeded!"),
              std::string::npos);
    EXPECT_EQ(FlashRange(*chip, 0xFC00, kFirmwareImageSize), first);
    EXPECT_TRUE(chip->BankBCurrent());
    EXPECT_EQ(session.rememberedBankB, true);

    // Same process: bank B runs now, so the second image goes to bank A; the running image
    // stays as it is.
    const auto second = firmware(2);
    ASSERT_TRUE(RunFlashUpdate(session, Job(second, 0), log));
    text = log.Take();
    EXPECT_EQ(text.rfind("Current bank is B\r\nBank A erase done...\r\n"
                         "Port: 0, Slave : 1, Start address: 0, size = e000\r\n",
                         0),
              0u);
    EXPECT_NE(text.find("Switch ponit to bank 0 ...\r\n"), std::string::npos);
    EXPECT_EQ(FlashRange(*chip, 0, kFirmwareImageSize), second);
    EXPECT_EQ(FlashRange(*chip, 0xFC00, kFirmwareImageSize), first);
    EXPECT_FALSE(chip->BankBCurrent());

    // A new process reads bank A from the marker and programs bank B.
    DeviceSession next(clock, Now());
    next.channel.WriteCode = kBackendWriteCode;
    next.channel.ReadCode = kBackendReadCode;
    SimulatorBackend backend(chip);
    ASSERT_NE(next.channel.FindDevice(backend, *ParseGuid(kSimulatorGuid)), kNotFound);
    const auto third = firmware(3);
    ASSERT_TRUE(RunFlashUpdate(next, Job(third, 0), log));
    text = log.Take();
    EXPECT_EQ(text.rfind("Current bank is A\r\n", 0), 0u);
    EXPECT_EQ(FlashRange(*chip, 0xFC00, kFirmwareImageSize), third);
    EXPECT_EQ(FlashRange(*chip, 0, kFirmwareImageSize), second);
    EXPECT_TRUE(chip->BankBCurrent());
}

TEST_F(DeviceRig, UnreadableBankMarkerErasesNoBank) {
    // Bank B runs; a marker page that cannot be read would count as bank A and get the running
    // image erased under a marker that still points at it.
    Attach();
    recorder->recording = false;
    const auto running = PatternBytes(kFirmwareImageSize, 7);
    chip->SetFlash(running, 0xFC00);
    chip->SetFlash(std::vector<uint8_t>{0x00}, 0x1F800);
    ASSERT_TRUE(chip->BankBCurrent());
    recorder->failReadsOf = kRegReadBuffer;
    auto image = PatternBytes(kFirmwareImageSize, 8);
    SealWithCrc(image);
    EXPECT_FALSE(RunFlashUpdate(session, Job(image, 0), log));
    EXPECT_EQ(log.Take(),
              "Bank marker read failed, firmware not updated!\r\n"
              "Program Failed, pls. try again!\r\n");
    EXPECT_EQ(chip->Counters().sectorErases, 0u);
    EXPECT_EQ(FlashRange(*chip, 0xFC00, kFirmwareImageSize), running);

    // Read again at the next try, the marker sends the image to bank A.
    recorder->failReadsOf.reset();
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, 0), log));
    EXPECT_EQ(log.Take().rfind("Current bank is B\r\n", 0), 0u);
    EXPECT_EQ(FlashRange(*chip, 0, kFirmwareImageSize), image);
    EXPECT_EQ(FlashRange(*chip, 0xFC00, kFirmwareImageSize), running);
}

TEST_F(DeviceRig, WorkerHandsEveryLineOverAndASecondStartIsRefused) {
    EXPECT_FALSE(StartFlashUpdate(log, page.device, session));
    EXPECT_EQ(log.Take(), "No Device available!\r\n");

    Attach();
    const auto image = PatternBytes(992, 5);
    std::copy(image.begin(), image.end(), page.device.FlashImage.begin());
    page.device.FlashStart = 0x1E000;
    page.device.FlashLength = 992;
    ASSERT_TRUE(StartFlashUpdate(log, page.device, session));
    // The worker cannot end before its lines have been pumped, so this start meets it running.
    EXPECT_FALSE(StartFlashUpdate(log, page.device, session));
    EXPECT_TRUE(WaitFlashUpdate(session, log));
    const std::string text = log.Take();
    EXPECT_EQ(text.rfind("Flash update is running, pls. wait until it ends!\r\n"
                         "Customer area erase done...\r\n",
                         0),
              0u);
    EXPECT_TRUE(
        text.ends_with("96%\r\n100%\r\nRead back 31 pages after the last write: all match.\r\n"
                       "Flash Update Succeeded!\r\nRun Test_R ...\r\n"
                       "Update finish ...\r\n"));
    EXPECT_EQ(FlashRange(*chip, 0x1E000, 992), image);
}

// A front end that ends without pumping the worker's lines: the session's end lets the worker
// go on without its log, and the run still programs the image.
TEST_F(DeviceRig, SessionEndingWithoutPumpingDoesNotHoldTheRun) {
    Attach();
    const auto image = PatternBytes(992, 8);
    std::copy(image.begin(), image.end(), page.device.FlashImage.begin());
    page.device.FlashStart = 0x1E000;
    page.device.FlashLength = 992;
    {
        DeviceSession own(clock, Now());
        own.channel.WriteCode = kBackendWriteCode;
        own.channel.ReadCode = kBackendReadCode;
        SimulatorBackend backend(chip);
        ASSERT_NE(own.channel.FindDevice(backend, *ParseGuid(kSimulatorGuid)), kNotFound);
        ASSERT_TRUE(StartFlashUpdate(log, page.device, own));
    }
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(FlashRange(*chip, 0x1E000, 992), image);
}

// A fresh chip, session and recorder per seed.
using SeedRig = ChipRig;

TEST(FaultyLink, SuccessIsLoggedOnlyWhenTheFlashHoldsTheImage) {
    int succeeded = 0;
    int failed = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SeedRig rig;
        const bool firmware = seed % 12 == 0;
        const double scale = firmware ? 0.002 : 0.03;
        FaultPlan plan;
        plan.failRequest = scale * (seed % 5) / 4;
        plan.dropWrite = scale * (seed % 7) / 6;
        plan.flipReadBit = scale * (seed % 3) / 2;
        rig.Attach(plan, seed);
        rig.recorder->recording = false;
        auto image = PatternBytes(firmware ? kFirmwareImageSize : (seed % 2 ? 992 : 1984), seed);
        const bool ok = RunFlashUpdate(rig.session, Job(image, 0x1E000), rig.log);
        const std::string text = rig.log.Take();
        const bool logged = text.find("Flash Update Succeeded!\r\n") != std::string::npos;
        EXPECT_EQ(ok, logged) << "seed " << seed;
        const uint32_t target = firmware ? (rig.chip->BankBCurrent() ? 0xFC00 : 0) : 0x1E000;
        if (logged) {
            EXPECT_EQ(FlashRange(*rig.chip, target, image.size()), image)
                << "seed " << seed << " injected " << rig.faults->Counters().Injected();
            // a firmware image is the current bank afterwards
            if (firmware) {
                EXPECT_EQ(target, rig.chip->BankBCurrent() ? 0xFC00u : 0u);
            }
            ++succeeded;
        } else {
            EXPECT_NE(text.find("Program Failed, pls. try again!\r\n"), std::string::npos);
            ++failed;
        }
    }
    // The patterns reach both outcomes (the engine mends most of what they spoil).
    EXPECT_GT(succeeded, 10);
    EXPECT_GT(failed, 3);
}

// Busy for good after its first erase, with a controller that never reports done either.
struct NeverFinishes : DeviceRig {
    NeverFinishes() : DeviceRig(SimulatorOptions{.sectorEraseUs = 0xFFFFFFFF}) {}
};

TEST_F(DeviceRig, DriverThatFailsEveryRequestNeverReportsSuccess) {
    Attach(FaultPlan{.failRequest = 1.0});
    recorder->recording = false;
    for (uint32_t size : {992u, kFirmwareImageSize}) {
        auto image = PatternBytes(size, size);
        EXPECT_FALSE(RunFlashUpdate(session, Job(image, 0x1E000), log));
        EXPECT_TRUE(log.Take().ends_with("Program Failed, pls. try again!\r\n"));
    }
    EXPECT_EQ(chip->Counters().pagePrograms + chip->Counters().sectorErases, 0u);
}

TEST_F(NeverFinishes, ChipFailsTheRunWithoutHanging) {
    Attach(FaultPlan{.controllerNeverDone = true});
    recorder->recording = false;
    EXPECT_FALSE(RunFlashUpdate(session, Job(PatternBytes(992, 9), 0x1E000), log));
    EXPECT_TRUE(log.Take().ends_with("Program Failed, pls. try again!\r\n"));
    EXPECT_EQ(chip->Counters().pagePrograms, 0u);
}

}  // namespace

}  // namespace ktp::test
