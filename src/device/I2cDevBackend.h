// SPDX-License-Identifier: Apache-2.0
// Linux i2c-dev backend: a chip on an I2C bus reached through /dev/i2c-N. Device.ini maps the
// request's port to a bus device and its slave number to a 7-bit address with keys of its own:
//   I2cBusOfPort0: /dev/i2c-1        I2cAddrOfSlave0: 0x60   ... I2cAddrOfSlave3: 0x63
// A register read is one I2C_RDWR transfer of two messages (the register number written, then
// n bytes read); a register write is one message of the register number and the data. An
// adapter without plain I2C transfers is driven with SMBus I2C-block transfers instead (a
// page is 32 bytes, one block).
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

// The operating system calls, so that tests can replay what the backend sends. Failures come
// back as the negated error number.
class I2cOs {
  public:
    virtual ~I2cOs() = default;
    virtual int Open(const std::string& path) = 0;  // a descriptor, or -1
    // One I2C_RDWR: the ioctl's result, the number of messages carried out.
    virtual int Transfer(int fd, std::span<i2c_msg> messages) = 0;
    // I2C_FUNCS: the adapter's functionality bits.
    virtual long Functions(int fd) = 0;
    // A non-forcing I2C_SLAVE: -EBUSY when a kernel driver owns the address.
    virtual int SetSlave(int fd, uint16_t address) = 0;
    // One SMBus I2C-block read or write at `reg` of the address set by SetSlave: 0 when done.
    virtual int SmbusBlock(int fd, bool read, uint8_t reg, std::span<uint8_t> data) = 0;
    virtual void Close(int fd) = 0;
};

std::unique_ptr<I2cOs> MakeLinuxI2cOs();

struct I2cMapping {
    std::array<std::optional<std::string>, 2> busOfPort;
    std::array<std::optional<uint8_t>, 4> addressOfSlave;
};

// The mapping from Device.ini lines. Addresses that are not 7-bit, and the reserved 7-bit
// addresses 0x00-0x07 and 0x78-0x7F, are left unmapped with a line to `log`.
I2cMapping ReadI2cMapping(const std::vector<std::string>& iniLines, LogSink* log = nullptr);

class I2cDevBackend : public DriverBackend {
  public:
    // `log` hears what is found at open (an adapter refused or driven by SMBus, an address
    // owned by a kernel driver); may be null.
    I2cDevBackend(I2cMapping mapping, std::shared_ptr<I2cOs> os, LogSink* log = nullptr)
        : mapping_(std::move(mapping)), os_(std::move(os)), log_(log) {}
    // One interface, "i2c-dev", when at least one port is mapped; none otherwise.
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override;
    std::unique_ptr<DriverDevice> Open(const std::string& path) override;

  private:
    void Report(const std::string& text) const;

    I2cMapping mapping_;
    std::shared_ptr<I2cOs> os_;
    LogSink* log_;
};

std::unique_ptr<DriverBackend> MakeI2cDevBackend(const BackendContext& context);

}  // namespace ktp

#endif
