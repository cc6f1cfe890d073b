// SPDX-License-Identifier: Apache-2.0
// The Windows programming driver, reached through the configuration manager's device
// interface list and device I/O control. Built only on Windows.
#pragma once

#ifdef _WIN32

#include <memory>

#include "device/DriverBackend.h"

namespace ktp {

std::unique_ptr<DriverBackend> MakeWindowsBackend();

}  // namespace ktp

#endif
