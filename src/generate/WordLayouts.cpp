// SPDX-License-Identifier: Apache-2.0
#include "generate/WordLayouts.h"

#include <algorithm>

#include "base/Text.h"

namespace ktp {

namespace {

using B = FieldBase;

// Builds a mask of the low `width` bits, e.g. 10 gives 0x3FF and 0 gives 0; widths of 32 and up
// are answered with all ones directly, because shifting 1u by 32 is undefined in C++.
uint32_t WidthMask(int width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Reads the slot text the field names and parses it in the field's base; the value is the raw slot
// number, before any division by the field's unit.
uint32_t ReadSlot(const SlotTexts& slots, const WordField& field) {
    const std::string& text = slots[static_cast<size_t>(field.slot)];
    return field.base == B::kHex ? ReadHex(text) : ReadDec(text);
}

// Power data objects (USB PD Source_Capabilities / Sink_Capabilities).
constexpr WordField kFixedSource[] = {
    {"Maximum Current", 10, B::kDec, 0, 10, 10, 0, "mA"},
    {"Voltage", 9, B::kDec, 10, 10, 50, 0, "mV"},
    {"Peak Current", 8, B::kDec, 20, 2},
    {"Dual-Role Data", 7, B::kDec, 25, 1},
    {"USB Communications Capable", 6, B::kDec, 26, 1},
    {"Unconstrained Power", 5, B::kDec, 27, 1},
    {"USB Suspend Supported", 4, B::kDec, 28, 1},
    {"Dual-Role Power", 3, B::kDec, 29, 1},
    {"Supply Type", 2, B::kDec, 30, 2},
};
// The fields are {name, slot, base, shift, width, unit, maskBits, unitName}; slots count down
// while shifts count up. In the sink word, Fast Role Swap starts at bit 23, so bits 22-20 belong
// to no field and UnassignedBits reports them.
constexpr WordField kFixedSink[] = {
    {"Operational Current", 10, B::kDec, 0, 10, 10, 0, "mA"},
    {"Voltage", 9, B::kDec, 10, 10, 50, 0, "mV"},
    {"Fast Role Swap Required Current", 8, B::kDec, 23, 2},
    {"Dual-Role Data", 7, B::kDec, 25, 1},
    {"USB Communications Capable", 6, B::kDec, 26, 1},
    {"Unconstrained Power", 5, B::kDec, 27, 1},
    {"Higher Capability", 4, B::kDec, 28, 1},
    {"Dual-Role Power", 3, B::kDec, 29, 1},
    {"Supply Type", 2, B::kDec, 30, 2},
};
// Power is kept in 250 mW steps: 15000 mW is written as 60 in bits 9-0.
constexpr WordField kBattery[] = {
    {"Maximum Allowable Power", 5, B::kDec, 0, 10, 250, 0, "mW"},
    {"Minimum Voltage", 4, B::kDec, 10, 10, 50, 0, "mV"},
    {"Maximum Voltage", 3, B::kDec, 20, 10, 50, 0, "mV"},
    {"Supply Type", 2, B::kDec, 30, 2},
};
constexpr WordField kVariable[] = {
    {"Maximum Current", 5, B::kDec, 0, 10, 10, 0, "mA"},
    {"Minimum Voltage", 4, B::kDec, 10, 10, 50, 0, "mV"},
    {"Maximum Voltage", 3, B::kDec, 20, 10, 50, 0, "mV"},
    {"Supply Type", 2, B::kDec, 30, 2},
};
// A sink asks for what it uses: the same bits, named as the sink's objects name them.
constexpr WordField kBatterySink[] = {
    {"Operational Power", 5, B::kDec, 0, 10, 250, 0, "mW"},
    {"Minimum Voltage", 4, B::kDec, 10, 10, 50, 0, "mV"},
    {"Maximum Voltage", 3, B::kDec, 20, 10, 50, 0, "mV"},
    {"Supply Type", 2, B::kDec, 30, 2},
};
constexpr WordField kVariableSink[] = {
    {"Operational Current", 5, B::kDec, 0, 10, 10, 0, "mA"},
    {"Minimum Voltage", 4, B::kDec, 10, 10, 50, 0, "mV"},
    {"Maximum Voltage", 3, B::kDec, 20, 10, 50, 0, "mV"},
    {"Supply Type", 2, B::kDec, 30, 2},
};

// Vendor defined objects (USB PD Discover Identity).
constexpr WordField kIdHeader[] = {
    {"USB Vendor ID", 7, B::kHex, 0, 16},
    {"Product Type (DFP)", 6, B::kDec, 23, 3},
    {"Modal Operation Supported", 5, B::kDec, 26, 1},
    {"Product Type (UFP)", 4, B::kDec, 27, 3},
    {"USB Communications Capable as USB Device", 3, B::kDec, 30, 1},
    {"USB Communications Capable as USB Host", 2, B::kDec, 31, 1},
};
// A cable plug answers with the same word; bits 29-27 are its product type as a cable plug.
constexpr WordField kCableIdHeader[] = {
    {"USB Vendor ID", 7, B::kHex, 0, 16},
    {"Product Type (DFP)", 6, B::kDec, 23, 3},
    {"Modal Operation Supported", 5, B::kDec, 26, 1},
    {"Product Type (Cable Plug)", 4, B::kDec, 27, 3},
    {"USB Communications Capable as USB Device", 3, B::kDec, 30, 1},
    {"USB Communications Capable as USB Host", 2, B::kDec, 31, 1},
};
constexpr WordField kCertStat[] = {
    {"XID", 2, B::kHex, 0, 32},
};
constexpr WordField kProduct[] = {
    {"bcdDevice", 3, B::kHex, 0, 16},
    {"USB Product ID", 2, B::kHex, 16, 16},
};
constexpr WordField kAma[] = {
    {"USB Highest Speed", 7, B::kDec, 0, 3}, {"VBUS Required", 6, B::kDec, 3, 1},
    {"VCONN Required", 5, B::kDec, 4, 1},    {"VCONN Power", 4, B::kDec, 5, 3},
    {"Firmware Version", 3, B::kHex, 24, 4}, {"HW Version", 2, B::kHex, 28, 4},
};
constexpr WordField kPassiveCable3[] = {
    {"USB Highest Speed", 10, B::kDec, 0, 3},
    {"VBUS Current Handling Capability", 9, B::kDec, 5, 2},
    {"Maximum VBUS Voltage", 8, B::kDec, 9, 2},
    {"Cable Termination Type", 7, B::kDec, 11, 2},
    {"Cable Latency", 6, B::kDec, 13, 4},
    {"USB Type-C plug to USB Type-C/Captive", 5, B::kDec, 18, 2},
    {"VDO Version", 4, B::kDec, 21, 3},
    {"Firmware Version", 3, B::kHex, 24, 4},
    {"HW Version", 2, B::kHex, 28, 4},
};
// SOP'' Controller Present has width 1 but maskBits 5, so EncodeWord keeps five bits of its value
// and a value such as 3 also sets bit 4 (VBUS Through Cable). FieldTooWide still judges it by its
// one-bit width and flags any value above 1.
constexpr WordField kActiveCable3[] = {
    // USB Highest Speed came last to the lists, so it sits in the last slot; projects saved
    // before it have no value there and keep their bytes (0: USB 2.0 only). The parameter at
    // bit 3 is cut to five bits, as it always was.
    {"USB Highest Speed", 14, B::kDec, 0, 3},
    {"SOP'' Controller Present", 13, B::kDec, 3, 1, 1, 5},
    {"VBUS Through Cable", 12, B::kDec, 4, 1},
    {"VBUS Current Handling Capability", 11, B::kDec, 5, 2},
    {"SBU Type", 10, B::kDec, 7, 1},
    {"SBU Supported", 9, B::kDec, 8, 1},
    {"Maximum VBUS Voltage", 8, B::kDec, 9, 2},
    {"Cable Termination Type", 7, B::kDec, 11, 2},
    {"Cable Latency", 6, B::kDec, 13, 4},
    {"Connector Type", 5, B::kDec, 18, 2},
    {"VDO Version", 4, B::kHex, 21, 3},
    {"Firmware Version", 3, B::kHex, 24, 4},
    {"HW Version", 2, B::kHex, 28, 4},
};
// No field covers bit 3 or bits 23-20 of this word; whatever stands there comes back from
// UnassignedBits.
constexpr WordField kPassiveCable2[] = {
    {"USB SuperSpeed Signaling Support", 13, B::kDec, 0, 3},
    {"VBUS Through Cable", 12, B::kDec, 4, 1},
    {"VBUS Current Handling Capability", 11, B::kDec, 5, 2},
    {"SSRX2 Directionality Support", 10, B::kDec, 7, 1},
    {"SSRX1 Directionality Support", 9, B::kDec, 8, 1},
    {"SSTX2 Directionality Support", 8, B::kDec, 9, 1},
    {"SSTX1 Directionality Support", 7, B::kDec, 10, 1},
    {"Cable Termination Type", 6, B::kDec, 11, 2},
    {"Cable Latency", 5, B::kDec, 13, 4},
    {"USB Type-C plug to USB Type-A/B/C/Captive", 4, B::kDec, 18, 2},
    {"Firmware Version", 3, B::kHex, 24, 4},
    {"HW Version", 2, B::kHex, 28, 4},
};
constexpr WordField kActiveCable2[] = {
    {"USB SuperSpeed Signaling Support", 14, B::kDec, 0, 3},
    {"SOP'' Controller Present", 13, B::kDec, 3, 1},
    {"VBUS Through Cable", 12, B::kDec, 4, 1},
    {"VBUS Current Handling Capability", 11, B::kDec, 5, 2},
    {"SSRX2 Directionality Support", 10, B::kDec, 7, 1},
    {"SSRX1 Directionality Support", 9, B::kDec, 8, 1},
    {"SSTX2 Directionality Support", 8, B::kDec, 9, 1},
    {"SSTX1 Directionality Support", 7, B::kDec, 10, 1},
    {"Cable Termination Type", 6, B::kDec, 11, 2},
    {"Cable Latency", 5, B::kDec, 13, 4},
    {"USB Type-C plug to USB Type-A/B/C/Captive", 4, B::kDec, 18, 2},
    {"Firmware Version", 3, B::kHex, 24, 4},
    {"HW Version", 2, B::kHex, 28, 4},
};

// Port configuration word (0x07): the Type-C role and the swaps the port accepts.
constexpr WordField kSetting07[] = {
    {"Power Role", 2, B::kDec, 0, 2},     {"Try.SRC", 3, B::kDec, 2, 1},
    {"Try.SNK", 4, B::kDec, 3, 1},        {"Accept PR_Swap", 5, B::kDec, 4, 1},
    {"Accept DR_Swap", 6, B::kDec, 5, 1}, {"Accept VCONN_Swap", 7, B::kDec, 6, 1},
    {"VCONN Source", 8, B::kDec, 7, 1},   {"Accessory Support", 9, B::kDec, 8, 1},
};
// DisplayPort capabilities word (0x08, 0x0D), as the DisplayPort alternate mode's Discover
// Modes answer carries it. Bits 15-8 and 23-16 hold pin assignments A to F; which role each
// byte describes depends on Receptacle Indication (bit 6): a receptacle lists its DFP_D pin
// assignments in bits 15-8, a plug its UFP_D pin assignments. Bits 5-4 and 15-14 are reserved;
// pin assignment F of bits 23-16 came last to the lists and so has the last slot.
constexpr WordField kSetting08[] = {
    {"Port Capability", 2, B::kDec, 0, 2},
    {"DP v1.3 Signaling", 3, B::kDec, 2, 1},
    {"USB Gen 2 Signaling", 4, B::kDec, 3, 1},
    {"Receptacle Indication", 5, B::kDec, 6, 1},
    {"USB 2.0 Signaling Not Used", 6, B::kDec, 7, 1},
    {"Pin Assignment A (DFP_D receptacle or UFP_D plug)", 7, B::kDec, 8, 1},
    {"Pin Assignment B (DFP_D receptacle or UFP_D plug)", 8, B::kDec, 9, 1},
    {"Pin Assignment C (DFP_D receptacle or UFP_D plug)", 9, B::kDec, 10, 1},
    {"Pin Assignment D (DFP_D receptacle or UFP_D plug)", 10, B::kDec, 11, 1},
    {"Pin Assignment E (DFP_D receptacle or UFP_D plug)", 11, B::kDec, 12, 1},
    {"Pin Assignment F (DFP_D receptacle or UFP_D plug)", 12, B::kDec, 13, 1},
    {"Pin Assignment A (UFP_D receptacle or DFP_D plug)", 13, B::kDec, 16, 1},
    {"Pin Assignment B (UFP_D receptacle or DFP_D plug)", 14, B::kDec, 17, 1},
    {"Pin Assignment C (UFP_D receptacle or DFP_D plug)", 15, B::kDec, 18, 1},
    {"Pin Assignment D (UFP_D receptacle or DFP_D plug)", 16, B::kDec, 19, 1},
    {"Pin Assignment E (UFP_D receptacle or DFP_D plug)", 17, B::kDec, 20, 1},
    {"Pin Assignment F (UFP_D receptacle or DFP_D plug)", 18, B::kDec, 21, 1},
};

// Each layout pairs a display name with its field list and a script key; the field arrays are
// constexpr statics, so pointers to layouts and fields stay valid for the whole program.
constexpr WordLayout kFixedSourceLayout{"Fixed Supply PDO (source)", kFixedSource,
                                        "fixed-supply-pdo"};
constexpr WordLayout kFixedSinkLayout{"Fixed Supply PDO (sink)", kFixedSink,
                                      "fixed-supply-pdo-sink"};
constexpr WordLayout kBatteryLayout{"Battery Supply PDO", kBattery, "battery-supply-pdo"};
constexpr WordLayout kVariableLayout{"Variable Supply PDO", kVariable, "variable-supply-pdo"};
constexpr WordLayout kBatterySinkLayout{"Battery Supply PDO (sink)", kBatterySink,
                                        "battery-supply-pdo-sink"};
constexpr WordLayout kVariableSinkLayout{"Variable Supply PDO (sink)", kVariableSink,
                                         "variable-supply-pdo-sink"};
constexpr WordLayout kIdHeaderLayout{"ID Header VDO", kIdHeader, "id-header"};
constexpr WordLayout kCableIdHeaderLayout{"ID Header VDO (cable plug)", kCableIdHeader,
                                          "id-header-cable-plug"};
constexpr WordLayout kCertStatLayout{"Cert Stat VDO", kCertStat, "cert-stat"};
constexpr WordLayout kProductLayout{"Product VDO", kProduct, "product"};
constexpr WordLayout kAmaLayout{"AMA VDO", kAma, "ama"};
// The AMC layout reads the very same fields as the AMA layout; only its name and key differ.
constexpr WordLayout kAmcLayout{"AMC VDO", kAma, "amc"};
constexpr WordLayout kPassiveCable3Layout{"Passive Cable VDO (USB PD 3.0)", kPassiveCable3,
                                          "passive-cable-pd3"};
constexpr WordLayout kActiveCable3Layout{"Active Cable VDO 1 (USB PD 3.0)", kActiveCable3,
                                         "active-cable-1-pd3"};
constexpr WordLayout kPassiveCable2Layout{"Passive Cable VDO (USB PD 2.0)", kPassiveCable2,
                                          "passive-cable-pd2"};
constexpr WordLayout kActiveCable2Layout{"Active Cable VDO (USB PD 2.0)", kActiveCable2,
                                         "active-cable-pd2"};
// Unlike the PDO and VDO tables, the setting words take slots in rising order with their shifts.
constexpr WordLayout kSetting07Layout{"Port configuration word", kSetting07, "port-configuration"};
constexpr WordLayout kSetting08Layout{"DisplayPort capabilities word", kSetting08,
                                      "displayport-capabilities"};

}  // namespace

// The word starts at zero and each field is ORed in, so the order of fields in the table does not
// change the result.
uint32_t EncodeWord(const WordLayout& layout, const SlotTexts& slots) {
    uint32_t word = 0;
    for (const WordField& field : layout.fields) {
        // Integer division drops the remainder: 5049 mV with a 50 mV unit becomes 100, the same as
        // 5000 mV.
        uint32_t value = ReadSlot(slots, field) / field.unit;
        if (field.maskBits != 0)
            value &= WidthMask(field.maskBits);
        // An unmasked value wider than its field is ORed into the bits above it, and bits shifted
        // past bit 31 are lost. Example: 3000 mA and 5000 mV give 300 | 100 << 10 = 0x1912C.
        word |= value << field.shift;
    }
    return word;
}

uint32_t FieldMaximum(const WordField& field) {
    // Computed in 64 bits so that a 32-bit field with unit 1 does not overflow: (0xFFFFFFFF + 1) *
    // 1 - 1. For ten bits of 10 mA it gives 1024 * 10 - 1 = 10239 mA.
    const uint64_t top = (uint64_t{WidthMask(field.width)} + 1) * field.unit - 1;
    // The result is clamped to 32 bits before narrowing.
    return static_cast<uint32_t>(std::min<uint64_t>(top, 0xFFFFFFFFu));
}

// Fields are tried in table order, not bit order, so the one returned is the first in the list
// that overflows; maskBits are not taken into account, only the width.
const WordField* FieldTooWide(const WordLayout& layout, const SlotTexts& slots) {
    for (const WordField& field : layout.fields) {
        if (ReadSlot(slots, field) > FieldMaximum(field))
            return &field;
    }
    return nullptr;
}

// Inverse of EncodeWord for values that fit: each field's bits are masked and multiplied back by
// the unit.
SlotNumbers DecodeWord(const WordLayout& layout, uint32_t word) {
    // Zero-initialized, so every slot no field reads, such as slot 1 (the count), comes back as 0.
    SlotNumbers numbers{};
    for (const WordField& field : layout.fields) {
        // A masked field gives back only its width bits. Values lose what the unit division
        // dropped, so 5049 mV returns as 5000.
        numbers[static_cast<size_t>(field.slot)] =
            ((word >> field.shift) & WidthMask(field.width)) * field.unit;
    }
    return numbers;
}

// Collects every field's width-bit mask at its shift and returns the word's bits outside them.
uint32_t UnassignedBits(const WordLayout& layout, uint32_t word) {
    uint32_t covered = 0;
    for (const WordField& field : layout.fields)
        covered |= WidthMask(field.width) << field.shift;
    return word & ~covered;
}

// Identifier 0x01 picks the sink's names; every other identifier, not only 0x00, gets the source
// layouts.
const WordLayout* PdoLayout(uint32_t identifier, uint32_t subIndex) {
    switch (subIndex) {
        case 1:
            return identifier == 0x01 ? &kFixedSinkLayout : &kFixedSourceLayout;
        case 2:
            return identifier == 0x01 ? &kBatterySinkLayout : &kBatteryLayout;
        case 3:
            return identifier == 0x01 ? &kVariableSinkLayout : &kVariableLayout;
        // Sub-indices 0 and 4 and up have no layout.
        default:
            return nullptr;
    }
}

// Identifier 0x0C selects the USB PD 2.0 cable words for sub-indices 5 and 6; any other identifier
// gets the USB PD 3.0 ones.
const WordLayout* VdoLayout(uint32_t identifier, uint32_t subIndex) {
    const bool usbPd2Cable = identifier == 0x0C;
    switch (subIndex) {
        case 1:
            // Only identifier 0x02 reads the plain ID Header; 0x0B, 0x0C and any other identifier
            // read bits 29-27 as a cable plug's product type.
            return identifier == 0x02 ? &kIdHeaderLayout : &kCableIdHeaderLayout;
        case 2:
            return &kCertStatLayout;
        case 3:
            return &kProductLayout;
        case 4:
            return &kAmaLayout;
        case 5:
            return usbPd2Cable ? &kPassiveCable2Layout : &kPassiveCable3Layout;
        case 6:
            return usbPd2Cable ? &kActiveCable2Layout : &kActiveCable3Layout;
        case 7:
            return &kAmcLayout;
        default:
            return nullptr;
    }
}

// Dispatches on the identifier to the PDO, VDO or setting layouts, then finds the field that reads
// `slot`; identifiers outside these groups yield nullptr.
const WordField* EncodedField(uint32_t identifier, uint32_t subIndex, int slot) {
    const WordLayout* layout = nullptr;
    if (identifier == 0x00 || identifier == 0x01)
        layout = PdoLayout(identifier, subIndex);
    else if (identifier == 0x02 || identifier == 0x0B || identifier == 0x0C)
        layout = VdoLayout(identifier, subIndex);
    else if (identifier == 0x07 || ((identifier == 0x08 || identifier == 0x0D) && subIndex == 1))
        layout = SettingLayout(identifier);
    if (layout == nullptr)
        return nullptr;
    // The first field whose slot matches is returned; no shown layout gives two fields the same
    // slot.
    for (const WordField& field : layout->fields) {
        if (field.slot == slot)
            return &field;
    }
    return nullptr;
}

// Identifiers 0x08 and 0x0D share one DisplayPort capabilities layout; SettingLayout does not
// check the sub-index, so the 0x08 and 0x0D sub-index test lives in EncodedField.
const WordLayout* SettingLayout(uint32_t identifier) {
    if (identifier == 0x07)
        return &kSetting07Layout;
    if (identifier == 0x08 || identifier == 0x0D)
        return &kSetting08Layout;
    // Any other identifier has no setting word.
    return nullptr;
}

}  // namespace ktp
