// SPDX-License-Identifier: Apache-2.0
#include "vif/VifImport.h"

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"
#include "config/ParameterList.h"
#include "config/ProjectEdit.h"
#include "config/ShapeEditors.h"
#include "config/ValueEntry.h"
#include "generate/PowerCapabilities.h"
#include "project/ChipModels.h"
#include "project/ProjectDialog.h"
#include "state/RecordTable.h"
#include "vif/VifCommands.h"
#include "vif/VifExport.h"
#include "vif/VifFields.h"
#include "vif/VifSettings.h"

namespace ktp {

namespace {

// Modes of any other SVID are named as not taken in Modes.
constexpr uint32_t kDisplayPortSvid = 0xFF01;
// Row of Port Configuration that RoleFlags writes once it has combined the port type with both
// PR_Swap answers.
constexpr int kAcceptPrSwapRow = 3;  // of Port Configuration
// Row of an ID Header (sub-index 1) that ClearDisplayPortMode sets to 0.
constexpr int kModalRow = 3;         // of an ID Header
// Each SVID sub-item holds its SVID as hex in row 0; four digits are used when the stored text has
// no hex digits of its own.
constexpr VifField kSvidField{"SVID", record::kSvids, 1, 0, VifKind::kHex, {}, 4};

// A null element counts as having no children, so callers can pass an optional Child() result
// directly.
bool HasChildNamed(const VifElement* element, std::string_view name) {
    if (!element)
        return false;
    for (const VifElement& child : element->children) {
        if (child.name == name)
            return true;
    }
    return false;
}

// Readable form of an optional value, naming its absence.
std::string Shown(const std::optional<std::string>& value) {
    return value ? PrintableName(*value) : std::string("(no value)");
}

// Runs an editor operation with the page's log captured: its lines (a range, a refusal) are
// the window's conversation with a user, not the import's; a refusal is returned instead.
class Quiet {
  public:
    // Redirects the page's log to captured_ for this object's lifetime and restores the earlier
    // filter on destruction. Nested Quiet objects therefore unwind in reverse order. Copying is
    // deleted so the filter is never restored twice.
    explicit Quiet(DataList& page) : page_(page), previous_(page.logFilter) {
        page_.logFilter = &captured_;
    }
    ~Quiet() { page_.logFilter = previous_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    // The last line captured, without its line end.
    std::string LastLine() const {
        // Trailing line ends are dropped first, so "a\nrange 0..5\n" gives "range 0..5"; nothing
        // captured gives an empty string.
        std::string text = captured_.Text();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t start = text.find_last_of('\n');
        return start == std::string::npos ? text : text.substr(start + 1);
    }

  private:
    DataList& page_;
    LogSink* previous_;
    StringLog captured_;
};

// A VIF whose port type says the port has no such power role (Provider Only with sink PDOs,
// Consumer Only with source PDOs): the port type wins, and the PDOs are left out.
bool RoleRefuses(const VifElement& component, bool sink) {
    // PD_Port_Type 3 is Provider Only and 0 Consumer Only, per kPdPortType. The refusal applies
    // only when the matching list actually holds a PDO element.
    const VifElement* portType = component.Child("PD_Port_Type");
    if (!portType || !portType->value)
        return false;
    return *portType->value == (sink ? "3" : "0") &&
           HasChildNamed(component.Child(sink ? "SnkPdoList" : "SrcPdoList"),
                         sink ? "SnkPDO" : "SrcPDO");
}

class Importer {
  public:
    // Build must succeed before Run: Run finds its commands among those Build created.
    Importer(DataList& page, int model, const ChipModel& chip)
        : page_(page), model_(model), chip_(chip), modelName_(chip.name) {}

    // Creates the project through the same dialog a user would use. Fails when the model offers no
    // command at all.
    bool Build(const VifElement& component) {
        ProjectDialogState state;
        ProjectDialog dialog(page_, state);
        {
            // The model change is quiet so its messages stay out of the import's log.
            Quiet quiet(page_);
            dialog.ModelChange(model_);
        }
        if (dialog.supportedRows().empty())
            return false;
        // Every command of the model, but a capabilities command the VIF has no PDO for.
        for (size_t i = 0; i < state.SupportedCommands.size(); ++i) {
            // Every supported command is selected and added in turn. Capabilities commands are
            // skipped when the VIF has no PDO of that kind, or when its port type refuses them.
            const int identifier = RecordIdentifier(state.SupportedCommands[i]);
            if ((identifier == record::kSourcePdos &&
                 (!HasChildNamed(component.Child("SrcPdoList"), "SrcPDO") ||
                  RoleRefuses(component, false))) ||
                (identifier == record::kSinkPdos &&
                 (!HasChildNamed(component.Child("SnkPdoList"), "SnkPDO") ||
                  RoleRefuses(component, true))))
                continue;
            dialog.RecordSupportedSelection({static_cast<int>(i)});
            dialog.Add();
        }
        // The quiet object lives to the end of the function, so Create's messages are captured
        // too.
        Quiet quiet(page_);
        return dialog.Create();
    }

    void Run(const VifElement& root, const VifElement& component) {
        // Order matters. PDOs are resized before StatedPower reads them and before Rules writes
        // the first fixed PDO's flags. RoleFlags comes after Rules so its combined values
        // overwrite the single-field writes. The leftover loop runs last, once handled_ is
        // complete.
        TopLevel(root);
        Pdos(component, record::kSinkPdos);
        Pdos(component, record::kSourcePdos);
        StatedPower(component);
        Rules(component);
        Svids(component);
        RoleFlags(component);
        // Fields that the chip model fixes, as every model has them.
        if (const VifElement* connector = component.Child("Connector_Type");
            connector && connector->value == "2")
            handled_.insert(connector->name);
        if (const VifElement* pd = component.Child("USB_PD_Support"); pd && pd->value == "true")
            handled_.insert(pd->name);
        // The alternate mode roles follow from the product types taken above.
        handled_.insert("Type_C_Is_Alt_Mode_Adapter");
        handled_.insert("Type_C_Is_Alt_Mode_Controller");
        // Facts the export works out from the project or the chip family: a project holds
        // them already, by other values.
        for (const char* derived :
             {"PD_Specification_Revision", "USB4_Supported", "SOP_Capable", "SOP_P_Capable",
              "Responds_To_Discov_SOP_UFP", "Responds_To_Discov_SOP_DFP", "Type_C_Can_Act_As_Host",
              "Type_C_Can_Act_As_Device", "PD_Power_As_Source", "PD_Power_As_Sink", "RP_Value",
              "PD_Spec_Revision_Major", "Enter_USB_Supported", "EPR_Supported_As_Src",
              "EPR_Supported_As_Snk", "ID_Header_Connector_Type_SOP", "ID_Header_Connector_Type",
              "Host_Supports_USB_Data", "Device_Supports_USB_Data"})
            handled_.insert(derived);
        // Every component child that no step above consumed is named once.
        for (const VifElement& child : component.children) {
            if (handled_.count(child.name))
                continue;
            // A field that vif.ini holds for the export: its usual value goes without a word.
            if (const VifSetting* setting = FindVifSetting(child.name)) {
                // The usual value is the setting's fallback written as the VIF writes it:
                // "true"/"false" for a boolean, else decimal. A VIF matching it is not mentioned.
                const std::string usual = setting->boolean ? (setting->fallback ? "true" : "false")
                                                           : std::to_string(setting->fallback);
                if (child.value == usual)
                    continue;
                NotTaken(Label(child), Format("a project holds no such value; %s beside the "
                                              "project can",
                                              kVifIniName));
                continue;
            }
            NotTaken(Label(child), "a project holds no such value");
        }
        // Runs only after every store above.
        page_.history.Reset(page_, false);
    }

  private:
    // The power a VIF states for the port against the PDOs taken: a project states its power
    // by its PDOs, so a VIF that says otherwise is named.
    void StatedPower(const VifElement& component) {
        // Nothing is stored here. A stated power that differs from the highest fixed PDO power
        // taken is only logged. Absent PDOs or an unreadable number skip the check.
        const std::vector<PowerList> power = PowerCapabilitiesOf(page_);
        for (const bool sink : {true, false}) {
            const VifElement* stated =
                component.Child(sink ? "PD_Power_As_Sink" : "PD_Power_As_Source");
            const PowerList* pdos = FirstPowerList(power, sink);
            const auto milliwatts =
                stated && stated->value ? ReadVifNumber(*stated->value) : std::optional<uint32_t>();
            if (!pdos || !milliwatts || *milliwatts == HighestFixedPower(*pdos))
                continue;
            page_.AppendLog(Format(kVifContradictionFormat, Label(*stated).c_str(),
                                   Format("the fixed %s PDOs taken offer %u mW at most",
                                          sink ? "sink" : "source", HighestFixedPower(*pdos))
                                       .c_str(),
                                   "the project states its power by its PDOs"));
        }
    }

    // One log line per element not taken, with its reason.
    void NotTaken(const std::string& field, const std::string& why) {
        page_.AppendLog(Format(kVifNotTakenFormat, field.c_str(), why.c_str()));
    }

    // "name = value", falling back to the element's text. A prefix such as "SrcPDO2 " marks the
    // PDO or SVID it belongs to.
    static std::string Label(const VifElement& element, const std::string& prefix = {}) {
        std::string label = prefix + PrintableName(element.name);
        if (element.value)
            label += " = " + Shown(element.value);
        else if (!element.text.empty())
            label += " = " + PrintableName(element.text);
        return label;
    }

    // Read afresh by each caller because stores and resizes change the items.
    std::vector<VifCommand> Commands() const { return VifCommandsOf(page_); }

    const std::vector<ItemId>& SubItems(ItemId parent) const { return page_.tree.Children(parent); }

    // Stores `text` in row `row` of `item` as the window would: an option chosen by its
    // number, or a text typed into the edit box and committed. False with the reason.
    bool Store(ItemId item, int row, const std::string& text, std::string& why) {
        Quiet quiet(page_);
        const EditorOpening box = OpenParameter(page_, item, row);
        const int record = page_.tree.Data(item);
        if (box.editor == OpenEditor::kOptionBox) {
            const uint32_t j = ReadDec(text);
            // Positions at or past the entry count are refused before any commit.
            if (j >= box.entries.size()) {
                why = Format("%s offers %zu choices there", modelName_.c_str(), box.entries.size());
                return false;
            }
            // An option already selected is not committed again.
            if (static_cast<int>(j) != box.selectedEntry &&
                CommitOption(page_, static_cast<int>(j)) == OptionOutcome::kRefused) {
                why = Format("refused by %s (%s)", modelName_.c_str(), quiet.LastLine().c_str());
                return false;
            }
        } else if (box.editor == OpenEditor::kEditBox) {
            if (!CommitValue(page_, text).stored) {
                why =
                    Format("out of %s's limits (%s)", modelName_.c_str(), quiet.LastLine().c_str());
                return false;
            }
        } else {
            why = Format("%s has no such parameter", modelName_.c_str());
            return false;
        }
        // A choice the editor turns into another (a cable's lower product types) is no take.
        const std::string& stored = page_.values.RowValue(record, row);
        // Text beginning with "0x" is also compared as hexadecimal, so a hex value the editor
        // changed is caught as well.
        if (ReadDec(stored) != ReadDec(text) ||
            (text.size() > 1 && text[1] == 'x' && ReadHex(stored) != ReadHex(text))) {
            why = Format("%s stored %s instead", modelName_.c_str(), stored.c_str());
            return false;
        }
        return true;
    }

    // Sets `field` of `command` from `element`; a line names what is not taken.
    bool Apply(const VifField& field, const VifCommand& command, const VifElement& element,
               const std::string& prefix) {
        const std::string label = Label(element, prefix);
        if (!element.value) {
            NotTaken(label, "it has no value attribute");
            return false;
        }
        std::string why;
        const auto text =
            FromVif(field, *element.value, page_.values.RowValue(command.record, field.row), why);
        if (!text) {
            NotTaken(label, why);
            return false;
        }
        const auto key = std::make_pair(command.record, field.row);
        if (const auto known = stored_.find(key); known != stored_.end()) {
            if (known->second.second != *text) {
                NotTaken(label,
                         Format("the project holds one value for %s and %s; %s's was taken",
                                known->second.first.c_str(), std::string(field.element).c_str(),
                                known->second.first.c_str()));
            }
            return false;
        }
        if (!Store(command.item, field.row, *text, why)) {
            NotTaken(label, why);
            return false;
        }
        // Recorded only after a successful store; a refused value leaves the row free for a later
        // element.
        stored_[key] = {std::string(field.element), *text};
        return true;
    }

    // Makes `parent` hold `count` sub-items with Add and Remove; how many it holds then.
    size_t Resize(ItemId parent, size_t count) {
        Quiet quiet(page_);
        while (SubItems(parent).size() < count) {
            if (!AddSubItem(page_, parent))
                break;
        }
        while (SubItems(parent).size() > count) {
            if (!RemoveSubItem(page_, SubItems(parent).back()))
                break;
        }
        return SubItems(parent).size();
    }

    void TopLevel(const VifElement& root) {
        // Only the first Component becomes the project; later ones are named.
        bool firstComponent = true;
        for (const VifElement& child : root.children) {
            if (child.name == "VIF_Specification" || child.name == "VIF_App")
                continue;  // about the file, not the product
            if (child.name == "Component") {
                if (!firstComponent)
                    NotTaken("Component", "a project holds one port; the first was taken");
                firstComponent = false;
                continue;
            }
            if (child.name == "VIF_Product_Type") {
                // A cable VIF (product type 1) and a non-cable chip, or the reverse, are only
                // named; the import still goes on.
                const bool cable = child.value == "1";
                if (cable != (chip_.vifProductType == 1)) {
                    NotTaken(Label(child), Format("a %s is %s", modelName_.c_str(),
                                                  cable ? "no cable plug" : "a cable plug"));
                }
                continue;
            }
            NotTaken(Label(child),
                     "a project holds no such value (the VIF export takes it from "
                     "vif.ini or the command line)");
        }
    }

    void Pdos(const VifElement& component, int identifier) {
        // The list and count elements are marked handled up front, so they are never reported as
        // unknown in Run.
        const bool sink = identifier == record::kSinkPdos;
        const std::string listName = sink ? "SnkPdoList" : "SrcPdoList";
        const std::string itemName = sink ? "SnkPDO" : "SrcPDO";
        const std::string countName = sink ? "Num_Snk_PDOs" : "Num_Src_PDOs";
        const std::string typeName(VifSupplyTypeElement(identifier));
        handled_.insert(listName);
        handled_.insert(countName);
        const VifElement* list = component.Child(listName);
        if (!list)
            return;
        if (RoleRefuses(component, sink)) {
            handled_.insert(countName);
            const std::string portType = Label(*component.Child("PD_Port_Type")) +
                                         (sink ? " (Provider Only)" : " (Consumer Only)");
            page_.AppendLog(Format(
                kVifContradictionFormat, portType.c_str(), (listName + " lists PDOs").c_str(),
                Format("the port type wins, the %s PDOs are not taken", sink ? "sink" : "source")
                    .c_str()));
            return;
        }

        // The PDOs whose supply type the project holds, with their number in the VIF.
        std::vector<std::pair<std::string, const VifElement*>> pdos;
        // Counts every PDO element, including those skipped for their supply type, so Num_*_PDOs
        // is checked against the VIF's own list. Three SrcPDOs with one of supply type 3 give
        // number 3 but only two PDOs taken.
        int number = 0;
        for (const VifElement& pdo : list->children) {
            if (pdo.name != itemName) {
                NotTaken(listName + " " + PrintableName(pdo.name), "not a PDO");
                continue;
            }
            const std::string name = Format("%s%d ", itemName.c_str(), ++number);
            const VifElement* type = pdo.Child(typeName);
            const auto value = type && type->value ? ReadVifNumber(*type->value) : std::nullopt;
            // Supply types above 2 (past variable) have no sub-index in a project.
            if (!value || *value > 2) {
                NotTaken(type ? Label(*type, name) : name + typeName,
                         "a project holds fixed, battery and variable PDOs only; the PDO is not "
                         "taken");
                continue;
            }
            pdos.emplace_back(name, &pdo);
        }
        if (const VifElement* count = component.Child(countName)) {
            if (count->value != std::to_string(number))
                NotTaken(Label(*count), Format("%s holds %d PDOs", listName.c_str(), number));
        }
        if (pdos.empty())
            return;
        const auto commands = Commands();
        // Sub-index 0 is the capabilities command whose sub-items are the PDOs.
        const VifCommand* capabilities = FirstVifCommand(commands, identifier, 0);
        if (!capabilities) {
            for (const auto& [name, pdo] : pdos) {
                NotTaken(name + typeName, Format("a %s project holds no %s", modelName_.c_str(),
                                                 sink ? "sink PDOs" : "source PDOs"));
            }
            return;
        }
        const ItemId parent = capabilities->item;
        // Resized to the PDOs taken, not to the VIF's count.
        const size_t held = Resize(parent, pdos.size());
        for (size_t i = 0; i < pdos.size(); ++i) {
            const auto& [name, pdo] = pdos[i];
            if (i >= held) {
                NotTaken(name + typeName,
                         Format("a %s project holds at most %zu %s", modelName_.c_str(), held,
                                sink ? "sink PDOs" : "source PDOs"));
                continue;
            }
            const VifElement& type = *pdo->Child(typeName);
            // Only PDOs whose supply type read as 0 to 2 reached pdos, so these dereferences hold;
            // the sub-index is that type plus one.
            const int subIndex = static_cast<int>(*ReadVifNumber(*type.value)) + 1;
            std::string why;
            // The supply type goes into row 0 first. The remaining fields then use the table of
            // that sub-index; the item is fetched again after the store.
            if (!Store(SubItems(parent)[i], 0, std::to_string(subIndex - 1), why)) {
                NotTaken(Label(type, name), why + "; the PDO keeps its defaults");
                continue;
            }
            const ItemId item = SubItems(parent)[i];
            const VifCommand command{item, page_.tree.Data(item), identifier, subIndex};
            // The supply type and every field of the table count as known; any other child of the
            // PDO is named afterwards.
            std::set<std::string> taken{typeName};
            for (const VifField& field : VifPdoFields(identifier, subIndex)) {
                taken.insert(std::string(field.element));
                const VifElement* element = pdo->Child(field.element);
                if (!element) {
                    NotTaken(name + std::string(field.element),
                             "missing; the catalogue's default stays");
                    continue;
                }
                Apply(field, command, *element, name);
            }
            for (const VifElement& child : pdo->children) {
                if (!taken.count(child.name))
                    NotTaken(Label(child, name), "a PDO of this supply type holds no such value");
            }
        }
    }

    void Rules(const VifElement& component) {
        std::set<std::string> applied;
        // Table order decides which of two rows sharing a place is stored, through Apply's stored_
        // map.
        for (const VifField& field : VifComponentFields()) {
            const VifElement* element = component.Child(field.element);
            if (!element)
                continue;
            handled_.insert(element->name);
            const auto commands = Commands();
            const VifCommand* command = FirstVifCommand(commands, field.identifier, field.subIndex);
            // A field with no command is not named here; the second loop names each such element
            // once.
            if (!command)
                continue;
            // A field that cannot be read is named once, not once for each place it goes to.
            if (applied.insert(element->name).second || element->value)
                Apply(field, *command, *element, {});
        }
        for (const VifField& field : VifComponentFields()) {
            const std::string name(field.element);
            // Names elements none of whose mappings found a command, as applied only holds names
            // that reached Apply.
            if (component.Child(name) && !applied.count(name)) {
                applied.insert(name);
                NotTaken(Label(*component.Child(name)),
                         Format("a %s project holds no command for it", modelName_.c_str()));
            }
        }
    }

    void Svids(const VifElement& component) {
        const bool cable = chip_.kind == ProductKind::kCablePlug;
        // Port element names carry "_SOP". Cable names drop it and prefix "Cable_" to the counts,
        // except SVID_Fixed.
        const std::string tail = cable ? "" : "_SOP";
        const std::string listName = cable ? "CableSVIDList" : "SOPSVIDList";
        const std::string itemName = cable ? "CableSVID" : "SOPSVID";
        // The SVID counts follow from the list.
        for (const std::string_view base : {"SVID_Fixed", "Num_SVIDs_Min", "Num_SVIDs_Max"}) {
            const std::string name(base);
            handled_.insert(cable ? (name == "SVID_Fixed" ? name : "Cable_" + name) : name + tail);
        }
        handled_.insert(listName);
        const VifElement* list = component.Child(listName);
        std::vector<const VifElement*> svids;
        if (list) {
            for (const VifElement& svid : list->children) {
                if (svid.name == itemName)
                    svids.push_back(&svid);
                else
                    NotTaken(listName + " " + PrintableName(svid.name), "not an SVID");
            }
        }
        const auto commands = Commands();
        // Sub-index 0 is the Discover SVIDs command whose sub-items hold one SVID each.
        const VifCommand* discover = FirstVifCommand(commands, record::kSvids, 0);
        if (!discover) {
            for (size_t i = 0; i < svids.size(); ++i) {
                NotTaken(Format("%s%zu", itemName.c_str(), i + 1),
                         Format("a %s project holds no SVIDs", modelName_.c_str()));
            }
            return;
        }
        const size_t held = Resize(discover->item, svids.size());
        // A count above the VIF's means some SVIDs could not be removed; they stay in the project
        // and are named.
        if (held > svids.size()) {
            NotTaken(listName, Format("the project keeps %zu SVIDs that cannot be removed",
                                      held - svids.size()));
        }
        for (size_t i = 0; i < svids.size(); ++i) {
            const std::string prefix = Format("%s%zu ", itemName.c_str(), i + 1);
            const VifElement* value = svids[i]->Child("SVID" + tail);
            if (i >= held) {
                NotTaken(prefix + "SVID" + tail,
                         Format("a %s project holds at most %zu SVIDs", modelName_.c_str(), held));
                continue;
            }
            if (!value) {
                NotTaken(prefix + "SVID" + tail, "missing; the catalogue's default stays");
                continue;
            }
            const ItemId item = SubItems(discover->item)[i];
            const VifCommand command{item, page_.tree.Data(item), record::kSvids, 1};
            if (!Apply(kSvidField, command, *value, prefix))
                continue;
            // The mode check uses the SVID the project stored, read back from row 0, not the VIF
            // text.
            Modes(*svids[i], ReadHex(page_.values.RowValue(command.record, 0)), prefix);
        }
        // Runs when no SVID yielded a DisplayPort mode, including when there are no SVIDs at all.
        if (!modeTaken_)
            ClearDisplayPortMode(cable, component);
    }

    // A VIF without a DisplayPort mode describes a port that offers none: the model's default
    // mode would make the chip answer Discover Modes for an SVID it does not list. An all-zero
    // word writes no record.
    void ClearDisplayPortMode(bool cable, const VifElement& component) {
        const auto commands = Commands();
        // Without a mode there is no modal operation either.
        const std::string modalName =
            cable ? "Modal_Operation_Supported" : "Modal_Operation_Supported_SOP";
        const VifElement* modal = component.Child(modalName);
        if (modal && modal->value == "true") {
            page_.AppendLog(Format(kVifContradictionFormat, Label(*modal).c_str(),
                                   "no SVID has a mode", "modal operation is cleared"));
        }
        for (const uint32_t identity :
             cable ? std::vector<uint32_t>{record::kCableIdentity, record::kCableIdentityPd2}
                   : std::vector<uint32_t>{record::kIdentity}) {
            if (const VifCommand* header =
                    FirstVifCommand(commands, static_cast<int>(identity), 1)) {
                std::string why;
                // Store failures are ignored here; clearing is best effort.
                Store(header->item, kModalRow, "0", why);
            }
        }
        const VifCommand* mode = FirstVifCommand(
            commands, cable ? record::kCableDisplayPortMode : record::kDisplayPortMode, 1);
        if (!mode)
            return;
        // The number of rows comes from the record's count slot, so only rows the project holds
        // are zeroed.
        const int rows =
            static_cast<int>(ReadDec(page_.values.Get(mode->record, ValueTable::kCountSlot)));
        for (int row = 0; row < rows; ++row) {
            std::string why;
            Store(mode->item, row, "0", why);
        }
    }

    // The modes of one SVID: DisplayPort's first mode goes to the DisplayPort Mode command.
    void Modes(const VifElement& svid, uint32_t number, const std::string& prefix) {
        const bool cable = chip_.kind == ProductKind::kCablePlug;
        const std::string tail = cable ? "" : "_SOP";
        const VifElement* list = svid.Child(cable ? "CableSVIDModeList" : "SOPSVIDModeList");
        // An SVID without modes leaves the DisplayPort Mode as it is.
        if (!list || list->children.empty())
            return;
        if (number != kDisplayPortSvid) {
            NotTaken(prefix + PrintableName(list->name),
                     "a project holds the modes of DisplayPort (FF01) only");
            return;
        }
        // Only the first mode is taken; from Mode2 on, each is named.
        for (size_t i = 1; i < list->children.size(); ++i) {
            NotTaken(Format("%sMode%zu", prefix.c_str(), i + 1),
                     "a project holds one DisplayPort mode");
        }
        const VifElement* recognition =
            list->children.front().Child("SVID_Mode_Recog_Value" + tail);
        // The recognition value is a decimal 32-bit number holding the whole mode VDO.
        const auto vdo =
            recognition && recognition->value ? ReadVifNumber(*recognition->value) : std::nullopt;
        if (!vdo) {
            NotTaken(prefix + "SVID_Mode_Recog_Value" + tail,
                     "missing or not a number; the DisplayPort Mode keeps its defaults");
            return;
        }
        const std::string label = Label(*recognition, prefix);
        const auto commands = Commands();
        const VifCommand* mode = FirstVifCommand(
            commands, cable ? record::kCableDisplayPortMode : record::kDisplayPortMode, 1);
        if (!mode) {
            NotTaken(label, Format("a %s project holds no DisplayPort Mode", modelName_.c_str()));
            return;
        }
        std::array<uint32_t, kDisplayPortModeRows> rows{};
        uint32_t unheld = 0;
        DisplayPortModeRows(*vdo, rows, unheld);
        // Unheld bits are named, but the held bits are still stored below.
        if (unheld != 0) {
            NotTaken(label, Format("bits 0x%08X of the mode are held by no parameter", unheld));
        }
        // Set before the stores, so a row refused below does not make Svids clear the mode.
        modeTaken_ = true;
        for (int row = 0; row < kDisplayPortModeRows; ++row) {
            std::string why;
            if (!Store(mode->item, row, std::to_string(rows[static_cast<size_t>(row)]), why))
                NotTaken(Format("%s (parameter %d)", label.c_str(), row + 1), why);
        }
    }

    // The role bits of the first fixed PDOs follow the port's roles: Dual-Role Power for a
    // dual-role port, Dual-Role Data when it swaps its data role either way.
    void RoleFlags(const VifElement& component) {
        const VifElement* portType = component.Child("PD_Port_Type");
        const VifElement* toDfp = component.Child("DR_Swap_To_DFP_Supported");
        const VifElement* toUfp = component.Child("DR_Swap_To_UFP_Supported");
        const auto commands = Commands();
        // Only a dual-role port swaps its power role; the VIF's PR_Swap answers say whether it
        // accepts a swap, and a single-role port accepts none.
        if (const VifCommand* port = FirstVifCommand(commands, record::kPortConfiguration, 0);
            port && portType && portType->value) {
            // Starts from whether the port is DRP (4), and each PR_Swap answer present must be
            // "true". A DRP with Src "true" and Snk "false" stores 0. A single-role port always
            // stores 0. Absent answers do not veto.
            bool accepts = portType->value == "4";
            for (const char* name : {"Accepts_PR_Swap_As_Src", "Accepts_PR_Swap_As_Snk"}) {
                if (const VifElement* answer = component.Child(name); answer && answer->value) {
                    handled_.insert(name);
                    accepts = accepts && answer->value == "true";
                }
            }
            std::string why;
            Store(port->item, kAcceptPrSwapRow, accepts ? "1" : "0", why);
        }
        for (const auto identifier : {record::kSourcePdos, record::kSinkPdos}) {
            const VifCommand* pdo = FirstVifCommand(commands, static_cast<int>(identifier), 1);
            if (!pdo)
                continue;
            std::string why;
            // Row 1 of the first fixed PDO is set only for a DRP port.
            if (portType && portType->value)
                Store(pdo->item, 1, portType->value == "4" ? "1" : "0", why);
            // Row 5 is written only when at least one DR_Swap answer exists; it is set when either
            // is "true".
            if ((toDfp && toDfp->value) || (toUfp && toUfp->value)) {
                const bool swaps =
                    (toDfp && toDfp->value == "true") || (toUfp && toUfp->value == "true");
                Store(pdo->item, 5, swaps ? "1" : "0", why);
            }
        }
    }

    DataList& page_;
    int model_;
    // Held by value so the chip's fields stay valid for the whole import.
    ChipModel chip_;
    std::string modelName_;
    // Element names already consumed; Run's last loop names the rest.
    std::set<std::string> handled_;
    bool modeTaken_ = false;  // a DisplayPort mode of the VIF went to the project
    // (record, row) mapped to the first element name stored there and the text stored.
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> stored_;
};

const VifElement* FirstComponent(const VifElement& root) {
    // The first Component child, the same one TopLevel lets through.
    return root.Child("Component");
}

}  // namespace

int SuggestModel(const VifElement& root) {
    return SuggestModel(root, ModelRegistry::BuiltIn());
}

// Decided in this order: cable product type (1) gives a cable plug; no component gives a port. A
// UFP product type of 5 (AMA in kUfpProductType) gives an adapter. Any source PDO or SOP SVID
// gives a port, and anything else a sink port.
int SuggestModel(const VifElement& root, const ModelRegistry& models) {
    const VifElement* component = FirstComponent(root);
    const VifElement* productType = root.Child("VIF_Product_Type");
    const auto of = [&](ProductKind kind) { return models.OfKind(kind).number; };
    if (productType && productType->value == "1")
        return of(ProductKind::kCablePlug);
    if (!component)
        return of(ProductKind::kPort);
    const VifElement* ufp = component->Child("Product_Type_UFP_SOP");
    if (ufp && ufp->value == "5")
        return of(ProductKind::kAdapter);
    if (HasChildNamed(component->Child("SrcPdoList"), "SrcPDO"))
        return of(ProductKind::kPort);
    return of(HasChildNamed(component->Child("SOPSVIDList"), "SOPSVID") ? ProductKind::kPort
                                                                        : ProductKind::kSinkPort);
}

namespace {

std::string DescribedProduct(const VifElement& root, const ChipModel& chip) {
    const VifElement* component = FirstComponent(root);
    const VifElement* portType = component ? component->Child("PD_Port_Type") : nullptr;
    // Only port models get the VIF's own wording; for port types 3 and 4. Any other case uses the
    // chip's kind text.
    if (chip.kind == ProductKind::kPort && portType && portType->value) {
        // The VIF's own word for the port's power role (PD_Port_Type).
        if (*portType->value == "3")
            return "a source-only port (Provider Only)";
        if (*portType->value == "4")
            return "a dual-role port (DRP)";
    }
    return std::string(chip.kindText);
}

}  // namespace

bool ImportVif(DataList& page, const VifElement& root, int modelNumber, std::string_view name) {
    const VifElement* component = FirstComponent(root);
    const std::string file(name);
    // A VIF without a Component is refused before any model is set.
    if (!component) {
        page.AppendLog(Format(kVifRefusedFormat, file.c_str(), "it holds no Component"));
        return false;
    }
    const ChipModel chip = ModelsOf(page).Of(modelNumber);
    Importer importer(page, modelNumber, chip);
    // Build failing means the model's command list was empty, so Run is never reached.
    if (!importer.Build(*component)) {
        page.AppendLog(
            Format(kVifRefusedFormat, file.c_str(),
                   Format("the default list of %s offers no command", chip.name.c_str()).c_str()));
        return false;
    }
    importer.Run(root, *component);
    page.AppendLog(Format(kVifImportedFormat, file.c_str(), chip.name.c_str()));
    return true;
}

bool ImportVifFile(DataList& page, const std::filesystem::path& path,
                   std::optional<int> modelNumber) {
    // An empty path is turned down without a log line.
    if (path.empty())
        return false;  // a cancelled file dialog
    const std::string name = path.filename().string();
    // The read is capped at kMaxVifBytes; a larger file is refused with that limit named.
    const FileContent content = ReadFileWithin(path, kMaxVifBytes);
    if (!content) {
        page.AppendLog(Format(kVifRefusedFormat, name.c_str(),
                              content.status == FileContent::kTooLarge
                                  ? Format("it is larger than %zu bytes", kMaxVifBytes).c_str()
                                  : content.why.c_str()));
        return false;
    }
    const VifParse parsed = ParseVifXml(content.bytes);
    if (!parsed.root) {
        page.AppendLog(Format(kVifRefusedFormat, name.c_str(), parsed.why.c_str()));
        return false;
    }
    // Without a model number, one is suggested from the VIF and logged together with the product
    // it was taken for.
    if (!modelNumber) {
        const ModelRegistry models = ModelsOf(page);
        const ChipModel& chip = models.Of(SuggestModel(*parsed.root, models));
        modelNumber = chip.number;
        page.AppendLog(Format(kVifModelFormat, name.c_str(),
                              DescribedProduct(*parsed.root, chip).c_str(), chip.name.c_str()));
    }
    return ImportVif(page, *parsed.root, *modelNumber, name);
}

}  // namespace ktp
