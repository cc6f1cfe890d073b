// SPDX-License-Identifier: Apache-2.0
// Device.ini and the driver lookup at the start of the Configuration page.
#pragma once

#include <cstdint>

#include <filesystem>
#include <string_view>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "state/DeviceState.h"

namespace ktp {

inline uint32_t ComposeControlCode(const ControlCodeParts& parts) {
    // Composed as the I/O control code layout says, without masking: a value too large for
    // its field spills into the next one, as the driver expects it from Device.ini.
    return parts.DeviceType << 16 | parts.Access << 14 | parts.Function << 2 | parts.Method;
}

// Reads Device.ini from the working folder, composes the control codes, looks the driver up
// and opens it; logs the outcome and sets FindResult and DriverPresent.
void LoadDeviceConfig(LogSink& log, const std::filesystem::path& workDir, DeviceState& device,
                      DeviceSession& session);

// The same from the bytes of Device.ini; the backend still works against `workDir`.
void LoadDeviceConfigBytes(LogSink& log, std::string_view bytes,
                           const std::filesystem::path& workDir, DeviceState& device,
                           DeviceSession& session);

// Closing the page: the driver is closed when it was found.
void CloseDeviceConfig(const DeviceState& device, DeviceSession& session);

}  // namespace ktp
