// SPDX-License-Identifier: Apache-2.0
// The driver channel: every register access of the flash primitives, the update engine and the
// service operations passes through this one object, which the front end owns once per process.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "device/DriverBackend.h"

namespace ktp {

class DriverCallThread;

// How long one request to a driver that may block may take before the device is given up:
// longer than the bridge drivers' own time-outs for one transfer (hid-mcp2221 waits up to 4 s
// for each report, i2c-tiny-usb 2 s for each control message), short enough that a run on a
// hung bridge ends, and the window closes, after a wait the user can sit out.
inline constexpr std::chrono::milliseconds kRequestDeadline{10000};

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

    CRegisterOperation();
    virtual ~CRegisterOperation();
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
    // False when the open device has no test line to drive (a plain I2C adapter).
    bool HasTestLine() const;
    // The most data bytes one write on `port` may carry.
    size_t MaxWrite(uint8_t port) const;
    // Register requests sent so far: a sequence that keeps what it knows of the chip's
    // registers between two holds sees by this whether anybody else spoke to it meanwhile.
    uint64_t RequestCount() const;
    // Lines the device has to say about the requests since the last call (a failing bus, an
    // unknown control code), each once; the caller logs them where its run reports.
    std::vector<std::string> TakeNotes();
    // The open device's SaveState: the reason line when what was programmed could not be
    // kept, empty otherwise.
    std::string SaveState();

    // Holds the channel for a whole register sequence: a flash primitive (address, command,
    // completion wait, read) from one thread must not have another thread's requests between
    // its steps, or a service read could move the address between the worker's address check
    // and its program command. Requests of the holding thread go on; other threads wait.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(mutex_); }

    // The deadline of each request to a device that may block (kRequestDeadline unless set).
    // A request past it fails, the log hears why through TakeNotes, and the device counts as
    // gone: later requests answer "no device" at once, while the hung call keeps its device
    // on a thread of its own until it returns.
    void SetRequestDeadline(std::chrono::milliseconds deadline);

    uint32_t WriteCode = 0;
    uint32_t ReadCode = 0;

  private:
    // One request to the open device: directly, or on the call thread with the deadline.
    bool Send(uint32_t controlCode, std::span<const uint8_t> input, std::span<uint8_t> output);
    // A request after the device was given up: a line that says so, once until taken.
    void NoteLost();

    // Requests come from the worker and the user-interface thread; each one is carried out
    // whole, one at a time, so that a backend never sees two at once. Recursive, so that a
    // held sequence can issue its own requests.
    mutable std::recursive_mutex mutex_;
    std::shared_ptr<DriverDevice> device_;
    // The thread that carries out the requests of a device that may block; none for one
    // that never does (the simulator), whose requests cost no thread hand-over.
    std::unique_ptr<DriverCallThread> caller_;
    std::chrono::milliseconds deadline_ = kRequestDeadline;
    std::vector<std::string> notes_;  // the channel's own lines for TakeNotes
    bool lost_ = false;               // the device was given up at a deadline
    uint32_t handleValue_ = 0;
    uint64_t requests_ = 0;
};

}  // namespace ktp
