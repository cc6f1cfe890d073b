// Service operations on the chip: OCM start-up with its version read, the version on demand,
// the CRC32 of the two customer areas (optionally with their bytes), and a register dump.
#pragma once

#include <cstdint>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "device/DeviceState.h"

namespace ktp {

// Each reports through `log`; `device` says whether there is a driver.
void OcmStartup(LogSink& log, DeviceSession& session);
// The version, 0 on failure.
uint16_t ReadOcmVersion(LogSink& log, const DeviceState& device, DeviceSession& session,
                        uint8_t port, uint8_t slave);
// False when there is no driver.
bool ReadCustomerCrc(LogSink& log, const DeviceState& device, DeviceSession& session, uint8_t port,
                     uint8_t slave, bool dump);
void DumpRegisters(LogSink& log, DeviceSession& session, uint8_t port, uint8_t slave);

}  // namespace ktp
