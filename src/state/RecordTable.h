// SPDX-License-Identifier: Apache-2.0
// The customer record identifiers, once: what each one holds, which of its commands carry the
// product types that add a VDO item, and which VDO item each product type adds. The editor,
// the encoders, the decoder and the reports all take these from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace ktp {

namespace record {
inline constexpr uint32_t kSourcePdos = 0x00;
inline constexpr uint32_t kSinkPdos = 0x01;
inline constexpr uint32_t kIdentity = 0x02;
inline constexpr uint32_t kSvids = 0x03;
inline constexpr uint32_t kPortConfiguration = 0x07;
inline constexpr uint32_t kDisplayPortMode = 0x08;
inline constexpr uint32_t kCableIdentity = 0x0B;     // cable plug, USB PD 3.0 VDO layouts
inline constexpr uint32_t kCableIdentityPd2 = 0x0C;  // cable plug, USB PD 2.0 VDO layouts
inline constexpr uint32_t kCableDisplayPortMode = 0x0D;
inline constexpr uint32_t kVendorString = 0x40;
inline constexpr uint32_t kProductString = 0x41;
inline constexpr uint32_t kSerialString = 0x42;
inline constexpr uint32_t kGpio = 0x50;
inline constexpr uint32_t kStartupWrite = 0xFD;

// Sub-indices of an identity command: the fixed VDOs, then the VDO items of the product types.
inline constexpr uint32_t kIdHeaderVdo = 1;
inline constexpr uint32_t kCertStatVdo = 2;
inline constexpr uint32_t kProductVdo = 3;
inline constexpr uint32_t kAmaVdo = 4;
inline constexpr uint32_t kPassiveCableVdo = 5;
inline constexpr uint32_t kActiveCableVdo = 6;
inline constexpr uint32_t kAmcVdo = 7;
}  // namespace record

enum class RecordKind {
    kPowerDataObjects,  // one word per PDO command, a record per group of siblings
    kIdentity,          // ID Header, Cert Stat and Product VDOs, then the product types' VDOs
    kSvids,
    kSettingWord,
    kString,    // a Billboard string descriptor
    kTriplets,  // GPIO byte triplets
    kByteString,
    kUnknown,
};

struct RecordInfo {
    uint32_t identifier;
    RecordKind kind;
    std::string_view name;  // what the record holds, as reports name it
    // A record whose header announces a descriptor block after it (bytes 2 and 3).
    bool longForm = false;
    // For identities: the identifier text the VDO items added by a product type carry.
    std::string_view vdoItemTag = {};
};

// The entry of `identifier`, or nullptr when no record of that identifier is known.
const RecordInfo* FindRecordInfo(uint32_t identifier);
// The entry's name, "Unknown identifier" for an identifier without one.
std::string_view RecordName(uint32_t identifier);
bool IsIdentityRecord(uint32_t identifier);
bool IsLongFormRecord(uint32_t identifier);

// The VDO item a product type choice adds to an identity: its sub-index (0 for none) and the
// name of its tree item. UFP (or cable plug) choices are row 2 of the ID Header, DFP choices
// row 4. The identity's identifier says who answers: a port (0x02) on SOP, where product type 3
// is a PSD and 4 is reserved (no VDO), or a cable plug (0x0B, 0x0C) on SOP', where 3 and 4 are
// the passive and the active cable.
struct ProductTypeVdo {
    uint32_t subIndex = 0;
    std::string_view itemName = {};
};
ProductTypeVdo UfpProductTypeVdo(uint32_t identifier, uint32_t choice);
ProductTypeVdo DfpProductTypeVdo(uint32_t choice);

}  // namespace ktp
