#include "device/I2cDevBackend.h"

#ifdef __linux__

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/Text.h"

namespace ktp {

namespace {

constexpr std::string_view kI2cPath = "i2c-dev";

class LinuxI2cOs : public I2cOs {
  public:
    int Open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }
    bool Transfer(int fd, std::span<i2c_msg> messages) override {
        i2c_rdwr_ioctl_data data{};
        data.msgs = messages.data();
        data.nmsgs = static_cast<__u32>(messages.size());
        return ::ioctl(fd, I2C_RDWR, &data) >= 0;
    }
    void Close(int fd) override { ::close(fd); }
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

class I2cDevice : public DriverDevice {
  public:
    I2cDevice(const I2cMapping& mapping, std::shared_ptr<I2cOs> os, std::array<int, 2> fds)
        : mapping_(mapping), os_(std::move(os)), fds_(fds) {}
    ~I2cDevice() override {
        for (int fd : fds_) {
            if (fd >= 0)
                os_->Close(fd);
        }
    }

    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        // A plain I2C adapter has no test line to drive; the pulse is reported as not carried
        // out (its callers do not depend on it).
        if (controlCode == kTestLineCode)
            return false;
        const auto request = DecodeRegisterRequest(input);
        if (!request || request->port >= fds_.size() || fds_[request->port] < 0 ||
            request->slave >= mapping_.addressOfSlave.size() ||
            !mapping_.addressOfSlave[request->slave]) {
            return false;
        }
        const int fd = fds_[request->port];
        const __u16 address = *mapping_.addressOfSlave[request->slave];
        uint8_t reg = request->reg;
        if (controlCode == kBackendReadCode) {
            if (output.size() < kRequestHeader + request->count)
                return false;
            i2c_msg messages[2] = {
                {address, 0, 1, &reg},
                {address, I2C_M_RD, request->count, output.data() + kRequestHeader},
            };
            return os_->Transfer(fd, messages);
        }
        if (controlCode == kBackendWriteCode) {
            std::vector<uint8_t> bytes(1 + request->count);
            bytes[0] = reg;
            std::memcpy(bytes.data() + 1, request->data.data(), request->count);
            i2c_msg message{address, 0, static_cast<__u16>(bytes.size()), bytes.data()};
            return os_->Transfer(fd, std::span<i2c_msg>(&message, 1));
        }
        return false;
    }

  private:
    I2cMapping mapping_;
    std::shared_ptr<I2cOs> os_;
    std::array<int, 2> fds_;
};

}  // namespace

std::unique_ptr<I2cOs> MakeLinuxI2cOs() {
    return std::make_unique<LinuxI2cOs>();
}

I2cMapping ReadI2cMapping(const std::vector<std::string>& iniLines) {
    I2cMapping mapping;
    for (size_t port = 0; port < mapping.busOfPort.size(); ++port) {
        if (const auto value = IniValue(iniLines, kI2cBusKeys[port])) {
            const std::string path = Trimmed(*value);
            if (!path.empty())
                mapping.busOfPort[port] = path;
        }
    }
    for (size_t slave = 0; slave < mapping.addressOfSlave.size(); ++slave) {
        if (const auto value = IniValue(iniLines, kI2cAddrKeys[slave])) {
            const uint32_t address = ReadHex(*value);
            // Only 7-bit addresses exist on the bus.
            if (address <= 0x7F)
                mapping.addressOfSlave[slave] = static_cast<uint8_t>(address);
        }
    }
    return mapping;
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
    std::array<int, 2> fds{-1, -1};
    for (size_t port = 0; port < fds.size(); ++port) {
        if (!mapping_.busOfPort[port])
            continue;
        fds[port] = os_->Open(*mapping_.busOfPort[port]);
        if (fds[port] < 0) {
            for (int fd : fds) {
                if (fd >= 0)
                    os_->Close(fd);
            }
            return nullptr;
        }
    }
    return std::make_unique<I2cDevice>(mapping_, os_, fds);
}

std::unique_ptr<DriverBackend> MakeI2cDevBackend(const BackendContext& context) {
    return std::make_unique<I2cDevBackend>(ReadI2cMapping(context.iniLines), MakeLinuxI2cOs());
}

}  // namespace ktp

#endif
