// SPDX-License-Identifier: Apache-2.0
// The i2c-dev backend, replayed against a recording stand-in for the operating system.
#ifdef __linux__

#include <linux/i2c.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/I2cDevBackend.h"

namespace ktp::test {

namespace {

// Records what the backend would send: opened paths, and each transfer as text
// ("fd 3: W 61 [b4] | R 61 2", "fd 3: slave 61", "fd 3: smbus R 61 b4 2"). Reads deliver
// 0x10, 0x11, ...
class ReplayOs : public I2cOs {
  public:
    int Open(const std::string& path) override {
        opened.push_back(path);
        if (refuse.count(path))
            return -1;
        return nextFd++;
    }
    int Transfer(int fd, std::span<i2c_msg> messages) override {
        std::string text = Format("fd %d:", fd);
        for (size_t i = 0; i < messages.size(); ++i) {
            const i2c_msg& m = messages[i];
            text += i == 0 ? " " : " | ";
            if (m.flags & I2C_M_RD) {
                text += Format("R %.2x %u", m.addr, m.len);
                Deliver(std::span<uint8_t>(m.buf, m.len));
            } else {
                text += Format("W %.2x [", m.addr);
                for (uint16_t k = 0; k < m.len; ++k)
                    text += Format(k ? " %.2x" : "%.2x", m.buf[k]);
                text += "]";
            }
        }
        transfers.push_back(text);
        return transferResult.value_or(static_cast<int>(messages.size()));
    }
    long Functions(int) override { return functions; }
    int SetSlave(int fd, uint16_t address) override {
        transfers.push_back(Format("fd %d: slave %.2x", fd, address));
        return busyAddress == address ? -EBUSY : 0;
    }
    int SmbusBlock(int fd, bool read, uint8_t reg, std::span<uint8_t> data) override {
        transfers.push_back(
            Format("fd %d: smbus %c %.2x %zu", fd, read ? 'R' : 'W', reg, data.size()));
        if (read)
            Deliver(data);
        return 0;
    }
    void Close(int fd) override { closed.push_back(fd); }

    static void Deliver(std::span<uint8_t> data) {
        for (size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<uint8_t>(0x10 + k);
    }

    int nextFd = 3;
    long functions = I2C_FUNC_I2C;
    std::optional<int> transferResult;  // what I2C_RDWR answers instead of the message count
    int busyAddress = -1;
    std::vector<std::string> opened;
    std::vector<std::string> transfers;
    std::vector<int> closed;
    std::map<std::string, bool> refuse;
};

// Opens the backend's interface with the control codes it answers.
bool Open(CRegisterOperation& channel, I2cDevBackend& backend) {
    channel.WriteCode = kBackendWriteCode;
    channel.ReadCode = kBackendReadCode;
    return channel.FindDevice(backend, *ParseGuid(kI2cDevGuid)) != kNotFound;
}

std::vector<std::string> Ini() {
    return {"I2cBusOfPort0: /dev/i2c-1", "I2cBusOfPort1:  /dev/i2c-7 ", "I2cAddrOfSlave1: 0x61",
            "I2cAddrOfSlave3: 0x80", "Slave_ID1: 1"};
}

TEST(I2cDev, MappingFromDeviceIniRefusesReservedAddresses) {
    std::vector<std::string> lines = Ini();
    lines.push_back("I2cAddrOfSlave0: 0x07");
    lines.push_back("I2cAddrOfSlave2: 0x78");
    StringLog log;
    const I2cMapping mapping = ReadI2cMapping(lines, &log);
    EXPECT_EQ(log.Text(),
              "Device.ini: I2cAddrOfSlave0 0x7 is a reserved I2C address, slave 0 not mapped.\r\n"
              "Device.ini: I2cAddrOfSlave2 0x78 is a reserved I2C address, slave 2 not mapped.\r\n"
              "Device.ini: I2cAddrOfSlave3 0x80 is not a 7-bit I2C address, slave 3 not "
              "mapped.\r\n");
    EXPECT_FALSE(mapping.addressOfSlave[2]);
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
    ASSERT_TRUE(Open(channel, backend));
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
    EXPECT_EQ(os->transfers, (std::vector<std::string>{
                                 "fd 3: slave 61", "fd 4: slave 61", "fd 4: W 61 [b4] | R 61 2",
                                 "fd 3: W 61 [30 40]", "fd 3: W 61 [0e aa bb cc]"}));
    // The Test_R line is kept; the pulse itself is said not to be given.
    FakeClock clock;
    StringLog log;
    GiveTestPulse(channel, clock, log);
    EXPECT_EQ(log.Text(), "No test line on this device, Test_R pulse not given.\r\n");
    EXPECT_EQ(clock.totalMs, 0u);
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

// A transfer counts only when I2C_RDWR carried out every message; the failure is logged with
// the system's text once until the notes are taken (once per run), not once per request.
TEST(I2cDev, ShortOrFailedTransfersFailAndAreNotedOncePerRun) {
    auto os = std::make_shared<ReplayOs>();
    I2cDevBackend backend(ReadI2cMapping(Ini()), os);
    CRegisterOperation channel;
    ASSERT_TRUE(Open(channel, backend));
    os->transferResult = 1;  // only the register number went out
    EXPECT_EQ(channel.ReadByte(0, 0x01, 0x05), 0xFE);
    EXPECT_EQ(channel.ReadByte(0, 0x01, 0x05), 0xFE);
    os->transferResult = -ENXIO;
    EXPECT_EQ(channel.WriteByte(0, 0x01, 0x30, 1), -2);
    EXPECT_EQ(channel.WriteByte(0, 0x01, 0x30, 1), -2);
    const std::string failed =
        Format("i2c-dev: transfer on /dev/i2c-1 failed: %s\r\n", std::strerror(ENXIO));
    EXPECT_EQ(channel.TakeNotes(),
              (std::vector<std::string>{"i2c-dev: transfer on /dev/i2c-1 failed: incomplete "
                                        "transfer\r\n",
                                        failed}));
    EXPECT_EQ(channel.WriteByte(0, 0x01, 0x30, 1), -2);
    EXPECT_EQ(channel.TakeNotes(), std::vector<std::string>{failed});
    // A control code of its own is not guessed at: it says which codes it answers.
    channel.ReadCode = 0x1234;
    EXPECT_EQ(channel.ReadByte(0, 0x01, 0x05), 0xFE);
    EXPECT_EQ(channel.TakeNotes(),
              std::vector<std::string>{"i2c-dev: control code 00001234 is neither the read code "
                                       "00222004 nor the write code 00222000, pls. check "
                                       "Device.ini!\r\n"});
}

TEST(I2cDev, AdapterWithoutPlainI2cUsesSmbusBlocksOrIsRefused) {
    auto os = std::make_shared<ReplayOs>();
    os->functions = I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
    os->busyAddress = 0x61;
    StringLog log;
    I2cDevBackend backend(ReadI2cMapping({"I2cBusOfPort0: /dev/i2c-1", "I2cAddrOfSlave1: 0x61",
                                          "I2cAddrOfSlave2: 0x62"}),
                          os, &log);
    CRegisterOperation channel;
    ASSERT_TRUE(Open(channel, backend));
    EXPECT_EQ(log.Take(),
              "i2c-dev: /dev/i2c-1 has no plain I2C transfers, SMBus block transfers used.\r\n"
              "i2c-dev: address 0x61 on /dev/i2c-1 is in use by a kernel driver.\r\n");
    os->transfers.clear();
    os->busyAddress = -1;
    std::array<uint8_t, 32> page{};
    EXPECT_EQ(channel.ReadBlock(0, 0x02, 0x3C, page), 0);
    EXPECT_EQ(page[31], 0x10 + 31);
    EXPECT_EQ(channel.WriteBlock(0, 0x02, 0x0E, page), 1);
    EXPECT_EQ(channel.WriteByte(0, 0x01, 0x30, 0x02), 1);
    EXPECT_EQ(os->transfers, (std::vector<std::string>{"fd 3: slave 62", "fd 3: smbus R 3c 32",
                                                       "fd 3: smbus W 0e 32", "fd 3: slave 61",
                                                       "fd 3: smbus W 30 1"}));
    channel.CloseDevice();

    os->functions = I2C_FUNC_SMBUS_QUICK;
    EXPECT_EQ(channel.FindDevice(backend, *ParseGuid(kI2cDevGuid)), kNotFound);
    EXPECT_EQ(log.Take(),
              "i2c-dev: /dev/i2c-1 offers neither I2C nor SMBus block transfers, not used.\r\n");
}

}  // namespace

}  // namespace ktp::test

#endif
