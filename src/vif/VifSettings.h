// SPDX-License-Identifier: Apache-2.0
// The component fields of a VIF that no project holds: how the product is built and powered,
// what else its port does (batteries, BC 1.2, USB data speeds, debug accessories). Each has the
// value written when vif.ini beside the project does not give one, and the export names every
// field it wrote that way. The order of all component fields, as the USB-IF's VIF editor
// writes them, is here too.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vif/VifFields.h"

namespace ktp {

// Which components a field belongs to.
enum class VifRole {
    kPort,      // every port
    kSource,    // a port with source PDOs
    kSink,      // a port with sink PDOs
    kDualRole,  // a port whose power role is dual-role
    kHost,      // a port that can act as a USB host
    kDevice,    // a port that can act as a USB device
    kCable,     // a cable plug
};

struct VifSetting {
    std::string_view element;
    VifRole role;
    bool boolean;       // YES / NO; otherwise a number
    uint32_t fallback;  // written when vif.ini gives no value
    uint32_t maximum;   // the largest number the field takes (1 for a boolean)
    std::span<const VifChoice> choices = {};  // the texts of an enumeration's values
};

std::span<const VifSetting> VifSettings();
// The setting named `element`; nullptr when no field of that name is one.
const VifSetting* FindVifSetting(std::string_view element);
// The text a setting's value is written with: "YES"/"NO", its enumeration's text, or empty for
// a plain number.
std::string_view VifSettingText(const VifSetting& setting, uint32_t value);

// Every component field in the editor's order, each list after the count it follows
// (SnkPdoList after Num_Snk_PDOs, SOPSVIDList after Num_SVIDs_Max_SOP). The rank of a field
// not named here is the size of the list: it goes last, in the order it was added.
std::span<const std::string_view> VifComponentOrder();
size_t VifComponentRank(std::string_view element);

}  // namespace ktp
