// SPDX-License-Identifier: Apache-2.0
#include "vif/VifExport.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/FileWriter.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "generate/UsbPdRules.h"
#include "state/RecordTable.h"
#include "vif/VifCommands.h"
#include "vif/VifFields.h"

namespace ktp {

namespace {

// The version of the USB-IF Vendor Info File format whose element names this writer uses.
constexpr const char* kVifSpecification = "3.19";
// Settings files are a few lines; a larger one is not one.
constexpr size_t kMaxVifIniBytes = 64u * 1024;
constexpr size_t kMaxIdentityText = 255;
constexpr uint32_t kDisplayPortSvid = 0xFF01;

using Command = VifCommand;

const Command* FirstOf(const std::vector<Command>& commands, int identifier, int subIndex) {
    return FirstVifCommand(commands, identifier, subIndex);
}

std::vector<Command> SubItemsOf(const DataList& page, const std::vector<Command>& commands,
                                int identifier) {
    return VifSubItems(page, commands, identifier);
}

const std::string& Slot(const DataList& page, const Command& command, int row) {
    return page.values.RowValue(command.record, row);
}

std::string Describe(const DataList& page, const Command& command) {
    return DescribeCommand(page, command);
}

// What the chip model fixes.
struct ModelFacts {
    uint32_t vifProductType;  // 0 port product, 1 cable
    uint32_t connectorType;   // every model sits behind a USB Type-C connector
};
ModelFacts FactsOf(int modelNumber) {
    return modelNumber == 2 ? ModelFacts{1, 2} : ModelFacts{0, 2};
}

// The component's fields, each once; a second source of a field that says otherwise is named.
class FieldList {
  public:
    FieldList(const DataList& page, std::vector<std::string>& warnings)
        : page_(page), warnings_(warnings) {}

    void Put(const VifField& field, const Command& command) {
        const std::string& stored = Slot(page_, command, field.row);
        const auto value = ToVif(field, stored);
        const auto known = written_.find(std::string(field.element));
        if (known != written_.end()) {
            if (value && value->value != known->second)
                warnings_.push_back(Format("%s: %s holds %s, but %s was written from %s",
                                           std::string(field.element).c_str(),
                                           Describe(page_, command).c_str(), value->text.c_str(),
                                           known->second.c_str(), sources_[known->first].c_str()));
            return;
        }
        if (!value) {
            warnings_.push_back(
                Format("%s: %s holds %s, which the VIF has no value for; not "
                       "written",
                       std::string(field.element).c_str(), Describe(page_, command).c_str(),
                       stored.c_str()));
            return;
        }
        if (!value->exactly) {
            warnings_.push_back(
                Format("%s: %s holds %s, not a whole number of the VIF's unit; "
                       "written as %s (%s)",
                       std::string(field.element).c_str(), Describe(page_, command).c_str(),
                       stored.c_str(), value->value.c_str(), value->text.c_str()));
        }
        Add(std::string(field.element), *value, Describe(page_, command));
    }

    void Add(const std::string& name, const VifValue& value, const std::string& source) {
        written_[name] = value.value;
        sources_[name] = source;
        std::optional<std::string> attribute;
        if (!value.value.empty())
            attribute = value.value;
        fields_.push_back({name, attribute, value.text, {}});
        // Fields worked out from others follow the field they belong beside.
        for (auto it = after_.begin(); it != after_.end();) {
            if (it->first == name) {
                fields_.push_back(it->second);
                written_[it->second.name] = it->second.value.value_or("");
                it = after_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void PutAfter(std::string anchor, VifElement element) {
        after_.emplace_back(std::move(anchor), std::move(element));
    }

    std::vector<VifElement> Take() {
        for (auto& [anchor, element] : after_)
            fields_.push_back(std::move(element));
        after_.clear();
        return std::move(fields_);
    }

  private:
    const DataList& page_;
    std::vector<std::string>& warnings_;
    std::map<std::string, std::string> written_;
    std::map<std::string, std::string> sources_;
    std::vector<VifElement> fields_;
    std::vector<std::pair<std::string, VifElement>> after_;
};

VifElement Bool(std::string name, bool yes) {
    return {std::move(name), yes ? "true" : "false", yes ? "YES" : "NO", {}};
}

VifElement Number(std::string name, uint32_t value) {
    return {std::move(name), std::to_string(value), {}, {}};
}

// The highest power of the fixed PDOs of a Capabilities command, in mW.
uint32_t HighestFixedPower(const DataList& page, const std::vector<Command>& commands,
                           int identifier) {
    uint64_t most = 0;
    for (const Command& pdo : SubItemsOf(page, commands, identifier)) {
        if (pdo.subIndex == 1)
            most = std::max<uint64_t>(
                most, uint64_t{ReadDec(Slot(page, pdo, 7))} * ReadDec(Slot(page, pdo, 8)) / 1000);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(most, 0xFFFFFFFFu));
}

// The port's general facts that follow from the project or the chip family.
void AddGeneralFields(const DataList& page, const std::vector<Command>& commands, bool cable,
                      FieldList& fields) {
    const auto flag = [](bool yes) { return VifValue{yes ? "true" : "false", yes ? "YES" : "NO"}; };
    // Every model speaks USB PD 3.0 (its identity and cable VDOs are the 3.0 layouts).
    fields.Add("PD_Specification_Revision", {"2", "Revision 3"}, "");
    fields.Add("USB4_Supported", flag(false), "");
    if (cable)
        return;
    const Command* header = FirstOf(commands, record::kIdentity, 1);
    const Command* port = FirstOf(commands, record::kPortConfiguration, 0);
    fields.Add("SOP_Capable", flag(true), "");
    // A port that sources VCONN talks to the cable plug on SOP'.
    fields.Add("SOP_P_Capable", flag(port && ReadDec(Slot(page, *port, 6)) != 0), "");
    fields.Add("Responds_To_Discov_SOP_UFP", flag(header != nullptr), "");
    fields.Add("Responds_To_Discov_SOP_DFP", flag(header && ReadDec(Slot(page, *header, 4)) != 0),
               "");
    if (header) {
        fields.Add("Type_C_Can_Act_As_Host", flag(ReadDec(Slot(page, *header, 0)) != 0), "");
        fields.Add("Type_C_Can_Act_As_Device", flag(ReadDec(Slot(page, *header, 1)) != 0), "");
    }
    if (FirstOf(commands, record::kSourcePdos, 0)) {
        const uint32_t power = HighestFixedPower(page, commands, record::kSourcePdos);
        fields.Add("PD_Power_As_Source", {std::to_string(power), Format("%u mW", power)}, "");
        // The Rp a source advertises follows the current of its vSafe5V PDO.
        const auto pdos = SubItemsOf(page, commands, record::kSourcePdos);
        const uint32_t current = pdos.empty() ? 0 : ReadDec(Slot(page, pdos.front(), 8));
        fields.Add("RP_Value",
                   current >= 3000   ? VifValue{"2", "3A"}
                   : current >= 1500 ? VifValue{"1", "1.5A"}
                                     : VifValue{"0", "Default"},
                   "");
    }
    if (FirstOf(commands, record::kSinkPdos, 0)) {
        const uint32_t power = HighestFixedPower(page, commands, record::kSinkPdos);
        fields.Add("PD_Power_As_Sink", {std::to_string(power), Format("%u mW", power)}, "");
    }
}

void AddPdoList(const DataList& page, const std::vector<Command>& commands, int identifier,
                VifElement& component, std::vector<std::string>& warnings) {
    const std::vector<Command> pdos = SubItemsOf(page, commands, identifier);
    if (pdos.empty())
        return;
    const bool sink = identifier == record::kSinkPdos;
    VifElement& list = component.Add(sink ? "SnkPdoList" : "SrcPdoList");
    int number = 0;
    for (const Command& pdo : pdos) {
        ++number;
        const std::string name = Format("%s%d", sink ? "SnkPDO" : "SrcPDO", number);
        if (pdo.subIndex < 1 || pdo.subIndex > 3) {
            warnings.push_back(Format("%s: %s has no supply type the VIF knows; not written",
                                      name.c_str(), Describe(page, pdo).c_str()));
            continue;
        }
        VifElement& element = list.Add(sink ? "SnkPDO" : "SrcPDO");
        const auto type = static_cast<uint32_t>(pdo.subIndex - 1);
        element.Add(std::string(VifSupplyTypeElement(identifier)), std::to_string(type),
                    std::string(VifSupplyTypeText(type)));
        for (const VifField& field : VifPdoFields(identifier, pdo.subIndex)) {
            const std::string& stored = Slot(page, pdo, field.row);
            const auto value = ToVif(field, stored);
            if (!value) {
                warnings.push_back(
                    Format("%s %s: %s holds %s, which the VIF has no value for; "
                           "not written",
                           name.c_str(), std::string(field.element).c_str(),
                           Describe(page, pdo).c_str(), stored.c_str()));
                continue;
            }
            if (!value->exactly) {
                warnings.push_back(Format(
                    "%s %s: %s holds %s, not a whole number of the VIF's "
                    "unit; written as %s (%s)",
                    name.c_str(), std::string(field.element).c_str(), Describe(page, pdo).c_str(),
                    stored.c_str(), value->value.c_str(), value->text.c_str()));
            }
            element.Add(std::string(field.element), value->value, value->text);
        }
    }
}

// The DisplayPort mode of the project's DisplayPort Mode command, when it has one.
std::optional<uint32_t> DisplayPortMode(const DataList& page, const std::vector<Command>& commands,
                                        int identifier, std::vector<std::string>& warnings) {
    const Command* mode = FirstOf(commands, identifier, 1);
    if (!mode)
        return std::nullopt;
    std::array<uint32_t, kDisplayPortModeRows> rows{};
    for (int row = 0; row < kDisplayPortModeRows; ++row)
        rows[static_cast<size_t>(row)] = ReadDec(Slot(page, *mode, row));
    int tooWide = -1;
    const auto vdo = DisplayPortModeVdo(rows, tooWide);
    if (!vdo) {
        warnings.push_back(
            Format("%s: parameter %d holds %s, more than its bits of the mode; "
                   "the DisplayPort mode is not written",
                   Describe(page, *mode).c_str(), tooWide + 1, Slot(page, *mode, tooWide).c_str()));
    }
    return vdo;
}

// The SVIDs with their modes: SOPSVIDList for a port, CableSVIDList for a cable plug (whose
// element names carry no "_SOP").
void AddSvids(const DataList& page, const std::vector<Command>& commands, bool cable,
              FieldList& fields, VifElement& component, std::vector<std::string>& warnings) {
    if (!FirstOf(commands, record::kSvids, 0))
        return;
    const std::vector<Command> svids = SubItemsOf(page, commands, record::kSvids);
    const std::string tail = cable ? "" : "_SOP";
    const std::string anchor = cable ? "Max_VBUS_Voltage_Vdm_V2" : "bcdDevice_SOP";
    const auto count = static_cast<uint32_t>(svids.size());
    fields.PutAfter(anchor, Bool(cable ? "SVID_Fixed" : "SVID_Fixed_SOP", true));
    fields.PutAfter(anchor, Number(cable ? "Cable_Num_SVIDs_Min" : "Num_SVIDs_Min_SOP", count));
    fields.PutAfter(anchor, Number(cable ? "Cable_Num_SVIDs_Max" : "Num_SVIDs_Max_SOP", count));
    if (svids.empty())
        return;
    const auto mode = DisplayPortMode(
        page, commands, cable ? record::kCableDisplayPortMode : record::kDisplayPortMode, warnings);
    VifElement& list = component.Add(cable ? "CableSVIDList" : "SOPSVIDList");
    for (const Command& command : svids) {
        const uint32_t svid = ReadHex(Slot(page, command, 0));
        VifElement& element = list.Add(cable ? "CableSVID" : "SOPSVID");
        element.Add("SVID" + tail, std::to_string(svid), Format("%04X", svid));
        element.Add("SVID_Modes_Fixed" + tail, "true", "YES");
        if (svid == kDisplayPortSvid && mode) {
            element.Add("SVID_Num_Modes_Min" + tail, "1");
            element.Add("SVID_Num_Modes_Max" + tail, "1");
            VifElement& modes = element.Add(cable ? "CableSVIDModeList" : "SOPSVIDModeList");
            VifElement& one = modes.Add(cable ? "CableSVIDMode" : "SOPSVIDMode");
            one.Add("SVID_Mode_Enter" + tail, "true", "YES");
            one.Add("SVID_Mode_Recog_Value" + tail, std::to_string(*mode), Format("0x%08X", *mode));
        } else {
            warnings.push_back(
                Format("SVID%s %04X: the project holds no modes of it; fill in "
                       "SVID_Num_Modes_Min%s and SVID_Num_Modes_Max%s",
                       tail.c_str(), svid, tail.c_str(), tail.c_str()));
        }
    }
}

// A text field of the VIF's header: the given text, else the placeholder and a warning.
void AddText(VifElement& root, const char* name, const std::optional<std::string>& given,
             const char* option, std::vector<std::string>& warnings) {
    if (given) {
        root.Add(name, std::nullopt, *given);
        return;
    }
    root.Add(name, std::nullopt, kVifPlaceholder);
    warnings.push_back(
        Format("%s is not known; written as %s: fill it in (%s, or %s in %s "
               "beside the project)",
               name, kVifPlaceholder, option, name, kVifIniName));
}

std::string ChoiceList(std::span<const VifChoice> choices) {
    std::string list;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (i > 0)
            list += i + 1 == choices.size() ? " or " : ", ";
        list += Format("%u (%s)", choices[i].vif, std::string(choices[i].text).c_str());
    }
    return list;
}

std::optional<uint32_t> ReadChoice(std::span<const VifChoice> choices, std::string_view text) {
    if (const auto number = ReadVifNumber(text)) {
        if (!ChoiceText(choices, *number).empty())
            return number;
        return std::nullopt;
    }
    for (const VifChoice& choice : choices) {
        if (ToUpper(choice.text) == ToUpper(text))
            return choice.vif;
    }
    return std::nullopt;
}

}  // namespace

VifIdentity MergeIdentity(const VifIdentity& given, const VifIdentity& fallback) {
    VifIdentity merged = fallback;
    if (given.vendorName)
        merged.vendorName = given.vendorName;
    if (given.modelPartNumber)
        merged.modelPartNumber = given.modelPartNumber;
    if (given.productRevision)
        merged.productRevision = given.productRevision;
    if (given.tid)
        merged.tid = given.tid;
    if (given.certificationType)
        merged.certificationType = given.certificationType;
    if (given.connectorType)
        merged.connectorType = given.connectorType;
    return merged;
}

bool SetIdentityField(VifIdentity& identity, std::string_view key, std::string_view text,
                      std::string& why) {
    const std::string value = Trimmed(text);
    std::optional<std::string>* textField = key == "Vendor_Name"         ? &identity.vendorName
                                            : key == "Model_Part_Number" ? &identity.modelPartNumber
                                            : key == "Product_Revision"  ? &identity.productRevision
                                            : key == "TID"               ? &identity.tid
                                                                         : nullptr;
    if (textField) {
        if (value.empty()) {
            why = Format("%s is empty", std::string(key).c_str());
            return false;
        }
        if (value.size() > kMaxIdentityText) {
            why = Format("%s is longer than %zu bytes", std::string(key).c_str(), kMaxIdentityText);
            return false;
        }
        *textField = CleanVifText(value);
        return true;
    }
    const bool certification = key == "Certification_Type";
    if (certification || key == "Connector_Type") {
        const auto choices = certification ? CertificationTypes() : ConnectorTypes();
        const auto choice = ReadChoice(choices, value);
        if (!choice) {
            why = Format("%s takes %s, not '%s'", std::string(key).c_str(),
                         ChoiceList(choices).c_str(), PrintableName(value).c_str());
            return false;
        }
        (certification ? identity.certificationType : identity.connectorType) = choice;
        return true;
    }
    why = Format(
        "'%s' is no field of vif.ini (Vendor_Name, Model_Part_Number, Product_Revision, "
        "TID, Certification_Type, Connector_Type)",
        PrintableName(key).c_str());
    return false;
}

VifIdentity ReadVifIni(const std::filesystem::path& path, LogSink& log) {
    VifIdentity identity;
    const FileContent content = ReadFileWithin(path, kMaxVifIniBytes);
    if (content.status == FileContent::kMissing)
        return identity;
    const std::string name = path.filename().string();
    if (!content) {
        log.Append(Format("%s not read: %s\r\n", name.c_str(), content.why.c_str()));
        return identity;
    }
    size_t number = 0;
    ForEachLine(content.bytes, [&](std::string_view raw) {
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string line = Trimmed(raw.substr(0, raw.find_first_of(";#")));
        if (line.empty() || line.front() == '[')
            return;
        const size_t equals = line.find('=');
        std::string why;
        if (equals == std::string::npos) {
            why = "not KEY = VALUE";
        } else {
            SetIdentityField(identity, Trimmed(std::string_view(line).substr(0, equals)),
                             std::string_view(line).substr(equals + 1), why);
        }
        if (!why.empty())
            log.Append(Format(kVifIniLineFormat, name.c_str(), number, why.c_str()));
    });
    return identity;
}

std::filesystem::path VifIniPath(const DataList& page) {
    const std::filesystem::path folder =
        page.projectFile.empty() ? page.workDir : page.projectFile.parent_path();
    return folder / kVifIniName;
}

VifExport MakeVif(const DataList& page, const VifExportRequest& request) {
    VifExport out;
    std::vector<std::string>& warnings = out.warnings;
    const std::vector<Command> commands = VifCommandsOf(page);
    const ModelFacts facts = FactsOf(page.chip.number);
    const bool cable = facts.vifProductType == 1;
    const VifIdentity& identity = request.identity;

    VifElement& root = out.root;
    root.name = "VIF";
    root.Add("VIF_Specification", std::nullopt, kVifSpecification);
    VifElement& app = root.Add("VIF_App");
    app.Add("Vendor", std::nullopt, "KTP");
    app.Add("Name", std::nullopt, "KTP configuration tool");
    app.Add("Version", std::nullopt, CleanVifText(request.appVersion));
    AddText(root, "Vendor_Name", identity.vendorName, "--vendor-name", warnings);
    AddText(root, "Model_Part_Number", identity.modelPartNumber, "--model-part-number", warnings);
    AddText(root, "Product_Revision", identity.productRevision, "--product-revision", warnings);
    AddText(root, "TID", identity.tid, "--tid", warnings);
    root.Add("VIF_Product_Type", std::to_string(facts.vifProductType),
             std::string(ChoiceText(VifProductTypes(), facts.vifProductType)));
    if (identity.certificationType) {
        root.Add("Certification_Type", std::to_string(*identity.certificationType),
                 std::string(ChoiceText(CertificationTypes(), *identity.certificationType)));
    } else {
        root.Add("Certification_Type", "0", kVifPlaceholder);
        warnings.push_back(
            Format("Certification_Type is not known; written as 0 (%s): fill it "
                   "in (--certification-type, or Certification_Type in %s beside "
                   "the project)",
                   kVifPlaceholder, kVifIniName));
    }

    VifElement& component = root.Add("Component");
    const uint32_t connector = identity.connectorType.value_or(facts.connectorType);
    FieldList fields(page, warnings);
    fields.Add("Port_Label", {{}, "0"}, "");
    fields.Add("Connector_Type",
               {std::to_string(connector), std::string(ChoiceText(ConnectorTypes(), connector))},
               "");
    fields.Add("USB_PD_Support", {"true", "YES"}, "");
    AddGeneralFields(page, commands, cable, fields);

    // Fields worked out from others: the alternate mode roles from the product types, the
    // number of PDOs from the lists.
    if (const Command* header = FirstOf(commands, record::kIdentity, 1)) {
        fields.PutAfter("Type_C_Sources_VCONN", Bool("Type_C_Is_Alt_Mode_Controller",
                                                     ReadDec(Slot(page, *header, 4)) == 4));
        fields.PutAfter("Type_C_Sources_VCONN",
                        Bool("Type_C_Is_Alt_Mode_Adapter", ReadDec(Slot(page, *header, 2)) == 5));
    }
    if (FirstOf(commands, record::kSourcePdos, 0)) {
        fields.PutAfter(
            "USB_Suspend_May_Be_Cleared",
            Number("Num_Src_PDOs",
                   static_cast<uint32_t>(SubItemsOf(page, commands, record::kSourcePdos).size())));
    }
    if (FirstOf(commands, record::kSinkPdos, 0)) {
        fields.PutAfter(
            "FR_Swap_Reqd_Type_C_Current_As_Initial_Source",
            Number("Num_Snk_PDOs",
                   static_cast<uint32_t>(SubItemsOf(page, commands, record::kSinkPdos).size())));
    }
    VifElement lists;
    AddSvids(page, commands, cable, fields, lists, warnings);

    for (const VifField& field : VifComponentFields()) {
        if (const Command* command = FirstOf(commands, field.identifier, field.subIndex))
            fields.Put(field, *command);
    }
    component.children = fields.Take();
    // Each PDO list follows its Num_*_PDOs, as the USB-IF's editor writes them.
    struct PdoList {
        uint32_t identifier;
        const char* count;
    };
    for (const PdoList pdoList : {PdoList{record::kSinkPdos, "Num_Snk_PDOs"},
                                  PdoList{record::kSourcePdos, "Num_Src_PDOs"}}) {
        VifElement holder;
        AddPdoList(page, commands, static_cast<int>(pdoList.identifier), holder, warnings);
        if (holder.children.empty())
            continue;
        auto& children = component.children;
        const auto at = std::find_if(children.begin(), children.end(),
                                     [&](const VifElement& e) { return e.name == pdoList.count; });
        children.insert(at == children.end() ? at : at + 1, std::move(holder.children.front()));
    }
    for (VifElement& list : lists.children)
        component.children.push_back(std::move(list));

    for (const std::string& line : request.extraWarnings)
        warnings.push_back(line);
    // A VIF made from a project that breaks USB PD rules says so: the lab's tests would fail.
    for (const Finding& finding : CheckUsbPdRules(page)) {
        if (finding.severity == Severity::kError)
            warnings.push_back(FindingLine(finding));
    }
    return out;
}

bool ExportVif(DataList& page, const VifExportRequest& request, const std::filesystem::path& path) {
    if (path.empty())
        return false;  // a cancelled file dialog
    const VifExport vif = MakeVif(page, request);
    for (const std::string& line : vif.warnings)
        page.AppendLog(Format(kVifWarningFormat, line.c_str()));
    std::string error;
    if (!WriteFileAtomically(path, WriteVifXml(vif.root), &error)) {
        page.AppendLog(Format(kVifNotWrittenFormat, FullPath(path).c_str(), error.c_str()));
        return false;
    }
    page.AppendLog(Format(kVifWrittenFormat, FullPath(path).c_str()));
    return true;
}

}  // namespace ktp
