// The driver channel: every register access of the flash primitives, the update engine and the
// service operations passes through this one object, which the front end owns once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "device/DriverBackend.h"

namespace ktp {

class CRegisterOperation {
  public:
    // Read results.
    static constexpr uint8_t kReadDone = 0;
    static constexpr uint8_t kReadFailed = 0xFE;
    static constexpr uint8_t kNoDevice = 0xFF;
    // Write results.
    static constexpr int kWriteDone = 1;
    static constexpr int kWriteFailed = -2;
    static constexpr int kWriteNoDevice = -1;

    CRegisterOperation() = default;
    virtual ~CRegisterOperation() = default;
    CRegisterOperation(const CRegisterOperation&) = delete;
    CRegisterOperation& operator=(const CRegisterOperation&) = delete;

    // Looks the class up in `backend` and opens its first interface. The handle value on
    // success, kNotFound otherwise (also when a device is open already).
    uint32_t FindDevice(DriverBackend& backend, const Guid& guid);
    void CloseDevice();
    bool IsOpen() const;

    uint8_t ReadBlock(uint8_t port, uint8_t slave, uint8_t reg, std::span<uint8_t> destination);
    uint8_t ReadByte(uint8_t port, uint8_t slave, uint8_t reg);
    int WriteBlock(uint8_t port, uint8_t slave, uint8_t reg, std::span<const uint8_t> source);
    int WriteByte(uint8_t port, uint8_t slave, uint8_t reg, uint8_t value);
    int SetTestLine(uint8_t byte0, uint8_t byte1);

    uint32_t WriteCode = 0;
    uint32_t ReadCode = 0;

  private:
    // Requests come from the worker and the user-interface thread; each one is carried out
    // whole, one at a time, so that a backend never sees two at once.
    mutable std::mutex mutex_;
    std::unique_ptr<DriverDevice> device_;
    uint32_t handleValue_ = 0;
};

}  // namespace ktp
