// SPDX-License-Identifier: Apache-2.0
// The requests of the proven sequences, recorded at the driver: what a page costs once the
// run's registers are known, and where the proofs sit.
#include <algorithm>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/FlashSequencer.h"

namespace ktp::test {

namespace {

using Requests = std::vector<std::string>;

std::string Bytes(const FlashPage& page) {
    std::string text;
    for (uint8_t b : page)
        text += Format(" %.2x", b);
    return text;
}

FlashPage PageOf(uint32_t seed) {
    FlashPage page;
    const auto bytes = PatternBytes(page.size(), seed);
    std::copy(bytes.begin(), bytes.end(), page.begin());
    return page;
}

TEST_F(DeviceRig, PagesCostTheirProofsAndNoMore) {
    Attach();
    FlashSequencer sequencer(session.channel, clock, 0, 1, session.nowUs);
    ASSERT_TRUE(sequencer.ClearProtection(kCustomerFlashAddress));
    Take();
    const FlashPage first = PageOf(1);
    const FlashPage second = PageOf(2);
    FlashPage out;
    // No time passes on this link but the sleeps: a command right after another one finds the
    // controller busy for a moment, and 0x05 is read until it is done.
    const Requests controllerBusy = {"R 01 05", "R 01 05"};
    auto concat = [](std::initializer_list<Requests> parts) {
        Requests all;
        for (const Requests& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    ASSERT_TRUE(sequencer.ProgramPage(0x1E020, first));
    ASSERT_TRUE(sequencer.ReadPage(0x1E020, out, first));
    EXPECT_EQ(out, first);
    // The first page: the length in the block, two address reads (the first with bit 16),
    // write enable and program in one command; the program's time slept, then the read buffer
    // loaded with the page's inverse (nothing is known of what it held) and the read, which carries
    // the status write that would take a write enable left over.
    FlashPage inverse;
    for (size_t i = 0; i < inverse.size(); ++i)
        inverse[i] = static_cast<uint8_t>(~first[i]);
    EXPECT_EQ(Take(), Requests({"W 01 0c e0 20" + Bytes(first) + " 00 1f", "R 01 03 11",
                                "R 01 0c 2", "W 01 30 41", "W 01 3c" + Bytes(inverse), "R 01 3c 32",
                                "W 01 30 06", "R 01 3c 32"}));

    // The next page: six requests. No length, no load: the buffer holds the first page, far
    // from this one.
    ASSERT_TRUE(sequencer.ProgramPage(0x1E040, second));
    ASSERT_TRUE(sequencer.ReadPage(0x1E040, out, second));
    EXPECT_EQ(out, second);
    EXPECT_EQ(Take(), concat({{"W 01 0c e0 40" + Bytes(second), "R 01 03 11", "R 01 0c 2"},
                              controllerBusy,
                              {"W 01 30 41", "W 01 30 06", "R 01 3c 32"}}));

    // A page read whose content proves its address: the address write alone.
    ASSERT_TRUE(sequencer.ReadPage(0x1E020, out, first, AddressProof::Content));
    EXPECT_EQ(Take(), concat({{"W 01 0c e0 20"}, controllerBusy, {"W 01 30 06", "R 01 3c 32"}}));
}

// An adapter that writes 32 bytes at a time gets the page write in two pieces.
TEST_F(DeviceRig, PageWriteIsSplitForAnAdapterOf32Bytes) {
    Attach();
    recorder->maxWrite = 32;
    const auto image = PatternBytes(992, 8);
    ASSERT_TRUE(RunFlashUpdate(session, Job(image, kCustomerFlashAddress), log)) << log.Text();
    EXPECT_EQ(FlashRange(*chip, kCustomerFlashAddress, image.size()), image);
    const Requests sent = Take();
    EXPECT_NE(
        std::find(sent.begin(), sent.end(), Format("W 01 2c %.2x %.2x", image[30], image[31])),
        sent.end());
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& request) {
        return request.size() > std::string("W 01 0c").size() + 3 * 32;
    }));
}

// Another sequence between two of this one's steps: what was known of the registers is
// forgotten and proven again.
// The latch is cleared and armed again just as the controller resets, clearing address bit 16;
// the write that sets it again is lost, and the read before it and both reads that prove it
// come back with bit 7 flipped. The reads of the page's address look at bit 16 again: the page
// is not programmed 64 KB lower (into bank B's image).
TEST_F(DeviceRig, BitSixteenLostToAResetIsReadAgainBesideTheAddress) {
    Attach();
    FlashSequencer sequencer(session.channel, clock, 0, 1, session.nowUs);
    ASSERT_TRUE(sequencer.ClearProtection(kCustomerFlashAddress));
    ASSERT_TRUE(sequencer.ProgramPage(0x1E000, PageOf(1)));
    ASSERT_TRUE(sequencer.EnsureWriteDisabled());
    const auto lowerBefore = FlashRange(*chip, 0x0E000, 0x100);
    int stage = 0;  // 1: the reset came, 2: the bit 16 write dropped
    int flips = 0;
    recorder->tamper = [&](const std::string& described, std::span<uint8_t>) {
        if (stage == 0 && described == "W 01 33 06") {
            chip->ResetController();
            stage = 1;
        } else if (stage == 1 && described == "W 01 03 80") {
            stage = 2;
            return RecordingDevice::Fate::Drop;
        }
        return RecordingDevice::Fate::Pass;
    };
    recorder->reply = [&](const std::string& described, std::span<uint8_t> data) {
        if (stage >= 1 && flips < 3 && described == "R 01 03") {
            data[0] |= 0x80;
            ++flips;
        }
    };
    sequencer.ProgramPage(0x1E020, PageOf(2));
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(flips, 3);
    EXPECT_EQ(FlashRange(*chip, 0x0E000, 0x100), lowerBefore);
}

TEST_F(DeviceRig, AnotherSequenceMakesTheKnownRegistersUnknown) {
    Attach();
    FlashSequencer sequencer(session.channel, clock, 0, 1);
    ASSERT_TRUE(sequencer.ClearProtection(kCustomerFlashAddress));
    const FlashPage first = PageOf(1);
    ASSERT_TRUE(sequencer.ProgramPage(0x1E020, first));
    // A service read moves the address and overwrites the read buffer.
    std::array<uint8_t, 32> other{};
    ASSERT_TRUE(eeprom.ReadFlashPage(0, 1, 0x00000, other));
    Take();
    FlashPage out;
    ASSERT_TRUE(sequencer.ReadPage(0x1E020, out, first));
    EXPECT_EQ(out, first);
    const Requests sent = Take();
    // The transfer length read first (whether a reset came meanwhile), then bit 16 and the
    // address proven again.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "R 01 2e 2");
    EXPECT_EQ(sent[1], "R 01 03");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "R 01 0c 2"), sent.end());
}

}  // namespace

}  // namespace ktp::test
