// SPDX-License-Identifier: Apache-2.0
// The PDOs of a project as numbers: each value as its word carries it to the chip.
#include "generate/PowerCapabilities.h"

#include "GenerateFixture.h"

namespace ktp::test {
namespace {

struct PowerCapabilities : GenerateFixture {};

TEST_F(PowerCapabilities, EachPdoReadsAsTheChipGetsIt) {
    Add("0x00", "0", 0, {}, "Source Capabilities");
    // Fixed: type, DRP, suspend, unconstrained, USB comm, DRD, peak, mV, mA.
    Add("0x00", "1", 1, {"0", "1", "0", "0", "1", "0", "0", "5000", "3000"});
    Add("0x00", "1", 1, {"0", "0", "0", "0", "0", "0", "0", "9010", "2005"});  // between steps
    // Battery and variable: type, max mV, min mV, mW or mA.
    Add("0x00", "2", 1, {"1", "20000", "5000", "45000"});
    Add("0x00", "3", 1, {"2", "12000", "5000", "3000"});
    Add("0x00", "1", 1, {"3", "0", "0", "0", "0", "0", "0", "20000", "1000"});  // type 3
    Add("0x00", "4", 1, {"0"});  // a sub-index without fields
    Add("0x01", "0", 0, {}, "Sink Capabilities");
    Add("0x01", "1", 1, {"0", "0", "1", "0", "0", "0", "0", "5000", "1500"});

    const std::vector<PowerList> lists = PowerCapabilitiesOf(page);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_FALSE(lists[0].sink);
    EXPECT_EQ(lists[0].path, "KTP5281/Source Capabilities");
    EXPECT_TRUE(lists[1].sink);
    EXPECT_EQ(FirstPowerList(lists, true), &lists[1]);

    const struct {
        const char* supplyType;
        uint32_t minMv, maxMv;
        std::optional<uint32_t> mA, mW;
        std::vector<std::string_view> flags;
    } expected[] = {
        {"fixed", 5000, 5000, 3000, 15000, {"USB Communications Capable", "Dual-Role Power"}},
        {"fixed", 9000, 9000, 2000, 18000, {}},
        {"battery", 5000, 20000, std::nullopt, 45000, {}},
        {"variable", 5000, 12000, 3000, 36000, {}},
        {"augmented", 20000, 20000, 1000, 20000, {}},
    };
    ASSERT_EQ(lists[0].objects.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const PowerObject& pdo = lists[0].objects[i].object;
        EXPECT_EQ(SupplyTypeName(pdo.supplyType), std::string(expected[i].supplyType)) << i;
        EXPECT_EQ(pdo.minMillivolts, expected[i].minMv) << i;
        EXPECT_EQ(pdo.maxMillivolts, expected[i].maxMv) << i;
        EXPECT_EQ(pdo.milliamps, expected[i].mA) << i;
        EXPECT_EQ(pdo.milliwatts, expected[i].mW) << i;
        EXPECT_EQ(pdo.flags, expected[i].flags) << i;
    }
    const PowerObject& none = lists[0].objects.back().object;
    EXPECT_EQ(none.layout, nullptr);
    EXPECT_EQ(none.word, 0u);
    // The highest fixed power counts the words that say they are fixed supplies.
    EXPECT_EQ(HighestFixedPower(lists[0]), 18000u);
    EXPECT_EQ(lists[1].objects.at(0).object.flags,
              std::vector<std::string_view>{"Higher Capability"});
}

TEST_F(PowerCapabilities, PdosOutsideACapabilitiesCommandAreAListOfTheirOwn) {
    Add("0x07", "0", 0, {"1"}, "Port Configuration");
    Add("0x01", "1", 1, {"0", "0", "0", "0", "0", "0", "0", "5000", "500"});
    const std::vector<PowerList> lists = PowerCapabilitiesOf(page);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(lists[0].command);
    EXPECT_EQ(lists[0].path, "KTP5281/Port Configuration");
    EXPECT_EQ(FirstPowerList(lists, true), nullptr);
    EXPECT_TRUE(PowerCapabilitiesOf(DataList(log, dir.path())).empty());
}

}  // namespace
}  // namespace ktp::test
