// SPDX-License-Identifier: Apache-2.0
#include "cli/DeviceRun.h"

#include "device/ServiceOperations.h"

namespace ktp::cli {

// Loads Device.ini from the working folder into the page's device settings and the session. Port
// "1" selects 1, and any other text selects 0.
bool OpenDriver(const Context& context, DeviceRun& run, const std::string& port) {
    LoadDeviceConfig(run.page.log, run.page.workDir, run.page.device, run.session);
    if (!run.page.device.DriverPresent) {
        context.Fail(kFailed, "no programming driver (see Device.ini in the current folder)");
        return false;
    }
    run.page.device.SelectedPort = port == "1" ? 1 : 0;
    return true;
}

// The page of a device command is fresh, so PrepareProgramming receives its generated lines as
// they stand.
bool OpenDevice(const Context& context, DeviceRun& run, const std::string& port) {
    if (!OpenDriver(context, run, port))
        return false;
    PrepareProgramming(run.page.log, run.page.hexLines, run.page.device, run.session);
    return true;
}

// A missing driver returns nullopt after OpenDriver's message. A silent chip prints its own
// message and returns the empty result unchanged.
std::optional<ChipAreas> ReadChip(Context& context, DeviceRun& run, const std::string& port) {
    if (!OpenDevice(context, run, port))
        return std::nullopt;
    // Port and Slave read the device settings that OpenDriver just set.
    auto areas = ReadCustomerAreas(context.log, run.session, run.Port(), run.Slave());
    if (!areas)
        context.Fail(kFailed, "the chip did not answer; its customer areas were not read");
    return areas;
}

}  // namespace ktp::cli
