// SPDX-License-Identifier: Apache-2.0
// The chip's controller resets in the middle of a run (a brown-out while VBUS glitches, a
// watchdog): every register goes back to its power-on value, the flash keeps its bytes and its
// write enable latch. Wherever that happens, the run writes nothing outside its target, reports
// success only over the image, and leaves a chip that starts a whole image. Also the rules that
// came with it: an erased page is mended by an erase, never by a program; a page that read back
// wrong is accepted only by several reads in a row; the new bank is read back and mended before
// the marker names it.
#include <algorithm>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/FlashRegisters.h"

namespace ktp::test {

namespace {

using Fate = RecordingDevice::Fate;

struct ResetCase {
    const char* name;
    bool firmware;
    bool runningB;
    uint64_t every;  // a reset before request every, 2 * every, ... of a run without one
};

class ResetAnywhere : public ::testing::TestWithParam<ResetCase> {};

// A chip running `running` from its bank, with customer data, reset once before request `at`.
struct ResetRig : ChipRig {
    ResetRig(bool runningB, uint64_t at) {
        Attach();
        recorder->recording = false;
        runningAt = runningB ? kBankBTarget : 0;
        chip->SetFlash(running, runningAt);
        chip->SetFlash(Firmware(98), runningB ? 0 : kBankBTarget);
        chip->SetFlash(PatternBytes(kBothAreasSize, 97), kCustomerFlashAddress);
        if (runningB)
            chip->SetFlash(std::vector<uint8_t>{0x00}, kBankMarkerPage);
        before = chip->Flash();
        recorder->onRequest = [this, at](const std::string&) {
            if (++requests == at)
                chip->ResetController();
        };
    }
    std::vector<uint8_t> running = Firmware(99);
    uint32_t runningAt = 0;
    std::array<uint8_t, kChipFlashSize> before{};
    uint64_t requests = 0;
};

TEST_P(ResetAnywhere, HarmsNothingAndNeverPassesForSuccess) {
    const ResetCase& c = GetParam();
    const auto image = c.firmware ? Firmware(7) : PatternBytes(kBothAreasSize, 7);
    const uint32_t start = c.firmware ? 0 : kCustomerFlashAddress;
    // The requests of a run without a reset.
    uint64_t total = 0;
    {
        ResetRig rig(c.runningB, 0);
        ASSERT_TRUE(RunFlashUpdate(rig.session, Job(image, start), rig.log));
        total = rig.requests;
    }
    int succeeded = 0;
    for (uint64_t at = 1; at <= total; at += c.every) {
        ResetRig rig(c.runningB, at);
        const bool ok = RunFlashUpdate(rig.session, Job(image, start), rig.log);
        succeeded += ok;
        const auto after = rig.chip->Flash();
        const std::string what =
            Format("reset before request %llu of %llu", static_cast<unsigned long long>(at),
                   static_cast<unsigned long long>(total));
        ASSERT_TRUE(std::equal(after.begin() + rig.runningAt,
                               after.begin() + rig.runningAt + kFirmwareImageSize,
                               rig.running.begin()))
            << what << ": the running bank changed";
        const uint32_t marked = after[kBankMarkerPage] != 0xFF ? kBankBTarget : 0;
        const std::vector<uint8_t> bank(after.begin() + marked,
                                        after.begin() + marked + kFirmwareImageSize);
        ASSERT_TRUE(bank == rig.running || bank == image) << what << ": no whole image starts";
        if (!c.firmware) {
            // Nothing but the customer sector changes.
            ASSERT_TRUE(std::equal(after.begin(), after.begin() + kCustomerFlashAddress,
                                   rig.before.begin()))
                << what;
            ASSERT_TRUE(std::equal(after.begin() + kCustomerFlashAddress + kSectorSize, after.end(),
                                   rig.before.begin() + kCustomerFlashAddress + kSectorSize))
                << what;
        }
        if (ok) {
            ASSERT_EQ(
                FlashRange(*rig.chip,
                           c.firmware ? (rig.runningAt ? 0 : kBankBTarget) : kCustomerFlashAddress,
                           image.size()),
                image)
                << what << ": success over a wrong flash";
        }
    }
    // Most resets are survived: the engine notices them and proves its registers again.
    EXPECT_GT(succeeded, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, ResetAnywhere,
                         ::testing::Values(ResetCase{"CustomerData", false, false, 1},
                                           ResetCase{"FirmwareBankARunning", true, false, 127},
                                           ResetCase{"FirmwareBankBRunning", true, true, 131}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A reset before every request: nothing ever works, the run ends, fails and writes nothing.
TEST_F(DeviceRig, ResetBeforeEveryRequestFailsAndWritesNothing) {
    Attach(FaultPlan{.resetController = 1.0});
    recorder->recording = false;
    chip->SetFlash(Firmware(3), 0);
    const auto before = chip->Flash();
    EXPECT_FALSE(RunFlashUpdate(session, Job(PatternBytes(992, 1), kCustomerFlashAddress), log));
    EXPECT_TRUE(log.Text().ends_with("Program Failed, pls. try again!\r\n")) << log.Text();
    EXPECT_EQ(chip->Flash(), before);
    EXPECT_EQ(chip->Counters().sectorErases + chip->Counters().pagePrograms, 0u);
}

// The image's page at 0x1E660 is erased flash; on the chip it reads otherwise after the erase.
// Programming cannot make it 0xFF, so it is never programmed: its sector is erased again.
TEST_F(DeviceRig, ErasedPageIsMendedByAnEraseNeverByAProgram) {
    Attach();
    auto image = PatternBytes(kBothAreasSize, 5);
    std::fill_n(image.begin() + 0x660, kFlashPage, uint8_t{0xFF});
    bool spoilt = false;
    recorder->onRequest = [&](const std::string& described) {
        if (!spoilt && described == "W 01 30 41") {  // the first program, after the erase
            chip->SetFlash(std::vector<uint8_t>(kFlashPage, 0x5A), 0x1E660);
            spoilt = true;
        }
    };
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log)) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, image.size()), image);
    const auto sent = Take();
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& request) {
        return request.starts_with("W 01 0c e6 60 ");  // a page write to 0x1E660
    }));
    EXPECT_EQ(chip->Counters().sectorErases, 2u);
    EXPECT_NE(log.Text().find("Page 0x1e660 still differs: sector 0x1e000 will be erased again."),
              std::string::npos);
}

// In the read-back after the last write a page differs; the read after that is sent to another
// page, which happens to hold the expected bytes. One matching read after a mismatch is not
// enough: the page's sector is mended.
TEST_F(DeviceRig, OneMatchingReadAfterAMismatchIsNotEnough) {
    Attach();
    recorder->recording = false;
    auto image = PatternBytes(kBothAreasSize, 6);
    std::fill_n(image.begin() + 0x660, kFlashPage, uint8_t{0xFF});
    bool readingBack = false;
    std::string lastAddress;
    int readsOfPage = 0;
    recorder->onRequest = [&](const std::string& described) {
        if (described == "W 01 30 42" && !readingBack) {
            // The read-back has begun: the erased page is spoilt behind the engine's back.
            readingBack = true;
            chip->SetFlash(std::vector<uint8_t>(kFlashPage, 0x00), 0x1E660);
        }
        if (described.starts_with("W 01 0c "))
            lastAddress = described.substr(0, 13);
    };
    recorder->reply = [&](const std::string& described, std::span<uint8_t> data) {
        if (readingBack && described == "R 01 3c 32" && lastAddress == "W 01 0c e6 60" &&
            ++readsOfPage == 2) {
            std::fill(data.begin(), data.end(), uint8_t{0xFF});  // a read of another page
        }
    };
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log)) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, image.size()), image);
    EXPECT_EQ(readsOfPage > 2, true);
    EXPECT_NE(log.Text().find("Read back: page 0x1e660 differs from the image.\r\n"
                              "Erasing sector 0x1e000 again and programming its pages ...\r\n"),
              std::string::npos)
        << log.Text();
}

// A page of the new bank spoilt after its verification is found and mended before the marker
// names the new bank: a power cut during the mend leaves the chip on the bank it ran.
TEST_F(DeviceRig, NewBankIsMendedBeforeTheMarkerNamesIt) {
    Attach();
    recorder->recording = false;
    const auto image = Firmware(8);
    int programs = 0;
    recorder->onRequest = [&](const std::string& described) {
        if (described == "W 01 30 41" && ++programs == 200)
            chip->SetFlash(std::vector<uint8_t>(64, 0x00), kBankBTarget);
    };
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, 0), log)) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kBankBTarget, kFirmwareImageSize), image);
    const std::string text = log.Text();
    const size_t mend = text.find("Erasing sector 0xf000 again and programming its pages ...");
    const size_t switched = text.find("OCM FW ...");
    ASSERT_NE(mend, std::string::npos) << text;
    EXPECT_LT(mend, switched);
    EXPECT_LT(text.find("Read back 1792 pages after the last write: all match."), switched);
    EXPECT_TRUE(chip->BankBCurrent());
}

}  // namespace

}  // namespace ktp::test
