// SPDX-License-Identifier: Apache-2.0
// The register sequences of the flash primitives, recorded at the driver and compared with the
// expected requests.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "DeviceRig.h"

namespace ktp::test {

namespace {

using Requests = std::vector<std::string>;

Requests Concat(std::initializer_list<Requests> parts) {
    Requests all;
    for (const Requests& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Read-modify-write of one register: the simulator's registers start at 0.
Requests SetBits(const char* reg, const char* after) {
    return {std::string("R 01 ") + reg, std::string("W 01 ") + reg + " " + after};
}

// The controller is busy for a moment after each command: the first read of 0x05 says "not
// done", the second one, 1 ms later, "done".
const Requests kWaitDone = {"R 01 05", "R 01 05"};
const Requests kWriteEnable = Concat({{"W 01 33 06"}, SetBits("30", "40"), kWaitDone});
const Requests kStatusPass = Concat({SetBits("5c", "80"), kWaitDone, {"R 01 35"}});
Requests Address(const char* bit16, const char* high, const char* low) {
    return {"R 01 03",
            std::string("W 01 03 ") + bit16,
            std::string("W 01 0c ") + high,
            std::string("W 01 0d ") + low,
            "R 01 03",
            "R 01 0c 2"};
}
Requests StatusPasses(int n) {
    Requests passes;
    for (int i = 0; i < n; ++i)
        passes.insert(passes.end(), kStatusPass.begin(), kStatusPass.end());
    return passes;
}
// The status write keeps the flash busy for 10 ms; every pass takes 2 ms (the controller's
// moment and the sleep): five busy passes, then the one that finds it ready.
const Requests kPrepare = Concat({SetBits("6e", "40"),
                                  SetBits("88", "80"),
                                  kWriteEnable,
                                  {"R 01 31", "W 01 31 00"},
                                  SetBits("30", "04"),
                                  kWaitDone,
                                  StatusPasses(6)});

struct SequenceCase {
    const char* name;
    std::function<void(CEEpromUpdate&)> run;
    Requests expected;
};

class FlashSequences : public DeviceRig, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(FlashSequences, SendExactlyTheseRequests) {
    Attach();
    GetParam().run(eeprom);
    EXPECT_EQ(Take(), GetParam().expected);
}

std::string Ffs(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += " ff";
    return text;
}

const SequenceCase kSequenceCases[] = {
    {"AddressBit16Set", [](CEEpromUpdate& e) { e.SetFlashAddress(0, 1, 0x10000); },
     Address("80", "00", "00")},
    {"AddressBit16Clear", [](CEEpromUpdate& e) { e.SetFlashAddress(0, 1, 0xFFFF); },
     Address("00", "ff", "ff")},
    {"MarkerPageAddress", [](CEEpromUpdate& e) { e.SetFlashAddress(0, 1, 0x1F800); },
     Address("80", "f8", "00")},
    {"WriteEnable", [](CEEpromUpdate& e) { e.WriteEnable(0, 1); }, kWriteEnable},
    {"ReadPage",
     [](CEEpromUpdate& e) {
         std::array<uint8_t, 32> page{};
         e.ReadFlashPage(0, 1, 0x1E020, page);
     },
     // the flash is seen ready before the read: a busy one would ignore it
     Concat({kStatusPass,
             Address("80", "e0", "20"),
             {"W 01 2e 00", "W 01 2f 1f"},
             SetBits("30", "02"),
             kWaitDone,
             {"R 01 3c 32"}})},
    // The simulated page program keeps the flash busy for 0.7 ms, over by the first pass.
    {"WritePage",
     [](CEEpromUpdate& e) {
         std::array<uint8_t, 32> data;
         data.fill(0xFF);
         e.WriteFlashPage(0, 1, 0x0FC00, data);
     },
     Concat({{"W 01 0e" + Ffs(32)},
             kWriteEnable,
             Address("00", "fc", "00"),
             {"W 01 2e 00", "W 01 2f 1f"},
             SetBits("30", "01"),
             kWaitDone,
             kStatusPass})},
    {"PrepareFlash", [](CEEpromUpdate& e) { e.PrepareFlash(0, 1); }, kPrepare},
    {"EraseSectorAbove64K", [](CEEpromUpdate& e) { e.EraseSector(0, 1, 0x1E000); },
     Concat({kPrepare,
             kWriteEnable,
             {"R 01 03", "W 01 03 80"},
             kWriteEnable,
             {"W 01 34 20", "W 01 0c e0", "R 01 03", "R 01 0c"},
             SetBits("30", "20"),
             kWaitDone,
             // 45 ms of erase, 2 ms a pass: 22 busy passes, then the ready one
             StatusPasses(23)})},
};

INSTANTIATE_TEST_SUITE_P(Primitives, FlashSequences, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DeviceRig, BankMarkerZeroWritesOnlyTheErasedBlockAndOneAddsTheMarkerByte) {
    Attach();
    for (int bank : {1, 0}) {
        eeprom.SetBankMarker(0, 1, bank);
        const Requests sent = Take();
        Requests buffer;
        for (const std::string& request : sent) {
            if (request.rfind("W 01 0e", 0) == 0)
                buffer.push_back(request);
        }
        Requests expected = {"W 01 0e" + Ffs(32)};
        if (bank == 1)
            expected.push_back("W 01 0e 00");
        EXPECT_EQ(buffer, expected) << "bank " << bank;
        EXPECT_EQ(eeprom.ReadBankMarker(0, 1), bank == 1);
        EXPECT_EQ(chip->BankBCurrent(), bank == 1);
    }
}

// The status value is changed by a read-modify-write like every other register: a failed read
// (0xFE) must not be masked and written back as the flash's new status value.
TEST_F(DeviceRig, StatusValueIsLeftAloneWhenItsReadKeepsFailing) {
    Attach();
    chip->SetRegister(1, 0x31, 0x00);
    recorder->failReadsOf = 0x31;
    eeprom.PrepareFlash(0, 1);
    const Requests sent = Take();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "R 01 31"), 3);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& r) { return r.rfind("W 01 31", 0) == 0; }),
              0);
    EXPECT_EQ(chip->Register(1, 0x31), 0x00);
}

TEST_F(DeviceRig, CompletionWaitGivesUpAfter51ReadsAnd51Sleeps) {
    Attach();
    recorder->answer = [](uint8_t reg, int) -> std::optional<uint8_t> {
        return reg == 0x05 ? std::optional<uint8_t>(0x00) : std::nullopt;
    };
    EXPECT_FALSE(eeprom.WaitDone(0, 1));
    EXPECT_EQ(recorder->readsOf[0x05], 51);
    EXPECT_EQ(clock.sleeps, 51u);
}

// A flash that stays busy is waited for up to the slow erase time (400 ms), counted on from
// the completion wait: after 50 sleeps there, 401 status passes and 401 sleeps.
TEST_F(DeviceRig, EraseWaitsForTheSlowestEraseCountingOnFromTheCompletionWait) {
    Attach(FaultPlan{.flashBusyForever = true});
    // Once the erase has been issued, the next 50 reads of 0x05 say "not done".
    int notDone = 0;
    recorder->answer = [&](uint8_t reg, int) -> std::optional<uint8_t> {
        const auto& sent = recorder->requests;
        if (reg != 0x05 || std::find(sent.begin(), sent.end(), "W 01 30 20") == sent.end() ||
            notDone == 50) {
            return std::nullopt;
        }
        ++notDone;
        return 0x00;
    };
    EXPECT_FALSE(eeprom.EraseSector(0, 1, 0x1E000));
    const Requests sent = Take();
    const auto erase = std::find(sent.begin(), sent.end(), "W 01 30 20");
    ASSERT_NE(erase, sent.end());
    EXPECT_EQ(std::count(erase, sent.end(), "R 01 35"), CEEpromUpdate::kEraseStatusCount - 50 + 1);
}

// A controller that never reports the status fetch done no longer holds the thread for good:
// the page program returns after bounded reads.
TEST_F(DeviceRig, StatusWaitIsBoundedWhenTheControllerNeverFinishes) {
    Attach(FaultPlan{.controllerNeverDone = true});
    std::array<uint8_t, 32> data{};
    eeprom.WriteFlashPage(0, 1, 0x1E000, data);
    // WriteEnable and program, then three status passes that fail in a row: five completion
    // waits of 51 reads.
    EXPECT_EQ(recorder->readsOf[0x05], 5 * 51);
    EXPECT_EQ(recorder->readsOf[0x35], 0);
}

}  // namespace

}  // namespace ktp::test
