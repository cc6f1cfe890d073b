// SPDX-License-Identifier: Apache-2.0
// The USB PD rules on the shipped examples: each breach a user can make in the editor gives its
// finding, worded exactly; the examples themselves break none; the window's report tells what
// appeared and what went away; and no rule changes a stored value.
#include <gtest/gtest.h>

#include "ShippedData.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "generate/UsbPdRules.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

struct Edit {
    std::string path;
    int row;
    std::string value;
};

struct RulesPage : ShippedPage {
    explicit RulesPage(std::string_view model) {
        const std::string name = std::string(model) + ".xml";
        std::filesystem::copy_file(SourceFile("examples/" + name), dir / name);
        EXPECT_TRUE(OpenProject(page, dir / name));
        log.Take();
    }
    ItemId Item(const std::string& path) {
        const auto items = FindItems(page.tree, path);
        EXPECT_EQ(items.size(), 1u) << path;
        return items.empty() ? kNoItem : items.front();
    }
    void Apply(const Edit& edit) {
        page.values.SetRowValue(page.tree.Data(Item(edit.path)), edit.row, edit.value);
    }
    void PressAdd(const std::string& path) {
        SelectItem(page, Item(path));
        Add(page);
    }
    // The finding lines, without the examples' unassigned vendor IDs.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const Finding& finding : CheckUsbPdRules(page)) {
            if (finding.rule != "id-vendor-id")
                lines.push_back(FindingLine(finding));
        }
        return lines;
    }
};

struct RuleCase {
    const char* what;
    const char* model;
    std::vector<const char*> adds;  // Add pressed on these items first
    std::vector<Edit> edits;
    std::vector<std::string> expected;
};

const std::string kSource = "KTP6190/Source Capabilities/PDO";
const std::string kFlags =
    ": is set only in the first PDO, which describes the port; other "
    "fixed PDOs keep it 0";

std::vector<std::string> CopiedFlags(int pdo) {
    const std::string at = "Error pdo-flags-first-only: " + kSource + std::to_string(pdo) + ", ";
    return {at + "Dual-Role Data" + kFlags, at + "USB Communications Capable" + kFlags,
            at + "Dual-Role Power" + kFlags};
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Duplicate(int pdo) {
    return "Error pdo-duplicate: " + kSource + std::to_string(pdo) +
           ": offers the same fixed supply as " + kSource + "1";
}

TEST(UsbPdRules, EveryBreachGivesItsFindingWordedExactly) {
    const char* sink = "KTP6190/Sink Capabilities/PDO1";
    const char* variable = "KTP5265/Sink Capabilities/PDO2";
    const char* dp = "KTP5281/DisplayPort Mode";
    // The source PDO's rows: 1 Dual-Role Power, 4 USB Communications Capable, 5 Dual-Role
    // Data, 7 Voltage (mV); the sink's: 0 Supply Type, 7 Voltage, 8 Operational Current.
    const auto noFlags = [](const std::string& pdo) {
        const std::string path = kSource + pdo;
        return std::vector<Edit>{{path, 1, "0"}, {path, 4, "0"}, {path, 5, "0"}};
    };
    std::vector<Edit> zeroAndTop = noFlags("2");
    const auto third = noFlags("3");
    zeroAndTop.insert(zeroAndTop.end(), third.begin(), third.end());
    zeroAndTop.push_back({zeroAndTop[0].path, 7, "0"});
    zeroAndTop.push_back({third[0].path, 7, "51150"});

    const RuleCase cases[] = {
        {"a 20 V first PDO",
         "KTP6190",
         {},
         {{"KTP6190/Source Capabilities/PDO1", 7, "20000"}},
         {"Error pdo-first-vsafe5v: " + kSource +
          "1, Voltage (mV): the first source PDO must be a fixed 5 V supply (vSafe5V), not a "
          "fixed 20.00 V supply"}},
        {"0 V and 51.15 V PDOs",
         "KTP6190",
         {"KTP6190/Source Capabilities", "KTP6190/Source Capabilities"},
         zeroAndTop,
         {"Error pdo-order: " + kSource +
              "2, Voltage (mV): fixed PDOs go in ascending voltage: 0.00 V follows 5.00 V",
          "Error pdo-spr-range: " + kSource +
              "2, Voltage (mV): 0.00 V is outside the fixed supplies of USB PD 3.1 SPR (5 V to "
              "20 V)",
          "Error pdo-spr-range: " + kSource +
              "3, Voltage (mV): 51.15 V is outside the fixed supplies of USB PD 3.1 SPR (5 V to "
              "20 V)"}},
        {"four identical PDOs with the flags copied",
         "KTP6190",
         {"KTP6190/Source Capabilities", "KTP6190/Source Capabilities",
          "KTP6190/Source Capabilities"},
         {},
         Join({{Duplicate(2)},
               CopiedFlags(2),
               {Duplicate(3)},
               CopiedFlags(3),
               {Duplicate(4)},
               CopiedFlags(4)})},
        {"a 0 mA sink PDO of 5049 mV",
         "KTP6190",
         {},
         {{sink, 8, "0"}, {sink, 7, "5049"}},
         {"Warning field-unit-step: KTP6190/Sink Capabilities/PDO1, Voltage (mV): 5049 mV is "
          "written as 5000 mV: the field counts 50 mV steps",
          "Error pdo-sink-zero: KTP6190/Sink Capabilities/PDO1, Operational Current (mA): a sink "
          "PDO of 0 mA asks for no current"}},
        {"supply type 3",
         "KTP6190",
         {},
         {{sink, 0, "3"}},
         {"Error pdo-supply-type: KTP6190/Sink Capabilities/PDO1, Supply Type: Supply Type 3 is "
          "an augmented PDO, which this tool cannot configure: the word would carry the fields "
          "of another supply type",
          "Error pdo-first-vsafe5v: KTP6190/Sink Capabilities/PDO1, Supply Type: the first sink "
          "PDO must be a fixed 5 V supply (vSafe5V), not an augmented PDO"}},
        {"a variable PDO outside SPR and upside down",
         "KTP5265",
         {},
         {{variable, 1, "25000"}, {variable, 2, "25050"}},
         {"Error pdo-spr-range: KTP5265/Sink Capabilities/PDO2, Minimum Voltage (mV): the "
          "minimum voltage 25.05 V is above the maximum voltage 25.00 V",
          "Error pdo-spr-range: KTP5265/Sink Capabilities/PDO2, Maximum Voltage (mV): 25.00 V "
          "is above the 20 V of USB PD 3.1 SPR"}},
        {"a product type without its VDO item",
         "KTP6190",
         {},
         {{"KTP6190/Discover Identity/ID Header VDO", 2, "5"}},
         {"Error id-product-type-vdo: KTP6190/Discover Identity/ID Header VDO, Product Type "
          "(UFP): 5 calls for the AMA VDO item, which the identity does not hold"}},
        {"DisplayPort without its SVID",
         "KTP6190",
         {},
         {{"KTP6190/Discover SVIDs/SVID0", 0, "0x1234"}},
         {"Error dp-svid: KTP6190/DisplayPort Mode: needs the SVID 0xFF01 in Discover SVIDs: "
          "without it a host never asks for the DisplayPort mode"}},
        {"an SVID twice",
         "KTP6190",
         {"KTP6190/Discover SVIDs"},
         {},
         {"Error svid-duplicate: KTP6190/Discover SVIDs/SVID1, SVID: 0xFF01 is listed twice "
          "(also KTP6190/Discover SVIDs/SVID0)"}},
        {"a plug with its UFP_D pin assignments where a host does not read them",
         "KTP5281",
         {},
         {{dp, 7, "0"}, {dp, 8, "0"}, {dp, 9, "0"}, {dp, 13, "1"}, {dp, 14, "1"}, {dp, 15, "1"}},
         {"Error dp-pin-assignment: KTP5281/DisplayPort Mode, Port Capability: UFP_D capable, "
          "but no UFP_D pin assignment where a host reads it: a plug sets them in bits 15-8"}},
        {"an adapter without its vendor string",
         "KTP5281",
         {},
         {{"KTP5281/Billboard Vendor String", 0, ""}},
         {"Error ama-billboard: KTP5281/Discover Identity/ID Header VDO, Product Type (UFP): an "
          "alternate mode adapter needs its Billboard strings (missing: vendor): a host shows "
          "the Billboard device when no alternate mode is entered"}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        RulesPage f(c.model);
        for (const char* path : c.adds)
            f.PressAdd(path);
        for (const Edit& edit : c.edits)
            f.Apply(edit);
        // The rules read the project and leave every value as it was.
        ASSERT_TRUE(SaveProject(f.page, kSaveFile, f.dir / "before.xml"));
        EXPECT_EQ(f.Lines(), c.expected);
        ASSERT_TRUE(SaveProject(f.page, kSaveFile, f.dir / "after.xml"));
        EXPECT_EQ(ReadFile(f.dir / "after.xml"), ReadFile(f.dir / "before.xml"));
    }
}

TEST(UsbPdRules, TheShippedExamplesBreakNoRule) {
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        RulesPage f(model.name);
        const auto findings = CheckUsbPdRules(f.page);
        EXPECT_EQ(ErrorCount(findings), 0);
        EXPECT_EQ(f.Lines(), std::vector<std::string>{});
        EXPECT_FALSE(findings.empty()) << "the examples' vendor ID is 0x0000";
    }
}

TEST(UsbPdRules, TheWindowsReportTellsWhatAppearedAndWhatWentAway) {
    RulesPage f("KTP6190");
    const std::string header = "KTP6190/Discover Identity/ID Header VDO";
    const std::string vendor = "Warning id-vendor-id: " + header +
                               ", USB Vendor ID: 0x0000 is not an assigned vendor ID: the USB-IF "
                               "assigns each vendor its own\r\n";
    ReportUsbPdChanges(f.page);
    EXPECT_EQ(f.log.Take(), vendor);
    ReportUsbPdChanges(f.page);
    EXPECT_EQ(f.log.Take(), "");

    f.Apply({header, 5, "0x1234"});
    ReportUsbPdChanges(f.page);
    EXPECT_EQ(f.log.Take(), "Resolved id-vendor-id: " + header + ", USB Vendor ID\r\n");

    // A finding whose message changes is told again, not resolved.
    const std::string first = kSource + "1";
    f.Apply({first, 7, "20000"});
    ReportUsbPdChanges(f.page);
    const auto line = [&](const std::string& volts) {
        return "Error pdo-first-vsafe5v: " + first +
               ", Voltage (mV): the first source PDO must be a fixed 5 V supply (vSafe5V), not a "
               "fixed " +
               volts + " supply\r\n";
    };
    EXPECT_EQ(f.log.Take(), line("20.00 V"));
    f.Apply({first, 7, "15000"});
    ReportUsbPdChanges(f.page);
    EXPECT_EQ(f.log.Take(), line("15.00 V"));

    // Generate's check logs every finding and a summary; no project, nothing.
    EXPECT_EQ(ErrorCount(LogUsbPdCheck(f.page)), 1);
    EXPECT_EQ(f.log.Take(), line("15.00 V") + "USB PD check: 1 error, 0 warnings.\r\n");
    DataList empty(f.log, f.dir.path());
    EXPECT_TRUE(LogUsbPdCheck(empty).empty());
    EXPECT_EQ(UsbPdQuestion(empty, "Generate"), "");
    EXPECT_EQ(f.log.Take(), "");
    EXPECT_EQ(UsbPdQuestion(f.page, "Generate"),
              "The project breaks 1 USB PD rule(s) (see the log). Generate anyway?");
}

}  // namespace
}  // namespace ktp::test
