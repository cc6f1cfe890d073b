// SPDX-License-Identifier: Apache-2.0
// What the device targets share: an i2c-dev system interface that opens nothing real, a guard
// against Device.ini naming a simulator flash file outside the sandbox, and a customer image.
#pragma once

#include <linux/i2c.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "base/Crc32.h"
#include "device/I2cDevBackend.h"
#include "state/FlashMap.h"

namespace ktp::fuzz {

// Answers every call without touching a device; the bus path's words choose what the adapter
// does, so that the fuzzer reaches each branch from the text alone: "fail" (open fails),
// "nofuncs" (I2C_FUNCS fails), "smbus" (block transfers only), "none" (neither), "busy" (every
// address owned by a kernel driver), "short" (transfers cut short), "single" (a two-message
// transfer refused as not supported, as the first hid-cp2112 revision does). Reads deliver
// 0x5A.
class FakeI2cOs : public I2cOs {
  public:
    int Open(const std::string& path) override {
        opened.push_back(path);
        if (Has(path, "fail"))
            return -ENOENT;
        const int fd = nextFd++;
        paths[fd] = path;
        open.insert(fd);
        return fd;
    }
    int Transfer(int fd, std::span<i2c_msg> messages) override {
        Use(fd);
        if (messages.size() > 1 && Has(paths[fd], "single"))
            return -EOPNOTSUPP;
        for (const i2c_msg& message : messages) {
            addresses.insert(message.addr);
            if (message.flags & I2C_M_RD)
                std::fill_n(message.buf, message.len, uint8_t{0x5A});
        }
        const int done = static_cast<int>(messages.size());
        return Has(paths[fd], "short") ? done - 1 : done;
    }
    long Functions(int fd) override {
        Use(fd);
        const std::string& path = paths[fd];
        if (Has(path, "nofuncs"))
            return -EIO;
        if (Has(path, "none"))
            return 0;
        if (Has(path, "smbus"))
            return I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
        if (Has(path, "single"))
            return I2C_FUNC_I2C | I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
        return I2C_FUNC_I2C;
    }
    int SetSlave(int fd, uint16_t address) override {
        Use(fd);
        addresses.insert(address);
        return Has(paths[fd], "busy") ? -EBUSY : 0;
    }
    int SmbusBlock(int fd, bool read, uint8_t, std::span<uint8_t> data) override {
        Use(fd);
        KTP_FUZZ_CHECK(data.size() <= 32);  // no SMBus block is larger
        if (read)
            std::fill(data.begin(), data.end(), uint8_t{0x5A});
        return 0;
    }
    void Close(int fd) override {
        KTP_FUZZ_CHECK(open.erase(fd) == 1);  // neither closed twice nor never opened
    }

    std::vector<std::string> opened;
    std::set<int> open;
    std::set<uint16_t> addresses;  // every address a transfer or I2C_SLAVE named

  private:
    static bool Has(const std::string& path, std::string_view word) {
        return path.find(word) != std::string::npos;
    }
    void Use(int fd) {
        KTP_FUZZ_CHECK(open.count(fd) == 1);  // no call on a descriptor that is not open
    }
    int nextFd = 3;
    std::map<int, std::string> paths;
};

// One customer area, or both, of recognisable bytes, each sealed with its CRC32 as the
// generator seals it.
inline std::vector<uint8_t> SealedCustomerImage(bool bothAreas) {
    std::vector<uint8_t> image(bothAreas ? kBothAreasSize : kCustomerAreaSize);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t area = 0; area < image.size() / kCustomerAreaSize; ++area) {
        const auto bytes = std::span(image).subspan(area * kCustomerAreaSize, kCustomerAreaSize);
        const uint32_t crc = Crc32(bytes.first(kAreaCrcOffset));
        for (size_t i = 0; i < 4; ++i)
            bytes[kAreaCrcOffset + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return image;
}

}  // namespace ktp::fuzz
