// SPDX-License-Identifier: Apache-2.0
#include "generate/UsbPdRules.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/Text.h"
#include "config/ParameterList.h"
#include "generate/DecodeRecords.h"
#include "generate/RecordEncoders.h"
#include "generate/WordLayouts.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

// Supply types as bits 31-30 of a PDO carry them, and the layouts of sub-indices 1 to 3.
enum SupplyType : uint32_t { kFixed = 0, kBattery = 1, kVariable = 2, kAugmented = 3 };

constexpr uint32_t kVSafe5V = 5000;         // mV
constexpr uint32_t kSprMaxVoltage = 20000;  // mV, USB PD 3.1 Standard Power Range
constexpr uint32_t kMaxCurrent = 5000;      // mA
constexpr uint32_t kSprMaxPower = 100000;   // mW
constexpr uint32_t kDisplayPortSvid = 0xFF01;

// The ValueTable slots of the PDO layouts (see WordLayouts.cpp).
constexpr int kSupplyTypeSlot = 2;
constexpr int kFixedVoltageSlot = 9, kFixedCurrentSlot = 10;
constexpr int kMaxVoltageSlot = 3, kMinVoltageSlot = 4, kPowerOrCurrentSlot = 5;
// Slots of the ID Header: UFP (or cable plug) and DFP product types, vendor ID.
constexpr int kUfpTypeSlot = 4, kDfpTypeSlot = 6, kVendorIdSlot = 7;
// Slots of the DisplayPort capabilities word: port capability, receptacle indication, and
// the first pin assignment of bits 15-8 and of bits 23-16 (A to E, five rows each; F of bits
// 15-8 is row 6 of that byte).
constexpr int kPortCapabilitySlot = 2, kReceptacleSlot = 5, kPinsLowSlot = 7, kPinsHighSlot = 13;

std::string Volts(uint32_t mv) {
    return Physical(mv, "V");
}

const char* TypeName(uint32_t type) {
    switch (type) {
        case kFixed:
            return "fixed";
        case kBattery:
            return "battery";
        case kVariable:
            return "variable";
        default:
            return "augmented";
    }
}

struct Item {
    ItemId id = kNoItem;
    int index = 0;  // CommandTable record
    uint32_t identifier = 0;
    uint32_t subIndex = 0;
    std::string path;
};

class Checker {
  public:
    explicit Checker(const DataList& page) : page_(page) {
        if (page.rootItem == kNoItem)
            return;
        for (ItemId item : page.tree.PreOrder(page.rootItem)) {
            if (item == page.rootItem)
                continue;
            const CommandRecord& record = page.commands.Get(page.tree.Data(item));
            items_.push_back(
                {item, page.tree.Data(item), static_cast<uint32_t>(RecordIdentifier(record)),
                 static_cast<uint32_t>(RecordSubIndex(record)), ItemPath(page.tree, item)});
        }
    }

    std::vector<Finding> Run() {
        PowerDataObjects();
        Identities();
        SvidsAndDisplayPort();
        Billboard();
        // In tree order, each command's findings in the order the rules found them.
        std::vector<size_t> order(findings_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return positions_[a] < positions_[b]; });
        std::vector<Finding> sorted;
        for (size_t i : order)
            sorted.push_back(std::move(findings_[i]));
        return sorted;
    }

  private:
    void Add(const std::string& rule, Severity severity, const Item& item, std::string parameter,
             std::string message) {
        findings_.push_back({rule, severity, item.path, std::move(parameter), std::move(message)});
        positions_.push_back(static_cast<size_t>(&item - items_.data()));
    }

    uint32_t Number(const Item& item, int slot, FieldBase base) const {
        const std::string& text = page_.values.Get(item.index, slot);
        return base == FieldBase::kHex ? ReadHex(text) : ReadDec(text);
    }

    std::string Name(const Item& item, const WordLayout& layout, int slot) const {
        for (const WordField& field : layout.fields) {
            if (field.slot == slot)
                return ParameterName(page_, item.identifier, item.subIndex, field);
        }
        return {};
    }

    // Values too wide for their fields (generate refuses them) and values between two steps of
    // a field's unit (the chip gets the step below).
    void FieldValues(const Item& item, const WordLayout& layout) {
        const SlotTexts slots = SlotsOf(page_, item.index);
        for (const WordField& field : layout.fields) {
            const std::string name = ParameterName(page_, item.identifier, item.subIndex, field);
            const uint32_t value = Number(item, field.slot, field.base);
            if (value > FieldMaximum(field)) {
                Add("field-too-wide", Severity::kError, item, name,
                    Format("%s does not fit its field (at most %s): generate refuses it",
                           RemoveBlanks(slots[static_cast<size_t>(field.slot)]).c_str(),
                           (field.base == FieldBase::kHex ? Format("0x%X", FieldMaximum(field))
                                                          : Format("%u", FieldMaximum(field)))
                               .c_str()));
            } else if (field.unit > 1 && value % field.unit != 0) {
                const std::string unit(field.unitName);
                Add("field-unit-step", Severity::kWarning, item, name,
                    Format("%u %s is written as %u %s: the field counts %u %s steps", value,
                           unit.c_str(), value / field.unit * field.unit, unit.c_str(), field.unit,
                           unit.c_str()));
            }
        }
    }

    struct Pdo {
        const Item* item;
        const WordLayout* layout;
        uint32_t type;  // bits 31-30 of the word
        SlotNumbers v;  // the fields as the chip gets them
    };

    void PowerDataObjects() {
        // The PDOs of each Capabilities command, in tree order.
        std::vector<std::pair<const Item*, std::vector<Pdo>>> groups;
        for (const Item& item : items_) {
            if (item.identifier != record::kSourcePdos && item.identifier != record::kSinkPdos)
                continue;
            if (item.subIndex == 0) {
                groups.push_back({&item, {}});
                continue;
            }
            const WordLayout* layout = PdoLayout(item.identifier, item.subIndex);
            if (layout == nullptr)
                continue;
            FieldValues(item, *layout);
            const uint32_t word =
                PdoWord(item.identifier, item.subIndex, SlotsOf(page_, item.index));
            const ItemId parent = page_.tree.Parent(item.id);
            if (groups.empty() || groups.back().first->id != parent) {
                const auto owner = std::find_if(items_.begin(), items_.end(),
                                                [&](const Item& i) { return i.id == parent; });
                groups.push_back({owner == items_.end() ? &item : &*owner, {}});
            }
            groups.back().second.push_back({&item, layout, word >> 30, DecodeWord(*layout, word)});
        }
        for (const auto& [owner, pdos] : groups)
            PdoGroup(*owner, pdos);
    }

    void PdoGroup(const Item& owner, const std::vector<Pdo>& pdos) {
        const bool sink = owner.identifier == record::kSinkPdos;
        const char* side = sink ? "sink" : "source";
        if (pdos.empty()) {
            Add("pdo-first-vsafe5v", Severity::kError, owner, "",
                Format("holds no PDO: every %s lists a fixed 5 V PDO (vSafe5V) first", side));
            return;
        }
        for (size_t i = 0; i < pdos.size(); ++i) {
            const Pdo& pdo = pdos[i];
            const Item& item = *pdo.item;
            const uint32_t layoutType = item.subIndex - 1;
            const std::string typeName = Name(item, *pdo.layout, kSupplyTypeSlot);
            if (pdo.type == kAugmented) {
                Add("pdo-supply-type", Severity::kError, item, typeName,
                    "Supply Type 3 is an augmented PDO, which this tool cannot configure: the "
                    "word would carry the fields of another supply type");
            } else if (pdo.type != layoutType) {
                Add("pdo-supply-type", Severity::kError, item, typeName,
                    Format("Supply Type %u (%s) does not match the %s fields of this PDO", pdo.type,
                           TypeName(pdo.type), TypeName(layoutType)));
            }
            if (i == 0)
                FirstPdo(pdo, side);
            else
                LaterPdo(pdo, pdos[i - 1], sink, pdos);
            PdoRanges(pdo, sink);
        }
    }

    void FirstPdo(const Pdo& pdo, const char* side) {
        const Item& item = *pdo.item;
        if (pdo.type == kFixed && pdo.v[kFixedVoltageSlot] == kVSafe5V)
            return;
        const bool fixed = pdo.type == kFixed;
        const std::string what = fixed ? "a fixed " + Volts(pdo.v[kFixedVoltageSlot]) + " supply"
                                       : std::string(pdo.type == kAugmented ? "an " : "a ") +
                                             TypeName(pdo.type) +
                                             (pdo.type == kAugmented ? " PDO" : " supply");
        Add("pdo-first-vsafe5v", Severity::kError, item,
            Name(item, *pdo.layout, fixed ? kFixedVoltageSlot : kSupplyTypeSlot),
            Format("the first %s PDO must be a fixed 5 V supply (vSafe5V), not %s", side,
                   what.c_str()));
    }

    void LaterPdo(const Pdo& pdo, const Pdo& before, bool sink, const std::vector<Pdo>& pdos) {
        const Item& item = *pdo.item;
        if (pdo.type < before.type) {
            Add("pdo-order", Severity::kError, item, Name(item, *pdo.layout, kSupplyTypeSlot),
                Format("a %s PDO after a %s PDO: USB PD lists fixed, battery, variable, then "
                       "augmented PDOs",
                       TypeName(pdo.type), TypeName(before.type)));
        } else if (pdo.type == before.type && pdo.type == kFixed) {
            const uint32_t now = pdo.v[kFixedVoltageSlot];
            const uint32_t then = before.v[kFixedVoltageSlot];
            if (now < then) {
                Add("pdo-order", Severity::kError, item, Name(item, *pdo.layout, kFixedVoltageSlot),
                    Format("fixed PDOs go in ascending voltage: %s follows %s", Volts(now).c_str(),
                           Volts(then).c_str()));
            }
        } else if (pdo.type == before.type && pdo.type != kAugmented &&
                   pdo.v[kMinVoltageSlot] < before.v[kMinVoltageSlot]) {
            Add("pdo-order", Severity::kError, item, Name(item, *pdo.layout, kMinVoltageSlot),
                Format("%s PDOs go in ascending minimum voltage: %s follows %s", TypeName(pdo.type),
                       Volts(pdo.v[kMinVoltageSlot]).c_str(),
                       Volts(before.v[kMinVoltageSlot]).c_str()));
        }
        // The same supply twice.
        for (const Pdo& other : pdos) {
            if (&other == &pdo)
                break;
            const bool same =
                other.type == pdo.type &&
                (pdo.type == kFixed ? other.v[kFixedVoltageSlot] == pdo.v[kFixedVoltageSlot]
                                    : other.v[kMinVoltageSlot] == pdo.v[kMinVoltageSlot] &&
                                          other.v[kMaxVoltageSlot] == pdo.v[kMaxVoltageSlot]);
            if (same && pdo.type != kAugmented) {
                Add("pdo-duplicate", Severity::kError, item, "",
                    Format("offers the same %s supply as %s", TypeName(pdo.type),
                           other.item->path.c_str()));
                break;
            }
        }
        // The port's capabilities are told once, in the vSafe5V PDO; other fixed PDOs keep
        // those bits 0. A source's Peak Current is its own and stays.
        if (pdo.type == kFixed && pdo.layout == PdoLayout(item.identifier, 1)) {
            for (const WordField& field : pdo.layout->fields) {
                const bool flag = field.slot >= 3 && field.slot <= (sink ? 8 : 7);
                if (flag && pdo.v[static_cast<size_t>(field.slot)] != 0) {
                    Add("pdo-flags-first-only", Severity::kError, item,
                        ParameterName(page_, item.identifier, item.subIndex, field),
                        "is set only in the first PDO, which describes the port; other fixed "
                        "PDOs keep it 0");
                }
            }
        }
    }

    void PdoRanges(const Pdo& pdo, bool sink) {
        const Item& item = *pdo.item;
        const WordLayout& layout = *pdo.layout;
        const char* spr = "is outside the fixed supplies of USB PD 3.1 SPR (5 V to 20 V)";
        if (pdo.type == kFixed && pdo.layout == PdoLayout(item.identifier, 1)) {
            const uint32_t mv = pdo.v[kFixedVoltageSlot];
            const uint32_t ma = pdo.v[kFixedCurrentSlot];
            if (mv < kVSafe5V || mv > kSprMaxVoltage) {
                Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kFixedVoltageSlot),
                    Format("%s %s", Volts(mv).c_str(), spr));
            }
            Current(item, layout, kFixedCurrentSlot, ma, sink);
            return;
        }
        if (pdo.type != kBattery && pdo.type != kVariable)
            return;
        const uint32_t high = pdo.v[kMaxVoltageSlot];
        const uint32_t low = pdo.v[kMinVoltageSlot];
        if (low > high) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kMinVoltageSlot),
                Format("the minimum voltage %s is above the maximum voltage %s", Volts(low).c_str(),
                       Volts(high).c_str()));
        }
        if (low == 0) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kMinVoltageSlot),
                "a minimum voltage of 0.00 V is no supply");
        }
        if (high > kSprMaxVoltage) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kMaxVoltageSlot),
                Format("%s is above the 20 V of USB PD 3.1 SPR", Volts(high).c_str()));
        }
        if (pdo.type == kVariable) {
            Current(item, layout, kPowerOrCurrentSlot, pdo.v[kPowerOrCurrentSlot], sink);
            return;
        }
        const uint32_t mw = pdo.v[kPowerOrCurrentSlot];
        if (mw > kSprMaxPower) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, kPowerOrCurrentSlot),
                Format("%u mW is above the 100 W of USB PD 3.1 SPR", mw));
        }
        if (sink && mw == 0) {
            Add("pdo-sink-zero", Severity::kError, item, Name(item, layout, kPowerOrCurrentSlot),
                "a sink PDO of 0 mW asks for no power");
        }
    }

    void Current(const Item& item, const WordLayout& layout, int slot, uint32_t ma, bool sink) {
        if (ma > kMaxCurrent) {
            Add("pdo-spr-range", Severity::kError, item, Name(item, layout, slot),
                Format("%u mA is above the 5 A that USB PD allows", ma));
        }
        if (sink && ma == 0) {
            Add("pdo-sink-zero", Severity::kError, item, Name(item, layout, slot),
                "a sink PDO of 0 mA asks for no current");
        }
    }

    void Identities() {
        for (const Item& header : items_) {
            if (!IsIdentityRecord(header.identifier))
                continue;
            if (const WordLayout* layout = VdoLayout(header.identifier, header.subIndex))
                FieldValues(header, *layout);
            if (header.subIndex != record::kIdHeaderVdo)
                continue;
            const WordLayout& layout = *VdoLayout(header.identifier, header.subIndex);
            const uint32_t ufp = Number(header, kUfpTypeSlot, FieldBase::kDec);
            const uint32_t dfp = Number(header, kDfpTypeSlot, FieldBase::kDec);
            if (Number(header, kVendorIdSlot, FieldBase::kHex) == 0) {
                Add("id-vendor-id", Severity::kWarning, header, Name(header, layout, kVendorIdSlot),
                    "0x0000 is not an assigned vendor ID: the USB-IF assigns each vendor its "
                    "own");
            }
            // The VDO items beside the ID Header against the ones its product types call for.
            std::set<uint32_t> wanted;
            for (const ProductTypeVdo vdo : {UfpProductTypeVdo(ufp), DfpProductTypeVdo(dfp)}) {
                if (vdo.subIndex != 0)
                    wanted.insert(vdo.subIndex);
            }
            std::set<uint32_t> present;
            const ItemId parent = page_.tree.Parent(header.id);
            for (const Item& item : items_) {
                if (item.id == header.id || page_.tree.Parent(item.id) != parent ||
                    item.identifier != header.identifier || item.subIndex < record::kAmaVdo ||
                    item.subIndex > record::kAmcVdo) {
                    continue;
                }
                present.insert(item.subIndex);
                if (!wanted.count(item.subIndex)) {
                    Add("id-product-type-vdo", Severity::kError, item, "",
                        Format("no product type of %s calls for this VDO (UFP %u, DFP %u)",
                               header.path.c_str(), ufp, dfp));
                }
            }
            for (uint32_t sub : wanted) {
                if (present.count(sub))
                    continue;
                const bool fromUfp = UfpProductTypeVdo(ufp).subIndex == sub;
                Add("id-product-type-vdo", Severity::kError, header,
                    Name(header, layout, fromUfp ? kUfpTypeSlot : kDfpTypeSlot),
                    Format("%u calls for the %s item, which the identity does not hold",
                           fromUfp ? ufp : dfp,
                           std::string(fromUfp ? UfpProductTypeVdo(ufp).itemName
                                               : DfpProductTypeVdo(dfp).itemName)
                               .c_str()));
            }
        }
    }

    void SvidsAndDisplayPort() {
        std::map<uint32_t, const Item*> svids;
        for (const Item& item : items_) {
            if (item.identifier != record::kSvids || item.subIndex == 0)
                continue;
            const uint32_t svid = Number(item, 2, FieldBase::kHex);
            if (svid == 0) {
                Add("svid-zero", Severity::kError, item, "SVID",
                    "0x0000 ends the list a host reads: the SVIDs after it are never seen");
            }
            const auto [at, fresh] = svids.emplace(svid, &item);
            if (!fresh) {
                Add("svid-duplicate", Severity::kError, item, "SVID",
                    Format("0x%04X is listed twice (also %s)", svid, at->second->path.c_str()));
            }
        }
        const Item* displayPort = nullptr;
        for (const Item& item : items_) {
            if ((item.identifier != record::kDisplayPortMode &&
                 item.identifier != record::kCableDisplayPortMode) ||
                item.subIndex != 1) {
                continue;
            }
            const WordLayout& layout = *SettingLayout(item.identifier);
            if (EncodeWord(layout, SlotsOf(page_, item.index)) == 0)
                continue;  // an all-zero word writes no record
            displayPort = &item;
            DisplayPortCapabilities(item, layout);
            if (!svids.count(kDisplayPortSvid)) {
                Add("dp-svid", Severity::kError, item, "",
                    "needs the SVID 0xFF01 in Discover SVIDs: without it a host never asks for "
                    "the DisplayPort mode");
            }
        }
        if (displayPort == nullptr && svids.count(kDisplayPortSvid)) {
            Add("dp-svid", Severity::kError, *svids[kDisplayPortSvid], "SVID",
                "0xFF01 (DisplayPort) needs a DisplayPort Mode command: a host asks for its "
                "capabilities with Discover Modes");
        }
    }

    void DisplayPortCapabilities(const Item& item, const WordLayout& layout) {
        const uint32_t capability = Number(item, kPortCapabilitySlot, FieldBase::kDec);
        const bool receptacle = Number(item, kReceptacleSlot, FieldBase::kDec) != 0;
        const SlotNumbers v = DecodeWord(layout, EncodeWord(layout, SlotsOf(page_, item.index)));
        auto any = [&](int first, int count) {
            for (int slot = first; slot < first + count; ++slot) {
                if (v[static_cast<size_t>(slot)] != 0)
                    return true;
            }
            return false;
        };
        const bool lowByte = any(kPinsLowSlot, 6);    // bits 15-8: A to F
        const bool highByte = any(kPinsHighSlot, 5);  // bits 23-16: A to E
        if (capability == 0) {
            Add("dp-pin-assignment", Severity::kError, item,
                Name(item, layout, kPortCapabilitySlot),
                "0 is reserved: a port is UFP_D capable, DFP_D capable or both");
        }
        // A receptacle lists its DFP_D pin assignments in bits 15-8 and its UFP_D ones in bits
        // 23-16; a plug the other way round.
        struct Role {
            uint32_t bit;  // of Port Capability
            const char* name;
            bool inHighByte;
        };
        for (const Role role : {Role{1u, "UFP_D", receptacle}, Role{2u, "DFP_D", !receptacle}}) {
            if (!(capability & role.bit) || (role.inHighByte ? highByte : lowByte))
                continue;
            Add("dp-pin-assignment", Severity::kError, item,
                Name(item, layout, kPortCapabilitySlot),
                Format("%s capable, but no %s pin assignment where a host reads it: a %s sets "
                       "them in bits %s",
                       role.name, role.name, receptacle ? "receptacle" : "plug",
                       role.inHighByte ? "23-16" : "15-8"));
        }
    }

    void Billboard() {
        const Item* adapter = nullptr;
        for (const Item& item : items_) {
            if (item.identifier == record::kIdentity && item.subIndex == record::kIdHeaderVdo &&
                UfpProductTypeVdo(Number(item, kUfpTypeSlot, FieldBase::kDec)).subIndex ==
                    record::kAmaVdo) {
                adapter = &item;
            }
        }
        if (adapter == nullptr)
            return;
        std::string missing;
        for (const auto& string : {std::pair{record::kVendorString, "vendor"},
                                   std::pair{record::kProductString, "product"},
                                   std::pair{record::kSerialString, "serial"}}) {
            const auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& i) {
                return i.identifier == string.first && !page_.values.RowValue(i.index, 0).empty();
            });
            if (found == items_.end())
                missing += std::string(missing.empty() ? "" : ", ") + string.second;
        }
        if (!missing.empty()) {
            Add("ama-billboard", Severity::kError, *adapter,
                Name(*adapter, *VdoLayout(adapter->identifier, adapter->subIndex), kUfpTypeSlot),
                "an alternate mode adapter needs its Billboard strings (missing: " + missing +
                    "): a host shows the Billboard device when no alternate mode is entered");
        }
    }

    const DataList& page_;
    std::vector<Item> items_;
    std::vector<Finding> findings_;
    std::vector<size_t> positions_;  // of each finding's item in items_
};

std::string Key(const Finding& f) {
    return f.rule + "\n" + f.command + "\n" + f.parameter;
}

std::string Plural(int n, const char* what) {
    return Format("%d %s%s", n, what, n == 1 ? "" : "s");
}

}  // namespace

std::vector<Finding> CheckUsbPdRules(const DataList& page) {
    return Checker(page).Run();
}

std::string FindingLine(const Finding& finding) {
    std::string line = finding.severity == Severity::kError ? "Error " : "Warning ";
    line += finding.rule + ": " + finding.command;
    if (!finding.parameter.empty())
        line += ", " + finding.parameter;
    return line + ": " + finding.message;
}

int ErrorCount(const std::vector<Finding>& findings) {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::kError;
    }));
}

std::string FindingsSummary(const std::vector<Finding>& findings) {
    if (findings.empty())
        return "USB PD check: no findings.";
    const int errors = ErrorCount(findings);
    return "USB PD check: " + Plural(errors, "error") + ", " +
           Plural(static_cast<int>(findings.size()) - errors, "warning") + ".";
}

std::vector<Finding> LogUsbPdCheck(DataList& page) {
    if (page.rootItem == kNoItem)
        return {};  // no project, nothing to check
    std::vector<Finding> findings = CheckUsbPdRules(page);
    for (const Finding& finding : findings)
        page.AppendLog(FindingLine(finding) + "\r\n");
    page.AppendLog(FindingsSummary(findings) + "\r\n");
    return findings;
}

std::string UsbPdQuestion(DataList& page, const char* action) {
    const int errors = ErrorCount(LogUsbPdCheck(page));
    if (errors == 0)
        return {};
    return Format("The project breaks %d USB PD rule(s) (see the log). %s anyway?", errors, action);
}

void ReportUsbPdChanges(DataList& page) {
    std::map<std::string, std::string> now;
    std::vector<std::string> appeared;
    for (const Finding& finding : CheckUsbPdRules(page)) {
        const std::string line = FindingLine(finding);
        // One rule can find a command's parameter twice: the second is told apart by number.
        std::string key = Key(finding);
        for (int n = 2; now.count(key); ++n)
            key = Key(finding) + Format("\n#%d", n);
        const auto at = now.emplace(key, line).first;
        const auto before = page.reportedFindings.find(at->first);
        if (before == page.reportedFindings.end() || before->second != line)
            appeared.push_back(line);
    }
    for (const auto& [key, line] : page.reportedFindings) {
        if (now.count(key))
            continue;
        // The key is rule, command and parameter on three lines (and a number on a fourth).
        const size_t first = key.find('\n');
        const size_t second = key.find('\n', first + 1);
        const std::string parameter =
            key.substr(second + 1, key.find('\n', second + 1) - second - 1);
        std::string what = key.substr(0, first) + ": " + key.substr(first + 1, second - first - 1);
        if (!parameter.empty())
            what += ", " + parameter;
        page.AppendLog("Resolved " + what + "\r\n");
    }
    for (const std::string& line : appeared)
        page.AppendLog(line + "\r\n");
    page.reportedFindings = std::move(now);
}

}  // namespace ktp
