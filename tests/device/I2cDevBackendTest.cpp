// The i2c-dev backend, replayed against a recording stand-in for the operating system.
#ifdef __linux__

#include <linux/i2c.h>

#include <map>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/I2cDevBackend.h"

namespace ktp::test {

namespace {

// Records what the backend would send: opened paths, and each I2C_RDWR transfer as text
// ("fd 3: W 61 [b4] | R 61 2"). Reads deliver 0x10, 0x11, ...
class ReplayOs : public I2cOs {
  public:
    int Open(const std::string& path) override {
        opened.push_back(path);
        if (refuse.count(path))
            return -1;
        return nextFd++;
    }
    bool Transfer(int fd, std::span<i2c_msg> messages) override {
        std::string text = Format("fd %d:", fd);
        for (size_t i = 0; i < messages.size(); ++i) {
            const i2c_msg& m = messages[i];
            text += i == 0 ? " " : " | ";
            if (m.flags & I2C_M_RD) {
                text += Format("R %.2x %u", m.addr, m.len);
                for (uint16_t k = 0; k < m.len; ++k)
                    m.buf[k] = static_cast<uint8_t>(0x10 + k);
            } else {
                text += Format("W %.2x [", m.addr);
                for (uint16_t k = 0; k < m.len; ++k)
                    text += Format(k ? " %.2x" : "%.2x", m.buf[k]);
                text += "]";
            }
        }
        transfers.push_back(text);
        return true;
    }
    void Close(int fd) override { closed.push_back(fd); }

    int nextFd = 3;
    std::vector<std::string> opened;
    std::vector<std::string> transfers;
    std::vector<int> closed;
    std::map<std::string, bool> refuse;
};

std::vector<std::string> Ini() {
    return {"I2cBusOfPort0: /dev/i2c-1", "I2cBusOfPort1:  /dev/i2c-7 ", "I2cAddrOfSlave1: 0x61",
            "I2cAddrOfSlave3: 0x80", "Slave_ID1: 1"};
}

TEST(I2cDev, MappingFromDeviceIni) {
    const I2cMapping mapping = ReadI2cMapping(Ini());
    EXPECT_EQ(mapping.busOfPort[0], "/dev/i2c-1");
    EXPECT_EQ(mapping.busOfPort[1], "/dev/i2c-7");
    EXPECT_EQ(mapping.addressOfSlave[1], 0x61);
    EXPECT_FALSE(mapping.addressOfSlave[0]);
    EXPECT_FALSE(mapping.addressOfSlave[3]);  // not a 7-bit address
}

TEST(I2cDev, RegisterRequestsBecomeRdwrTransfers) {
    auto os = std::make_shared<ReplayOs>();
    I2cDevBackend backend(ReadI2cMapping(Ini()), os);
    CRegisterOperation channel;
    channel.WriteCode = kBackendWriteCode;
    channel.ReadCode = kBackendReadCode;
    ASSERT_NE(channel.FindDevice(backend, *ParseGuid(kI2cDevGuid)), kNotFound);
    EXPECT_EQ(os->opened, (std::vector<std::string>{"/dev/i2c-1", "/dev/i2c-7"}));

    std::array<uint8_t, 2> version{};
    EXPECT_EQ(channel.ReadBlock(1, 0x01, 0xB4, version), 0);
    EXPECT_EQ(version, (std::array<uint8_t, 2>{0x10, 0x11}));
    EXPECT_EQ(channel.WriteByte(0, 0x01, 0x30, 0x40), 1);
    const std::array<uint8_t, 3> data{0xAA, 0xBB, 0xCC};
    EXPECT_EQ(channel.WriteBlock(0, 0x01, 0x0E, data), 1);
    // Unmapped slave, unmapped address, no test line on a plain bus: refused, nothing sent.
    EXPECT_EQ(channel.ReadByte(0, 0x00, 0x00), 0xFE);
    EXPECT_EQ(channel.ReadByte(0, 0x03, 0x00), 0xFE);
    EXPECT_EQ(channel.SetTestLine(0, 1), -2);
    EXPECT_EQ(os->transfers,
              (std::vector<std::string>{"fd 4: W 61 [b4] | R 61 2", "fd 3: W 61 [30 40]",
                                        "fd 3: W 61 [0e aa bb cc]"}));
    channel.CloseDevice();
    EXPECT_EQ(os->closed, (std::vector<int>{3, 4}));
}

TEST(I2cDev, BusThatCannotBeOpenedMeansNoDriver) {
    auto os = std::make_shared<ReplayOs>();
    os->refuse["/dev/i2c-7"] = true;
    I2cDevBackend backend(ReadI2cMapping(Ini()), os);
    CRegisterOperation channel;
    EXPECT_EQ(channel.FindDevice(backend, *ParseGuid(kI2cDevGuid)), kNotFound);
    EXPECT_EQ(os->closed, std::vector<int>{3});

    I2cDevBackend unmapped(ReadI2cMapping({}), os);
    EXPECT_EQ(channel.FindDevice(unmapped, *ParseGuid(kI2cDevGuid)), kNotFound);
}

}  // namespace

}  // namespace ktp::test

#endif
