// What exists once per process for device access: the driver channel with its backend, the
// remembered firmware bank and OCM version, the hex file source state of the programming
// dialog, and the flash update worker. The front end owns one and passes it by reference;
// tests make fresh ones.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "device/DriverBackend.h"
#include "device/LogHandOver.h"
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

    // The firmware bank read at the first firmware update of the process (true: bank B).
    std::optional<bool> rememberedBankB;
    uint16_t ocmVersion = 0;

    // The programming dialog's hex file source.
    bool UseHexFile = false;
    uint32_t HexRecordCount = 0;
    std::string fileEdit;       // edit 1004: the hex file path or a register dump index
    bool startEnabled = false;  // button "Start"

    // The flash update worker.
    LogHandOver handOver;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> lastRunSucceeded{false};
};

}  // namespace ktp
