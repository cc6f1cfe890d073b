// SPDX-License-Identifier: Apache-2.0
// Device state held by the Configuration page: settings read from Device.ini, the outcome of
// the driver lookup and the programming buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/FlashMap.h"

namespace ktp {

inline constexpr uint32_t kFlashImageSize = kFirmwareImageSize;
inline constexpr uint32_t kNotFound = 0xC0000008u;

// The four parts of a Windows I/O control code as Device.ini gives them.
struct ControlCodeParts {
    uint32_t DeviceType = 0;
    uint32_t Function = 0;
    uint32_t Method = 0;
    uint32_t Access = 0;
};

struct DeviceState {
    std::string deviceGuid;
    std::array<uint32_t, 4> slaveId{};  // Slave_ID0 .. Slave_ID3
    ControlCodeParts writeParts;
    ControlCodeParts readParts;
    // Every line of Device.ini as read (line ends removed), so that a driver backend can find
    // the keys of its own that the standard reader does not know.
    std::vector<std::string> iniLines;

    uint32_t FindResult = kNotFound;
    bool DriverPresent = false;

    std::array<uint8_t, kFlashImageSize> FlashImage{};
    uint32_t FlashStart = 0;
    uint32_t FlashLength = 0;
    uint32_t SelectedPort = 0;

    uint32_t Slave_ID1() const { return slaveId[1]; }
};

}  // namespace ktp
