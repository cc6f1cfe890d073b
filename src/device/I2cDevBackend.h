// SPDX-License-Identifier: Apache-2.0
// Linux i2c-dev backend: a chip on an I2C bus reached through /dev/i2c-N, which is also how the
// kernel's USB-I2C bridge drivers (hid-cp2112, hid-mcp2221, i2c-tiny-usb, ...) show their bus.
// Device.ini maps the request's port to a bus device and its slave number to a 7-bit address
// with keys of its own:
//   I2cBusOfPort0: /dev/i2c-1        I2cAddrOfSlave0: 0x60   ... I2cAddrOfSlave3: 0x63
// and may set per port how transfers are made and how large they may be, and name a GPIO line
// for the test line:
//   I2cModeOfPort0: auto | i2c | smbus      I2cMaxTransferOfPort0: 60
//   TestLineGpio: gpiochip4 3 [active-low]
// In I2C mode a register read is one I2C_RDWR transfer of two messages (the register number
// written, then n bytes read) and a register write one message of the register number and the
// data. In SMBus mode both are SMBus I2C-block transfers of at most 32 bytes. A transfer larger
// than the port takes is made in pieces at consecutive registers.
//
// What the bridge drivers do, and what this backend relies on:
// - hid-cp2112 reports I2C and the SMBus byte, word, block and I2C-block transfers. I2C_RDWR
//   takes one message (a write of at most 61 bytes, one HID report; a read of 1 to 512) or a
//   write of at most 16 bytes followed by a read from the same address, the latter not on the
//   chip's first revision. Longer messages fail with EINVAL, other combinations with EOPNOTSUPP.
// - hid-mcp2221 reports I2C and the emulated SMBus transfers; I2C_RDWR takes one message of any
//   length (sent in 60-byte reports) or a write followed by a read from the same address, more
//   messages EOPNOTSUPP. It waits up to 4 s for each answer of the bridge.
// - i2c-tiny-usb reports what its firmware says (I2C with the emulated SMBus transfers), takes
//   any messages and answers an address nobody acknowledges with ENXIO; 2 s per USB message.
// - The i2c core refuses what an adapter's quirks forbid with EOPNOTSUPP before anything is
//   sent; an I2C-block transfer carries at most 32 bytes (I2C_SMBUS_BLOCK_MAX).
// So the functionality bits cannot tell whether a combined transfer will be taken: in auto mode
// the first one refused with EOPNOTSUPP moves the port to SMBus blocks, when it has them. Every
// other error is the bus failing, not a refusal.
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
#include "device/GpioLine.h"

namespace ktp {

inline constexpr std::string_view kI2cBusKeys[2] = {"I2cBusOfPort0: ", "I2cBusOfPort1: "};
inline constexpr std::string_view kI2cAddrKeys[4] = {
    "I2cAddrOfSlave0: ", "I2cAddrOfSlave1: ", "I2cAddrOfSlave2: ", "I2cAddrOfSlave3: "};
inline constexpr std::string_view kI2cModeKeys[2] = {"I2cModeOfPort0: ", "I2cModeOfPort1: "};
inline constexpr std::string_view kI2cMaxTransferKeys[2] = {"I2cMaxTransferOfPort0: ",
                                                            "I2cMaxTransferOfPort1: "};
inline constexpr std::string_view kTestLineGpioKey = "TestLineGpio: ";

// How a port's transfers are made. Auto: I2C transfers when the adapter offers them, SMBus
// block transfers when it offers only those or refuses a combined transfer as unsupported.
enum class I2cMode { Auto, I2c, Smbus };

// The operating system calls, so that tests can replay what the backend sends. Failures come
// back as the negated error number.
class I2cOs {
  public:
    virtual ~I2cOs() = default;
    virtual int Open(const std::string& path) = 0;  // a descriptor, or the negated error number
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
    std::array<I2cMode, 2> modeOfPort{};
    // The most data bytes one transfer carries (the register number not counted); the mode's
    // largest when not set: 255 in I2C mode, 32 in SMBus mode, which no setting exceeds.
    std::array<std::optional<uint8_t>, 2> maxTransferOfPort;
    std::optional<GpioLineName> testLine;
};

// The mapping from Device.ini lines. Addresses that are not 7-bit, and the reserved 7-bit
// addresses 0x00-0x07 and 0x78-0x7F, are left unmapped with a line to `log`; a bad mode or
// transfer size gets a line and the default, a bad test line a line and no test line.
I2cMapping ReadI2cMapping(const std::vector<std::string>& iniLines, LogSink* log = nullptr);

class I2cDevBackend : public DriverBackend {
  public:
    // `log` hears what is found at open (an adapter refused or driven by SMBus, an address
    // owned by a kernel driver, a test line that cannot be had); may be null. `gpio` drives
    // the test line; without it a test line named in Device.ini is said to be unavailable.
    I2cDevBackend(I2cMapping mapping, std::shared_ptr<I2cOs> os, LogSink* log = nullptr,
                  std::shared_ptr<GpioOs> gpio = nullptr)
        : mapping_(std::move(mapping)), os_(std::move(os)), gpio_(std::move(gpio)), log_(log) {}
    // One interface, "i2c-dev", when at least one port is mapped; none otherwise.
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override;
    std::unique_ptr<DriverDevice> Open(const std::string& path) override;
    // A bus device that could not be opened: its path, the system's reason and the fix.
    std::string OpenFailure() const override { return openFailure_; }

  private:
    void Report(const std::string& text) const;
    std::unique_ptr<GpioOutput> RequestTestLine();

    I2cMapping mapping_;
    std::shared_ptr<I2cOs> os_;
    std::shared_ptr<GpioOs> gpio_;
    LogSink* log_;
    std::string openFailure_;
};

std::unique_ptr<DriverBackend> MakeI2cDevBackend(const BackendContext& context);

}  // namespace ktp

#endif
