// SPDX-License-Identifier: Apache-2.0
#include "vif/VifExport.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/FileWriter.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "generate/PowerCapabilities.h"
#include "generate/UsbPdRules.h"
#include "project/ChipModels.h"
#include "state/RecordTable.h"
#include "vif/VifCommands.h"
#include "vif/VifFields.h"
#include "vif/VifSettings.h"

namespace ktp {

namespace {

// The version of the USB-IF Vendor Info File format whose element names this writer uses.
constexpr const char* kVifFormatVersion = "3.19";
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
ModelFacts FactsOf(const ChipModel& model) {
    return {model.vifProductType, 2};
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
    }
    void Add(const std::string& name, bool yes) {
        Add(name, {yes ? "true" : "false", yes ? "YES" : "NO"}, "");
    }
    void Add(const std::string& name, uint32_t number) {
        Add(name, {std::to_string(number), ""}, "");
    }

    bool Written(const std::string& name) const { return written_.count(name) != 0; }

    std::vector<VifElement> Take() { return std::move(fields_); }

  private:
    const DataList& page_;
    std::vector<std::string>& warnings_;
    std::map<std::string, std::string> written_;
    std::map<std::string, std::string> sources_;
    std::vector<VifElement> fields_;
};

// The port's general facts that follow from the project or the chip family.
void AddGeneralFields(const DataList& page, const std::vector<Command>& commands,
                      const std::vector<PowerList>& power, bool cable, FieldList& fields) {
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
    if (const PowerList* source = FirstPowerList(power, false)) {
        const uint32_t most = HighestFixedPower(*source);
        fields.Add("PD_Power_As_Source", {std::to_string(most), Format("%u mW", most)}, "");
        // The Rp a source advertises follows the current of its vSafe5V PDO.
        const uint32_t current =
            source->objects.empty() ? 0 : source->objects.front().object.milliamps.value_or(0);
        fields.Add("RP_Value",
                   current >= 3000   ? VifValue{"2", "3A"}
                   : current >= 1500 ? VifValue{"1", "1.5A"}
                                     : VifValue{"0", "Default"},
                   "");
    }
    if (const PowerList* sink = FirstPowerList(power, true)) {
        const uint32_t most = HighestFixedPower(*sink);
        fields.Add("PD_Power_As_Sink", {std::to_string(most), Format("%u mW", most)}, "");
    }
}

void AddPdoList(const DataList& page, const PowerList& pdos, VifElement& component,
                std::vector<std::string>& warnings) {
    if (pdos.objects.empty())
        return;
    const bool sink = pdos.sink;
    const int identifier = sink ? record::kSinkPdos : record::kSourcePdos;
    VifElement& list = component.Add(sink ? "SnkPdoList" : "SrcPdoList");
    int number = 0;
    for (const PowerList::Entry& entry : pdos.objects) {
        ++number;
        const Command pdo{entry.item, entry.index, identifier,
                          static_cast<int>(entry.object.subIndex)};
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
    const auto count = static_cast<uint32_t>(svids.size());
    fields.Add(cable ? "SVID_Fixed" : "SVID_Fixed_SOP", true);
    fields.Add(cable ? "Cable_Num_SVIDs_Min" : "Num_SVIDs_Min_SOP", count);
    fields.Add(cable ? "Cable_Num_SVIDs_Max" : "Num_SVIDs_Max_SOP", count);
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

// A port whose DisplayPort mode says it is no receptacle is a plug (an adapter on its own
// cable); every other port is a receptacle.
bool IsPlug(const DataList& page, const std::vector<Command>& commands) {
    std::vector<std::string> quiet;
    const auto mode = DisplayPortMode(page, commands, record::kDisplayPortMode, quiet);
    return mode && (*mode & (1u << 6)) == 0;
}

// Facts that follow from the chip family or from other fields, beside the general ones.
void AddWorkedOutFields(const DataList& page, const std::vector<Command>& commands, bool cable,
                        FieldList& fields) {
    fields.Add("PD_Spec_Revision_Major", uint32_t{3});
    if (cable) {
        fields.Add("ID_Header_Connector_Type", {"3", "USB Type-C Plug"}, "");
        return;
    }
    // No USB4, and only the Standard Power Range: augmented PDOs are not configurable.
    fields.Add("Enter_USB_Supported", false);
    if (FirstOf(commands, record::kSourcePdos, 0))
        fields.Add("EPR_Supported_As_Src", false);
    if (FirstOf(commands, record::kSinkPdos, 0))
        fields.Add("EPR_Supported_As_Snk", false);
    if (const Command* header = FirstOf(commands, record::kIdentity, 1)) {
        fields.Add("ID_Header_Connector_Type_SOP",
                   IsPlug(page, commands) ? VifValue{"3", "USB Type-C Plug"}
                                          : VifValue{"2", "USB Type-C Receptacle"},
                   "");
        fields.Add("Host_Supports_USB_Data", ReadDec(Slot(page, *header, 0)) != 0);
        fields.Add("Device_Supports_USB_Data", ReadDec(Slot(page, *header, 1)) != 0);
    }
}

// The fields no project holds: vif.ini's value, else a guess that is named in a warning. A
// guess follows the project where it can (a plug has a captive cable, a source's product
// offers the port's power).
void AddSettings(const DataList& page, const std::vector<Command>& commands,
                 const std::vector<PowerList>& power, bool cable, const VifIdentity& identity,
                 FieldList& fields, std::vector<std::string>& warnings) {
    const Command* header = FirstOf(commands, record::kIdentity, 1);
    const Command* port = FirstOf(commands, record::kPortConfiguration, 0);
    const auto row = [&](const Command* command, int at) {
        return command ? ReadDec(Slot(page, *command, at)) : 0u;
    };
    const bool source = FirstOf(commands, record::kSourcePdos, 0) != nullptr;
    const bool sink = FirstOf(commands, record::kSinkPdos, 0) != nullptr;
    const auto applies = [&](VifRole role) {
        switch (role) {
            case VifRole::kPort:
                return !cable;
            case VifRole::kSource:
                return !cable && source;
            case VifRole::kSink:
                return !cable && sink;
            case VifRole::kDualRole:
                return !cable && port && row(port, 0) == 2;
            case VifRole::kHost:
                return !cable && header && row(header, 0) != 0;
            case VifRole::kDevice:
                return !cable && header && row(header, 1) != 0;
            case VifRole::kCable:
                return cable;
        }
        return false;
    };
    const std::map<std::string_view, uint32_t> guesses = {
        {"Captive_Cable", IsPlug(page, commands) ? 1u : 0u},
        {"Attempts_Discov_SOP", row(header, 4) != 0 ? 1u : 0u},
        {"Type_C_Power_Source", source ? 0u : 1u},
        {"Product_Total_Source_Power_mW",
         FirstPowerList(power, false) ? HighestFixedPower(*FirstPowerList(power, false)) : 0u},
    };
    for (const VifSetting& setting : VifSettings()) {
        const std::string name(setting.element);
        if (!applies(setting.role) || fields.Written(name))
            continue;
        uint32_t value = setting.fallback;
        if (const auto given = identity.settings.find(name); given != identity.settings.end()) {
            value = given->second;
        } else {
            if (const auto guess = guesses.find(setting.element); guess != guesses.end())
                value = guess->second;
            const std::string_view text = VifSettingText(setting, value);
            const std::string shown = setting.boolean ? std::string(text)
                                      : text.empty()
                                          ? std::to_string(value)
                                          : Format("%u (%s)", value, std::string(text).c_str());
            warnings.push_back(
                Format("%s is not known; written as %s: set it in %s beside the "
                       "project if the product differs",
                       name.c_str(), shown.c_str(), kVifIniName));
        }
        const std::string_view text = VifSettingText(setting, value);
        if (setting.boolean)
            fields.Add(name, value != 0);
        else
            fields.Add(name, {std::to_string(value), std::string(text)}, "");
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
    for (const auto& [name, value] : given.settings)
        merged.settings[name] = value;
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
    if (const VifSetting* setting = FindVifSetting(key)) {
        const std::string upper = ToUpper(value);
        std::optional<uint32_t> number;
        if (setting->boolean) {
            if (upper == "YES" || upper == "TRUE" || upper == "1")
                number = 1;
            else if (upper == "NO" || upper == "FALSE" || upper == "0")
                number = 0;
        } else if (!setting->choices.empty()) {
            number = ReadChoice(setting->choices, value);
        } else {
            number = ReadVifNumber(value);
        }
        if (!number || *number > setting->maximum) {
            why = Format("%s takes %s, not '%s'", std::string(key).c_str(),
                         setting->boolean ? "YES or NO"
                         : !setting->choices.empty()
                             ? ChoiceList(setting->choices).c_str()
                             : Format("a number from 0 to %u", setting->maximum).c_str(),
                         PrintableName(value).c_str());
            return false;
        }
        identity.settings[std::string(key)] = *number;
        return true;
    }
    why = Format(
        "'%s' is no field of vif.ini (Vendor_Name, Model_Part_Number, Product_Revision, "
        "TID, Certification_Type, Connector_Type, or a VIF component field that a project "
        "does not hold, such as Port_Battery_Powered)",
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
    const std::vector<PowerList> power = PowerCapabilitiesOf(page);
    const ModelFacts facts = FactsOf(ModelsOf(page).Of(page.chip.number));
    const bool cable = facts.vifProductType == 1;
    const VifIdentity& identity = request.identity;

    VifElement& root = out.root;
    root.name = "VIF";
    root.Add("VIF_Specification", std::nullopt, kVifFormatVersion);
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
    AddGeneralFields(page, commands, power, cable, fields);
    AddWorkedOutFields(page, commands, cable, fields);

    // Fields worked out from others: the alternate mode roles from the product types, the
    // number of PDOs from the lists.
    const Command* header = FirstOf(commands, record::kIdentity, 1);
    if (header) {
        fields.Add("Type_C_Is_Alt_Mode_Controller", ReadDec(Slot(page, *header, 4)) == 4);
        fields.Add("Type_C_Is_Alt_Mode_Adapter", ReadDec(Slot(page, *header, 2)) == 5);
    }
    VifElement lists;
    for (const bool sink : {true, false}) {
        if (const PowerList* pdos = FirstPowerList(power, sink)) {
            fields.Add(sink ? "Num_Snk_PDOs" : "Num_Src_PDOs",
                       static_cast<uint32_t>(pdos->objects.size()));
            AddPdoList(page, *pdos, lists, warnings);
        }
    }
    AddSvids(page, commands, cable, fields, lists, warnings);

    for (const VifField& field : VifComponentFields()) {
        if (const Command* command = FirstOf(commands, field.identifier, field.subIndex))
            fields.Put(field, *command);
    }
    AddSettings(page, commands, power, cable, identity, fields, warnings);
    component.children = fields.Take();
    for (VifElement& list : lists.children)
        component.children.push_back(std::move(list));
    // In the order of the USB-IF's editor, each list after its count.
    std::stable_sort(component.children.begin(), component.children.end(),
                     [](const VifElement& a, const VifElement& b) {
                         return VifComponentRank(a.name) < VifComponentRank(b.name);
                     });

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
