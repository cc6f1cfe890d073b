// SPDX-License-Identifier: Apache-2.0
// The VIF of a project: its fields from the project, what the project cannot know from the
// command line, vif.ini or the model, the warnings, and the written file.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "base/Text.h"
#include "vif/VifFixture.h"
#include "vif/VifSettings.h"
#include "vif/VifXml.h"

namespace ktp::test {
namespace {

// Follows the path one name at a time from root, taking what Child returns for each name; it gives
// nullptr at the first step that finds nothing, and root itself for an empty path.
const VifElement* Find(const VifElement& root, std::initializer_list<std::string_view> path) {
    const VifElement* element = &root;
    for (std::string_view name : path) {
        element = element->Child(name);
        if (!element)
            return nullptr;
    }
    return element;
}

// "value|text" of the element at `path`, or "missing".
std::string At(const VifElement& root, std::initializer_list<std::string_view> path) {
    const VifElement* element = Find(root, path);
    // A value that is absent leaves the left side empty: "|ACME" for Vendor_Name, while a count
    // written without text gives "1|".
    return element ? element->value.value_or("") + "|" + element->text : "missing";
}

// All five identity fields and every setting at its fallback, so MakeVif finds nothing unknown;
// the first test expects no warnings from it.
VifIdentity FullIdentity() {
    VifIdentity identity;
    identity.vendorName = "ACME";
    identity.modelPartNumber = "X-1";
    identity.productRevision = "B";
    identity.tid = "1234";
    identity.certificationType = 0;
    // Settings are keyed by their element name.
    for (const VifSetting& setting : VifSettings())
        identity.settings[std::string(setting.element)] = setting.fallback;
    return identity;
}

// Every other field of the request keeps its default.
VifExportRequest Request(const VifIdentity& identity) {
    VifExportRequest request;
    request.identity = identity;
    return request;
}

using VifExportTest = VifFixture;

TEST_F(VifExportTest, EveryExampleGivesWellFormedXmlInTheVifNamespace) {
    for (const char* model : kExampleModels) {
        SCOPED_TRACE(model);
        OpenExample(model);
        VifExportRequest request;
        request.identity = FullIdentity();
        const VifExport vif = MakeVif(page, request);
        EXPECT_EQ(vif.warnings, std::vector<std::string>());
        // Writing and then parsing each example's VIF shows the XML is well formed.
        const std::string xml = WriteVifXml(vif.root);
        EXPECT_NE(xml.find("<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\">"),
                  std::string::npos);
        // On failure, why gives the parser's reason in the test output.
        const VifParse parsed = ParseVifXml(xml);
        ASSERT_TRUE(parsed.root) << parsed.why;
        EXPECT_EQ(At(*parsed.root, {"Vendor_Name"}), "|ACME");
        EXPECT_EQ(At(*parsed.root, {"Component", "Connector_Type"}), "2|USB Type-C");
    }
}

TEST_F(VifExportTest, TheDualRolePortsFieldsComeFromItsCommands) {
    OpenExample("KTP6190");
    const VifElement root = MakeVif(page, Request(FullIdentity())).root;
    EXPECT_EQ(At(root, {"VIF_Product_Type"}), "0|Port Product");
    EXPECT_EQ(At(root, {"Component", "PD_Port_Type"}), "4|DRP");
    EXPECT_EQ(At(root, {"Component", "Type_C_State_Machine"}), "2|DRP");
    EXPECT_EQ(At(root, {"Component", "Accepts_PR_Swap_As_Src"}), "true|YES");
    EXPECT_EQ(At(root, {"Component", "DR_Swap_To_DFP_Supported"}), "true|YES");
    EXPECT_EQ(At(root, {"Component", "Type_C_Implements_Try_SRC"}), "false|NO");
    // A count carries its value and no text.
    EXPECT_EQ(At(root, {"Component", "Num_Src_PDOs"}), "1|");
    // The value is in the VIF's units: 100 stands for 5000 mV, so one unit is 50 mV; 300 stands
    // for 3000 mA, so one unit is 10 mA.
    EXPECT_EQ(At(root, {"Component", "SrcPdoList", "SrcPDO", "Src_PDO_Voltage"}), "100|5000 mV");
    EXPECT_EQ(At(root, {"Component", "SrcPdoList", "SrcPDO", "Src_PDO_Max_Current"}),
              "300|3000 mA");
    EXPECT_EQ(At(root, {"Component", "SnkPdoList", "SnkPDO", "Snk_PDO_Op_Current"}), "300|3000 mA");
    // The value is the number and the text its hex digits: 24976 is 0x6190, 65281 is 0xFF01, and
    // below 793671 is 0x000C1C47.
    EXPECT_EQ(At(root, {"Component", "PID_SOP"}), "24976|6190");
    EXPECT_EQ(At(root, {"Component", "Product_Type_UFP_SOP"}), "2|PDUSB Peripheral");
    EXPECT_EQ(At(root, {"Component", "Num_SVIDs_Max_SOP"}), "1|");
    EXPECT_EQ(At(root, {"Component", "SOPSVIDList", "SOPSVID", "SVID_SOP"}), "65281|FF01");
    EXPECT_EQ(At(root, {"Component", "SOPSVIDList", "SOPSVID", "SOPSVIDModeList", "SOPSVIDMode",
                        "SVID_Mode_Recog_Value_SOP"}),
              "793671|0x000C1C47");
}

// The general facts a lab reads follow from the project, and each PDO list comes right after
// its count, as the USB-IF's editor writes them.
TEST_F(VifExportTest, GeneralFactsAreWrittenAndEachPdoListFollowsItsCount) {
    OpenExample("KTP6190");
    const VifElement root = MakeVif(page, Request(FullIdentity())).root;
    const std::pair<const char*, const char*> cases[] = {
        {"PD_Specification_Revision", "2|Revision 3"},
        {"USB4_Supported", "false|NO"},
        {"SOP_Capable", "true|YES"},
        {"SOP_P_Capable", "true|YES"},  // it sources VCONN
        {"Responds_To_Discov_SOP_UFP", "true|YES"},
        {"Responds_To_Discov_SOP_DFP", "true|YES"},
        {"Type_C_Can_Act_As_Host", "true|YES"},
        {"Type_C_Can_Act_As_Device", "true|YES"},
        {"PD_Power_As_Source", "15000|15000 mW"},
        {"PD_Power_As_Sink", "15000|15000 mW"},
        {"RP_Value", "2|3A"},
    };
    // The field's name is streamed so a failure says which field it was.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(At(root, {"Component", name}), expected) << name;
    const auto& children = root.Child("Component")->children;
    for (const std::pair<std::string, std::string>& pair :
         {std::pair<std::string, std::string>{"Num_Src_PDOs", "SrcPdoList"},
          std::pair<std::string, std::string>{"Num_Snk_PDOs", "SnkPdoList"}}) {
        const std::string count = pair.first;
        // Finds each count, then checks that the very next child is its list.
        const auto at = std::find_if(children.begin(), children.end(),
                                     [&](const VifElement& e) { return e.name == count; });
        ASSERT_NE(at, children.end()) << count;
        // Checked before the next child is read, so a count that comes last fails cleanly.
        ASSERT_NE(at + 1, children.end()) << count;
        EXPECT_EQ((at + 1)->name, pair.second);
    }
}

TEST_F(VifExportTest, TheAdapterWritesItsAmaVdoAndTheCablePlugItsCableFields) {
    OpenExample("KTP5281");
    const VifElement adapter = MakeVif(page, Request(FullIdentity())).root;
    EXPECT_EQ(At(adapter, {"Component", "PD_Port_Type"}), "0|Consumer Only");
    EXPECT_EQ(At(adapter, {"Component", "Type_C_Is_Alt_Mode_Adapter"}), "true|YES");
    EXPECT_EQ(At(adapter, {"Component", "AMA_VCONN_Power"}), "0|1W");
    EXPECT_EQ(At(adapter, {"Component", "AMA_Superspeed_Support"}), "3|USB 2.0 billboard only");
    // A consumer-only port writes no source PDO list.
    EXPECT_EQ(At(adapter, {"Component", "SrcPdoList"}), "missing");
    EXPECT_EQ(At(adapter, {"Component", "SnkPdoList", "SnkPDO", "Snk_PDO_Op_Current"}),
              "150|1500 mA");

    OpenExample("KTP5263");
    const VifElement cable = MakeVif(page, Request(FullIdentity())).root;
    EXPECT_EQ(At(cable, {"VIF_Product_Type"}), "1|Cable");
    EXPECT_EQ(At(cable, {"Component", "Product_Type"}), "3|Passive Cable");
    // 21091 is 0x5263; a cable writes PID, and PID_SOP is missing for it.
    EXPECT_EQ(At(cable, {"Component", "PID"}), "21091|5263");
    EXPECT_EQ(At(cable, {"Component", "Cable_VBUS_Current"}), "2|5A");
    EXPECT_EQ(At(cable, {"Component", "Cable_USB_Highest_Speed"}), "2|USB 3.2/USB4 Gen2");
    EXPECT_EQ(At(cable, {"Component", "Type_C_To_Type_A_B_C"}), "2|USB Type-C");
    EXPECT_EQ(At(cable, {"Component", "Cable_Num_SVIDs_Max"}), "0|");
    EXPECT_EQ(At(cable, {"Component", "PID_SOP"}), "missing");
}

TEST_F(VifExportTest, UnknownFieldsArePlaceholdersWithOneWarningEach) {
    OpenExample("KTP5265");
    // An empty request has no identity, so every identity field is a placeholder.
    const VifExport vif = MakeVif(page, {});
    EXPECT_EQ(At(vif.root, {"Vendor_Name"}), "|FIX-ME");
    // Certification_Type takes 0 as its value, with FIX-ME as its text.
    EXPECT_EQ(At(vif.root, {"Certification_Type"}), "0|FIX-ME");
    const std::vector<std::string> expected = {
        "Vendor_Name is not known; written as FIX-ME: fill it in (--vendor-name, or Vendor_Name "
        "in vif.ini beside the project)",
        "Model_Part_Number is not known; written as FIX-ME: fill it in (--model-part-number, or "
        "Model_Part_Number in vif.ini beside the project)",
        "Product_Revision is not known; written as FIX-ME: fill it in (--product-revision, or "
        "Product_Revision in vif.ini beside the project)",
        "TID is not known; written as FIX-ME: fill it in (--tid, or TID in vif.ini beside the "
        "project)",
        "Certification_Type is not known; written as 0 (FIX-ME): fill it in "
        "(--certification-type, or Certification_Type in vif.ini beside the project)",
    };
    // Five identity warnings come first, then at least one more.
    ASSERT_GT(vif.warnings.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(vif.warnings.begin(), vif.warnings.begin() + 5), expected);
    // Then one line per field no project holds, with the value guessed; a sink-only port that
    // can act as a device guesses that it is powered from its UFP.
    const std::string tail = ": set it in vif.ini beside the project if the product differs";
    // The first guessed field follows right after the identity warnings.
    EXPECT_EQ(vif.warnings[5], "Port_Battery_Powered is not known; written as NO" + tail);
    EXPECT_NE(std::find(vif.warnings.begin(), vif.warnings.end(),
                        "Type_C_Power_Source is not known; written as 1 (UFP-powered)" + tail),
              vif.warnings.end());
    // Each guessed-field warning starts with a known setting's name, that field is present in the
    // component, and the line ends in the same advice.
    for (size_t i = 5; i < vif.warnings.size(); ++i) {
        const std::string& line = vif.warnings[i];
        // The field name is the text before the first space.
        const std::string name = line.substr(0, line.find(' '));
        EXPECT_NE(FindVifSetting(name), nullptr) << line;
        EXPECT_NE(At(vif.root, {"Component", name}), "missing") << line;
        EXPECT_TRUE(line.size() > tail.size() && line.substr(line.size() - tail.size()) == tail)
            << line;
    }
}

// The component's fields follow the USB-IF editor's order, each list after its count; the
// fields no project holds come from vif.ini, and a value a field cannot take names its line.
TEST_F(VifExportTest, FieldsComeInTheEditorsOrderAndVifIniSetsTheUnheldOnes) {
    WriteFile(dir / "vif.ini",
              "Port_Battery_Powered = YES\r\n"
              "BC_1_2_Support = Charging Port\r\n"
              "Num_Fixed_Batteries = 2\r\n"
              "Host_Speed = 9\r\n"
              "Sends_Pings = maybe\r\n");
    // The first identity wins where both have a value, so the ini's lines override FullIdentity's
    // fallbacks; rejected lines leave the fallback in place.
    VifIdentity identity = MergeIdentity(ReadVifIni(dir / "vif.ini", log), FullIdentity());
    EXPECT_EQ(log.Take(),
              "vif.ini line 4: Host_Speed takes 0 (USB 2), 1 (USB 3.2 Gen 1x1), 2 (USB 3.2 Gen "
              "2x1), 3 (USB 3.2 Gen 1x2) or 4 (USB 3.2 Gen 2x2), not '9'\r\n"
              "vif.ini line 5: Sends_Pings takes YES or NO, not 'maybe'\r\n");
    for (const char* model : kExampleModels) {
        SCOPED_TRACE(model);
        OpenExample(model);
        const VifExport vif = MakeVif(page, Request(identity));
        EXPECT_EQ(vif.warnings, std::vector<std::string>());
        const auto& children = vif.root.Child("Component")->children;
        // Strictly rising ranks mean the editor's order, with no field written twice.
        for (size_t i = 1; i < children.size(); ++i) {
            EXPECT_LT(VifComponentRank(children[i - 1].name), VifComponentRank(children[i].name))
                << children[i - 1].name << " before " << children[i].name;
        }
        // The last field's rank is below the number of entries in VifComponentOrder().
        EXPECT_LT(VifComponentRank(children.back().name), VifComponentOrder().size());
    }
    OpenExample("KTP6190");
    const VifElement root = MakeVif(page, Request(identity)).root;
    const std::pair<const char*, const char*> cases[] = {
        {"Port_Battery_Powered", "true|YES"},
        {"BC_1_2_Support", "2|Charging Port"},
        {"Num_Fixed_Batteries", "2|"},
        {"Sends_Pings", "false|NO"},
        {"PD_Spec_Revision_Major", "3|"},
        {"Enter_USB_Supported", "false|NO"},
        {"EPR_Supported_As_Src", "false|NO"},
        {"ID_Header_Connector_Type_SOP", "2|USB Type-C Receptacle"},
        {"Host_Supports_USB_Data", "true|YES"},
        {"Requests_PR_Swap_As_Src", "false|NO"},  // a dual-role port's
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(At(root, {"Component", name}), expected) << name;
    // The merged identity gives the dual-role port at least 90 component fields.
    EXPECT_GE(root.Child("Component")->children.size(), 90u);
    // The adapter is a plug on its own cable; a cable plug is a plug.
    OpenExample("KTP5281");
    const VifElement adapter = MakeVif(page, Request(FullIdentity())).root;
    EXPECT_EQ(At(adapter, {"Component", "ID_Header_Connector_Type_SOP"}), "3|USB Type-C Plug");
    // The consumer-only adapter writes no source PR swap field.
    EXPECT_EQ(At(adapter, {"Component", "Requests_PR_Swap_As_Src"}), "missing");
    OpenExample("KTP5263");
    const VifElement cable = MakeVif(page, Request(FullIdentity())).root;
    EXPECT_EQ(At(cable, {"Component", "ID_Header_Connector_Type"}), "3|USB Type-C Plug");
    // A cable plug writes no battery field.
    EXPECT_EQ(At(cable, {"Component", "Port_Battery_Powered"}), "missing");
}

TEST_F(VifExportTest, OptionsOverVifIniOverTheModelsFacts) {
    WriteFile(dir / "vif.ini",
              "; written by hand\r\n"
              "[VIF]\r\n"
              "Vendor_Name = Ini Vendor\r\n"
              "TID = 42\r\n"
              "Certification_Type = Reference Platform\r\n"
              "Connector_Type = 0\r\n"
              "Colour = blue\r\n"
              "Certification_Type = 7\r\n"
              "no equals sign\r\n");
    const VifIdentity ini = ReadVifIni(dir / "vif.ini", log);
    EXPECT_EQ(log.Take(),
              "vif.ini line 7: 'Colour' is no field of vif.ini (Vendor_Name, Model_Part_Number, "
              "Product_Revision, TID, Certification_Type, Connector_Type, or a VIF component "
              "field that a project does not hold, such as Port_Battery_Powered)\r\n"
              "vif.ini line 8: Certification_Type takes 0 (End Product), 1 (Reference Platform) "
              "or 2 (Silicon), not '7'\r\n"
              "vif.ini line 9: not KEY = VALUE\r\n");
    VifIdentity given;
    std::string why;
    // Surrounding spaces are trimmed: " Given Vendor " becomes "Given Vendor".
    ASSERT_TRUE(SetIdentityField(given, "Vendor_Name", " Given Vendor ", why));
    // The given identity wins for Vendor_Name; the ini fills TID and Certification_Type, which
    // given lacks.
    const VifIdentity merged = MergeIdentity(given, ini);
    EXPECT_EQ(merged.vendorName, "Given Vendor");
    EXPECT_EQ(merged.tid, "42");
    EXPECT_EQ(merged.certificationType, 1u);

    OpenExample("KTP6190");
    const VifElement root = MakeVif(page, Request(merged)).root;
    EXPECT_EQ(At(root, {"Vendor_Name"}), "|Given Vendor");
    EXPECT_EQ(At(root, {"Certification_Type"}), "1|Reference Platform");
    // Connector_Type 0 from the ini replaces the model's USB Type-C.
    EXPECT_EQ(At(root, {"Component", "Connector_Type"}), "0|USB Type-A");
    // A missing vif.ini gives an empty identity and logs nothing.
    EXPECT_EQ(ReadVifIni(dir / "none.ini", log).vendorName, std::nullopt);
    EXPECT_EQ(log.Take(), "");
    // A value that is blank after trimming is refused, with the reason in why.
    EXPECT_FALSE(SetIdentityField(given, "Vendor_Name", "  ", why));
    EXPECT_EQ(why, "Vendor_Name is empty");
}

TEST_F(VifExportTest, ValuesTheVifCannotHoldExactlyAndTheRulesFindingsAreWarned) {
    OpenExample("KTP6190");
    // 5010 mV is no whole number of 50 mV units (100.2 of them), so the voltage is written as 100,
    // that is 5000 mV, with a warning.
    page.values.SetRowValue(2, 7, "5010");  // the source PDO's voltage
    VifExportRequest request = Request(FullIdentity());
    // Extra warnings come after MakeVif's own ones.
    request.extraWarnings = {"check: PDO1 (0x00): the first source PDO must be 5 V"};
    const VifExport vif = MakeVif(page, request);
    const std::vector<std::string> expected = {
        "SrcPDO1 Src_PDO_Voltage: PDO1 (0x00) holds 5010, not a whole number of the VIF's unit; "
        "written as 100 (5000 mV)",
        "check: PDO1 (0x00): the first source PDO must be 5 V",
    };
    EXPECT_EQ(vif.warnings, expected);

    // The errors of the USB PD check are warned by themselves.
    page.values.SetRowValue(2, 7, "20000");
    const VifExport broken = MakeVif(page, Request(FullIdentity()));
    ASSERT_FALSE(broken.warnings.empty());
    EXPECT_EQ(broken.warnings.back(),
              "Error pdo-first-vsafe5v: KTP6190/Source Capabilities/PDO1, Voltage (mV): the first "
              "source PDO must be a fixed 5 V supply (vSafe5V), not a fixed 20.00 V supply");
}

TEST_F(VifExportTest, TheFileIsWrittenWholeOrNotAtAll) {
    OpenExample("KTP5265");
    // On success the log names the file written.
    ASSERT_TRUE(ExportVif(page, Request(FullIdentity()), dir / "out.xml"));
    EXPECT_EQ(log.Take(), "VIF written to: " + (dir / "out.xml").string() + "\r\n");
    const VifParse parsed = ParseVifXml(ReadFile(dir / "out.xml"));
    ASSERT_TRUE(parsed.root) << parsed.why;

    // The folder "no" does not exist, so the export fails.
    EXPECT_FALSE(ExportVif(page, Request(FullIdentity()), dir / "no" / "out.xml"));
    // rfind from position 0 checks only that the log starts with this text; the system's reason
    // follows it.
    EXPECT_EQ(log.Take().rfind("VIF not written to " + (dir / "no" / "out.xml").string() + ": ", 0),
              0u);
    // A failed export creates no folder on the way.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

}  // namespace
}  // namespace ktp::test
