// SPDX-License-Identifier: Apache-2.0
// Service operations on the chip: the opening of a programming session (generated data loaded,
// OCM start-up with its version read), the version on demand, the CRC32 of the two customer
// areas (optionally with their bytes), and a register dump. The dialog's buttons and the
// command line call the same functions, so that both log the same texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "state/DeviceState.h"

namespace ktp {

// Each reports through `log`; `device` says whether there is a driver.
void OcmStartup(LogSink& log, DeviceSession& session);
// What opening the programming dialog does: "Preparing for hex burn ... ", the generated lines
// loaded into the image when there are any, then the OCM start-up.
void PrepareProgramming(LogSink& log, const std::vector<std::string>& hexLines, DeviceState& device,
                        DeviceSession& session);
// The version, 0 on failure.
uint16_t ReadOcmVersion(LogSink& log, const DeviceState& device, DeviceSession& session,
                        uint8_t port, uint8_t slave);
// ReadOcmVersion, then "Port <port>, Current OCM version is <version>" (0 on failure).
uint16_t LogOcmVersion(LogSink& log, const DeviceState& device, DeviceSession& session,
                       uint8_t port, uint8_t slave);
// False when there is no driver.
bool ReadCustomerCrc(LogSink& log, const DeviceState& device, DeviceSession& session, uint8_t port,
                     uint8_t slave, bool dump);
void DumpRegisters(LogSink& log, DeviceSession& session, uint8_t port, uint8_t slave);
// The dump that `what` names: "0" .. "3" the registers of that slave, "customer" both customer
// areas of `slave` with their bytes and CRC32. Anything else is refused with a line. False
// when refused or without a driver.
bool DumpNamed(LogSink& log, const DeviceState& device, DeviceSession& session, uint8_t port,
               uint8_t slave, std::string_view what);

}  // namespace ktp
