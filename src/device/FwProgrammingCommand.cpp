// SPDX-License-Identifier: Apache-2.0
#include "device/FwProgrammingCommand.h"

namespace ktp {

// Gates the programming dialog on DeviceState::DriverPresent alone: with a driver it returns true
// without logging, otherwise it appends one line and refuses.
bool FwProgrammingAvailable(LogSink& log, const DeviceState& device) {
    if (device.DriverPresent)
        return true;
    log.Append("No device found!\r\n");
    return false;
}

}  // namespace ktp
