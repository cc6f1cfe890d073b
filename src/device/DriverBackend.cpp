// SPDX-License-Identifier: Apache-2.0
#include "device/DriverBackend.h"

#include <cstring>

#include "base/Text.h"
#include "device/ChipSimulator.h"
#include "device/I2cDevBackend.h"
#include "device/WindowsBackend.h"

namespace ktp {

namespace {

// Says so for every class it is asked about.
class UnsupportedBackend : public DriverBackend {
  public:
    explicit UnsupportedBackend(std::string guid) : guid_(std::move(guid)) {}
    // No interface list and no device: a driver lookup through this backend finds nothing, and
    // only `Unsupported` explains why.
    std::optional<std::vector<std::string>> ListInterfaces(const Guid&) override {
        return std::nullopt;
    }
    std::unique_ptr<DriverDevice> Open(const std::string&) override { return nullptr; }
    std::string Unsupported() const override {
        return "Device class " + guid_ + " is not supported on this system.\r\n";
    }

  private:
    std::string guid_;
};

struct BackendEntry {
    std::string_view guid;
    std::unique_ptr<DriverBackend> (*make)(const BackendContext&);
};

std::unique_ptr<DriverBackend> MakeSimulator(const BackendContext& context) {
    return MakeSimulatorBackend(context);
}

#ifdef __linux__
std::unique_ptr<DriverBackend> MakeI2cDev(const BackendContext& context) {
    return MakeI2cDevBackend(context);
}
#endif

// The one table of backends, keyed by class GUID.
constexpr BackendEntry kBackends[] = {
    {kSimulatorGuid, MakeSimulator},
#ifdef __linux__
    {kI2cDevGuid, MakeI2cDev},
#endif
};

}  // namespace

// Two uppercase hex digits per byte, in stored order, with a dash before bytes 4, 6, 8 and 10.
// This is the same braced shape that `ParseGuid` reads and that the backend table keys use.
std::string Guid::Text() const {
    std::string text = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += Format("%02X", bytes[i]);
    }
    return text + "}";
}

// Only the exact 38-character braced shape is accepted. Every X must be a hex digit and every
// other character must match the shape.
std::optional<Guid> ParseGuid(std::string_view text) {
    static constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != kShape.size())
        return std::nullopt;
    Guid guid;
    size_t nibble = 0;
    for (size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] != 'X') {
            if (text[i] != kShape[i])
                return std::nullopt;
            continue;
        }
        const std::optional<uint8_t> digit = HexDigit(text[i]);
        if (!digit)
            return std::nullopt;
        uint8_t& byte = guid.bytes[nibble / 2];
        // Two nibbles fill each byte. For "A5" the byte becomes 0x?A and then 0xA5, and the 8-bit
        // cast drops whatever the byte held before.
        byte = static_cast<uint8_t>(byte << 4 | *digit);
        ++nibble;
    }
    return guid;
}

// Bytes 3 and 4 carry `count` little-endian: 0x0104 gives 0x04 then 0x01. `count` is not checked
// against `data`, and unused bytes stay zero.
RequestBuffer BuildRegisterRequest(uint8_t port, uint8_t slave, uint8_t reg,
                                   std::span<const uint8_t> data, uint16_t count) {
    RequestBuffer buffer{};
    buffer[0] = port;
    buffer[1] = slave;
    buffer[2] = reg;
    buffer[3] = static_cast<uint8_t>(count & 0xFF);
    buffer[4] = static_cast<uint8_t>(count >> 8);
    // Data beyond the room after the header is cut off.
    const size_t n = std::min(data.size(), kRequestSize - kRequestHeader);
    if (n > 0)
        std::memcpy(buffer.data() + kRequestHeader, data.data(), n);
    return buffer;
}

std::optional<RegisterRequest> DecodeRegisterRequest(std::span<const uint8_t> input) {
    if (input.size() != kRequestSize)
        return std::nullopt;
    RegisterRequest request;
    request.port = input[0];
    request.slave = input[1];
    request.reg = input[2];
    request.count = static_cast<uint16_t>(input[3] | input[4] << 8);
    // Counts above `kMaxTransfer` are refused before `data` is cut from the request; `data` is a
    // view into `input`, not a copy.
    if (request.count > kMaxTransfer)
        return std::nullopt;
    request.data = input.subspan(kRequestHeader, request.count);
    return request;
}

// Backends are matched by the GUID's text form, and the first entry in the table that matches is
// used.
std::unique_ptr<DriverBackend> MakeBackend(const Guid& guid, const BackendContext& context) {
    const std::string text = guid.Text();
    for (const BackendEntry& entry : kBackends) {
        if (entry.guid == text)
            return entry.make(context);
    }
#ifdef _WIN32
    return MakeWindowsBackend();
#else
    return std::make_unique<UnsupportedBackend>(text);
#endif
}

// The last line that contains the key wins. Without such a line the result is nullopt, and a key
// with nothing after it yields an empty string.
std::optional<std::string> IniValue(const std::vector<std::string>& lines, std::string_view key) {
    std::optional<std::string> value;
    for (const std::string& line : lines) {
        if (!Contains(line, key))
            continue;
        value = RemoveAll(RemoveAll(RemoveAll(line, key), "\r"), "\n");
    }
    return value;
}

}  // namespace ktp
