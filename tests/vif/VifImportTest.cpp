// SPDX-License-Identifier: Apache-2.0
// A new project from a VIF: the round trip of every shipped example, the fields that are listed
// instead of taken, and the files that are refused without touching the project.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "config/ValueEntry.h"
#include "generate/UsbPdRules.h"
#include "project/ChipModels.h"
#include "vif/VifCommands.h"
#include "vif/VifFixture.h"
#include "vif/VifImport.h"
#include "vif/VifXml.h"

namespace ktp::test {
namespace {

// The tree paths and values of the PDO, identity, SVID and DisplayPort mode commands: what a
// round trip through the VIF must keep.
std::vector<std::string> PortContent(const DataList& page) {
    std::vector<std::string> lines;
    for (const VifCommand& command : VifCommandsOf(page)) {
        const int id = command.identifier;
        if (id != 0x00 && id != 0x01 && id != 0x02 && id != 0x03 && id != 0x0B && id != 0x0C &&
            id != 0x08 && id != 0x0D)
            continue;
        std::string line =
            Format("%s [0x%02X/%d]:", page.tree.Text(command.item).c_str(), id, command.subIndex);
        const int count = static_cast<int>(ReadDec(page.values.Get(command.record, 1)));
        for (int row = 0; row < count; ++row)
            line += " " + page.values.RowValue(command.record, row);
        lines.push_back(line);
    }
    return lines;
}

// Bytes of a VIF whose component holds `inside`.
std::string VifWith(const std::string& inside, const std::string& top = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\">" +
           top + "<vif:Component>" + inside + "</vif:Component></vif:VIF>";
}

std::string SnkPdo(int type, const std::string& fields) {
    return Format("<vif:SnkPDO><vif:Snk_PDO_Supply_Type value=\"%d\"/>%s</vif:SnkPDO>", type,
                  fields.c_str());
}

std::string FixedSnk(int voltage, int current) {
    return SnkPdo(0, Format("<vif:Snk_PDO_Voltage value=\"%d\"/>"
                            "<vif:Snk_PDO_Op_Current value=\"%d\"/>",
                            voltage, current));
}

// The "VIF field not taken" lines of the log, without their prefix.
std::vector<std::string> NotTaken(const std::string& logText) {
    std::vector<std::string> lines;
    const std::string prefix = "VIF field not taken: ";
    for (const std::string& line : SplitLines(logText)) {
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(Trimmed(line.substr(prefix.size(), line.find('\r') - prefix.size())));
    }
    return lines;
}

using VifImportTest = VifFixture;

TEST_F(VifImportTest, EveryExampleComesBackWithItsPdosIdentityAndSvids) {
    for (const char* model : kExampleModels) {
        SCOPED_TRACE(model);
        // A page of its own: the value table keeps rows of records a project does not use.
        DataList source(log, dir.path());
        ASSERT_TRUE(OpenProject(source, SourceFile(std::string("examples/") + model + ".xml")));
        const std::vector<std::string> original = PortContent(source);
        const VifParse parsed = ParseVifXml(WriteVifXml(MakeVif(source, {}).root));
        ASSERT_TRUE(parsed.root) << parsed.why;

        StringLog importLog;
        DataList imported(importLog, dir.path());
        ASSERT_TRUE(ImportVif(imported, *parsed.root, *ModelNumber(model), "round.xml"));
        EXPECT_EQ(PortContent(imported), original);
        EXPECT_NE(importLog.Text().find(std::string("VIF round.xml imported into a new ") + model +
                                        " project\r\n"),
                  std::string::npos);
        // Only what a project cannot hold is listed.
        for (const std::string& line : NotTaken(importLog.Text())) {
            EXPECT_TRUE(line.find("a project holds no such value") != std::string::npos) << line;
        }
        EXPECT_EQ(importLog.Text().find("VIF contradiction"), std::string::npos);
        EXPECT_TRUE(imported.projectFile.empty());
        EXPECT_FALSE(imported.history.CanUndo());
    }
}

// The examples hold many catalogue defaults; values far from them, a second PDO of another
// supply type and a second SVID must come back as well.
TEST_F(VifImportTest, ChangedValuesAndAddedItemsComeBack) {
    OpenExample("KTP6190");
    const auto select = [&](int identifier, int subIndex) {
        const auto commands = VifCommandsOf(page);
        const VifCommand* command = FirstVifCommand(commands, identifier, subIndex);
        EXPECT_NE(command, nullptr);
        SelectItem(page, command->item);
        return command->record;
    };
    select(0x00, 0);
    Add(page);  // PDO2, fixed
    select(0x03, 0);
    Add(page);  // SVID1
    {
        const auto commands = VifCommandsOf(page);
        SelectItem(page, VifSubItems(page, commands, 0x00)[1].item);
        ASSERT_EQ(OpenValueEditor(page, 0, 1).editor, OpenEditor::kOptionBox);
        CommitOption(page, 1);  // battery
    }
    const auto commands = VifCommandsOf(page);
    const int battery = VifSubItems(page, commands, 0x00)[1].record;
    page.values.SetRowValue(battery, 1, "21000");
    page.values.SetRowValue(battery, 2, "9000");
    page.values.SetRowValue(battery, 3, "45000");
    page.values.SetRowValue(VifSubItems(page, commands, 0x03)[1].record, 0, "0x8087");
    page.values.SetRowValue(select(0x00, 1), 8, "1500");
    page.values.SetRowValue(select(0x00, 1), 6, "2");
    page.values.SetRowValue(select(0x01, 1), 7, "9000");
    page.values.SetRowValue(select(0x01, 1), 2, "1");  // Higher Capability
    page.values.SetRowValue(select(0x02, 1), 5, "0x1D5C");
    page.values.SetRowValue(select(0x02, 2), 0, "0x12345678");
    page.values.SetRowValue(select(0x02, 3), 0, "0xABCD");
    page.values.SetRowValue(select(0x02, 3), 1, "0x0201");
    page.values.SetRowValue(select(0x08, 1), 0, "1");
    page.values.SetRowValue(select(0x08, 1), 10, "1");
    const std::vector<std::string> original = PortContent(page);

    const VifParse parsed = ParseVifXml(WriteVifXml(MakeVif(page, {}).root));
    ASSERT_TRUE(parsed.root) << parsed.why;
    StringLog importLog;
    DataList imported(importLog, dir.path());
    ASSERT_TRUE(ImportVif(imported, *parsed.root, 0, "changed.xml"));
    EXPECT_EQ(PortContent(imported), original);
}

// A 4-PDO charger made with Add goes through the VIF and comes back as it was, port flags in
// PDO1 only, and breaking no rule.
TEST_F(VifImportTest, AFourPdoSourceComesBackWithItsPortFlagsInPdoOneOnly) {
    OpenExample("KTP6190");
    const auto commands = VifCommandsOf(page);
    SelectItem(page, FirstVifCommand(commands, 0x00, 0)->item);
    for (int i = 0; i < 3; ++i)
        Add(page);
    for (const VifCommand& pdo : VifSubItems(page, VifCommandsOf(page), 0x00))
        page.values.SetRowValue(pdo.record, 8, "3000");  // 5, 9, 15, 20 V at 3 A: 60 W
    ASSERT_EQ(ErrorCount(CheckUsbPdRules(page)), 0);
    const std::vector<std::string> original = PortContent(page);

    const VifParse parsed = ParseVifXml(WriteVifXml(MakeVif(page, {}).root));
    ASSERT_TRUE(parsed.root) << parsed.why;
    StringLog importLog;
    DataList imported(importLog, dir.path());
    ASSERT_TRUE(ImportVif(imported, *parsed.root, 0, "charger.xml"));
    EXPECT_EQ(PortContent(imported), original);
    std::vector<std::string> findings;
    for (const Finding& finding : CheckUsbPdRules(imported))
        findings.push_back(FindingLine(finding));
    EXPECT_EQ(ErrorCount(CheckUsbPdRules(imported)), 0) << testing::PrintToString(findings);
}

// A source-only port without SVIDs: the port type's word in the log, no sink PDOs (the VIF's
// contradiction told in one line), no DisplayPort mode, no modal operation: no rule broken.
TEST_F(VifImportTest, AProviderOnlyPortWithoutSvidsComesBackAsASourceWithoutModes) {
    WriteFile(dir / "provider.xml",
              VifWith("<vif:PD_Port_Type value=\"3\">Provider Only</vif:PD_Port_Type>"
                      "<vif:PD_Power_As_Source value=\"45000\"/>"
                      "<vif:SrcPdoList><vif:SrcPDO><vif:Src_PDO_Supply_Type value=\"0\"/>"
                      "<vif:Src_PDO_Voltage value=\"100\"/>"
                      "<vif:Src_PDO_Max_Current value=\"300\"/></vif:SrcPDO></vif:SrcPdoList>"
                      "<vif:SnkPdoList>" +
                      FixedSnk(100, 300) + "</vif:SnkPdoList>"));
    ASSERT_TRUE(ImportVifFile(page, dir / "provider.xml", std::nullopt));
    const std::vector<std::string> lines = SplitLines(log.Text());
    EXPECT_EQ(lines.front(),
              "VIF provider.xml describes a source-only port (Provider Only): imported for "
              "KTP6190\r");
    EXPECT_NE(log.Text().find("VIF contradiction: PD_Port_Type = 3 (Provider Only), but "
                              "SnkPdoList lists PDOs: the port type wins, the sink PDOs are not "
                              "taken\r\n"),
              std::string::npos)
        << log.Text();
    // The power the VIF states is not what the PDOs offer: the PDOs are taken, the power named.
    EXPECT_NE(log.Text().find("VIF contradiction: PD_Power_As_Source = 45000, but the fixed source "
                              "PDOs taken offer 15000 mW at most: the project states its power by "
                              "its PDOs\r\n"),
              std::string::npos)
        << log.Text();
    const auto commands = VifCommandsOf(page);
    EXPECT_EQ(FirstVifCommand(commands, 0x01, 0), nullptr);
    std::vector<std::string> findings;
    for (const Finding& finding : CheckUsbPdRules(page)) {
        if (finding.rule != "id-vendor-id")
            findings.push_back(FindingLine(finding));
    }
    EXPECT_EQ(findings, std::vector<std::string>{});
}

TEST_F(VifImportTest, ValuesOutOfTheModelsRangeAndFieldsWithoutPlaceAreListedOnePerLine) {
    const std::string vif = VifWith(
        "<vif:Port_Label>0</vif:Port_Label>"
        "<vif:PD_Port_Type value=\"0\">Consumer Only</vif:PD_Port_Type>"
        "<vif:Type_C_State_Machine value=\"2\">DRP</vif:Type_C_State_Machine>"
        "<vif:Product_Type_UFP_SOP value=\"4\"/>"
        "<vif:USB_VID_SOP value=\"70000\"/>"
        "<vif:AMA_VCONN_Power value=\"9\"/>"
        "<vif:Num_Snk_PDOs value=\"3\"/>"
        "<vif:SnkPdoList>" +
            FixedSnk(100, 300) + FixedSnk(2000, 300) +
            SnkPdo(3, "<vif:Snk_PDO_Max_Voltage value=\"210\"/>") +
            "</vif:SnkPdoList>"
            "<vif:SrcPdoList><vif:SrcPDO><vif:Src_PDO_Supply_Type value=\"0\"/></vif:SrcPDO>"
            "</vif:SrcPdoList>"
            "<vif:Sends_Pings value=\"true\"/>",
        "<vif:Vendor_Name>ACME</vif:Vendor_Name>");
    const VifParse parsed = ParseVifXml(vif);
    ASSERT_TRUE(parsed.root) << parsed.why;
    ASSERT_TRUE(ImportVif(page, *parsed.root, 3, "odd.xml"));  // KTP5265, a sink port
    const std::vector<std::string> expected = {
        "Vendor_Name = ACME: a project holds no such value (the VIF export takes it from vif.ini "
        "or the command line)",
        "SnkPDO3 Snk_PDO_Supply_Type = 3: a project holds fixed, battery and variable PDOs "
        "only; the PDO is not taken",
        "SnkPDO2 Snk_PDO_Voltage = 2000: out of KTP5265's limits (Voltage (mV): Max. input data "
        "is 51150)",
        "Type_C_State_Machine = 2: the project holds one value for PD_Port_Type and "
        "Type_C_State_Machine; PD_Port_Type's was taken",
        "Product_Type_UFP_SOP = 4: not a value of this field",
        "USB_VID_SOP = 70000: out of KTP5265's limits (USB Vendor ID: Max. input data is 65535)",
        "AMA_VCONN_Power = 9: a KTP5265 project holds no command for it",
        "Port_Label = 0: a project holds no such value",
        "Sends_Pings = true: a project holds no such value; vif.ini beside the project can",
    };
    EXPECT_EQ(NotTaken(log.Text()), expected);
    // A consumer-only port with source PDOs: the port type wins, in one line.
    EXPECT_NE(log.Text().find("VIF contradiction: PD_Port_Type = 0 (Consumer Only), but SrcPdoList "
                              "lists PDOs: the port type wins, the source PDOs are not taken\r\n"),
              std::string::npos)
        << log.Text();
    // The first PDO and the rest of the project are taken.
    const auto commands = VifCommandsOf(page);
    const auto pdos = VifSubItems(page, commands, 0x01);
    ASSERT_EQ(pdos.size(), 2u);
    EXPECT_EQ(page.values.RowValue(pdos[0].record, 7), "5000");
    EXPECT_EQ(page.values.RowValue(pdos[1].record, 7), "5000");  // the default stays
}

TEST_F(VifImportTest, FilesThatAreNoVifAreRefusedAndTheProjectStays) {
    OpenExample("KTP6190");
    const std::vector<std::string> before = PortContent(page);
    WriteFile(dir / "text.xml", "Vendor_Name=ACME\n");
    WriteFile(dir / "big.xml", std::string(kMaxVifBytes + 1, ' '));
    WriteFile(dir / "other.xml", "<project/>");
    WriteFile(dir / "empty.xml", VifWith("").substr(0, 90) + "</vif:VIF>");
    WriteFile(dir / "nocomp.xml",
              "<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\"><vif:TID>1</vif:TID>"
              "</vif:VIF>");
    const std::pair<const char*, std::string> cases[] = {
        {"missing.xml", "VIF missing.xml refused: file not found\r\n"},
        {"text.xml",
         "VIF text.xml refused: it is not XML (No document element found at byte 17)\r\n"},
        {"big.xml", "VIF big.xml refused: it is larger than 1048576 bytes\r\n"},
        {"other.xml",
         "VIF other.xml refused: its root element is <project>, not VIF in the namespace "
         "http://usb.org/VendorInfoFile.xsd\r\n"},
        {"nocomp.xml", "VIF nocomp.xml refused: it holds no Component\r\n"},
    };
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ImportVifFile(page, dir / name, 0));
        EXPECT_EQ(log.Take(), line);
        EXPECT_EQ(PortContent(page), before);
    }
}

TEST_F(VifImportTest, TheWindowImportsForTheModelTheVifDescribes) {
    const std::pair<std::string, int> cases[] = {
        {VifWith("", "<vif:VIF_Product_Type value=\"1\"/>"), 2},
        {VifWith("<vif:Product_Type_UFP_SOP value=\"5\"/>"), 1},
        {VifWith("<vif:SrcPdoList><vif:SrcPDO/></vif:SrcPdoList>"), 0},
        {VifWith("<vif:SnkPdoList><vif:SnkPDO/></vif:SnkPdoList>"), 3},
    };
    for (const auto& [bytes, model] : cases) {
        const VifParse parsed = ParseVifXml(bytes);
        ASSERT_TRUE(parsed.root) << parsed.why;
        EXPECT_EQ(SuggestModel(*parsed.root), model) << bytes;
    }
    OpenExample("KTP5281");
    ASSERT_TRUE(ExportVif(page, {}, dir / "adapter.xml"));
    log.Take();
    ASSERT_TRUE(ImportVifFile(page, dir / "adapter.xml", std::nullopt));
    EXPECT_EQ(SplitLines(log.Text()).front(),
              "VIF adapter.xml describes an alternate mode adapter: imported for KTP5281\r");
    EXPECT_EQ(page.chip.name, "KTP5281");
}

}  // namespace
}  // namespace ktp::test
