// SPDX-License-Identifier: Apache-2.0
// The driver channel's view of a programming driver: list the interface paths of a device
// interface class, open one, send requests, close it. Every way of reaching a chip (the chip
// simulator, Linux i2c-dev, the Windows driver) is one backend behind this interface, chosen
// by the class GUID that Device.ini names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"

namespace ktp {

// A device interface class GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    std::array<uint8_t, 16> bytes{};  // in text order
    // The registry form in uppercase, as the backend table is keyed.
    std::string Text() const;
    bool operator==(const Guid&) const = default;
};

// Exactly the registry form: braces, 32 hex digits grouped 8-4-4-4-12, nothing before or after.
std::optional<Guid> ParseGuid(std::string_view text);

// The register request layout every driver receives (260 bytes in).
inline constexpr size_t kRequestSize = 260;
inline constexpr size_t kRequestHeader = 5;
inline constexpr size_t kMaxTransfer = 255;
inline constexpr uint32_t kTestLineCode = 0xA0002814u;

// The control codes our backends answer to: CTL_CODE(0x22, 0x800 / 0x801, buffered, any
// access). Device.ini must compose them (see examples/Device.ini).
inline constexpr uint32_t kBackendWriteCode = 0x00222000u;
inline constexpr uint32_t kBackendReadCode = 0x00222004u;

using RequestBuffer = std::array<uint8_t, kRequestSize>;

struct RegisterRequest {
    uint8_t port = 0;
    uint8_t slave = 0;
    uint8_t reg = 0;
    uint16_t count = 0;
    std::span<const uint8_t> data;  // write requests: the count bytes after the header
};

RequestBuffer BuildRegisterRequest(uint8_t port, uint8_t slave, uint8_t reg,
                                   std::span<const uint8_t> data, uint16_t count);
// nullopt when the buffer is not a 260-byte request or its count exceeds 255.
std::optional<RegisterRequest> DecodeRegisterRequest(std::span<const uint8_t> input);

// One opened interface; closing it is destroying it.
class DriverDevice {
  public:
    virtual ~DriverDevice() = default;
    // One synchronous request; true when the driver carried it out.
    virtual bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                         std::span<uint8_t> output) = 0;
    // Whether the device drives the test line that the Test_R pulse uses.
    virtual bool HasTestLine() const { return true; }
    // The most data bytes one register write on `port` may carry (an SMBus-only adapter takes
    // 32 at a time).
    virtual size_t MaxWrite(uint8_t /*port*/) const { return kMaxTransfer; }
    // What the device noticed since the last call, as log lines (each kind once).
    virtual std::vector<std::string> TakeNotes() { return {}; }
    // Whether a request waits on something outside this process (a kernel driver, a bus) that
    // may never answer; the channel then bounds each request with a deadline.
    virtual bool MayBlock() const { return false; }
    // Makes what the requests changed last beyond this process (the simulator writes its
    // flash file); the reason as a log line when that failed, empty otherwise.
    virtual std::string SaveState() { return {}; }
    // Puts the chip's registers on `port` back to their power-on values, as a brown-out or a
    // watchdog of the chip would; the flash keeps its bytes. Only a simulated chip can be told
    // to (the fault injector's controller reset); false otherwise.
    virtual bool ResetController(uint8_t /*port*/) { return false; }
};

class DriverBackend {
  public:
    virtual ~DriverBackend() = default;
    // The interface paths registered for the class; nullopt when the lookup itself failed.
    virtual std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) = 0;
    // nullptr when the path cannot be opened.
    virtual std::unique_ptr<DriverDevice> Open(const std::string& path) = 0;
    // A line for the log when this backend cannot serve the class at all (empty otherwise).
    virtual std::string Unsupported() const { return {}; }
    // Why the last Open failed, as log lines that say what to do, in place of the general
    // "No driver found" line; empty when the backend has nothing better to say.
    virtual std::string OpenFailure() const { return {}; }
    // A line for the log once the driver has been found through this backend, when the user
    // must know what it reaches (the simulator: no chip at all). Empty otherwise.
    virtual std::string FoundNotice() const { return {}; }
};

// What a backend may need to start: the working folder, the lines of Device.ini (for keys of
// its own) and the time that the chip simulator's busy times are measured against, in
// microseconds (the real clock in the programs, the fake clock's sum of sleeps in tests).
struct BackendContext {
    std::filesystem::path workDir;
    std::vector<std::string> iniLines;
    std::function<uint64_t()> nowUs;
    // Where a backend reports bad keys of its own and what it finds at open; may be null.
    LogSink* log = nullptr;
};

using BackendFactory = std::function<std::unique_ptr<DriverBackend>(const BackendContext&)>;

// The GUIDs of the backends this system brings along.
inline constexpr std::string_view kSimulatorGuid = "{6B5A3C1D-52F0-4D7E-9A61-2C8B0E4F7A13}";
inline constexpr std::string_view kI2cDevGuid = "{6B5A3C1D-52F0-4D7E-9A61-2C8B0E4F7A14}";

// The backend registered for `guid`; for any other class the platform's own driver access
// (Windows) or a backend that says clearly that it is not supported.
std::unique_ptr<DriverBackend> MakeBackend(const Guid& guid, const BackendContext& context);

// The value of an extra Device.ini key, by the same rule as the standard keys: the key counts
// anywhere in a line, its value is the line without the key text, a later line wins.
std::optional<std::string> IniValue(const std::vector<std::string>& lines, std::string_view key);

}  // namespace ktp
