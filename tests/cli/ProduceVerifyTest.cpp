// SPDX-License-Identifier: Apache-2.0
// A produce unit's verification on the simulated chip: the areas' CRC32s are computed over the
// bytes the chip returns when both areas are read after the run, and a unit whose chip holds
// other bytes than were generated is never passed.
#include <algorithm>

#include "device/ChipReadback.h"
#include "device/DeviceRig.h"
#include "production/Production.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

struct ProduceRig : ChipRig {
    explicit ProduceRig(SimulatorOptions options = {}) : ChipRig(options) {
        std::filesystem::create_directories(dir / "Files");
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(SourceFile("Files/default5281.lst")));
        EXPECT_TRUE(OpenProject(page, SourceFile("examples/KTP5281.xml")));
        Attach();
        log.Take();
    }
    UnitResult Unit() { return ProduceUnit(page, session, "SN0001"); }
    std::array<uint32_t, 2> ChipCrcs() const {
        ChipAreas areas;
        const auto flash = chip->Flash();
        std::copy_n(flash.begin() + kCustomerFlashAddress, areas.size(), areas.begin());
        return {AreaCrc(ChipArea(areas, 0)), AreaCrc(ChipArea(areas, 1))};
    }
};

TEST(ProduceVerify, PassesOverTheBytesTheChipReturned) {
    ProduceRig rig;
    const UnitResult unit = rig.Unit();
    ASSERT_TRUE(unit.passed) << rig.log.Text();
    ASSERT_TRUE(unit.readBack);
    EXPECT_EQ(*unit.readBack, unit.generated);
    EXPECT_EQ(*unit.readBack, rig.ChipCrcs());
}

// A worn byte that stays 0xFF whatever is programmed: the verification reads other bytes than
// were written, the run fails and the unit is not passed.
TEST(ProduceVerify, ChipWhoseReadBackDiffersIsNotPassed) {
    ProduceRig rig(
        SimulatorOptions{.stuckAddress = kCustomerFlashAddress + 0x25, .stuckBits = 0xFF});
    const UnitResult unit = rig.Unit();
    EXPECT_FALSE(unit.passed);
    EXPECT_FALSE(unit.readBack);
    const std::string text = rig.log.Take();
    EXPECT_NE(text.find("Program Failed, pls. try again!\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Flash Update Succeeded!"), std::string::npos);
}

// A page that changes on the chip after the run programmed and verified it: the run succeeds,
// but the unit is judged by what the chip holds afterwards and fails.
TEST(ProduceVerify, PageChangedAfterTheRunFailsTheUnit) {
    ProduceRig rig;
    constexpr uint32_t changed = kCustomerFlashAddress + 0x40;
    // The test pulse follows the run's last verification read.
    rig.recorder->onRequest = [&rig](const std::string& request) {
        if (request.starts_with("T "))
            rig.chip->SetFlash(std::vector<uint8_t>(kFlashPage, 0x00), changed);
    };
    const UnitResult unit = rig.Unit();
    const std::string text = rig.log.Take();
    EXPECT_NE(text.find("Flash Update Succeeded!\r\n"), std::string::npos) << text;
    EXPECT_FALSE(unit.passed);
    ASSERT_TRUE(unit.readBack);
    EXPECT_EQ(*unit.readBack, rig.ChipCrcs());
    EXPECT_NE((*unit.readBack)[0], unit.generated[0]);
    EXPECT_EQ((*unit.readBack)[1], unit.generated[1]);
    EXPECT_NE(text.find("Read back CRC32 "), std::string::npos) << text;
}

}  // namespace
}  // namespace ktp::test
