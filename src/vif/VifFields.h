// SPDX-License-Identifier: Apache-2.0
// How the project's values become VIF fields and back: one table row per field, naming the
// command by record identifier and sub-index and the value by its parameter position (never
// by the catalogue's text), with the VIF's units and enumerations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ktp {

enum class VifKind {
    kBool,          // option 0/1 -> "false"/"true"
    kBoolInverted,  // option 0 means yes (SBUs supported, USB suspend may be cleared)
    kChoice,        // option or stored number -> an enumerated VIF value
    kHex,           // hexadecimal slot -> decimal value, hexadecimal text
    kMilliVolt,     // mV -> 50 mV units
    kMilliAmp,      // mA -> 10 mA units
    kMilliWatt,     // mW -> 250 mW units
};

struct VifChoice {
    uint32_t slot;  // the project's stored value (an option's position)
    uint32_t vif;   // the VIF's value
    std::string_view text;
};

struct VifField {
    std::string_view element;
    int identifier;  // record identifier of the command holding the value
    int subIndex;
    int row;  // parameter position in the command's catalogue block
    VifKind kind;
    std::span<const VifChoice> choices = {};  // kChoice
    int digits = 0;                           // kHex: digits of the readable text
};

// A value as the VIF writes it. `exactly` is false when the VIF's unit cannot hold the project
// value (5010 mV in 50 mV units): `value` then holds the value cut to the unit.
struct VifValue {
    std::string value;
    std::string text;
    bool exactly = true;
};

// The project's stored text of `field` in the VIF; nullopt for a stored value that the VIF has
// no value for (an option beyond its enumeration).
std::optional<VifValue> ToVif(const VifField& field, std::string_view slotText);
// The text to store for the VIF value `value`: decimal digits, "true" or "false" as `field`
// takes it. `currentText` is the stored text, whose number of hexadecimal digits a new
// hexadecimal text keeps. nullopt with the reason (no line end) in `why`.
std::optional<std::string> FromVif(const VifField& field, std::string_view value,
                                   std::string_view currentText, std::string& why);
// A VIF number: decimal digits only, at most 0xFFFFFFFF.
std::optional<uint32_t> ReadVifNumber(std::string_view value);

// The fields of the one-value commands (identity, AMA, cable, port roles and the flags of the
// first fixed PDOs), in the order a VIF component lists them.
std::span<const VifField> VifComponentFields();
// The fields of one PDO of identifier 0x00 (SrcPDO) or 0x01 (SnkPDO) with sub-index 1 fixed,
// 2 battery or 3 variable; its supply type is VifSupplyType.
std::span<const VifField> VifPdoFields(int identifier, int subIndex);
// "Src_PDO_Supply_Type" or "Snk_PDO_Supply_Type"; its VIF value is the sub-index less one.
std::string_view VifSupplyTypeElement(int identifier);
std::string_view VifSupplyTypeText(uint32_t vifValue);

// The enumerations of the fields that the project cannot know.
std::span<const VifChoice> VifProductTypes();     // VIF_Product_Type
std::span<const VifChoice> CertificationTypes();  // Certification_Type
std::span<const VifChoice> ConnectorTypes();      // Connector_Type

// The text of VIF value `vif` in `choices`; empty when it has none.
std::string_view ChoiceText(std::span<const VifChoice> choices, uint32_t vif);

}  // namespace ktp

namespace ktp {

// The DisplayPort mode a DisplayPort Mode command (0x08, or 0x0D of a cable) describes, as the
// Discover Modes VDO that the VIF's mode recognition value holds: bits 1-0 the port capability,
// bit 2 DP v1.3 and bit 3 USB Gen 2 signalling, bit 6 receptacle, bit 7 USB 2.0 signalling not
// used, bits 8-13 and 16-21 the pin assignments A-F of either byte. The rows are the command's
// 17 parameters in order (a project saved before pin F of bits 23-16 reads 0 there). nullopt (and
// the row in `tooWide`) when a row holds more than its bits.
inline constexpr int kDisplayPortModeRows = 17;
std::optional<uint32_t> DisplayPortModeVdo(std::span<const uint32_t> rows, int& tooWide);
// The rows of a mode VDO; `unheld` gets the set bits that no row holds.
void DisplayPortModeRows(uint32_t vdo, std::span<uint32_t> rows, uint32_t& unheld);

}  // namespace ktp
