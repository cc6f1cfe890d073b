// Service operations on the chip: OCM start-up with its version read, the version on demand,
// the CRC32 of the two customer areas (optionally with their bytes), and a register dump.
#pragma once

#include <cstdint>

#include "device/DeviceSession.h"
#include "state/DataList.h"

namespace ktp {

void OcmStartup(DataList& page, DeviceSession& session);
// The version, 0 on failure.
uint16_t ReadOcmVersion(DataList& page, DeviceSession& session, uint8_t port, uint8_t slave);
// False when there is no driver.
bool ReadCustomerCrc(DataList& page, DeviceSession& session, uint8_t port, uint8_t slave,
                     bool dump);
void DumpRegisters(DataList& page, DeviceSession& session, uint8_t port, uint8_t slave);

}  // namespace ktp
