// SPDX-License-Identifier: Apache-2.0
#include "device/I2cDevBackend.h"

#ifdef __linux__

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "base/Text.h"

namespace ktp {

namespace {

// The only interface name ListInterfaces offers and the only path Open accepts; the bus device
// paths themselves come from Device.ini.
constexpr std::string_view kI2cPath = "i2c-dev";

// Turns a system call's -1 into the negated errno and passes any other result through, so every
// LinuxI2cOs method reports failure the way I2cOs promises; errno must be read before any other
// call can change it.
int Negated(int result) {
    return result < 0 ? -errno : result;
}

class LinuxI2cOs : public I2cOs {
  public:
    int Open(const std::string& path) override {
        return Negated(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    }
    // I2C_RDWR returns how many messages the adapter carried out; RdwrOutcome compares that with
    // the count sent.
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
        // Masking to 31 bits keeps the functionality bits non-negative as a long, so a negative
        // return can only mean an error.
        return static_cast<long>(functions & 0x7FFFFFFF);
    }
    int SetSlave(int fd, uint16_t address) override {
        // Plain I2C_SLAVE does not force the address, so the kernel answers EBUSY where a driver
        // is bound to it; Open relies on that to warn.
        return Negated(::ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(address)));
    }
    // The kernel's block buffer carries the length in byte 0 and the data from byte 1; the caller
    // must keep data within I2C_SMBUS_BLOCK_MAX bytes, which SmbusTransfer checks first.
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
        // The ioctl's non-negative result is folded to 0, the "done" that SmbusTransfer expects.
        return result < 0 ? result : 0;
    }
    void Close(int fd) override { ::close(fd); }
};

// What a request came to: done, a negated error number, or a transfer cut short.
constexpr int kDone = 0;
// Positive, so it cannot be confused with kDone or with any negated error number.
constexpr int kIncomplete = 1;

// A negative outcome is a negated errno and gets the system's text; the only positive outcome,
// kIncomplete, gets a fixed text.
std::string ErrorText(int outcome) {
    return outcome < 0 ? std::strerror(-outcome) : "incomplete transfer";
}

// I2C_RDWR is done only when the adapter carried out every message.
int RdwrOutcome(int result, size_t messages) {
    if (result < 0)
        return result;
    // A register read sends 2 messages; if the ioctl returns 1, the read never happened and the
    // outcome is kIncomplete.
    return static_cast<size_t>(result) == messages ? kDone : kIncomplete;
}

// Both bits are required, because a port in SMBus mode reads and writes with the same kind of
// transfer.
constexpr long kSmbusBlockFunctions =
    I2C_FUNC_SMBUS_READ_I2C_BLOCK | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;

// State of one port: fd stays -1 for a port that Device.ini does not map, and Request refuses such
// a port.
struct I2cBus {
    std::string path;
    int fd = -1;
    bool smbus = false;                 // SMBus I2C-block transfers instead of I2C_RDWR
    bool fallBack = false;              // may still turn to SMBus blocks when I2C_RDWR is refused
    size_t maxTransfer = kMaxTransfer;  // data bytes of one transfer, in the mode used now
    std::optional<uint8_t> maxSetting;  // Device.ini's limit, applied to either mode
    int slaveSet = -1;                  // the address I2C_SLAVE last took (SMBus transfers use it)

    // Caps the piece size at the SMBus block size: a setting of 60 gives 32, no setting gives 32,
    // and 16 stays 16. Clearing fallBack makes the switch happen at most once.
    void UseSmbus() {
        smbus = true;
        fallBack = false;
        maxTransfer =
            std::min<size_t>(maxSetting.value_or(I2C_SMBUS_BLOCK_MAX), I2C_SMBUS_BLOCK_MAX);
    }
};

// One transfer of a register request: the bytes of `data` read from or written to the registers
// from `reg` on.
struct Piece {
    uint8_t reg = 0;
    bool read = false;
    std::span<uint8_t> data;
};

// Owns the descriptors of both buses and closes them on destruction. The test line is optional.
class I2cDevice : public DriverDevice {
  public:
    I2cDevice(const I2cMapping& mapping, std::shared_ptr<I2cOs> os, std::array<I2cBus, 2> buses,
              std::unique_ptr<GpioOutput> testLine)
        : mapping_(mapping),
          os_(std::move(os)),
          buses_(std::move(buses)),
          testLine_(std::move(testLine)) {}
    ~I2cDevice() override {
        for (const I2cBus& bus : buses_) {
            if (bus.fd >= 0)
                os_->Close(bus.fd);
        }
    }

    // Without a GPIO line named in Device.ini a plain I2C adapter has no test line to drive.
    bool HasTestLine() const override { return testLine_ != nullptr; }
    // A port outside the array gets kMaxTransfer. An unopened port keeps the default that I2cBus
    // starts with.
    size_t MaxWrite(uint8_t port) const override {
        return port < buses_.size() ? buses_[port].maxTransfer : kMaxTransfer;
    }
    // Every request is an ioctl into a kernel driver, for a USB bridge one that waits on the
    // bridge's answers.
    bool MayBlock() const override { return true; }

    // Clearing noted_ lets every kind of trouble be noted again once the caller has collected the
    // current notes.
    std::vector<std::string> TakeNotes() override {
        noted_.clear();
        return std::exchange(notes_, {});
    }

    // Besides the test line, only the backend read and write codes are served. The request is
    // decoded, checked and then split into pieces of at most the bus's maxTransfer bytes.
    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        if (controlCode == kTestLineCode)
            return DriveTestLine(input);
        const bool isRead = controlCode == kBackendReadCode;
        if (!isRead && controlCode != kBackendWriteCode) {
            Note(
                Format("i2c-dev: control code %.8x is neither the read code %.8x nor the write "
                       "code %.8x, pls. check Device.ini!\r\n",
                       controlCode, kBackendReadCode, kBackendWriteCode));
            return false;
        }
        // An undecodable request, a port beyond 1 or not opened, or a slave beyond 3 or without an
        // address fails quietly, without a note.
        const auto request = DecodeRegisterRequest(input);
        if (!request || request->port >= buses_.size() || buses_[request->port].fd < 0 ||
            request->slave >= mapping_.addressOfSlave.size() ||
            !mapping_.addressOfSlave[request->slave]) {
            return false;
        }
        // The output holds the request header followed by the bytes read, so it needs header plus
        // count bytes.
        if (isRead && output.size() < kRequestHeader + request->count)
            return false;
        I2cBus& bus = buses_[request->port];
        const uint16_t address = *mapping_.addressOfSlave[request->slave];
        // The write data is copied because a Piece needs a mutable span, while the input is const.
        std::vector<uint8_t> written(request->data.begin(), request->data.end());
        // For a read, data aliases the output behind its header, so each piece's bytes land in
        // place.
        const std::span<uint8_t> data =
            isRead ? output.subspan(kRequestHeader, request->count) : std::span<uint8_t>(written);
        // A request larger than the port takes goes in pieces at consecutive registers, as
        // the chip's register file reads and writes them.
        for (size_t at = 0;;) {
            // For example, 100 bytes with maxTransfer 60 go as 60 bytes at reg and 40 at reg+60.
            // After a switch to SMBus they go as 32, 32, 32 and 4. An empty request still makes
            // one transfer, which fails in SMBus mode with EMSGSIZE.
            const size_t size = std::min(bus.maxTransfer, data.size() - at);
            const Piece piece{static_cast<uint8_t>(request->reg + at), isRead,
                              data.subspan(at, size)};
            const int result = Transfer(bus, address, piece);
            if (result == -EOPNOTSUPP && bus.fallBack) {
                // hid-cp2112 on its first chip revision refuses two-message transfers, and the
                // i2c core refuses what an adapter's quirks forbid, both as not supported.
                bus.UseSmbus();
                Note(
                    Format("i2c-dev: %s refuses combined I2C transfers (%s), SMBus block "
                           "transfers used.\r\n",
                           bus.path.c_str(), std::strerror(EOPNOTSUPP)));
                // This retries the same offset; maxTransfer is now the SMBus cap, so the piece is
                // recut. With fallBack cleared, a second refusal counts as a failure.
                continue;
            }
            if (result != kDone) {
                Note(Format("i2c-dev: transfer on %s failed: %s\r\n", bus.path.c_str(),
                            ErrorText(result).c_str()));
                return false;
            }
            at += size;
            if (at >= data.size())
                return true;
        }
    }

  private:
    int Transfer(I2cBus& bus, uint16_t address, const Piece& piece) {
        return bus.smbus ? SmbusTransfer(bus, address, piece) : RdwrTransfer(bus, address, piece);
    }

    // A read writes the register number and then reads n bytes, in one I2C_RDWR of two messages. A
    // write is a single message holding the register number followed by the data.
    int RdwrTransfer(I2cBus& bus, uint16_t address, const Piece& piece) {
        // A local copy, because i2c_msg takes a non-const buffer.
        uint8_t reg = piece.reg;
        const auto size = static_cast<__u16>(piece.data.size());
        if (piece.read) {
            i2c_msg messages[2] = {
                {address, 0, 1, &reg},
                {address, I2C_M_RD, size, piece.data.data()},
            };
            return RdwrOutcome(os_->Transfer(bus.fd, messages), 2);
        }
        // Writing 3 bytes at register 0x10 sends {0x10, b0, b1, b2}, a message of length 4.
        std::vector<uint8_t> bytes(1 + piece.data.size());
        bytes[0] = reg;
        std::copy(piece.data.begin(), piece.data.end(), bytes.begin() + 1);
        i2c_msg message{address, 0, static_cast<__u16>(bytes.size()), bytes.data()};
        return RdwrOutcome(os_->Transfer(bus.fd, std::span<i2c_msg>(&message, 1)), 1);
    }

    // SMBus transfers go to the address that I2C_SLAVE last set. slaveSet caches that address per
    // bus, so the ioctl is only repeated when the slave changes. Open's probing does not update
    // slaveSet, so the first transfer always sets it.
    int SmbusTransfer(I2cBus& bus, uint16_t address, const Piece& piece) {
        if (piece.data.empty() || piece.data.size() > I2C_SMBUS_BLOCK_MAX)
            return -EMSGSIZE;
        if (bus.slaveSet != address) {
            const int set = os_->SetSlave(bus.fd, address);
            if (set < 0)
                return set;
            bus.slaveSet = address;
        }
        // A staging block of the largest SMBus size; only the first piece.data.size() bytes are
        // passed on and copied back.
        std::array<uint8_t, I2C_SMBUS_BLOCK_MAX> block{};
        const std::span<uint8_t> data(block.data(), piece.data.size());
        if (!piece.read)
            std::copy(piece.data.begin(), piece.data.end(), data.begin());
        const int result = os_->SmbusBlock(bus.fd, piece.read, piece.reg, data);
        if (result < 0)
            return result;
        if (piece.read)
            std::copy(data.begin(), data.end(), piece.data.begin());
        return kDone;
    }

    // The test line request carries byte 0 (always 0) and the level in byte 1.
    bool DriveTestLine(std::span<const uint8_t> input) {
        if (!testLine_ || input.size() != 2)
            return false;
        const int result = testLine_->Set(input[1] ? 1 : 0);
        if (result == 0)
            return true;
        Note(Format("i2c-dev: test line %s failed: %s\r\n",
                    GpioLineText(*mapping_.testLine).c_str(), std::strerror(-result)));
        return false;
    }

    // Each kind of trouble once until the notes are taken: a failing bus would otherwise fill
    // the log with one line per request.
    void Note(std::string text) {
        // set::insert reports whether the text is new; a repeated text is dropped until TakeNotes
        // clears noted_.
        if (noted_.insert(text).second)
            notes_.push_back(std::move(text));
    }

    // The mapping is copied in so the device keeps the slave addresses and the test line name
    // after the backend is gone.
    I2cMapping mapping_;
    std::shared_ptr<I2cOs> os_;
    std::array<I2cBus, 2> buses_;
    std::unique_ptr<GpioOutput> testLine_;
    std::vector<std::string> notes_;
    std::set<std::string> noted_;
};

// The reason a bus device did not open, and what helps: the i2c group for a device the user
// may not open, the i2c-dev module and the bus number for one that is not there.
std::string OpenFailureText(size_t port, const std::string& path, int error) {
    std::string text = Format("i2c-dev: %s: %s\r\n", path.c_str(), std::strerror(error));
    if (error == EACCES || error == EPERM) {
        return text +
               "No access to the I2C bus: pls. add the user to the i2c group and log in again "
               "(see README), only for generate hex file ...\r\n";
    }
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        return text + Format(
                          "No such I2C bus: pls. load i2c-dev (modprobe i2c-dev), plug the "
                          "adapter in and check I2cBusOfPort%zu in Device.ini (i2cdetect -l "
                          "lists the buses), only for generate hex file ...\r\n",
                          port);
    }
    return text + "I2C bus not opened, only for generate hex file ...\r\n";
}

// A decimal count of 1 to 255, digits only.
std::optional<uint8_t> ReadTransferSize(std::string_view text) {
    // At most 3 digits: "060" gives 60, while "1000" and "-5" are refused here. "0" and anything
    // above kMaxTransfer are refused by the range check.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const uint32_t value = ReadDec(text);
    if (value < 1 || value > kMaxTransfer)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

}  // namespace

std::unique_ptr<I2cOs> MakeLinuxI2cOs() {
    return std::make_unique<LinuxI2cOs>();
}

// A blank bus path leaves its port unmapped. A missing address key leaves its slave unmapped
// without a log line.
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
        // For example, 0x60 is mapped, 0x05 is reserved and 0x80 is not a 7-bit address; both of
        // the last two leave the slave unmapped.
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
    // Messages about modes, sizes and the test line are written only when a log was given.
    auto report = [log](const std::string& text) {
        if (log)
            log->Append(text);
    };
    // modeOfPort is value-initialised, so an absent or bad mode leaves Auto.
    for (size_t port = 0; port < mapping.modeOfPort.size(); ++port) {
        if (const auto value = IniValue(iniLines, kI2cModeKeys[port])) {
            const std::string mode = Trimmed(*value);
            if (mode == "i2c") {
                mapping.modeOfPort[port] = I2cMode::I2c;
            } else if (mode == "smbus") {
                mapping.modeOfPort[port] = I2cMode::Smbus;
            } else if (mode != "auto") {
                report(
                    Format("Device.ini: I2cModeOfPort%zu \"%s\" is not auto, i2c or smbus, "
                           "auto used.\r\n",
                           port, mode.c_str()));
            }
        }
        if (const auto value = IniValue(iniLines, kI2cMaxTransferKeys[port])) {
            const std::string text = Trimmed(*value);
            // A bad size leaves the optional empty, which Open and UseSmbus read as "the mode's
            // largest".
            mapping.maxTransferOfPort[port] = ReadTransferSize(text);
            if (!mapping.maxTransferOfPort[port]) {
                report(
                    Format("Device.ini: I2cMaxTransferOfPort%zu \"%s\" is not a byte count "
                           "from 1 to 255, the transfer mode's largest used.\r\n",
                           port, text.c_str()));
            }
        }
    }
    if (const auto value = IniValue(iniLines, kTestLineGpioKey)) {
        const std::string text = Trimmed(*value);
        mapping.testLine = ParseGpioLineName(text);
        if (!mapping.testLine) {
            report(
                Format("Device.ini: TestLineGpio \"%s\" is not a GPIO chip and line "
                       "(\"gpiochip4 3\", \"active-low\" may follow), no test line.\r\n",
                       text.c_str()));
        }
    }
    return mapping;
}

void I2cDevBackend::Report(const std::string& text) const {
    if (log_)
        log_->Append(text);
}

// The GUID is not consulted.
std::optional<std::vector<std::string>> I2cDevBackend::ListInterfaces(const Guid&) {
    for (const auto& bus : mapping_.busOfPort) {
        if (bus)
            return std::vector<std::string>{std::string(kI2cPath)};
    }
    return std::vector<std::string>{};
}

std::unique_ptr<DriverDevice> I2cDevBackend::Open(const std::string& path) {
    // Cleared first, so OpenFailure describes only this attempt.
    openFailure_.clear();
    if (path != kI2cPath)
        return nullptr;
    std::array<I2cBus, 2> buses;
    // Descriptors opened so far belong to no device yet, so each refusal closes them itself.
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
        bus.maxSetting = mapping_.maxTransferOfPort[port];
        const int fd = os_->Open(bus.path);
        // Only a failed open goes to openFailure_; the refusals below go to the log through
        // Report.
        if (fd < 0) {
            openFailure_ = OpenFailureText(port, bus.path, -fd);
            return refuse();
        }
        bus.fd = fd;
        const long functions = os_->Functions(bus.fd);
        if (functions < 0) {
            Report(Format("i2c-dev: %s does not say what it can do: %s\r\n", bus.path.c_str(),
                          std::strerror(static_cast<int>(-functions))));
            return refuse();
        }
        const bool i2c = functions & I2C_FUNC_I2C;
        const bool smbus = (functions & kSmbusBlockFunctions) == kSmbusBlockFunctions;
        const I2cMode mode = mapping_.modeOfPort[port];
        // Set before the mode is chosen; UseSmbus below may lower it to the SMBus cap.
        bus.maxTransfer = bus.maxSetting.value_or(kMaxTransfer);
        if (mode == I2cMode::I2c && !i2c) {
            Report(Format("i2c-dev: %s offers no plain I2C transfers, not used.\r\n",
                          bus.path.c_str()));
            return refuse();
        }
        if (mode == I2cMode::Smbus && !smbus) {
            Report(Format("i2c-dev: %s offers no SMBus block transfers, not used.\r\n",
                          bus.path.c_str()));
            return refuse();
        }
        if (mode == I2cMode::Auto && !i2c && !smbus) {
            Report(
                Format("i2c-dev: %s offers neither I2C nor SMBus block transfers, "
                       "not used.\r\n",
                       bus.path.c_str()));
            return refuse();
        }
        // Smbus mode, or Auto without I2C, uses SMBus blocks. I2c mode uses I2C_RDWR with no
        // fallback. Auto with I2C uses I2C_RDWR and may fall back only if SMBus blocks are also
        // offered.
        if (mode == I2cMode::Smbus) {
            bus.UseSmbus();
        } else if (mode == I2cMode::Auto && !i2c) {
            bus.UseSmbus();
            Report(Format("i2c-dev: %s has no plain I2C transfers, SMBus block transfers used.\r\n",
                          bus.path.c_str()));
        } else {
            // The functionality bits do not tell which combined transfers the adapter takes
            // (hid-cp2112 reports I2C on every chip revision): the first refusal decides.
            bus.fallBack = mode == I2cMode::Auto && smbus;
        }
        // A non-forcing I2C_SLAVE answers busy where a kernel driver owns the address; the
        // chip would then be driven from two sides.
        for (const auto& address : mapping_.addressOfSlave) {
            // Only EBUSY is reported; other SetSlave errors do not stop the open. The bus is left
            // set to the last mapped address.
            if (address && os_->SetSlave(bus.fd, *address) == -EBUSY) {
                Report(Format("i2c-dev: address 0x%.2x on %s is in use by a kernel driver.\r\n",
                              *address, bus.path.c_str()));
            }
        }
    }
    // A test line that cannot be had does not refuse the device; HasTestLine then reports false.
    return std::make_unique<I2cDevice>(mapping_, os_, std::move(buses), RequestTestLine());
}

// Returns null when Device.ini names no line, when no GPIO access is available, or when the
// request fails; the last two are reported.
std::unique_ptr<GpioOutput> I2cDevBackend::RequestTestLine() {
    if (!mapping_.testLine)
        return nullptr;
    const std::string name = GpioLineText(*mapping_.testLine);
    if (!gpio_) {
        Report(
            Format("i2c-dev: test line %s: this build drives no GPIO lines (no libgpiod), "
                   "the Test_R pulse will not be given.\r\n",
                   name.c_str()));
        return nullptr;
    }
    int error = 0;
    auto line = gpio_->RequestOutput(*mapping_.testLine, error);
    if (!line) {
        Report(Format("i2c-dev: test line %s: %s, the Test_R pulse will not be given.\r\n",
                      name.c_str(), std::strerror(-error)));
    }
    return line;
}

std::unique_ptr<DriverBackend> MakeI2cDevBackend(const BackendContext& context) {
    return std::make_unique<I2cDevBackend>(ReadI2cMapping(context.iniLines, context.log),
                                           MakeLinuxI2cOs(), context.log, MakeLinuxGpioOs());
}

}  // namespace ktp

#endif
