// SPDX-License-Identifier: Apache-2.0
#include "device/I2cDevBackend.h"

#ifdef __linux__

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "base/Text.h"

namespace ktp {

namespace {

constexpr std::string_view kI2cPath = "i2c-dev";

int Negated(int result) {
    return result < 0 ? -errno : result;
}

class LinuxI2cOs : public I2cOs {
  public:
    int Open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }
    int Transfer(int fd, std::span<i2c_msg> messages) override {
        i2c_rdwr_ioctl_data data{};
        data.msgs = messages.data();
        data.nmsgs = static_cast<__u32>(messages.size());
        return Negated(::ioctl(fd, I2C_RDWR, &data));
    }
    long Functions(int fd) override {
        unsigned long functions = 0;
        if (::ioctl(fd, I2C_FUNCS, &functions) < 0)
            return -errno;
        return static_cast<long>(functions & 0x7FFFFFFF);
    }
    int SetSlave(int fd, uint16_t address) override {
        return Negated(::ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(address)));
    }
    int SmbusBlock(int fd, bool read, uint8_t reg, std::span<uint8_t> data) override {
        i2c_smbus_data block{};
        block.block[0] = static_cast<__u8>(data.size());
        if (!read)
            std::memcpy(block.block + 1, data.data(), data.size());
        i2c_smbus_ioctl_data args{};
        args.read_write = read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE;
        args.command = reg;
        args.size = I2C_SMBUS_I2C_BLOCK_DATA;
        args.data = &block;
        const int result = Negated(::ioctl(fd, I2C_SMBUS, &args));
        if (result >= 0 && read)
            std::memcpy(data.data(), block.block + 1, data.size());
        return result < 0 ? result : 0;
    }
    void Close(int fd) override { ::close(fd); }
};

// What a request came to: done, a negated error number, or a transfer cut short.
constexpr int kDone = 0;
constexpr int kIncomplete = 1;

std::string ErrorText(int outcome) {
    return outcome < 0 ? std::strerror(-outcome) : "incomplete transfer";
}

// I2C_RDWR is done only when the adapter carried out every message.
int RdwrOutcome(int result, size_t messages) {
    if (result < 0)
        return result;
    return static_cast<size_t>(result) == messages ? kDone : kIncomplete;
}

struct I2cBus {
    std::string path;
    int fd = -1;
    bool smbus = false;  // SMBus I2C-block transfers instead of I2C_RDWR
    int slaveSet = -1;   // the address I2C_SLAVE last took (SMBus transfers use it)
};

class I2cDevice : public DriverDevice {
  public:
    I2cDevice(const I2cMapping& mapping, std::shared_ptr<I2cOs> os, std::array<I2cBus, 2> buses)
        : mapping_(mapping), os_(std::move(os)), buses_(std::move(buses)) {}
    ~I2cDevice() override {
        for (const I2cBus& bus : buses_) {
            if (bus.fd >= 0)
                os_->Close(bus.fd);
        }
    }

    // A plain I2C adapter has no test line to drive.
    bool HasTestLine() const override { return false; }
    size_t MaxWrite(uint8_t port) const override {
        return port < buses_.size() && buses_[port].smbus ? I2C_SMBUS_BLOCK_MAX : kMaxTransfer;
    }

    std::vector<std::string> TakeNotes() override {
        noted_.clear();
        return std::exchange(notes_, {});
    }

    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        if (controlCode == kTestLineCode)
            return false;
        const bool isRead = controlCode == kBackendReadCode;
        if (!isRead && controlCode != kBackendWriteCode) {
            Note(
                Format("i2c-dev: control code %.8x is neither the read code %.8x nor the write "
                       "code %.8x, pls. check Device.ini!\r\n",
                       controlCode, kBackendReadCode, kBackendWriteCode));
            return false;
        }
        const auto request = DecodeRegisterRequest(input);
        if (!request || request->port >= buses_.size() || buses_[request->port].fd < 0 ||
            request->slave >= mapping_.addressOfSlave.size() ||
            !mapping_.addressOfSlave[request->slave]) {
            return false;
        }
        if (isRead && output.size() < kRequestHeader + request->count)
            return false;
        I2cBus& bus = buses_[request->port];
        const uint16_t address = *mapping_.addressOfSlave[request->slave];
        const int result = bus.smbus ? SmbusRequest(bus, address, *request, isRead, output)
                                     : RdwrRequest(bus, address, *request, isRead, output);
        if (result == kDone)
            return true;
        Note(Format("i2c-dev: transfer on %s failed: %s\r\n", bus.path.c_str(),
                    ErrorText(result).c_str()));
        return false;
    }

  private:
    int RdwrRequest(I2cBus& bus, uint16_t address, const RegisterRequest& request, bool isRead,
                    std::span<uint8_t> output) {
        uint8_t reg = request.reg;
        if (isRead) {
            i2c_msg messages[2] = {
                {address, 0, 1, &reg},
                {address, I2C_M_RD, request.count, output.data() + kRequestHeader},
            };
            return RdwrOutcome(os_->Transfer(bus.fd, messages), 2);
        }
        std::vector<uint8_t> bytes(1 + request.count);
        bytes[0] = reg;
        std::memcpy(bytes.data() + 1, request.data.data(), request.count);
        i2c_msg message{address, 0, static_cast<__u16>(bytes.size()), bytes.data()};
        return RdwrOutcome(os_->Transfer(bus.fd, std::span<i2c_msg>(&message, 1)), 1);
    }

    int SmbusRequest(I2cBus& bus, uint16_t address, const RegisterRequest& request, bool isRead,
                     std::span<uint8_t> output) {
        if (request.count == 0 || request.count > I2C_SMBUS_BLOCK_MAX)
            return -EMSGSIZE;
        if (bus.slaveSet != address) {
            const int set = os_->SetSlave(bus.fd, address);
            if (set < 0)
                return set;
            bus.slaveSet = address;
        }
        std::array<uint8_t, I2C_SMBUS_BLOCK_MAX> block{};
        const std::span<uint8_t> data(block.data(), request.count);
        if (!isRead)
            std::copy(request.data.begin(), request.data.end(), data.begin());
        const int result = os_->SmbusBlock(bus.fd, isRead, request.reg, data);
        if (result < 0)
            return result;
        if (isRead)
            std::copy(data.begin(), data.end(), output.begin() + kRequestHeader);
        return kDone;
    }

    // Each kind of trouble once until the notes are taken: a failing bus would otherwise fill
    // the log with one line per request.
    void Note(std::string text) {
        if (noted_.insert(text).second)
            notes_.push_back(std::move(text));
    }

    I2cMapping mapping_;
    std::shared_ptr<I2cOs> os_;
    std::array<I2cBus, 2> buses_;
    std::vector<std::string> notes_;
    std::set<std::string> noted_;
};

}  // namespace

std::unique_ptr<I2cOs> MakeLinuxI2cOs() {
    return std::make_unique<LinuxI2cOs>();
}

I2cMapping ReadI2cMapping(const std::vector<std::string>& iniLines, LogSink* log) {
    I2cMapping mapping;
    for (size_t port = 0; port < mapping.busOfPort.size(); ++port) {
        if (const auto value = IniValue(iniLines, kI2cBusKeys[port])) {
            const std::string path = Trimmed(*value);
            if (!path.empty())
                mapping.busOfPort[port] = path;
        }
    }
    for (size_t slave = 0; slave < mapping.addressOfSlave.size(); ++slave) {
        const auto value = IniValue(iniLines, kI2cAddrKeys[slave]);
        if (!value)
            continue;
        const uint32_t address = ReadHex(*value);
        // Only 7-bit addresses exist on the bus, and 0x00-0x07 and 0x78-0x7F are reserved
        // (general call, CBUS, high-speed codes, 10-bit addressing).
        const char* refusal = address > 0x7F                      ? "not a 7-bit I2C address"
                              : address < 0x08 || address >= 0x78 ? "a reserved I2C address"
                                                                  : nullptr;
        if (!refusal) {
            mapping.addressOfSlave[slave] = static_cast<uint8_t>(address);
        } else if (log) {
            log->Append(Format("Device.ini: I2cAddrOfSlave%u 0x%x is %s, slave %u not mapped.\r\n",
                               static_cast<unsigned>(slave), address, refusal,
                               static_cast<unsigned>(slave)));
        }
    }
    return mapping;
}

void I2cDevBackend::Report(const std::string& text) const {
    if (log_)
        log_->Append(text);
}

std::optional<std::vector<std::string>> I2cDevBackend::ListInterfaces(const Guid&) {
    for (const auto& bus : mapping_.busOfPort) {
        if (bus)
            return std::vector<std::string>{std::string(kI2cPath)};
    }
    return std::vector<std::string>{};
}

std::unique_ptr<DriverDevice> I2cDevBackend::Open(const std::string& path) {
    if (path != kI2cPath)
        return nullptr;
    std::array<I2cBus, 2> buses;
    auto refuse = [&] {
        for (const I2cBus& bus : buses) {
            if (bus.fd >= 0)
                os_->Close(bus.fd);
        }
        return nullptr;
    };
    for (size_t port = 0; port < buses.size(); ++port) {
        if (!mapping_.busOfPort[port])
            continue;
        I2cBus& bus = buses[port];
        bus.path = *mapping_.busOfPort[port];
        bus.fd = os_->Open(bus.path);
        if (bus.fd < 0)
            return refuse();
        const long functions = os_->Functions(bus.fd);
        if (functions < 0) {
            Report(Format("i2c-dev: %s does not say what it can do: %s\r\n", bus.path.c_str(),
                          std::strerror(static_cast<int>(-functions))));
            return refuse();
        }
        constexpr long kSmbusBlock = I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
        if (!(functions & I2C_FUNC_I2C)) {
            if ((functions & kSmbusBlock) != kSmbusBlock) {
                Report(
                    Format("i2c-dev: %s offers neither I2C nor SMBus block transfers, "
                           "not used.\r\n",
                           bus.path.c_str()));
                return refuse();
            }
            bus.smbus = true;
            Report(Format("i2c-dev: %s has no plain I2C transfers, SMBus block transfers used.\r\n",
                          bus.path.c_str()));
        }
        // A non-forcing I2C_SLAVE answers busy where a kernel driver owns the address; the
        // chip would then be driven from two sides.
        for (const auto& address : mapping_.addressOfSlave) {
            if (address && os_->SetSlave(bus.fd, *address) == -EBUSY) {
                Report(Format("i2c-dev: address 0x%.2x on %s is in use by a kernel driver.\r\n",
                              *address, bus.path.c_str()));
            }
        }
    }
    return std::make_unique<I2cDevice>(mapping_, os_, std::move(buses));
}

std::unique_ptr<DriverBackend> MakeI2cDevBackend(const BackendContext& context) {
    return std::make_unique<I2cDevBackend>(ReadI2cMapping(context.iniLines, context.log),
                                           MakeLinuxI2cOs(), context.log);
}

}  // namespace ktp

#endif
