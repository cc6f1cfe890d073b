// SPDX-License-Identifier: Apache-2.0
// What the device commands share: the page, the process's device session and the opened
// driver, the opening that every device command logs first, and the chip's customer areas
// read back.
#pragma once

#include <optional>
#include <string>

#include "base/Clock.h"
#include "cli/Commands.h"
#include "device/ChipReadback.h"
#include "device/DeviceConfig.h"
#include "device/DeviceSession.h"
#include "state/DataList.h"

namespace ktp::cli {

struct DeviceRun {
    explicit DeviceRun(Context& context)
        : page(context.log, context.workDir, context.dataDir), session(clock) {}
    ~DeviceRun() { CloseDeviceConfig(page.device, session); }

    uint8_t Port() const { return static_cast<uint8_t>(page.device.SelectedPort); }
    uint8_t Slave() const { return static_cast<uint8_t>(page.device.Slave_ID1()); }

    DataList page;
    SystemClock clock;
    DeviceSession session;
};

// Loads Device.ini and opens the driver on the port that --port names ("0" or "1"); false
// (after the message) when there is none.
bool OpenDriver(const Context& context, DeviceRun& run, const std::string& port);

// OpenDriver, then the opening that every device command logs before its operation (the
// page's generated lines loaded, the OCM start-up).
bool OpenDevice(const Context& context, DeviceRun& run, const std::string& port);

// Opens the device and reads both customer areas; nothing (after the driver's log lines and a
// message) when there is no driver or the chip did not answer.
std::optional<ChipAreas> ReadChip(Context& context, DeviceRun& run, const std::string& port);

}  // namespace ktp::cli
