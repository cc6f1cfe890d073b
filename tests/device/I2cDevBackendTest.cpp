// SPDX-License-Identifier: Apache-2.0
// The i2c-dev backend, replayed against a recording stand-in for the operating system and
// stand-ins that refuse what the kernel's USB-I2C bridge drivers refuse.
#ifdef __linux__

#include <linux/i2c.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DeviceRig.h"
#include "device/DeviceConfig.h"
#include "device/GpioLine.h"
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
            return -refuse[path];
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
    std::map<std::string, int> refuse;  // the error number open() fails with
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

// The bus that does not open is named with the system's reason and what to do about it, in
// place of the general "No driver found" line.
TEST(I2cDev, BusThatCannotBeOpenedIsNamedWithTheFix) {
    const std::string generateOnly = "only for generate hex file ...\r\n";
    const struct {
        int error;
        std::string log;
    } cases[] = {
        {EACCES,
         "i2c-dev: /dev/i2c-7: Permission denied\r\nNo access to the I2C bus: pls. add "
         "the user to the i2c group and log in again (see README), " +
             generateOnly},
        {ENODEV,
         "i2c-dev: /dev/i2c-7: No such device\r\nNo such I2C bus: pls. load i2c-dev "
         "(modprobe i2c-dev), plug the adapter in and check I2cBusOfPort1 in Device.ini "
         "(i2cdetect -l lists the buses), " +
             generateOnly},
        {EBUSY,
         "i2c-dev: /dev/i2c-7: Device or resource busy\r\nI2C bus not opened, " + generateOnly},
    };
    for (const auto& c : cases) {
        auto os = std::make_shared<ReplayOs>();
        os->refuse["/dev/i2c-7"] = c.error;
        FakeClock clock;
        DeviceSession session(clock);
        session.makeBackend = [&os](const Guid&, const BackendContext& context) {
            return std::make_unique<I2cDevBackend>(ReadI2cMapping(context.iniLines), os,
                                                   context.log);
        };
        PageFixture fixture;
        LoadDeviceConfigBytes(fixture.log,
                              "Device_GUID: " + std::string(kI2cDevGuid) +
                                  "\r\nI2cBusOfPort0: /dev/i2c-1\r\nI2cBusOfPort1: /dev/i2c-7\r\n",
                              fixture.dir.path(), fixture.page.device, session);
        EXPECT_EQ(fixture.log.Text(), c.log);
        EXPECT_FALSE(fixture.page.device.DriverPresent);
        EXPECT_EQ(os->closed, std::vector<int>{3});  // port 0's bus, opened before
    }

    auto os = std::make_shared<ReplayOs>();
    CRegisterOperation channel;
    I2cDevBackend unmapped(ReadI2cMapping({}), os);
    EXPECT_EQ(channel.FindDevice(unmapped, *ParseGuid(kI2cDevGuid)), kNotFound);
    EXPECT_EQ(unmapped.OpenFailure(), "");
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

// The kernel's USB-I2C bridge drivers as their sources behave, on top of the recorder:
// - hid-cp2112 reports I2C and the SMBus byte, word, block and I2C-block transfers. It takes one
//   message (a write of at most 61 bytes, one HID report, a read of 1 to 512 bytes, EINVAL
//   otherwise) or a write of at most 16 bytes followed by a read from the same address; the
//   latter not on the chip's first revision. Anything else is EOPNOTSUPP.
// - hid-mcp2221 reports I2C and the emulated SMBus transfers; it takes one message of any length
//   or a write followed by a read from the same address, more messages EOPNOTSUPP.
// - i2c-tiny-usb reports what its firmware says (I2C and the emulated SMBus transfers) and takes
//   any messages.
// - An old SMBus-only adapter reports the I2C-block transfers and no I2C.
enum class Bridge { Cp2112, Cp2112FirstRevision, Mcp2221, TinyUsb, SmbusOnly };

class BridgeOs : public ReplayOs {
  public:
    explicit BridgeOs(Bridge bridge) : bridge_(bridge) {
        constexpr long kEmulated = I2C_FUNC_SMBUS_EMUL & ~I2C_FUNC_SMBUS_PEC;
        switch (bridge) {
            case Bridge::Cp2112:
            case Bridge::Cp2112FirstRevision:
                functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA |
                            I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_BLOCK_DATA |
                            I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_PROC_CALL |
                            I2C_FUNC_SMBUS_BLOCK_PROC_CALL;
                break;
            case Bridge::Mcp2221:
                functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_READ_BLOCK_DATA |
                            I2C_FUNC_SMBUS_BLOCK_PROC_CALL | kEmulated;
                break;
            case Bridge::TinyUsb:
                functions = I2C_FUNC_I2C | kEmulated;
                break;
            case Bridge::SmbusOnly:
                functions = I2C_FUNC_SMBUS_I2C_BLOCK;
                break;
        }
    }
    int Transfer(int fd, std::span<i2c_msg> messages) override {
        if (const int refusal = Refusal(messages)) {
            transfers.push_back(Format("fd %d: %zu messages refused", fd, messages.size()));
            return refusal;
        }
        return ReplayOs::Transfer(fd, messages);
    }

  private:
    int Refusal(std::span<const i2c_msg> m) const {
        const bool writeThenRead = m.size() == 2 && m[0].addr == m[1].addr &&
                                   !(m[0].flags & I2C_M_RD) && (m[1].flags & I2C_M_RD);
        switch (bridge_) {
            case Bridge::Cp2112:
            case Bridge::Cp2112FirstRevision:
                if (m.size() == 1 && (m[0].flags & I2C_M_RD))
                    return m[0].len < 1 || m[0].len > 512 ? -EINVAL : 0;
                if (m.size() == 1)
                    return m[0].len > 61 ? -EINVAL : 0;
                if (bridge_ == Bridge::Cp2112 && writeThenRead)
                    return m[0].len > 16 || m[1].len < 1 || m[1].len > 512 ? -EINVAL : 0;
                return -EOPNOTSUPP;
            case Bridge::Mcp2221:
                return m.size() == 1 || writeThenRead ? 0 : -EOPNOTSUPP;
            case Bridge::TinyUsb:
                return 0;
            case Bridge::SmbusOnly:
                return -EOPNOTSUPP;  // no I2C algorithm at all
        }
        return 0;
    }

    Bridge bridge_;
};

const std::string kCombinedRefused =
    "i2c-dev: /dev/i2c-1 refuses combined I2C transfers (Operation not supported), SMBus block "
    "transfers used.\r\n";

// Opens port 0 on /dev/i2c-1 with slave 1 at 0x61 and the extra Device.ini lines.
struct BridgeRig {
    BridgeRig(Bridge bridge, std::vector<std::string> extra = {})
        : os(std::make_shared<BridgeOs>(bridge)) {
        std::vector<std::string> lines = {"I2cBusOfPort0: /dev/i2c-1", "I2cAddrOfSlave1: 0x61"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        backend = std::make_unique<I2cDevBackend>(ReadI2cMapping(lines, &log), os, &log);
        opened = Open(channel, *backend);
        os->transfers.clear();
    }
    std::shared_ptr<BridgeOs> os;
    StringLog log;
    std::unique_ptr<I2cDevBackend> backend;
    CRegisterOperation channel;
    bool opened = false;
};

// What one flash page costs on each bridge: a write of data, a 32-byte read back, in the mode
// the bridge takes, with the fall-back said once.
TEST(I2cDevBridges, EachBridgeCarriesAPageInTheModeItTakes) {
    const std::vector<std::string> combined = {"fd 3: W 61 [0e aa bb cc dd]",
                                               "fd 3: W 61 [3c] | R 61 32", "fd 3: W 61 [30 01]"};
    const struct {
        Bridge bridge;
        std::vector<std::string> transfers;
        std::vector<std::string> notes;
        size_t maxWrite;
    } cases[] = {
        {Bridge::Cp2112, combined, {}, kMaxTransfer},
        {Bridge::Mcp2221, combined, {}, kMaxTransfer},
        {Bridge::TinyUsb, combined, {}, kMaxTransfer},
        // The first revision takes the write, refuses the read; from then on SMBus blocks.
        {Bridge::Cp2112FirstRevision,
         {"fd 3: W 61 [0e aa bb cc dd]", "fd 3: 2 messages refused", "fd 3: slave 61",
          "fd 3: smbus R 3c 32", "fd 3: smbus W 30 1"},
         {kCombinedRefused},
         32},
        {Bridge::SmbusOnly,
         {"fd 3: slave 61", "fd 3: smbus W 0e 4", "fd 3: smbus R 3c 32", "fd 3: smbus W 30 1"},
         {},
         32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bridge));
        BridgeRig rig(c.bridge);
        ASSERT_TRUE(rig.opened);
        const std::array<uint8_t, 4> data{0xAA, 0xBB, 0xCC, 0xDD};
        EXPECT_EQ(rig.channel.WriteBlock(0, 1, 0x0E, data), 1);
        std::array<uint8_t, 32> page{};
        EXPECT_EQ(rig.channel.ReadBlock(0, 1, 0x3C, page), 0);
        EXPECT_EQ(page[31], 0x10 + 31);
        EXPECT_EQ(rig.channel.WriteByte(0, 1, 0x30, 0x01), 1);
        EXPECT_EQ(rig.os->transfers, c.transfers);
        EXPECT_EQ(rig.channel.TakeNotes(), c.notes);
        EXPECT_EQ(rig.channel.MaxWrite(0), c.maxWrite);
    }
}

// I2cModeOfPort: smbus takes SMBus blocks where I2C is offered; i2c never falls back; a mode
// the adapter does not offer keeps the bus from opening, with a line.
TEST(I2cDevBridges, ModeKeyChoosesTheTransfers) {
    {
        BridgeRig rig(Bridge::Mcp2221, {"I2cModeOfPort0: smbus"});
        ASSERT_TRUE(rig.opened);
        std::array<uint8_t, 32> page{};
        EXPECT_EQ(rig.channel.ReadBlock(0, 1, 0x3C, page), 0);
        EXPECT_EQ(rig.os->transfers,
                  (std::vector<std::string>{"fd 3: slave 61", "fd 3: smbus R 3c 32"}));
        EXPECT_EQ(rig.channel.MaxWrite(0), 32u);
        EXPECT_EQ(rig.log.Text(), "");
    }
    {
        BridgeRig rig(Bridge::Cp2112FirstRevision, {"I2cModeOfPort0: i2c"});
        ASSERT_TRUE(rig.opened);
        EXPECT_EQ(rig.channel.ReadByte(0, 1, 0x05), 0xFE);
        EXPECT_EQ(rig.channel.ReadByte(0, 1, 0x05), 0xFE);
        EXPECT_EQ(rig.channel.TakeNotes(),
                  std::vector<std::string>{
                      "i2c-dev: transfer on /dev/i2c-1 failed: Operation not supported\r\n"});
    }
    const struct {
        Bridge bridge;
        const char* mode;
        const char* line;
    } refused[] = {
        {Bridge::SmbusOnly, "I2cModeOfPort0: i2c",
         "i2c-dev: /dev/i2c-1 offers no plain I2C transfers, not used.\r\n"},
        {Bridge::TinyUsb, "I2cModeOfPort0: smbus", nullptr},
    };
    for (const auto& c : refused) {
        auto os = std::make_shared<BridgeOs>(c.bridge);
        if (!c.line)
            os->functions = I2C_FUNC_I2C;  // firmware without the emulated SMBus transfers
        StringLog log;
        I2cDevBackend backend(
            ReadI2cMapping({"I2cBusOfPort0: /dev/i2c-1", "I2cAddrOfSlave1: 0x61", c.mode}), os,
            &log);
        CRegisterOperation channel;
        EXPECT_FALSE(Open(channel, backend));
        EXPECT_EQ(log.Text(), c.line ? c.line
                                     : "i2c-dev: /dev/i2c-1 offers no SMBus block transfers, not "
                                       "used.\r\n");
        EXPECT_EQ(os->closed, std::vector<int>{3});
    }
}

std::string Written(uint8_t reg, std::span<const uint8_t> data) {
    std::string text = Format("fd 3: W 61 [%.2x", reg);
    for (uint8_t b : data)
        text += Format(" %.2x", b);
    return text + "]";
}

// hid-cp2112 refuses a write larger than its report: I2cMaxTransferOfPort makes the flash
// engine, and the backend itself, send it in pieces at consecutive registers. Reads are cut the
// same way; no setting makes an SMBus block larger than 32 bytes.
TEST(I2cDevBridges, MaxTransferKeyCutsTransfers) {
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    {
        BridgeRig rig(Bridge::Cp2112);
        EXPECT_EQ(rig.channel.WriteBlock(0, 1, 0x0E, data), -2);
        EXPECT_EQ(rig.channel.TakeNotes(),
                  std::vector<std::string>{
                      "i2c-dev: transfer on /dev/i2c-1 failed: Invalid argument\r\n"});
    }
    {
        BridgeRig rig(Bridge::Cp2112, {"I2cMaxTransferOfPort0: 60"});
        EXPECT_EQ(rig.channel.MaxWrite(0), 60u);
        EXPECT_EQ(rig.channel.WriteBlock(0, 1, 0x0E, data), 1);
        EXPECT_EQ(rig.os->transfers,
                  (std::vector<std::string>{Written(0x0E, std::span(data).first(60)),
                                            Written(0x4A, std::span(data).subspan(60))}));
    }
    {
        BridgeRig rig(Bridge::Mcp2221, {"I2cMaxTransferOfPort0: 16"});
        std::array<uint8_t, 32> page{};
        EXPECT_EQ(rig.channel.ReadBlock(0, 1, 0x3C, page), 0);
        EXPECT_EQ(rig.os->transfers, (std::vector<std::string>{"fd 3: W 61 [3c] | R 61 16",
                                                               "fd 3: W 61 [4c] | R 61 16"}));
        EXPECT_EQ(page[16], 0x10);
        EXPECT_EQ(page[31], 0x10 + 15);
    }
    {
        BridgeRig rig(Bridge::SmbusOnly, {"I2cMaxTransferOfPort0: 60"});
        EXPECT_EQ(rig.channel.MaxWrite(0), 32u);
        EXPECT_EQ(rig.channel.WriteBlock(0, 1, 0x0E, std::span(data).first(40)), 1);
        EXPECT_EQ(rig.os->transfers,
                  (std::vector<std::string>{"fd 3: slave 61", "fd 3: smbus W 0e 32",
                                            "fd 3: smbus W 2e 8"}));
    }
}

TEST(I2cDevBridges, BridgeKeysFromDeviceIni) {
    {
        const I2cMapping mapping = ReadI2cMapping({"I2cModeOfPort0: smbus", "I2cModeOfPort1:  i2c ",
                                                   "I2cMaxTransferOfPort1: 60",
                                                   "TestLineGpio: cp2112_gpio  3 active-low"});
        EXPECT_EQ(mapping.modeOfPort, (std::array<I2cMode, 2>{I2cMode::Smbus, I2cMode::I2c}));
        EXPECT_EQ(mapping.maxTransferOfPort[0], std::nullopt);
        EXPECT_EQ(mapping.maxTransferOfPort[1], 60);
        EXPECT_EQ(mapping.testLine, (GpioLineName{"cp2112_gpio", 3, true}));
    }
    StringLog log;
    const I2cMapping mapping =
        ReadI2cMapping({"I2cModeOfPort0: i2c", "I2cModeOfPort0: fast", "I2cMaxTransferOfPort0: 0",
                        "I2cMaxTransferOfPort1: 0x20", "TestLineGpio: gpiochip4 3 active-high"},
                       &log);
    EXPECT_EQ(log.Text(),
              "Device.ini: I2cModeOfPort0 \"fast\" is not auto, i2c or smbus, auto used.\r\n"
              "Device.ini: I2cMaxTransferOfPort0 \"0\" is not a byte count from 1 to 255, the "
              "transfer mode's largest used.\r\n"
              "Device.ini: I2cMaxTransferOfPort1 \"0x20\" is not a byte count from 1 to 255, the "
              "transfer mode's largest used.\r\n"
              "Device.ini: TestLineGpio \"gpiochip4 3 active-high\" is not a GPIO chip and line "
              "(\"gpiochip4 3\", \"active-low\" may follow), no test line.\r\n");
    EXPECT_EQ(mapping.modeOfPort[0], I2cMode::Auto);
    EXPECT_EQ(mapping.maxTransferOfPort, (std::array<std::optional<uint8_t>, 2>{}));
    EXPECT_FALSE(mapping.testLine);
    for (const char* bad : {"", "gpiochip4", "gpiochip4 x", "gpiochip4 -1", "gpiochip4 10000",
                            "gpiochip4 3 active-low x"}) {
        EXPECT_FALSE(ParseGpioLineName(bad)) << bad;
    }
}

// Records what the test line does; a request or a level change may be made to fail.
class FakeGpio : public GpioOs {
  public:
    class Line : public GpioOutput {
      public:
        explicit Line(FakeGpio& gpio) : gpio_(gpio) {}
        ~Line() override { gpio_.events.push_back("release"); }
        int Set(int level) override {
            gpio_.events.push_back(Format("set %d", level));
            return gpio_.setError;
        }

      private:
        FakeGpio& gpio_;
    };
    std::unique_ptr<GpioOutput> RequestOutput(const GpioLineName& name, int& error) override {
        events.push_back("request " + GpioLineText(name));
        error = requestError;
        return requestError ? nullptr : std::make_unique<Line>(*this);
    }

    std::vector<std::string> events;
    int requestError = 0;
    int setError = 0;
};

// A GPIO line named in Device.ini gives the bridge its Test_R pulse; a line that cannot be
// had is said at open, and the pulse is then said not to be given.
TEST(I2cDevTestLine, GpioLineGivesTheTestPulse) {
    const std::vector<std::string> ini = {"I2cBusOfPort0: /dev/i2c-1", "I2cAddrOfSlave1: 0x61",
                                          "TestLineGpio: cp2112_gpio 3 active-low"};
    const std::string notGiven = "No test line on this device, Test_R pulse not given.\r\n";
    {
        auto gpio = std::make_shared<FakeGpio>();
        StringLog log;
        I2cDevBackend backend(ReadI2cMapping(ini), std::make_shared<ReplayOs>(), &log, gpio);
        CRegisterOperation channel;
        ASSERT_TRUE(Open(channel, backend));
        EXPECT_TRUE(channel.HasTestLine());
        FakeClock clock;
        GiveTestPulse(channel, clock, log);
        EXPECT_EQ(clock.totalMs, 100u);
        EXPECT_EQ(log.Text(), "");
        gpio->setError = -ENODEV;  // the bridge unplugged
        EXPECT_EQ(channel.SetTestLine(0, 1), -2);
        EXPECT_EQ(channel.TakeNotes(),
                  std::vector<std::string>{
                      "i2c-dev: test line cp2112_gpio 3 active-low failed: No such device\r\n"});
        channel.CloseDevice();
        EXPECT_EQ(gpio->events, (std::vector<std::string>{"request cp2112_gpio 3 active-low",
                                                          "set 1", "set 0", "set 1", "release"}));
    }
    const struct {
        int requestError;  // 0: no GPIO access in this build
        std::string line;
    } cases[] = {
        {-EACCES,
         "i2c-dev: test line cp2112_gpio 3 active-low: Permission denied, the Test_R "
         "pulse will not be given.\r\n"},
        {0,
         "i2c-dev: test line cp2112_gpio 3 active-low: this build drives no GPIO lines (no "
         "libgpiod), the Test_R pulse will not be given.\r\n"},
    };
    for (const auto& c : cases) {
        auto gpio = std::make_shared<FakeGpio>();
        gpio->requestError = c.requestError;
        StringLog log;
        I2cDevBackend backend(ReadI2cMapping(ini), std::make_shared<ReplayOs>(), &log,
                              c.requestError ? gpio : nullptr);
        CRegisterOperation channel;
        ASSERT_TRUE(Open(channel, backend));
        EXPECT_FALSE(channel.HasTestLine());
        FakeClock clock;
        GiveTestPulse(channel, clock, log);
        EXPECT_EQ(log.Text(), c.line + notGiven);
    }
}

// The example Device.ini for a bridge opens as it stands: every key read without a line, the
// control codes the backend answers, the test line requested.
TEST(I2cDevBridges, ExampleDeviceIniForABridgeOpens) {
    auto os = std::make_shared<BridgeOs>(Bridge::Cp2112);
    auto gpio = std::make_shared<FakeGpio>();
    FakeClock clock;
    DeviceSession session(clock);
    session.makeBackend = [&](const Guid&, const BackendContext& context) {
        return std::make_unique<I2cDevBackend>(ReadI2cMapping(context.iniLines, context.log), os,
                                               context.log, gpio);
    };
    PageFixture fixture;
    LoadDeviceConfigBytes(fixture.log, ReadFile(SourceFile("examples/i2c-dev/Device.ini")),
                          fixture.dir.path(), fixture.page.device, session);
    EXPECT_EQ(fixture.log.Text(),
              "Driver found! Work for generate hex file and programming flash ...\r\n");
    EXPECT_EQ(os->opened, std::vector<std::string>{"/dev/i2c-3"});
    EXPECT_EQ(gpio->events, std::vector<std::string>{"request cp2112_gpio 0"});
    EXPECT_EQ(session.channel.MaxWrite(0), 60u);
    EXPECT_EQ(session.channel.ReadByte(0, 1, 0x05), 0x10);
    EXPECT_EQ(os->transfers.back(), "fd 3: W 61 [05] | R 61 1");
}

// The real GPIO access says why a chip cannot be had instead of failing silently.
TEST(I2cDevTestLine, LibgpiodRefusesAChipThatDoesNotExist) {
    const auto gpio = MakeLinuxGpioOs();
    if (!gpio)
        GTEST_SKIP() << "built without libgpiod";
    int error = 0;
    EXPECT_EQ(gpio->RequestOutput({"ktp-no-such-chip", 0, false}, error), nullptr);
    EXPECT_LT(error, 0);
}

}  // namespace

}  // namespace ktp::test

#endif
