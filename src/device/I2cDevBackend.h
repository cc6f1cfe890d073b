// Linux i2c-dev backend: a chip on an I2C bus reached through /dev/i2c-N. Device.ini maps the
// request's port to a bus device and its slave number to a 7-bit address with keys of its own:
//   I2cBusOfPort0: /dev/i2c-1        I2cAddrOfSlave0: 0x60   ... I2cAddrOfSlave3: 0x63
// A register read is one I2C_RDWR transfer of two messages (the register number written, then
// n bytes read); a register write is one message of the register number and the data.
#pragma once

#ifdef __linux__

#include <linux/i2c.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device/DriverBackend.h"

namespace ktp {

inline constexpr std::string_view kI2cBusKeys[2] = {"I2cBusOfPort0: ", "I2cBusOfPort1: "};
inline constexpr std::string_view kI2cAddrKeys[4] = {
    "I2cAddrOfSlave0: ", "I2cAddrOfSlave1: ", "I2cAddrOfSlave2: ", "I2cAddrOfSlave3: "};

// The operating system calls, so that tests can replay what the backend sends.
class I2cOs {
  public:
    virtual ~I2cOs() = default;
    virtual int Open(const std::string& path) = 0;                   // a descriptor, or -1
    virtual bool Transfer(int fd, std::span<i2c_msg> messages) = 0;  // one I2C_RDWR
    virtual void Close(int fd) = 0;
};

std::unique_ptr<I2cOs> MakeLinuxI2cOs();

struct I2cMapping {
    std::array<std::optional<std::string>, 2> busOfPort;
    std::array<std::optional<uint8_t>, 4> addressOfSlave;
};

// The mapping from Device.ini lines; addresses above 0x7F are left unmapped.
I2cMapping ReadI2cMapping(const std::vector<std::string>& iniLines);

class I2cDevBackend : public DriverBackend {
  public:
    I2cDevBackend(I2cMapping mapping, std::shared_ptr<I2cOs> os)
        : mapping_(std::move(mapping)), os_(std::move(os)) {}
    // One interface, "i2c-dev", when at least one port is mapped; none otherwise.
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override;
    std::unique_ptr<DriverDevice> Open(const std::string& path) override;

  private:
    I2cMapping mapping_;
    std::shared_ptr<I2cOs> os_;
};

std::unique_ptr<DriverBackend> MakeI2cDevBackend(const BackendContext& context);

}  // namespace ktp

#endif
