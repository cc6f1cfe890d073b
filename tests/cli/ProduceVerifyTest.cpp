// A produce unit's verification on the simulated chip: the areas' CRC32s are computed over the
// bytes the chip returned after programming, and a unit whose chip returns other bytes than
// were generated is never passed.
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
    UnitResult Unit() { return ProduceUnit(page, dialog, session, "SN0001"); }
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
    // Every page the run programmed was kept as its verification read it back.
    EXPECT_EQ(rig.session.verified.pages.size(), rig.page.device.FlashLength / kFlashPage);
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

// A page of the areas that the run did not read back after its write is read from the chip,
// as it holds it now; so is every page when the run went to another port.
TEST(ProduceVerify, PagesTheRunDidNotReadBackAreReadFromTheChip) {
    ProduceRig rig;
    ASSERT_TRUE(rig.Unit().passed);
    const uint32_t page = kCustomerFlashAddress + 0x400;
    rig.session.verified.pages.erase(page);
    const std::vector<uint8_t> corrupt(kFlashPage, 0x00);
    rig.chip->SetFlash(corrupt, page);
    const auto areas = CustomerAreasAfterRun(rig.log, rig.session, 0, 1);
    ASSERT_TRUE(areas);
    EXPECT_TRUE(std::all_of(areas->begin() + 0x400, areas->begin() + 0x420,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(AreaCrc(ChipArea(*areas, 1)), rig.ChipCrcs()[1]);

    rig.chip->SetFlash(corrupt, kCustomerFlashAddress);
    rig.session.verified.port = 1;
    const auto reread = CustomerAreasAfterRun(rig.log, rig.session, 0, 1);
    ASSERT_TRUE(reread);
    EXPECT_EQ(AreaCrc(ChipArea(*reread, 0)), rig.ChipCrcs()[0]);
    EXPECT_NE(rig.ChipCrcs()[0], AreaCrc(ChipArea(*areas, 0)));
}

}  // namespace
}  // namespace ktp::test
