// SPDX-License-Identifier: Apache-2.0
// The USB PD rules on the shipped examples: each breach a user can make in the editor gives its
// finding, worded exactly; the examples themselves break none; the window's report tells what
// appeared and what went away; and no rule changes a stored value.
#include <gtest/gtest.h>

#include <set>

#include "ShippedData.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"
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
    std::vector<Edit> choices = {};  // product type choices made through the editor, last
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
        {"a second 5 V PDO with the port's flags",
         "KTP6190",
         {"KTP6190/Source Capabilities"},
         {{kSource + "2", 7, "5000"},
          {kSource + "2", 1, "1"},
          {kSource + "2", 4, "1"},
          {kSource + "2", 5, "1"}},
         Join({{Duplicate(2)}, CopiedFlags(2)})},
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
        {"a port set to product type 4, a cable's",
         "KTP6190",
         {},
         {{"KTP6190/Discover Identity/ID Header VDO", 2, "4"}},
         {"Error id-product-type-vdo: KTP6190/Discover Identity/ID Header VDO, Product Type "
          "(UFP): 4 is reserved on SOP: a port is no cable (a cable plug answers on SOP' only)"}},
        {"a USB PD 3.0 active cable, which needs Active Cable VDO 2",
         "KTP5263",
         {},
         {},
         {"Error id-product-type-vdo: KTP5263/Cable Identity (PD 3.0)/ID Header VDO, Product "
          "Type (Cable Plug): a USB PD 3.0 active cable answers with Active Cable VDO 1 and VDO "
          "2, but the customer data holds no Active Cable VDO 2: the chip sends VDO 1 alone"},
         {{"KTP5263/Cable Identity (PD 3.0)/ID Header VDO", 2, "4"}}},
        {"a DisplayPort port without Modal Operation Supported",
         "KTP6190",
         {},
         {{"KTP6190/Discover Identity/ID Header VDO", 3, "0"}},
         {"Error id-modal-operation: KTP6190/Discover Identity/ID Header VDO, Modal Operation "
          "Supported: must be set: KTP6190/DisplayPort Mode offers the DisplayPort mode"}},
        {"Modal Operation Supported without a mode",
         "KTP5265",
         {},
         {{"KTP5265/Discover Identity/ID Header VDO", 3, "1"}},
         {"Error id-modal-operation: KTP5265/Discover Identity/ID Header VDO, Modal Operation "
          "Supported: must be clear: no SVID of this identity offers a mode (no DisplayPort Mode "
          "word)"}},
        {"DisplayPort without its signalling bit",
         "KTP6190",
         {},
         {{"KTP6190/DisplayPort Mode", 1, "0"}},
         {"Error dp-signaling: KTP6190/DisplayPort Mode, DP v1.3 Signaling: bit 2 (DisplayPort "
          "signalling) is always set in the DisplayPort capabilities"}},
        {"a deprecated pin assignment",
         "KTP6190",
         {},
         {{"KTP6190/DisplayPort Mode", 5, "1"}, {"KTP6190/DisplayPort Mode", 16, "1"}},
         {"Warning dp-pin-deprecated: KTP6190/DisplayPort Mode, Pin Assignment A (DFP_D "
          "receptacle or UFP_D plug): pin assignments A, B and F are deprecated since "
          "DisplayPort Alt Mode 1.0b",
          "Warning dp-pin-deprecated: KTP6190/DisplayPort Mode, Pin Assignment F (UFP_D "
          "receptacle or DFP_D plug): pin assignments A, B and F are deprecated since "
          "DisplayPort Alt Mode 1.0b"}},
        {"a 36 W source without 9 V and 15 V",
         "KTP6190",
         {"KTP6190/Source Capabilities"},
         {{kSource + "2", 7, "12000"}, {kSource + "2", 8, "3000"}},
         {"Error pdo-power-rules: KTP6190/Source Capabilities: a source of 36.00 W PDP offers "
          "9.00 V at 3.00 A (USB PD Power Rules), which no fixed PDO does",
          "Error pdo-power-rules: KTP6190/Source Capabilities: a source of 36.00 W PDP offers "
          "15.00 V at 2.40 A (USB PD Power Rules), which no fixed PDO does"}},
        {"a 45 W source whose 9 V is too weak",
         "KTP6190",
         {"KTP6190/Source Capabilities", "KTP6190/Source Capabilities"},
         {{kSource + "3", 8, "3000"}},
         {"Error pdo-power-rules: " + kSource +
          "2, Maximum Current (mA): a source of 45.00 W PDP offers 9.00 V at 3.00 A (USB PD "
          "Power Rules), not 1.66 A"}},
        {"a 100 W source, 20 V at 5 A",
         "KTP6190",
         {"KTP6190/Source Capabilities", "KTP6190/Source Capabilities",
          "KTP6190/Source Capabilities"},
         {{kSource + "2", 8, "3000"}, {kSource + "3", 8, "3000"}, {kSource + "4", 8, "5000"}},
         {"Warning pdo-5a-cable: " + kSource +
          "4, Maximum Current (mA): 5.00 A needs a 5 A cable: the source must discover the "
          "cable (Discover Identity on SOP') before it offers more than 3 A"}},
        {"a dual-role port set to source only",
         "KTP6190",
         {},
         {{"KTP6190/Port Configuration", 0, "1"}},
         {"Error port-power-role: " + kSource +
              "1, Dual-Role Power: set, but KTP6190/Port Configuration is a source-only port",
          "Error port-power-role: KTP6190/Sink Capabilities: a source-only port sends no Sink "
          "Capabilities: set the Power Role of KTP6190/Port Configuration, or leave this command "
          "out",
          "Error port-power-role: KTP6190/Sink Capabilities/PDO1, Dual-Role Power: set, but "
          "KTP6190/Port Configuration is a source-only port",
          "Error port-power-role: KTP6190/Port Configuration, Accept PR_Swap: a source-only port "
          "cannot swap its power role, so it cannot accept PR_Swap"}},
        {"a sink-only port that accepts PR_Swap",
         "KTP5265",
         {},
         {{"KTP5265/Port Configuration", 3, "1"}},
         {"Error port-power-role: KTP5265/Port Configuration, Accept PR_Swap: a sink-only port "
          "cannot swap its power role, so it cannot accept PR_Swap"}},
        {"an adapter that draws VCONN power without needing VCONN",
         "KTP5281",
         {},
         {{"KTP5281/Discover Identity/AMA VDO", 2, "3"}},
         {"Error ama-vconn-power: KTP5281/Discover Identity/AMA VDO, VCONN Power: must be 0 when "
          "VCONN Required is No: an adapter that needs no VCONN draws no VCONN power"}},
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
        for (const Edit& choice : c.choices)
            ChooseProductType(f.page, f.Item(choice.path), choice.row, std::stoi(choice.value));
        // The rules read the project and leave every value as it was.
        ASSERT_TRUE(SaveProject(f.page, kSaveFile, f.dir / "before.xml"));
        EXPECT_EQ(f.Lines(), c.expected);
        ASSERT_TRUE(SaveProject(f.page, kSaveFile, f.dir / "after.xml"));
        EXPECT_EQ(ReadFile(f.dir / "after.xml"), ReadFile(f.dir / "before.xml"));
        // The records generated from the project break the same rules, the same number of
        // times: a HEX file is checked as the chip gets it (a value between two steps of its
        // field is the step below there, and a value too wide for its field generates nothing).
        if (!BuildCustomerData(f.page))
            continue;
        std::string why;
        const auto fromRecords = CheckCustomerHex(f.page, HexFileText(f.page.hexLines), why);
        ASSERT_TRUE(fromRecords) << why;
        std::multiset<std::string> projectRules, recordRules;
        for (const Finding& finding : CheckUsbPdRules(f.page)) {
            if (finding.rule != "field-unit-step")
                projectRules.insert(finding.rule + " " + finding.parameter);
        }
        for (const Finding& finding : *fromRecords)
            recordRules.insert(finding.rule + " " + finding.parameter);
        EXPECT_EQ(recordRules, projectRules);
    }
}

// Add on a Capabilities command gives a PDO that breaks no rule: the port's flags stay in PDO1,
// the voltage steps up through 9, 15 and 20 V, a source's new PDO keeps its PDP (15 W here), a
// sink's asks for the current before it. Past 20 V it is a copy of the last PDO to edit.
TEST(UsbPdRules, AddGivesAPdoThatBreaksNoRule) {
    RulesPage f("KTP6190");
    const std::string sink = "KTP6190/Sink Capabilities/PDO";
    for (int i = 0; i < 3; ++i) {
        f.PressAdd("KTP6190/Source Capabilities");
        f.PressAdd("KTP6190/Sink Capabilities");
    }
    EXPECT_EQ(f.Lines(), std::vector<std::string>{});
    struct Pdo {
        std::string path;
        const char* voltage;
        const char* current;
    };
    for (const Pdo& pdo : {Pdo{kSource + "2", "9000", "1660"}, Pdo{kSource + "3", "15000", "1000"},
                           Pdo{kSource + "4", "20000", "750"}, Pdo{sink + "2", "9000", "3000"},
                           Pdo{sink + "4", "20000", "3000"}}) {
        SCOPED_TRACE(pdo.path);
        const int record = f.page.tree.Data(f.Item(pdo.path));
        EXPECT_EQ(f.page.values.RowValue(record, 7), pdo.voltage);
        EXPECT_EQ(f.page.values.RowValue(record, 8), pdo.current);
        for (int row = 1; row <= 6; ++row)
            EXPECT_EQ(f.page.values.RowValue(record, row), "0") << row;
    }
    f.PressAdd("KTP6190/Source Capabilities");
    EXPECT_EQ(f.Lines(),
              (std::vector<std::string>{"Error pdo-duplicate: " + kSource +
                                        "5: offers the same fixed supply as " + kSource + "4"}));
    // After a variable PDO the copy is a variable PDO too, so the supply types stay in order.
    RulesPage variable("KTP5265");
    variable.PressAdd("KTP5265/Sink Capabilities");
    const int copy = variable.page.tree.Data(variable.Item("KTP5265/Sink Capabilities/PDO3"));
    EXPECT_EQ(RecordSubIndex(variable.page.commands.Get(copy)), 3);
    EXPECT_EQ(
        variable.Lines(),
        (std::vector<std::string>{"Error pdo-duplicate: KTP5265/Sink Capabilities/PDO3: offers the "
                                  "same variable supply as KTP5265/Sink Capabilities/PDO2"}));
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
