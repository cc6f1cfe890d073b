// SPDX-License-Identifier: Apache-2.0
#include "vif/VifFields.h"

#include <array>

#include "base/Text.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

using K = VifKind;

// Port Configuration's power role (Sink, Source, Dual-role) as the two VIF role fields.
constexpr VifChoice kPdPortType[] = {
    {0, 0, "Consumer Only"}, {1, 3, "Provider Only"}, {2, 4, "DRP"}};
// Option order and VIF numbers differ for the first two entries. Stored option 0 becomes VIF 1
// (SNK) and option 1 becomes VIF 0 (SRC), so lookups must go by the slot or vif member, never by
// array position.
constexpr VifChoice kTypeCStateMachine[] = {{0, 1, "SNK"}, {1, 0, "SRC"}, {2, 2, "DRP"}};

// Overload for 1, 2 and 10 ms, as the Fixed Supply PDO's Peak Current field defines it.
constexpr VifChoice kPeakCurrent[] = {{0, 0, "100% IOC"},
                                      {1, 1, "150%/125%/110% IOC"},
                                      {2, 2, "200%/150%/125% IOC"},
                                      {3, 3, "200%/175%/150% IOC"}};
// Slot and VIF value coincide here. The table still bounds the field: a stored option of 4 or more
// finds no entry, and ToVif returns nullopt.
constexpr VifChoice kFrSwapCurrent[] = {{0, 0, "FR_Swap not supported"},
                                        {1, 1, "Default USB Power"},
                                        {2, 2, "1.5A @ 5V"},
                                        {3, 3, "3A @ 5V"}};

// ID Header product types: the stored option is the field's bit value.
constexpr VifChoice kUfpProductType[] = {{0, 0, "Undefined"},
                                         {1, 1, "PDUSB Hub"},
                                         {2, 2, "PDUSB Peripheral"},
                                         {3, 3, "PSD"},
                                         {5, 5, "Alternate Mode Adapter (AMA)"},
                                         {6, 6, "VCONN-Powered USB Device (VPD)"}};
// Value 4 is valid for a DFP but absent from the UFP table, and 5 and 6 are valid only for a UFP.
// The same bit value can therefore be accepted by one field and refused by the other.
constexpr VifChoice kDfpProductType[] = {{0, 0, "Undefined"},
                                         {1, 1, "PDUSB Hub"},
                                         {2, 2, "PDUSB Host"},
                                         {3, 3, "Power Brick"},
                                         {4, 4, "Alternate Mode Controller (AMC)"}};
// Only 0, 3 and 4 are listed. A stored 1 or 2 has no VIF value, and FromVif answers a VIF 1 or 2
// with "not a value of this field".
constexpr VifChoice kCableProductType[] = {
    {0, 0, "Undefined"}, {3, 3, "Passive Cable"}, {4, 4, "Active Cable"}};

// Seven entries, 0 to 6; a stored 7 finds no entry.
constexpr VifChoice kAmaVconnPower[] = {{0, 0, "1W"}, {1, 1, "1.5W"}, {2, 2, "2W"}, {3, 3, "3W"},
                                        {4, 4, "4W"}, {5, 5, "5W"},   {6, 6, "6W"}};
// The option number is also the VIF value; 4 and above are refused in both directions.
constexpr VifChoice kAmaSuperspeed[] = {{0, 0, "USB 2.0 only"},
                                        {1, 1, "USB 3.1 Gen 1"},
                                        {2, 2, "USB 3.1 Gen 1 and Gen 2"},
                                        {3, 3, "USB 2.0 billboard only"}};

// Begins at 2, so stored options 0 and 1 have no VIF value for this element. The PD 2.0 rows use
// the four-entry table below instead.
constexpr VifChoice kPlugToTypeC[] = {{2, 2, "USB Type-C"}, {3, 3, "Captive"}};
// Used only by the PD 2.0 cable identity rows, where Type-A and Type-B plugs are still allowed.
constexpr VifChoice kPlugToTypeABC[] = {
    {0, 0, "USB Type-A"}, {1, 1, "USB Type-B"}, {2, 2, "USB Type-C"}, {3, 3, "Captive"}};
// Starts at 1: a stored 0 has no VIF value, and a VIF 0 is refused on import.
constexpr VifChoice kCableLatency[] = {{1, 1, "<10ns (~1m)"},        {2, 2, "10ns to 20ns (~2m)"},
                                       {3, 3, "20ns to 30ns (~3m)"}, {4, 4, "30ns to 40ns (~4m)"},
                                       {5, 5, "40ns to 50ns (~5m)"}, {6, 6, "50ns to 60ns (~6m)"},
                                       {7, 7, "60ns to 70ns (~7m)"}, {8, 8, ">70ns (>~7m)"}};
// Slot equals VIF value for all four termination kinds.
constexpr VifChoice kCableTermination[] = {{0, 0, "VCONN not required"},
                                           {1, 1, "VCONN required"},
                                           {2, 2, "One end active, one passive, VCONN required"},
                                           {3, 3, "Both ends active, VCONN required"}};
// Three entries; a stored 3 has no VIF value.
constexpr VifChoice kCableVbusCurrent[] = {
    {0, 0, "USB Type-C Default Current"}, {1, 1, "3A"}, {2, 2, "5A"}};
// Four voltage steps, 0 to 3.
constexpr VifChoice kMaxVbusVoltage[] = {
    {0, 0, "20V"}, {1, 1, "30V"}, {2, 2, "40V"}, {3, 3, "50V"}};
// Used by the PD 3.0 cable rows; the PD 2.0 rows use kCableSuperspeed below.
constexpr VifChoice kCableHighestSpeed[] = {{0, 0, "USB 2.0 only"},
                                            {1, 1, "USB 3.2 Gen1"},
                                            {2, 2, "USB 3.2/USB4 Gen2"},
                                            {3, 3, "USB4 Gen3"}};
// Three entries, 0 to 2, for the PD 2.0 superspeed field.
constexpr VifChoice kCableSuperspeed[] = {
    {0, 0, "USB 2.0 only"}, {1, 1, "USB 3.1 Gen1"}, {2, 2, "USB 3.1 Gen1 and Gen2"}};
// SBU_Type, read from row 8 of the active cable VDO.
constexpr VifChoice kSbuType[] = {{0, 0, "SBU is passive"}, {1, 1, "SBU is active"}};

// Returned by VifProductTypes for a top-level field that no project value holds.
constexpr VifChoice kVifProductTypes[] = {{0, 0, "Port Product"}, {1, 1, "Cable"}};
// Returned by CertificationTypes; ChoiceText turns a VIF number into this text.
constexpr VifChoice kCertificationTypes[] = {
    {0, 0, "End Product"}, {1, 1, "Reference Platform"}, {2, 2, "Silicon"}};
// Returned by ConnectorTypes. The importer accepts only VIF 2 (USB Type-C) without a word.
constexpr VifChoice kConnectorTypes[] = {
    {0, 0, "USB Type-A"}, {1, 1, "USB Type-B"}, {2, 2, "USB Type-C"}, {3, 3, "USB Micro"}};

// Identifiers: 0x00 Source Capabilities, 0x01 Sink Capabilities, 0x02 Discover Identity, 0x07
// Port Configuration, 0x0B / 0x0C the cable plug's identity (USB PD 3.0 / 2.0).
constexpr VifField kComponentFields[] = {
    {"PD_Port_Type", record::kPortConfiguration, 0, 0, K::kChoice, kPdPortType},
    {"Type_C_State_Machine", record::kPortConfiguration, 0, 0, K::kChoice, kTypeCStateMachine},
    // General PD fields. The first fixed source PDO speaks for the port; a sink-only port's
    // first fixed sink PDO.
    {"USB_Comms_Capable", record::kSourcePdos, 1, 4, K::kBool},
    {"USB_Comms_Capable", record::kSinkPdos, 1, 4, K::kBool},
    {"DR_Swap_To_DFP_Supported", record::kPortConfiguration, 0, 4, K::kBool},
    {"DR_Swap_To_UFP_Supported", record::kPortConfiguration, 0, 4, K::kBool},
    {"Unconstrained_Power", record::kSourcePdos, 1, 3, K::kBool},
    {"Unconstrained_Power", record::kSinkPdos, 1, 3, K::kBool},
    {"VCONN_Swap_To_On_Supported", record::kPortConfiguration, 0, 5, K::kBool},
    {"VCONN_Swap_To_Off_Supported", record::kPortConfiguration, 0, 5, K::kBool},
    // USB Type-C fields.
    {"Type_C_Implements_Try_SRC", record::kPortConfiguration, 0, 1, K::kBool},
    {"Type_C_Implements_Try_SNK", record::kPortConfiguration, 0, 2, K::kBool},
    {"Type_C_Supports_Audio_Accessory", record::kPortConfiguration, 0, 7, K::kBool},
    {"Type_C_Sources_VCONN", record::kPortConfiguration, 0, 6, K::kBool},
    // Source and sink fields. "May be cleared" is the USB Suspend Supported flag's inverse.
    {"USB_Suspend_May_Be_Cleared", record::kSourcePdos, 1, 2, K::kBoolInverted},
    {"Higher_Capability_Set", record::kSinkPdos, 1, 2, K::kBool},
    {"FR_Swap_Reqd_Type_C_Current_As_Initial_Source", record::kSinkPdos, 1, 6, K::kChoice,
     kFrSwapCurrent},
    // Dual-role fields: the port accepts a power role swap in either role or in none.
    {"Accepts_PR_Swap_As_Src", record::kPortConfiguration, 0, 3, K::kBool},
    {"Accepts_PR_Swap_As_Snk", record::kPortConfiguration, 0, 3, K::kBool},
    // SOP Discover Identity.
    {"XID_SOP", record::kIdentity, 2, 0, K::kHex, {}, 8},
    {"Data_Capable_As_USB_Host_SOP", record::kIdentity, 1, 0, K::kBool},
    {"Data_Capable_As_USB_Device_SOP", record::kIdentity, 1, 1, K::kBool},
    {"Product_Type_UFP_SOP", record::kIdentity, 1, 2, K::kChoice, kUfpProductType},
    {"Product_Type_DFP_SOP", record::kIdentity, 1, 4, K::kChoice, kDfpProductType},
    {"Modal_Operation_Supported_SOP", record::kIdentity, 1, 3, K::kBool},
    {"USB_VID_SOP", record::kIdentity, 1, 5, K::kHex, {}, 4},
    {"PID_SOP", record::kIdentity, 3, 0, K::kHex, {}, 4},
    {"bcdDevice_SOP", record::kIdentity, 3, 1, K::kHex, {}, 4},
    // Alternate Mode Adapter VDO.
    {"AMA_HW_Vers", record::kIdentity, 4, 0, K::kHex, {}, 1},
    {"AMA_FW_Vers", record::kIdentity, 4, 1, K::kHex, {}, 1},
    {"AMA_VCONN_Power", record::kIdentity, 4, 2, K::kChoice, kAmaVconnPower},
    {"AMA_VCONN_Reqd", record::kIdentity, 4, 3, K::kBool},
    // Bit 3 of the AMA VDO is set when the adapter needs VBUS.
    {"AMA_VBUS_Reqd", record::kIdentity, 4, 4, K::kBool},
    {"AMA_Superspeed_Support", record::kIdentity, 4, 5, K::kChoice, kAmaSuperspeed},
    // Cable plug (SOP'): the USB PD 3.0 identity first, the USB PD 2.0 one where it says more.
    {"XID", record::kCableIdentity, 2, 0, K::kHex, {}, 8},
    {"XID", record::kCableIdentityPd2, 2, 0, K::kHex, {}, 8},
    {"Data_Capable_As_USB_Host", record::kCableIdentity, 1, 0, K::kBool},
    {"Data_Capable_As_USB_Host", record::kCableIdentityPd2, 1, 0, K::kBool},
    {"Data_Capable_As_USB_Device", record::kCableIdentity, 1, 1, K::kBool},
    {"Data_Capable_As_USB_Device", record::kCableIdentityPd2, 1, 1, K::kBool},
    {"Product_Type", record::kCableIdentity, 1, 2, K::kChoice, kCableProductType},
    {"Product_Type", record::kCableIdentityPd2, 1, 2, K::kChoice, kCableProductType},
    {"Modal_Operation_Supported", record::kCableIdentity, 1, 3, K::kBool},
    {"Modal_Operation_Supported", record::kCableIdentityPd2, 1, 3, K::kBool},
    {"USB_VID", record::kCableIdentity, 1, 5, K::kHex, {}, 4},
    {"USB_VID", record::kCableIdentityPd2, 1, 5, K::kHex, {}, 4},
    {"PID", record::kCableIdentity, 3, 0, K::kHex, {}, 4},
    {"PID", record::kCableIdentityPd2, 3, 0, K::kHex, {}, 4},
    {"bcdDevice", record::kCableIdentity, 3, 1, K::kHex, {}, 4},
    {"bcdDevice", record::kCableIdentityPd2, 3, 1, K::kHex, {}, 4},
    {"Cable_HW_Vers", record::kCableIdentity, 5, 0, K::kHex, {}, 1},
    {"Cable_HW_Vers", record::kCableIdentity, 6, 0, K::kHex, {}, 1},
    {"Cable_HW_Vers", record::kCableIdentityPd2, 5, 0, K::kHex, {}, 1},
    {"Cable_HW_Vers", record::kCableIdentityPd2, 6, 0, K::kHex, {}, 1},
    {"Cable_FW_Vers", record::kCableIdentity, 5, 1, K::kHex, {}, 1},
    {"Cable_FW_Vers", record::kCableIdentity, 6, 1, K::kHex, {}, 1},
    {"Cable_FW_Vers", record::kCableIdentityPd2, 5, 1, K::kHex, {}, 1},
    {"Cable_FW_Vers", record::kCableIdentityPd2, 6, 1, K::kHex, {}, 1},
    {"Type_C_To_Type_A_B_C", record::kCableIdentityPd2, 5, 2, K::kChoice, kPlugToTypeABC},
    {"Type_C_To_Type_A_B_C", record::kCableIdentityPd2, 6, 2, K::kChoice, kPlugToTypeABC},
    {"Type_C_To_Type_C_Capt_Vdm_V2", record::kCableIdentity, 5, 3, K::kChoice, kPlugToTypeC},
    {"Type_C_To_Type_C_Capt_Vdm_V2", record::kCableIdentity, 6, 3, K::kChoice, kPlugToTypeC},
    {"Cable_Latency", record::kCableIdentity, 5, 4, K::kChoice, kCableLatency},
    {"Cable_Latency", record::kCableIdentity, 6, 4, K::kChoice, kCableLatency},
    {"Cable_Latency", record::kCableIdentityPd2, 5, 3, K::kChoice, kCableLatency},
    {"Cable_Latency", record::kCableIdentityPd2, 6, 3, K::kChoice, kCableLatency},
    {"Cable_Termination_Type", record::kCableIdentity, 5, 5, K::kChoice, kCableTermination},
    {"Cable_Termination_Type", record::kCableIdentity, 6, 5, K::kChoice, kCableTermination},
    {"Cable_Termination_Type", record::kCableIdentityPd2, 5, 4, K::kChoice, kCableTermination},
    {"Cable_Termination_Type", record::kCableIdentityPd2, 6, 4, K::kChoice, kCableTermination},
    {"Cable_VBUS_Current", record::kCableIdentity, 5, 7, K::kChoice, kCableVbusCurrent},
    {"Cable_VBUS_Current", record::kCableIdentity, 6, 9, K::kChoice, kCableVbusCurrent},
    {"Cable_VBUS_Current", record::kCableIdentityPd2, 5, 9, K::kChoice, kCableVbusCurrent},
    {"Cable_VBUS_Current", record::kCableIdentityPd2, 6, 9, K::kChoice, kCableVbusCurrent},
    {"VBUS_Through_Cable", record::kCableIdentity, 6, 10, K::kBool},
    {"VBUS_Through_Cable", record::kCableIdentityPd2, 5, 10, K::kBool},
    {"VBUS_Through_Cable", record::kCableIdentityPd2, 6, 10, K::kBool},
    {"Cable_Superspeed_Support", record::kCableIdentityPd2, 5, 11, K::kChoice, kCableSuperspeed},
    {"Cable_Superspeed_Support", record::kCableIdentityPd2, 6, 12, K::kChoice, kCableSuperspeed},
    {"Cable_USB_Highest_Speed", record::kCableIdentity, 5, 8, K::kChoice, kCableHighestSpeed},
    {"Cable_USB_Highest_Speed", record::kCableIdentity, 6, 12, K::kChoice, kCableHighestSpeed},
    {"Max_VBUS_Voltage_Vdm_V2", record::kCableIdentity, 5, 6, K::kChoice, kMaxVbusVoltage},
    {"Max_VBUS_Voltage_Vdm_V2", record::kCableIdentity, 6, 6, K::kChoice, kMaxVbusVoltage},
    // Active cable fields.
    {"Cable_SOP_PP_Controller", record::kCableIdentity, 6, 11, K::kBool},
    {"Cable_SOP_PP_Controller", record::kCableIdentityPd2, 6, 11, K::kBool},
    {"SBU_Supported", record::kCableIdentity, 6, 7, K::kBoolInverted},
    {"SBU_Type", record::kCableIdentity, 6, 8, K::kChoice, kSbuType},
};

// Per-PDO values of a fixed source PDO (sub-index 1), rows 6 to 8. The same PDO's flag rows (2, 3,
// 4) sit in kComponentFields because the VIF states them once per component.
constexpr VifField kSrcFixed[] = {
    {"Src_PDO_Peak_Current", record::kSourcePdos, 1, 6, K::kChoice, kPeakCurrent},
    {"Src_PDO_Voltage", record::kSourcePdos, 1, 7, K::kMilliVolt},
    {"Src_PDO_Max_Current", record::kSourcePdos, 1, 8, K::kMilliAmp},
};
// Entries follow the VIF's element order while row gives the catalogue position. That is why the
// minimum voltage (row 2) is listed before the maximum (row 1).
constexpr VifField kSrcBattery[] = {
    {"Src_PDO_Min_Voltage", record::kSourcePdos, 2, 2, K::kMilliVolt},
    {"Src_PDO_Max_Voltage", record::kSourcePdos, 2, 1, K::kMilliVolt},
    {"Src_PDO_Max_Power", record::kSourcePdos, 2, 3, K::kMilliWatt},
};
// Variable source PDO: same element order as battery, with current in 10 mA units in place of
// power.
constexpr VifField kSrcVariable[] = {
    {"Src_PDO_Min_Voltage", record::kSourcePdos, 3, 2, K::kMilliVolt},
    {"Src_PDO_Max_Voltage", record::kSourcePdos, 3, 1, K::kMilliVolt},
    {"Src_PDO_Max_Current", record::kSourcePdos, 3, 3, K::kMilliAmp},
};
// Fixed sink PDO: voltage row 7 and operational current row 8, as in the fixed source PDO.
constexpr VifField kSnkFixed[] = {
    {"Snk_PDO_Voltage", record::kSinkPdos, 1, 7, K::kMilliVolt},
    {"Snk_PDO_Op_Current", record::kSinkPdos, 1, 8, K::kMilliAmp},
};
// Battery sink PDO: operational power is in 250 mW units.
constexpr VifField kSnkBattery[] = {
    {"Snk_PDO_Min_Voltage", record::kSinkPdos, 2, 2, K::kMilliVolt},
    {"Snk_PDO_Max_Voltage", record::kSinkPdos, 2, 1, K::kMilliVolt},
    {"Snk_PDO_Op_Power", record::kSinkPdos, 2, 3, K::kMilliWatt},
};
// Variable sink PDO: min/max voltage and operational current.
constexpr VifField kSnkVariable[] = {
    {"Snk_PDO_Min_Voltage", record::kSinkPdos, 3, 2, K::kMilliVolt},
    {"Snk_PDO_Max_Voltage", record::kSinkPdos, 3, 1, K::kMilliVolt},
    {"Snk_PDO_Op_Current", record::kSinkPdos, 3, 3, K::kMilliAmp},
};

// Indexed by the VIF supply type value, which is the PDO sub-index less one: value 2 (sub-index 3)
// gives "Variable (non-battery)".
constexpr std::string_view kSupplyTypes[] = {"Fixed", "Battery", "Variable (non-battery)"};

// Project units per VIF unit, and the unit's name.
struct Unit {
    // Divisor between the stored value and the VIF number. For kMilliVolt it is 50, so a stored
    // 5000 becomes VIF 100.
    uint32_t per;
    // Unit appended to the readable text; empty for kinds without a unit.
    const char* name;
};
// The default {1, ""} covers bool, choice and hex kinds, which never reach the unit arithmetic in
// ToVif or FromVif.
Unit UnitOf(VifKind kind) {
    switch (kind) {
        case K::kMilliVolt:
            return {50, "mV"};
        case K::kMilliAmp:
            return {10, "mA"};
        case K::kMilliWatt:
            return {250, "mW"};
        default:
            return {1, ""};
    }
}

// Linear search for the first entry whose stored option is `slot`; nullptr when the field has no
// VIF value for it.
const VifChoice* BySlot(std::span<const VifChoice> choices, uint32_t slot) {
    for (const VifChoice& choice : choices) {
        if (choice.slot == slot)
            return &choice;
    }
    return nullptr;
}

// Same search by VIF value. FromVif uses it to find the option to store, and ChoiceText to find
// the readable text.
const VifChoice* ByVif(std::span<const VifChoice> choices, uint32_t vif) {
    for (const VifChoice& choice : choices) {
        if (choice.vif == vif)
            return &choice;
    }
    return nullptr;
}

}  // namespace

// Accepts only unsigned decimal digits: no sign, spaces or hex prefix, and an empty text is
// refused. Ten digits at most keeps the uint64_t accumulator from overflowing, since 9999999999
// fits. Eleven digits are refused even when they stand for a small number, such as "00000000001".
std::optional<uint32_t> ReadVifNumber(std::string_view value) {
    if (value.empty() || value.size() > 10)
        return std::nullopt;
    uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still exceed 32 bits: "4294967296" is refused here.
    if (number > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

std::optional<VifValue> ToVif(const VifField& field, std::string_view slotText) {
    // Only hexadecimal fields read their stored text as hex; every other kind reads it as decimal.
    const uint32_t stored = field.kind == K::kHex ? ReadHex(slotText) : ReadDec(slotText);
    switch (field.kind) {
        case K::kBool:
        case K::kBoolInverted: {
            // A stored 2 or more is not a boolean, so the field has no VIF value.
            if (stored > 1)
                return std::nullopt;
            // The inequality acts as exclusive or: a stored 0 in a kBoolInverted field gives yes.
            // For example, SBU_Supported stored 0 gives "true" / "YES".
            const bool yes = (stored == 1) != (field.kind == K::kBoolInverted);
            return VifValue{yes ? "true" : "false", yes ? "YES" : "NO"};
        }
        case K::kChoice: {
            // Maps the stored option to its VIF entry. For Type_C_State_Machine, a stored 1 gives
            // value "0" and text "SRC".
            const VifChoice* choice = BySlot(field.choices, stored);
            if (!choice)
                return std::nullopt;
            return VifValue{std::to_string(choice->vif), std::string(choice->text)};
        }
        case K::kHex:
            // The VIF value is decimal and the text is hex padded to field.digits. A stored 0x1A2B
            // with 4 digits gives "6699" and "1A2B".
            return VifValue{std::to_string(stored), Format("%0*X", field.digits, stored)};
        case K::kMilliVolt:
        case K::kMilliAmp:
        case K::kMilliWatt: {
            const Unit unit = UnitOf(field.kind);
            // Integer division cuts toward zero. A stored 5010 mV gives VIF 100 and text "5000
            // mV", with exactly false because 5010 % 50 is 10.
            const uint32_t value = stored / unit.per;
            return VifValue{std::to_string(value), Format("%u %s", value * unit.per, unit.name),
                            stored % unit.per == 0};
        }
    }
    // Reached only for a kind value outside the enumerators handled above.
    return std::nullopt;
}

std::optional<std::string> FromVif(const VifField& field, std::string_view value,
                                   std::string_view currentText, std::string& why) {
    // Booleans are words in the VIF, so they are handled before any number parsing; only the exact
    // lowercase "true" and "false" pass.
    if (field.kind == K::kBool || field.kind == K::kBoolInverted) {
        if (value != "true" && value != "false") {
            why = "not true or false";
            return std::nullopt;
        }
        const bool yes = value == "true";
        // Inverted fields store the opposite option: "true" for SBU_Supported stores "0".
        return std::string((yes != (field.kind == K::kBoolInverted)) ? "1" : "0");
    }
    // Every remaining kind takes a plain decimal VIF number; hex fields too arrive in decimal and
    // are only written back as hex.
    const auto number = ReadVifNumber(value);
    if (!number) {
        why = "not a decimal number";
        return std::nullopt;
    }
    switch (field.kind) {
        case K::kChoice: {
            // VIF value to stored option: Type_C_State_Machine "0" (SRC) stores "1".
            const VifChoice* choice = ByVif(field.choices, *number);
            if (!choice) {
                why = "not a value of this field";
                return std::nullopt;
            }
            return std::to_string(choice->slot);
        }
        case K::kHex: {
            // The stored text's own width is kept ("0x0000" stays four digits).
            int digits = 0;
            // Skips a "0x" or "0X" prefix and counts the hex digits of what the project holds now.
            // "0x00FF" counts 4, so VIF 255 is stored as "0x00FF". Non-hex characters are not
            // counted.
            const std::string_view current = currentText.substr(
                currentText.size() > 1 && (currentText[1] == 'x' || currentText[1] == 'X') ? 2 : 0);
            for (char c : current) {
                if (HexDigit(c))
                    ++digits;
            }
            // With no hex digits in the current text, the field's own width is used. A number
            // wider than the width is not cut; it just takes more digits.
            return Format("0x%0*X", digits > 0 ? digits : field.digits, *number);
        }
        default: {
            // Multiplies in 64 bits so an overflow is seen rather than wrapped. VIF 100 for a
            // voltage stores "5000", while VIF 4294967295 with per 250 is refused as too large.
            const uint64_t project = uint64_t{*number} * UnitOf(field.kind).per;
            if (project > 0xFFFFFFFFu) {
                why = "too large";
                return std::nullopt;
            }
            return std::to_string(project);
        }
    }
}

// The whole component table, walked in order by the importer's Rules.
std::span<const VifField> VifComponentFields() {
    return kComponentFields;
}

// Any identifier other than the sink capabilities is treated as source. Sub-indices outside 1 to 3
// give an empty span, so callers find no fields.
std::span<const VifField> VifPdoFields(int identifier, int subIndex) {
    const bool sink = identifier == record::kSinkPdos;
    switch (subIndex) {
        case 1:
            return sink ? std::span<const VifField>(kSnkFixed) : kSrcFixed;
        case 2:
            return sink ? std::span<const VifField>(kSnkBattery) : kSrcBattery;
        case 3:
            return sink ? std::span<const VifField>(kSnkVariable) : kSrcVariable;
        default:
            return {};
    }
}

// Any identifier other than the sink capabilities gets the source element name.
std::string_view VifSupplyTypeElement(int identifier) {
    return identifier == record::kSinkPdos ? "Snk_PDO_Supply_Type" : "Src_PDO_Supply_Type";
}

// Out-of-range supply types (3 and above) give an empty view rather than reading past the array.
std::string_view VifSupplyTypeText(uint32_t vifValue) {
    return vifValue < std::size(kSupplyTypes) ? kSupplyTypes[vifValue] : std::string_view();
}

std::span<const VifChoice> VifProductTypes() {
    return kVifProductTypes;
}
std::span<const VifChoice> CertificationTypes() {
    return kCertificationTypes;
}
std::span<const VifChoice> ConnectorTypes() {
    return kConnectorTypes;
}

// Empty view when `vif` is not in `choices`.
std::string_view ChoiceText(std::span<const VifChoice> choices, uint32_t vif) {
    const VifChoice* choice = ByVif(choices, vif);
    return choice ? choice->text : std::string_view();
}

}  // namespace ktp

namespace ktp {

namespace {

// Bit position and width of each DisplayPort Mode row in the mode VDO.
struct ModeBits {
    // Lowest bit of the row in the mode VDO.
    int shift;
    // Number of bits the row holds; a row value must stay below 1 << width.
    int width;
};
// One entry per row, in row order. Bits 4-5, 14-15 and 22-31 belong to no row and appear in
// DisplayPortModeRows' unheld mask.
constexpr std::array<ModeBits, kDisplayPortModeRows> kModeBits = {{
    {0, 2},
    {2, 1},
    {3, 1},
    {6, 1},
    {7, 1},
    {8, 1},
    {9, 1},
    {10, 1},
    {11, 1},
    {12, 1},
    {13, 1},
    {16, 1},
    {17, 1},
    {18, 1},
    {19, 1},
    {20, 1},
    {21, 1},
}};

}  // namespace

// Packs each row into its bits. The loop stops at the shorter of the table and `rows`, so missing
// rows leave their bits zero. On success `tooWide` is not written.
std::optional<uint32_t> DisplayPortModeVdo(std::span<const uint32_t> rows, int& tooWide) {
    uint32_t vdo = 0;
    for (size_t i = 0; i < kModeBits.size() && i < rows.size(); ++i) {
        const uint32_t top = (1u << kModeBits[i].width) - 1;
        // `top` is the largest value the row can hold: 3 for the 2-bit row 0, 1 for every other
        // row. A row 1 value of 2 sets tooWide to 1 and returns nullopt.
        if (rows[i] > top) {
            tooWide = static_cast<int>(i);
            return std::nullopt;
        }
        // Rows do not overlap in kModeBits, so OR-ing them cannot disturb another row.
        vdo |= rows[i] << kModeBits[i].shift;
    }
    return vdo;
}

// Unpacks each row and removes its bits from `unheld`. For vdo 0x31, row 0 is 1 and unheld becomes
// 0x30, because bits 4 and 5 belong to no row. When `rows` is shorter than the table, the bits of
// the missing rows also stay in unheld.
void DisplayPortModeRows(uint32_t vdo, std::span<uint32_t> rows, uint32_t& unheld) {
    unheld = vdo;
    for (size_t i = 0; i < kModeBits.size() && i < rows.size(); ++i) {
        const uint32_t top = (1u << kModeBits[i].width) - 1;
        rows[i] = (vdo >> kModeBits[i].shift) & top;
        unheld &= ~(top << kModeBits[i].shift);
    }
}

}  // namespace ktp
