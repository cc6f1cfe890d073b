// SPDX-License-Identifier: Apache-2.0
// What exists once per process for device access: the driver channel with its backend, the
// remembered firmware bank and OCM version, the programming source flag and record count, and
// the flash update run. The front end owns one and passes it by reference; tests make fresh
// ones. The programming dialog's own state lives in ProgrammingDialog.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/Clock.h"
#include "device/DriverBackend.h"
#include "device/EEpromUpdate.h"
#include "device/FlashRun.h"
#include "device/FlashSequencer.h"
#include "device/RegisterOperation.h"

namespace ktp {

class DeviceSession {
  public:
    // `nowUs` is the time the simulator measures busy times against; the real clock when not
    // given.
    explicit DeviceSession(Clock& sleepClock, std::function<uint64_t()> timeUs = {});
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    Clock& clock;
    std::function<uint64_t()> nowUs;
    // Chooses the backend for the GUID Device.ini names; the backend table unless replaced.
    std::function<std::unique_ptr<DriverBackend>(const Guid&, const BackendContext&)> makeBackend;
    std::unique_ptr<DriverBackend> backend;
    CRegisterOperation channel;

    // The running firmware bank (true: bank B): read from the marker at the first firmware
    // update of the process, then the bank of each verified switch; forgotten when a switch
    // could not be verified.
    std::optional<bool> rememberedBankB;
    uint16_t ocmVersion = 0;

    // True while the programming dialog's "Using Hex File" source is selected.
    bool UseHexFile = false;
    // 16-byte data records read by LoadHexFile in this run of the program; never reset.
    uint32_t HexRecordCount = 0;

    // Requests of the last programming run by what they were for.
    FlashRequestCounts lastRunRequests;

    // The flash update; declared last, so that its worker ends before the channel goes.
    FlashRun run;
};

}  // namespace ktp
