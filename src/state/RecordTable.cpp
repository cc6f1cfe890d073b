// SPDX-License-Identifier: Apache-2.0
#include "state/RecordTable.h"

#include <algorithm>
#include <array>

namespace ktp {

namespace {

using K = RecordKind;

// Each identity entry's vdoItemTag is its identifier written as one hex digit: "2" for 0x02, "B"
// for 0x0B and "C" for 0x0C. The two identifiers without a named constant, 0x38 and 0x39, are
// long-form and share the fallback name that RecordName gives.
constexpr std::array<RecordInfo, 16> kRecords = {{
    {record::kSourcePdos, K::kPowerDataObjects, "Source power data objects"},
    {record::kSinkPdos, K::kPowerDataObjects, "Sink power data objects"},
    {record::kIdentity, K::kIdentity, "Vendor defined objects (Discover Identity)", false, "2"},
    {record::kSvids, K::kSvids, "SVIDs"},
    {record::kPortConfiguration, K::kSettingWord, "Port configuration word"},
    {record::kDisplayPortMode, K::kSettingWord, "DisplayPort capabilities word"},
    {record::kCableIdentity, K::kIdentity, "Vendor defined objects (Discover Identity)", false,
     "B"},
    {record::kCableIdentityPd2, K::kIdentity, "Vendor defined objects (Discover Identity)", false,
     "C"},
    {record::kCableDisplayPortMode, K::kSettingWord, "DisplayPort capabilities word"},
    // Descriptor records that only the file format knows: their blocks are kept together.
    {0x38, K::kUnknown, "Unknown identifier", true},
    {0x39, K::kUnknown, "Unknown identifier", true},
    {record::kVendorString, K::kString, "Billboard vendor string"},
    {record::kProductString, K::kString, "Billboard product string", true},
    {record::kSerialString, K::kString, "Billboard serial string"},
    {record::kGpio, K::kTriplets, "Byte triplets"},
    {record::kStartupWrite, K::kByteString, "Byte string"},
}};

}  // namespace

const RecordInfo* FindRecordInfo(uint32_t identifier) {
    // This is a linear search over the 16 entries. An identifier with no entry, such as 0x04,
    // gives nullptr.
    const auto* found = std::find_if(kRecords.begin(), kRecords.end(), [&](const RecordInfo& r) {
        return r.identifier == identifier;
    });
    return found == kRecords.end() ? nullptr : found;
}

std::string_view RecordName(uint32_t identifier) {
    const RecordInfo* info = FindRecordInfo(identifier);
    return info ? info->name : "Unknown identifier";
}

bool IsIdentityRecord(uint32_t identifier) {
    const RecordInfo* info = FindRecordInfo(identifier);
    // An unknown identifier is neither an identity nor long-form.
    return info && info->kind == RecordKind::kIdentity;
}

bool IsLongFormRecord(uint32_t identifier) {
    const RecordInfo* info = FindRecordInfo(identifier);
    return info && info->longForm;
}

ProductTypeVdo UfpProductTypeVdo(uint32_t identifier, uint32_t choice) {
    // USB PD 3.0 ID Header: SOP product type 3 is a PSD and 4 is reserved, SOP' product types
    // 3 and 4 are the passive and the active cable; only a port is an alternate mode adapter.
    const bool cablePlug = identifier != record::kIdentity;
    switch (choice) {
        // For example, choice 3 gives sub-index 5, "Passive Cable", for 0x0B, and sub-index 0 (no
        // VDO item) for 0x02, where it is a PSD.
        case 3:
            return cablePlug ? ProductTypeVdo{record::kPassiveCableVdo, "Passive Cable"}
                             : ProductTypeVdo{};
        case 4:
            return cablePlug ? ProductTypeVdo{record::kActiveCableVdo, "Active Cable"}
                             : ProductTypeVdo{};
        case 5:
            // Only a port gets the AMA VDO (sub-index 4); for a cable plug, choice 5 adds nothing.
            return cablePlug ? ProductTypeVdo{} : ProductTypeVdo{record::kAmaVdo, "AMA VDO"};
        default:
            return {};
    }
}

ProductTypeVdo DfpProductTypeVdo(uint32_t choice) {
    // Only DFP choice 4 adds an item, the AMC VDO (sub-index 7); every other choice gives
    // sub-index 0.
    if (choice == 4)
        return {record::kAmcVdo, "AMC VDO"};
    return {};
}

}  // namespace ktp
