// SPDX-License-Identifier: Apache-2.0
#include "generate/WordLayouts.h"

#include <algorithm>

#include "base/Text.h"

namespace ktp {

namespace {

using B = FieldBase;

uint32_t WidthMask(int width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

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
    {"Product Type (UFP/Cable Plug)", 4, B::kDec, 27, 3},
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
constexpr WordField kActiveCable3[] = {
    // Bits 2-0 (USB Highest Speed) carry no value in this word; the parameter placed at bit 3
    // is cut to five bits.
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

// Firmware settings: the fields are named by the parameter they come from.
constexpr WordField kSetting07[] = {
    {"Parameter 1", 2, B::kDec, 0, 2}, {"Parameter 2", 3, B::kDec, 2, 1},
    {"Parameter 3", 4, B::kDec, 3, 1}, {"Parameter 4", 5, B::kDec, 4, 1},
    {"Parameter 5", 6, B::kDec, 5, 1}, {"Parameter 6", 7, B::kDec, 6, 1},
    {"Parameter 7", 8, B::kDec, 7, 1}, {"Parameter 8", 9, B::kDec, 8, 1},
};
constexpr WordField kSetting08[] = {
    {"Parameter 1", 2, B::kDec, 0, 2},    {"Parameter 2", 3, B::kDec, 2, 1},
    {"Parameter 3", 4, B::kDec, 3, 3},    {"Parameter 4", 5, B::kDec, 6, 1},
    {"Parameter 5", 6, B::kDec, 7, 1},    {"Parameter 6", 7, B::kDec, 8, 1},
    {"Parameter 7", 8, B::kDec, 9, 1},    {"Parameter 8", 9, B::kDec, 10, 1},
    {"Parameter 9", 10, B::kDec, 11, 1},  {"Parameter 10", 11, B::kDec, 12, 1},
    {"Parameter 11", 12, B::kDec, 13, 3}, {"Parameter 12", 13, B::kDec, 16, 1},
    {"Parameter 13", 14, B::kDec, 17, 1}, {"Parameter 14", 15, B::kDec, 18, 1},
    {"Parameter 15", 16, B::kDec, 19, 1}, {"Parameter 16", 17, B::kDec, 20, 1},
};

constexpr WordLayout kFixedSourceLayout{"Fixed Supply PDO (source)", kFixedSource};
constexpr WordLayout kFixedSinkLayout{"Fixed Supply PDO (sink)", kFixedSink};
constexpr WordLayout kBatteryLayout{"Battery Supply PDO", kBattery};
constexpr WordLayout kVariableLayout{"Variable Supply PDO", kVariable};
constexpr WordLayout kBatterySinkLayout{"Battery Supply PDO (sink)", kBatterySink};
constexpr WordLayout kVariableSinkLayout{"Variable Supply PDO (sink)", kVariableSink};
constexpr WordLayout kIdHeaderLayout{"ID Header VDO", kIdHeader};
constexpr WordLayout kCertStatLayout{"Cert Stat VDO", kCertStat};
constexpr WordLayout kProductLayout{"Product VDO", kProduct};
constexpr WordLayout kAmaLayout{"AMA VDO", kAma};
constexpr WordLayout kAmcLayout{"AMC VDO", kAma};
constexpr WordLayout kPassiveCable3Layout{"Passive Cable VDO (USB PD 3.0)", kPassiveCable3};
constexpr WordLayout kActiveCable3Layout{"Active Cable VDO 1 (USB PD 3.0)", kActiveCable3};
constexpr WordLayout kPassiveCable2Layout{"Passive Cable VDO (USB PD 2.0)", kPassiveCable2};
constexpr WordLayout kActiveCable2Layout{"Active Cable VDO (USB PD 2.0)", kActiveCable2};
constexpr WordLayout kSetting07Layout{"Setting word", kSetting07};
constexpr WordLayout kSetting08Layout{"Setting word", kSetting08};

}  // namespace

uint32_t EncodeWord(const WordLayout& layout, const SlotTexts& slots) {
    uint32_t word = 0;
    for (const WordField& field : layout.fields) {
        uint32_t value = ReadSlot(slots, field) / field.unit;
        if (field.maskBits != 0)
            value &= WidthMask(field.maskBits);
        word |= value << field.shift;
    }
    return word;
}

uint32_t FieldMaximum(const WordField& field) {
    const uint64_t top = (uint64_t{WidthMask(field.width)} + 1) * field.unit - 1;
    return static_cast<uint32_t>(std::min<uint64_t>(top, 0xFFFFFFFFu));
}

const WordField* FieldTooWide(const WordLayout& layout, const SlotTexts& slots) {
    for (const WordField& field : layout.fields) {
        if (ReadSlot(slots, field) > FieldMaximum(field))
            return &field;
    }
    return nullptr;
}

SlotNumbers DecodeWord(const WordLayout& layout, uint32_t word) {
    SlotNumbers numbers{};
    for (const WordField& field : layout.fields) {
        numbers[static_cast<size_t>(field.slot)] =
            ((word >> field.shift) & WidthMask(field.width)) * field.unit;
    }
    return numbers;
}

uint32_t UnassignedBits(const WordLayout& layout, uint32_t word) {
    uint32_t covered = 0;
    for (const WordField& field : layout.fields)
        covered |= WidthMask(field.width) << field.shift;
    return word & ~covered;
}

const WordLayout* PdoLayout(uint32_t identifier, uint32_t subIndex) {
    switch (subIndex) {
        case 1:
            return identifier == 0x01 ? &kFixedSinkLayout : &kFixedSourceLayout;
        case 2:
            return identifier == 0x01 ? &kBatterySinkLayout : &kBatteryLayout;
        case 3:
            return identifier == 0x01 ? &kVariableSinkLayout : &kVariableLayout;
        default:
            return nullptr;
    }
}

const WordLayout* VdoLayout(uint32_t identifier, uint32_t subIndex) {
    const bool usbPd2Cable = identifier == 0x0C;
    switch (subIndex) {
        case 1:
            return &kIdHeaderLayout;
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

const WordLayout* SettingLayout(uint32_t identifier) {
    if (identifier == 0x07)
        return &kSetting07Layout;
    if (identifier == 0x08 || identifier == 0x0D)
        return &kSetting08Layout;
    return nullptr;
}

}  // namespace ktp
