// SPDX-License-Identifier: Apache-2.0
// Link faults that once bricked the chip or ended in a false success, each replayed at the
// request that carried it: a run either fails with the running bank whole, or succeeds over
// the image.
#include <algorithm>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/FlashRegisters.h"
#include "device/FlashUpdate.h"

namespace ktp::test {

namespace {

using Fate = RecordingDevice::Fate;

// A page read command, with the write disable it carries while reads go on (or without it).
bool IsReadCommand(const std::string& described) {
    return described == "W 01 30 42" || described == "W 01 30 02";
}

struct RunningBank : DeviceRig {
    // The chip runs `running` from bank B (or A); the other bank holds an older image.
    void Run(bool bankB) {
        Attach();
        recorder->recording = false;
        chip->SetFlash(running, bankB ? kBankBTarget : 0);
        chip->SetFlash(PatternBytes(kFirmwareImageSize, 99), bankB ? 0 : kBankBTarget);
        if (bankB)
            chip->SetFlash(std::vector<uint8_t>{0x00}, kBankMarkerPage);
        runningAt = bankB ? kBankBTarget : 0;
    }
    bool RunningBankWhole() const {
        return FlashRange(*chip, runningAt, kFirmwareImageSize) == running;
    }
    std::vector<uint8_t> running = Firmware(1);
    std::vector<uint8_t> image = Firmware(2);
    uint32_t runningAt = 0;
};

// Both marker reads lost: the read buffer still holds its power-on zeros, which look like a
// bank B marker, and bank A (the running one) would be erased.
TEST_F(RunningBank, LostMarkerReadsEraseNothing) {
    Run(false);
    recorder->tamper = [](const std::string& described, std::span<uint8_t>) {
        return IsReadCommand(described) ? Fate::Drop : Fate::Pass;
    };
    EXPECT_FALSE(RunFlashUpdate(session, Job(image, 0), log));
    EXPECT_EQ(
        log.Take(),
        "Bank marker read failed, firmware not updated!\r\nProgram Failed, pls. try again!\r\n");
    EXPECT_EQ(chip->Counters().sectorErases, 0u);
    EXPECT_TRUE(RunningBankWhole());
}

// The first marker read goes to another page of the marker sector (erased: "bank A"), then
// every read command is lost, so that later reads repeat the first one. Bank B runs.
TEST_F(RunningBank, MarkerReadElsewhereThenLostErasesNothing) {
    Run(true);
    int reads = 0;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t>) {
        if (!IsReadCommand(described))
            return Fate::Pass;
        if (++reads > 1)
            return Fate::Drop;
        chip->SetRegister(1, kRegAddress7_0, 0x20);  // the controller reads 0x1F820
        return Fate::Pass;
    };
    EXPECT_FALSE(RunFlashUpdate(session, Job(image, 0), log));
    EXPECT_EQ(chip->Counters().sectorErases, 0u);
    EXPECT_TRUE(RunningBankWhole());
    EXPECT_TRUE(chip->BankBCurrent());
}

// Bank B runs and the controller sends the first seven marker reads to another, erased page of
// the marker sector: they agree on "bank A", and only the reads after them show the marker.
TEST_F(RunningBank, MarkerReadsSentElsewhereAgreeingOnBankAEraseNothing) {
    Run(true);
    int reads = 0;
    bool restore = false;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t>) {
        if (restore) {
            chip->SetRegister(1, kRegAddress7_0, 0x00);
            restore = false;
        }
        if (IsReadCommand(described) && ++reads <= 7) {
            chip->SetRegister(1, kRegAddress7_0, 0x20);  // the controller reads 0x1F820
            restore = true;
        }
        return Fate::Pass;
    };
    EXPECT_FALSE(RunFlashUpdate(session, Job(image, 0), log));
    EXPECT_EQ(chip->Counters().sectorErases, 0u);
    EXPECT_TRUE(RunningBankWhole());
}

// At the 0x10000 crossing the write of address bit 16 is dropped and the read of 0x03 after
// it comes back with bit 7 flipped: an erase or program would land in the running bank A.
TEST_F(RunningBank, DroppedBit16WriteWithAFlippedReadBackIsNotTrusted) {
    Run(false);
    bool erasing = false;
    bool dropped = false;
    bool flipped = false;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t>) {
        erasing = erasing || described == "W 01 34 20";  // past the marker reads
        if (!erasing || dropped || described != "W 01 03 80")
            return Fate::Pass;
        dropped = true;
        return Fate::Drop;
    };
    recorder->reply = [&](const std::string& described, std::span<uint8_t> data) {
        if (dropped && !flipped && described == "R 01 03") {
            data[0] |= 0x80;
            flipped = true;
        }
    };
    const bool ok = RunFlashUpdate(session, Job(image, 0), log);
    EXPECT_TRUE(flipped);
    EXPECT_TRUE(RunningBankWhole());
    ASSERT_TRUE(ok) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kBankBTarget, kFirmwareImageSize), image);
}

// The address write of page 0x11FE0 is dropped and one read of the address registers shows it
// as written: the page would be programmed over the verified page 0x11FC0.
TEST_F(RunningBank, DroppedAddressWriteWithAFlippedReadBackIsNotTrusted) {
    Run(false);
    bool dropped = false;
    bool shown = false;
    bool highIs1f = false;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t> data) {
        if (described.starts_with("W 01 0c"))
            highIs1f = data[0] == 0x1F;
        const bool pageWrite = described.starts_with("W 01 0c 1f e0") ||
                               (highIs1f && described.starts_with("W 01 0d e0"));
        if (dropped || !pageWrite || !chip->Register(1, kRegAddressHigh))
            return Fate::Pass;
        dropped = true;
        return Fate::Drop;
    };
    recorder->reply = [&](const std::string& described, std::span<uint8_t> data) {
        // The address registers alone, or read from 0x03 on with bit 16 beside them.
        const size_t at = described == "R 01 0c 2" ? 0 : described == "R 01 03 11" ? 9 : 99;
        if (dropped && !shown && at < data.size()) {
            data[at] = 0x1F;
            data[at + 1] = 0xE0;
            shown = true;
        }
    };
    const bool ok = RunFlashUpdate(session, Job(image, 0), log);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(ok) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kBankBTarget, kFirmwareImageSize), image);
    EXPECT_TRUE(RunningBankWhole());
}

// The status write that clears the protection loses its status bit on the way (the write
// enable alone goes out and stays latched), and the controller resets after the status is
// fetched: its copy then reads ready with the latch clear, and the next erase, armed before the
// reset, would run on registers back at 0 and erase the running bank's first sector.
TEST_F(RunningBank, AResetBehindAStatusFetchIsNotTakenForItsAnswer) {
    Run(false);
    bool corrupted = false;
    bool fetched = false;
    bool reset = false;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t> data) {
        if (!corrupted && described == "W 01 30 44") {
            data[0] = 0x40;
            corrupted = true;
        } else if (corrupted && described == "W 01 5c 80") {
            fetched = true;
        }
        return Fate::Pass;
    };
    // The fetch is done when 0x05 says so; the reset comes before the copy is read.
    recorder->reply = [&](const std::string& described, std::span<uint8_t> data) {
        if (fetched && !reset && described == "R 01 05" && (data[0] & 0x80)) {
            chip->ResetController();
            reset = true;
        }
    };
    const auto customer = PatternBytes(kCustomerAreaSize, 3);
    RunFlashUpdate(session, Job(customer, kCustomerFlashAddress), log);
    EXPECT_TRUE(corrupted);
    EXPECT_TRUE(reset);
    EXPECT_TRUE(RunningBankWhole());
}

// One flipped bit turns a page program into program and erase once a sector's first pages are
// verified. The erase instruction register holds no erase outside the engine's own erases, so
// the corrupted command erases nothing (and the erase bit takes the write enable, so the page is
// programmed again).
TEST_F(DeviceRig, CommandTurnedIntoAnEraseErasesNothing) {
    Attach();
    recorder->recording = false;
    const auto image = PatternBytes(1984, 4);
    int programs = 0;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t> data) {
        if (described == "W 01 30 41" && ++programs == 10)
            data[0] = 0x61;
        return Fate::Pass;
    };
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log)) << log.Text();
    EXPECT_EQ(programs, 63);  // the page of the corrupted command was programmed again
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, image.size()), image);
    EXPECT_EQ(chip->Counters().sectorErases, 1u);
}

// A verified page that changes afterwards (here on the chip itself, while a later page is
// programmed) is found by the read-back after the last write, and its sector is mended.
TEST_F(DeviceRig, PageSpoiltAfterItsVerificationIsFoundAndMended) {
    Attach();
    recorder->recording = false;
    const auto image = PatternBytes(1984, 4);
    int programs = 0;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t>) {
        if (described == "W 01 30 41" && ++programs == 10)
            chip->SetFlash(std::vector<uint8_t>(64, 0x00), kCustomerFlashAddress);
        return Fate::Pass;
    };
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log)) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, image.size()), image);
    const std::string text = log.Take();
    EXPECT_NE(text.find("Read back: page 0x1e000 differs from the image.\r\n"
                        "Read back: page 0x1e020 differs from the image.\r\n"
                        "Erasing sector 0x1e000 again and programming its pages ...\r\n"
                        "Read back 62 pages after the last write: all match.\r\n"),
              std::string::npos)
        << text;
}

// The marker's program during the bank switch turned into an erase as well: the erase goes
// where the address registers point, which must be the marker page, and the erase instruction
// register holds no erase then, so nothing is erased and the switch is made again.
TEST_F(RunningBank, CommandTurnedIntoAnEraseDuringTheSwitchHitsNoImage) {
    Run(false);
    bool markerSent = false;
    bool flipped = false;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t> data) {
        markerSent = markerSent || described.starts_with("W 01 0c f8 00");
        if (markerSent && !flipped && described == "W 01 30 41") {
            data[0] = 0x61;
            flipped = true;
        }
        return Fate::Pass;
    };
    const bool ok = RunFlashUpdate(session, Job(image, 0), log);
    EXPECT_TRUE(flipped);
    ASSERT_TRUE(ok) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kBankBTarget, kFirmwareImageSize), image);
    EXPECT_TRUE(chip->BankBCurrent());
    EXPECT_TRUE(RunningBankWhole());
}

// A page programmed from a buffer with one bit cleared on the way cannot be mended by writing
// it again (programming only clears bits): its sector is erased again and programmed anew.
TEST_F(DeviceRig, PageSpoiltByACorruptedTransferIsMendedByErasingItsSectorAgain) {
    Attach();
    recorder->recording = false;
    const auto image = PatternBytes(992, 6);
    const std::vector<uint8_t> second(image.begin() + 32, image.begin() + 64);
    bool spoilt = false;
    recorder->tamper = [&](const std::string&, std::span<uint8_t> data) {
        const auto at = std::search(data.begin(), data.end(), second.begin(), second.end());
        if (!spoilt && at != data.end()) {
            const size_t i = static_cast<size_t>(
                std::find_if(at, at + 32, [](uint8_t b) { return b != 0; }) - data.begin());
            data[i] = static_cast<uint8_t>(data[i] & (data[i] - 1));  // its lowest set bit
            spoilt = true;
        }
        return Fate::Pass;
    };
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log)) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, image.size()), image);
    EXPECT_NE(log.Take().find("Page 0x1e020 still differs: sector 0x1e000 will be erased again.\r\n"
                              "Erasing sector 0x1e000 again and programming its pages ...\r\n"),
              std::string::npos);
    EXPECT_EQ(chip->Counters().sectorErases, 2u);
}

// Each fault kind is produced by the injector, and a seed replays exactly: the same faults,
// the same flash.
TEST(FaultInjection, EveryKindOccursAndASeedReplaysExactly) {
    auto runOnce = [](FaultKind kind) {
        ChipRig rig;
        const FaultKind kinds[] = {kind};
        rig.Attach(PlanOfKinds(0.05, kinds), 11);
        rig.recorder->recording = false;
        RunFlashUpdate(rig.session, Job(PatternBytes(1984, 3), kCustomerFlashAddress), rig.log);
        return std::pair(rig.faults->Counters(), rig.chip->Flash());
    };
    for (size_t k = 0; k < kFaultKindNames.size(); ++k) {
        const auto kind = static_cast<FaultKind>(k);
        const auto [counters, flash] = runOnce(kind);
        const uint64_t byKind[] = {counters.failed,        counters.dropped,   counters.flipped,
                                   counters.flippedWrites, counters.lostReads, counters.wrongReads,
                                   counters.resets};
        EXPECT_GT(byKind[k], 0u) << kFaultKindNames[k];
        EXPECT_EQ(counters.Injected(), byKind[k]) << kFaultKindNames[k];
        const auto [again, flashAgain] = runOnce(kind);
        EXPECT_EQ(again.Injected(), counters.Injected()) << kFaultKindNames[k];
        EXPECT_EQ(again.requests, counters.requests) << kFaultKindNames[k];
        EXPECT_EQ(flashAgain, flash) << kFaultKindNames[k];
    }
}

}  // namespace

}  // namespace ktp::test
