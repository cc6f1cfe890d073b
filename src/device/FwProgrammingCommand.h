// SPDX-License-Identifier: Apache-2.0
// The File menu's "&FW programming": the programming dialog opens only with a driver present.
#pragma once

#include "base/Log.h"
#include "state/DeviceState.h"

namespace ktp {

// Returns whether the programming dialog may open; without a driver the log says so.
bool FwProgrammingAvailable(LogSink& log, const DeviceState& device);

}  // namespace ktp
