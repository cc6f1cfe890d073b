// SPDX-License-Identifier: Apache-2.0
#include "device/ChipSimulator.h"
#include "device/FlashRegisters.h"

#include <algorithm>
#include <cstring>

#include "base/Text.h"
#include "base/TextFile.h"
#include "device/FaultInjector.h"

namespace ktp {

namespace {

// The erase instructions of the flash besides the 4 KB sector erase: a corrupted erase
// instruction must do on the simulator what it would do on the flash.
constexpr uint8_t kInstrBlockErase32K = 0x52;
constexpr uint8_t kInstrBlockErase64K = 0xD8;
constexpr uint8_t kInstrChipErase = 0x60;
constexpr uint8_t kInstrChipEraseToo = 0xC7;

// The bytes an erase instruction clears, 0 for an instruction that is no erase.
uint32_t EraseSpan(uint8_t instruction) {
    // Each span is a power of two, so RunCommands aligns the start address down to it with a mask:
    // a 32 KB erase sent for 0x1E123 clears 0x18000 to 0x1FFFF.
    switch (instruction) {
        case kInstrSectorErase:
            return 0x1000;
        case kInstrBlockErase32K:
            return 0x8000;
        case kInstrBlockErase64K:
            return 0x10000;
        case kInstrChipErase:
        case kInstrChipEraseToo:
            return kChipFlashSize;
        default:
            return 0;
    }
}

// TransferLength caps every transfer at this, so read and program loops touch at most 32 registers
// from their buffer base.
constexpr uint32_t kBufferSize = 32;
constexpr uint32_t kSectorSize = 0x1000;
constexpr uint32_t kFlashPageSize = 256;  // NOR program wraps inside its 256-byte page
// BankBCurrent looks only at the first byte of this page; any value other than the erased 0xFF
// counts as bank B being current.
constexpr uint32_t kMarkerPage = 0x1F800;
// A status write keeps only these bits of the written value. Bits 0 and 1 (busy and write enable
// latch) are never stored; they are added from live state when the status is fetched.
constexpr uint8_t kWritableStatusBits = 0xBC;  // block protect 2..5, status protect 7

}  // namespace

// Flash starts fully erased. Only the block-protect bits of the protect option are kept, so
// protectBits 0xFF leaves 0x3C: every erase and program is then ignored until a status write
// clears them.
ChipSimulator::ChipSimulator(std::function<uint64_t()> nowUs, SimulatorOptions options)
    : nowUs_(std::move(nowUs)), options_(options) {
    flash_.fill(0xFF);
    PowerOnRegisters();
    flashStatus_ = static_cast<uint8_t>(options_.protectBits & 0x3C);
}

// Shared by construction and ResetController. Only registers are touched: flash contents, flash
// status, the write enable latch and the flash's busy time all survive a controller reset.
void ChipSimulator::PowerOnRegisters() {
    for (Slave& slave : slaves_)
        slave.regs.fill(0);
    Slave& controller = slaves_[kControllerSlave];
    controller.regs[kRegVersionHigh] = static_cast<uint8_t>(options_.ocmVersion >> 8);
    controller.regs[kRegVersionLow] = static_cast<uint8_t>(options_.ocmVersion & 0xFF);
    slaves_[0].regs[0] = 0x52;  // chip identification; anything but 0xFE says the link works
}

// Clears the controller's busy time but not the flash's, so a reset during a program or erase
// leaves the flash busy.
void ChipSimulator::ResetController() {
    std::lock_guard lock(mutex_);
    PowerOnRegisters();
    controllerBusyUntilUs_ = 0;
    ++counters_.resets;
}

// An empty before-image means no program or erase has been started yet. Past untilUs the work
// counts as finished and nothing is returned.
std::optional<FlashWork> ChipSimulator::WorkInProgress() const {
    std::lock_guard lock(mutex_);
    if (nowUs_() >= work_.untilUs || work_.before.empty())
        return std::nullopt;
    return work_;
}

// The flash takes its after state at once, and the before-image keeps what it held. While
// busyUntilUs_ lasts every instruction is refused, so nothing reads the new bytes early. dirty_
// makes the next SaveFlashFile write them out.
void ChipSimulator::StartWork(uint32_t from, std::span<const uint8_t> after, uint64_t us) {
    work_.from = from;
    work_.before.assign(flash_.begin() + from, flash_.begin() + from + after.size());
    work_.after.assign(after.begin(), after.end());
    work_.untilUs = nowUs_() + us;
    std::copy(after.begin(), after.end(), flash_.begin() + from);
    busyUntilUs_ = work_.untilUs;
    dirty_ = true;
}

// Only the four times come from kMaximumFlashTimes; every other option keeps its default.
SimulatorOptions SlowTiming() {
    SimulatorOptions options;
    options.pageProgramUs = kMaximumFlashTimes.pageProgramUs;
    options.sectorEraseUs = kMaximumFlashTimes.sectorEraseUs;
    options.statusWriteUs = kMaximumFlashTimes.statusWriteUs;
    options.controllerBusyUs = kMaximumFlashTimes.controllerBusyUs;
    return options;
}

bool ChipSimulator::Busy() const {
    return nowUs_() < busyUntilUs_;
}

bool ChipSimulator::ControllerBusy() const {
    return nowUs_() < controllerBusyUntilUs_;
}

// A 17-bit address: bit 7 of the high register selects the upper 64 KB. High 0x80, middle 0xE0 and
// low 0x00 give 0x1E000.
uint32_t ChipSimulator::Address() const {
    const auto& regs = slaves_[kControllerSlave].regs;
    return ((regs[kRegAddressHigh] & 0x80) ? 0x10000u : 0u) | uint32_t{regs[kRegAddress15_8]} << 8 |
           regs[kRegAddress7_0];
}

// The registers hold the length minus one. 0x00,0x1F gives 32; 0x01,0x00 gives 257, which is cut
// to 32.
uint32_t ChipSimulator::TransferLength() const {
    const auto& regs = slaves_[kControllerSlave].regs;
    const uint32_t length = (uint32_t{regs[kRegLengthHigh]} << 8 | regs[kRegLengthLow]) + 1;
    return std::min(length, kBufferSize);  // the controller's buffers hold 32 bytes
}

// The bits of one command are carried out in a fixed order: instruction, status write, erase,
// program, read. Once a step leaves the flash busy, the remaining bits are dropped.
void ChipSimulator::RunCommands(uint8_t command) {
    auto& regs = slaves_[kControllerSlave].regs;
    // A busy flash ignores every instruction, its write enable latch included.
    if (Busy()) {
        // A write with no command bits is not counted as an ignored command.
        if (command & kCommandBits)
            ++counters_.ignoredCommands;
        return;
    }
    const uint64_t now = nowUs_();
    // The instruction runs first. A write-enable sent in the same command as an erase or program
    // therefore enables it.
    if (command & kCmdInstruction) {
        if (regs[kRegInstruction] == kInstrWriteEnable) {
            writeEnabled_ = true;
        } else if (regs[kRegInstruction] == kInstrWriteDisable) {
            writeEnabled_ = false;
        }
    }
    if (command & kCmdWriteStatus) {
        if (!writeEnabled_) {
            // A status write that rides on a page read is the engine's catch for a latch left
            // set by a corrupted command; without one the flash ignores it, as it should.
            if (!(command & kCmdRead))
                ++counters_.ignoredCommands;
        } else {
            flashStatus_ = regs[kRegStatusValue] & kWritableStatusBits;
            writeEnabled_ = false;
            busyUntilUs_ = now + options_.statusWriteUs;
            ++counters_.statusWrites;
            return;  // busy from here on: the commands after it are ignored
        }
    }
    // Any block-protect bit blocks every erase and program, whatever the address. The test uses
    // the status from before this command, because a status write returns before reaching it.
    const bool protectedFlash = (flashStatus_ & 0x3C) != 0;
    if (command & kCmdErase) {
        const uint32_t span = EraseSpan(regs[kRegEraseInstruction]);
        if (!writeEnabled_ || protectedFlash || span == 0) {
            ++counters_.ignoredCommands;
        } else {
            // The span is a power of two, so the mask rounds down to the span's start. A 64 KB
            // erase at 0x1E000 starts at 0x10000.
            const uint32_t from = Address() & ~(span - 1);
            const std::vector<uint8_t> erased(span, 0xFF);
            // Erase time scales with the sectors cleared: a 64 KB erase takes 16 times
            // sectorEraseUs.
            StartWork(from, erased, uint64_t{options_.sectorEraseUs} * (span / kSectorSize));
            ++(span == kSectorSize ? counters_.sectorErases : counters_.largeErases);
        }
        // The latch clears even when the erase was refused, so the next erase or program needs a
        // new write enable.
        writeEnabled_ = false;
        // A refused erase leaves the flash idle, so the program and read bits of the same command
        // still run. They meet a cleared latch, so a program is then refused too.
        if (busyUntilUs_ > now)
            return;
    }
    if (command & kCmdProgram) {
        if (!writeEnabled_ || protectedFlash) {
            ++counters_.ignoredCommands;
        } else {
            const uint32_t address = Address();
            // The program never crosses its 256-byte page. Address 0x1E0F0 with 32 bytes writes
            // offsets 0xF0 to 0xFF, then wraps to 0x00 to 0x0F of the same page.
            const uint32_t pageBase = address & ~(kFlashPageSize - 1);
            const uint32_t length = TransferLength();
            // The 256-byte page the program stays in, as it will be afterwards.
            std::vector<uint8_t> page(flash_.begin() + pageBase,
                                      flash_.begin() + pageBase + kFlashPageSize);
            for (uint32_t i = 0; i < length; ++i) {
                const uint32_t at = (address + i) & (kFlashPageSize - 1);
                // Programming can only clear bits. Writing 0x0F over 0xF0 leaves 0x00; only an
                // erase brings bits back to 1.
                unsigned programmed = page[at] & regs[kRegWriteBuffer + i];
                // At the stuck address, the bits named in stuckBits that were 1 stay 1, whatever
                // is written.
                if (pageBase + at == options_.stuckAddress)
                    programmed |= static_cast<unsigned>(page[at] & options_.stuckBits);
                page[at] = static_cast<uint8_t>(programmed);
            }
            // The whole page is handed over as the after-image, even for a short write, so
            // WorkInProgress shows the full page.
            StartWork(pageBase, page, options_.pageProgramUs);
            ++counters_.pagePrograms;
        }
        writeEnabled_ = false;
        if (busyUntilUs_ > now)
            return;
    }
    if (command & kCmdRead) {
        const uint32_t address = Address();
        const uint32_t length = TransferLength();
        for (uint32_t i = 0; i < length; ++i) {
            // The modulo wraps a read running past the end of flash back to address 0.
            regs[kRegReadBuffer + i] = flash_[(address + i) % kChipFlashSize];
        }
    }
}

// Runs after each byte stored into a controller register. A command is a command-register write
// carrying command bits, or a status-fetch write with bit 7 set.
void ChipSimulator::AfterWrite(uint8_t reg, uint8_t value) {
    auto& regs = slaves_[kControllerSlave].regs;
    const bool command = (reg == kRegCommand && (value & kCommandBits)) ||
                         (reg == kRegStatusFetch && (value & 0x80));
    if (command && ControllerBusy()) {
        // The busy time below is still extended, so commands repeated while busy keep the
        // controller busy longer.
        ++counters_.ignoredCommands;  // the controller is still carrying out the last one
    } else if (reg == kRegCommand && command) {
        RunCommands(value);
    } else if (reg == kRegStatusFetch && command) {
        // The fetched status combines the stored protect bits with bit 1 for the write enable
        // latch and bit 0 for a busy flash.
        regs[kRegFlashStatus] =
            static_cast<uint8_t>(flashStatus_ | (writeEnabled_ ? 0x02 : 0) | (Busy() ? 0x01 : 0));
    }
    // Each command, carried out or ignored, keeps the controller busy until at least
    // controllerBusyUs from now.
    if (command)
        controllerBusyUntilUs_ =
            std::max(controllerBusyUntilUs_, nowUs_() + options_.controllerBusyUs);
    if (reg == kRegCommand)
        regs[kRegCommand] = 0;  // command bits clear themselves once carried out
    if (reg == kRegStatusFetch)
        regs[kRegStatusFetch] = static_cast<uint8_t>(value & 0x7F);
}

// The lock covers the whole request, so register side effects never interleave with another
// thread's Flash, SetFlash or Counters call.
bool ChipSimulator::Handle(uint32_t controlCode, std::span<const uint8_t> input,
                           std::span<uint8_t> output) {
    std::lock_guard lock(mutex_);
    ++counters_.requests;
    // The test line carries no register transfer; it only needs exactly two input bytes.
    if (controlCode == kTestLineCode) {
        if (input.size() != 2) {
            ++counters_.failedRequests;
            return false;
        }
        ++counters_.testLineRequests;
        return true;
    }
    const auto request = DecodeRegisterRequest(input);
    const bool isRead = controlCode == kBackendReadCode;
    const bool isWrite = controlCode == kBackendWriteCode;
    // An unknown code, an unknown slave or a transfer past the last register is refused, as
    // the driver would refuse it.
    if (!request || (!isRead && !isWrite) || request->slave >= slaves_.size() ||
        request->reg + request->count > 256 ||
        (isRead && output.size() < kRequestHeader + request->count)) {
        // The limit of 256 keeps reg + i within the 256 registers, so the uint8_t cast in the
        // write loop never wraps.
        ++counters_.failedRequests;
        return false;
    }
    Slave& slave = slaves_[request->slave];
    // Counted before the request is carried out, for reads and writes alike.
    counters_.bytesMoved += request->count;
    if (isRead) {
        ++counters_.readRequests;
        if (request->slave == kControllerSlave)
            slave.regs[kRegDone] = ControllerBusy() ? 0x00 : 0x80;
        std::copy_n(slave.regs.begin() + request->reg, request->count,
                    output.begin() + kRequestHeader);
        return true;
    }
    ++counters_.writeRequests;
    // Bytes are stored in ascending register order, each followed by its side effects. A command
    // byte therefore acts on registers written before it in the same request, but not on those
    // after it.
    for (uint16_t i = 0; i < request->count; ++i) {
        const uint8_t reg = static_cast<uint8_t>(request->reg + i);
        slave.regs[reg] = request->data[i];
        if (request->slave == kControllerSlave)
            AfterWrite(reg, request->data[i]);
    }
    return true;
}

std::array<uint8_t, kChipFlashSize> ChipSimulator::Flash() const {
    std::lock_guard lock(mutex_);
    return flash_;
}

// Bytes past the end of flash are dropped. dirty_ is set even when nothing was copied.
void ChipSimulator::SetFlash(std::span<const uint8_t> bytes, uint32_t address) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < bytes.size() && address + i < kChipFlashSize; ++i) {
        flash_[address + i] = bytes[i];
    }
    dirty_ = true;
}

uint8_t ChipSimulator::Register(uint8_t slave, uint8_t reg) const {
    std::lock_guard lock(mutex_);
    // An unknown slave reads as 0 instead of failing.
    return slave < slaves_.size() ? slaves_[slave].regs[reg] : 0;
}

void ChipSimulator::SetRegister(uint8_t slave, uint8_t reg, uint8_t value) {
    std::lock_guard lock(mutex_);
    if (slave < slaves_.size())
        slaves_[slave].regs[reg] = value;
}

SimulatorCounters ChipSimulator::Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

bool ChipSimulator::BankBCurrent() const {
    std::lock_guard lock(mutex_);
    return flash_[kMarkerPage] != 0xFF;
}

// A wrong size is refused and the flash is left unchanged. dirty_ is not touched; AttachFlashFile
// clears it once the flash matches the file.
bool ChipSimulator::LoadFlash(std::string_view bytes) {
    if (bytes.size() != kChipFlashSize)
        return false;
    std::lock_guard lock(mutex_);
    std::memcpy(flash_.data(), bytes.data(), kChipFlashSize);
    return true;
}

namespace {

// Whether `folder`, its links resolved, is `home` or lies inside it. The file's own name is not
// resolved: the write-back replaces it, a link there included.
bool FolderInside(const std::filesystem::path& home, const std::filesystem::path& folder) {
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(home, ec);
    if (ec)
        return false;
    // An empty folder stands for a bare file name, which lies in the current folder.
    const auto real = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
    if (ec)
        return false;
    const auto relative = real.lexically_relative(base);
    // "." means the folder is home itself. A first component ".." means it lies outside: home /w
    // and folder /x give "../x".
    return relative == "." || (!relative.empty() && *relative.begin() != "..");
}

}  // namespace

// The home is stored before anything else, so that the save made for a missing file is already
// checked against it.
bool ChipSimulator::AttachFlashFile(const std::filesystem::path& path, std::string* why,
                                    const std::filesystem::path& home) {
    {
        std::lock_guard lock(mutex_);
        flashHome_ = home;
    }
    std::error_code ec;
    // A missing file starts as erased flash and is written at once, so the file exists from
    // attachment on.
    if (!std::filesystem::exists(path, ec)) {
        {
            std::lock_guard lock(mutex_);
            flash_.fill(0xFF);
            flashFile_ = path;
            dirty_ = true;
        }
        return SaveFlashFile(why);
    }
    const auto size = std::filesystem::file_size(path, ec);
    // When the size cannot be read, ec is set and the check is skipped; reading the file then
    // decides.
    if (!ec && size != kChipFlashSize) {
        if (why) {
            *why = Format(kFlashFileSizeFormat, FullPath(path).c_str(),
                          static_cast<unsigned long long>(size), kChipFlashSize);
        }
        return false;
    }
    const auto bytes = ReadFileBytes(path, kChipFlashSize);
    if (!bytes || !LoadFlash(*bytes)) {
        if (why)
            *why = Format(kFlashFileUnreadableFormat, FullPath(path).c_str());
        return false;
    }
    std::lock_guard lock(mutex_);
    flashFile_ = path;
    // Flash and file now hold the same bytes, so there is nothing to write back.
    dirty_ = false;
    return true;
}

bool ChipSimulator::SaveFlashFile(std::string* why) {
    std::lock_guard lock(mutex_);
    // Nothing attached or nothing changed counts as a successful save.
    if (!flashFile_ || !dirty_)
        return true;
    // The file was checked when it was attached; what lies on its path may have changed since
    // (a link planted at its name or at a folder on the way), so the write-back checks again and
    // replaces the name itself instead of writing where a link leads.
    if (!flashHome_.empty() && !FolderInside(flashHome_, flashFile_->parent_path())) {
        if (why)
            *why = Format(kFlashFileLeftHomeFormat, FullPath(*flashFile_).c_str());
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(flash_.data()), flash_.size());
    std::string error;
    if (!WriteFileAtomically(*flashFile_, bytes, &error, {.followLinks = false})) {
        if (why) {
            *why = Format(kFlashFileUnwritableFormat, FullPath(*flashFile_).c_str(), error.c_str());
        }
        return false;
    }
    // dirty_ stays set after a failure, so the next call tries the write again.
    dirty_ = false;
    return true;
}

// Links are followed until the path's last part is no link, at most 40 times; a longer chain is
// refused. A file at work/flash.bin linking to /tmp/x resolves to /tmp/x, whose relative path
// begins with "..", so it is refused.
bool InsideWorkDir(const std::filesystem::path& workDir, const std::filesystem::path& file) {
    // A link inside the folder that points out of it is refused like a path that does: the
    // file would be created or replaced wherever the link leads. A link whose target does not
    // exist yet is followed by hand, as the file would be created there.
    constexpr int kMaxLinks = 40;
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(workDir, ec);
    if (ec)
        return false;
    std::filesystem::path target = file;
    for (int link = 0;; ++link) {
        target = std::filesystem::weakly_canonical(target, ec);
        if (ec || link == kMaxLinks)
            return false;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
            break;
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec)
            return false;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const auto relative = target.lexically_relative(folder);
    // "." is refused as well: the folder itself cannot stand for the file.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

namespace {

// Routes each request to the chip of its port. Both chips are shared with the backend, so their
// flash and counters last across opens.
class SimulatorDevice : public DriverDevice {
  public:
    explicit SimulatorDevice(std::array<std::shared_ptr<ChipSimulator>, 2> chips)
        : chips_(std::move(chips)) {}
    ~SimulatorDevice() override {
        // Save failures are dropped here; SaveState is the call that reports them.
        for (const auto& chip : chips_)
            chip->SaveFlashFile();
    }
    std::string SaveState() override {
        std::string why;
        for (const auto& chip : chips_) {
            // Stops at the first chip that cannot save and returns its message; an empty string
            // means both were saved.
            if (!chip->SaveFlashFile(&why))
                return why;
        }
        return {};
    }
    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        // The test line belongs to the adapter; it is counted at the chip of port 0.
        const size_t port = controlCode == kTestLineCode || input.empty() ? 0 : input[0];
        if (port >= chips_.size())
            return false;
        return chips_[port]->Handle(controlCode, input, output);
    }
    bool ResetController(uint8_t port) override {
        if (port >= chips_.size())
            return false;
        chips_[port]->ResetController();
        return true;
    }

  private:
    std::array<std::shared_ptr<ChipSimulator>, 2> chips_;
};

// The only interface ListInterfaces reports, and the only path Open accepts.
constexpr std::string_view kSimulatorPath = "ktp-sim";

// Plain decimal digits only, and no more than `limit`.
std::optional<uint64_t> ReadDecimal(std::string_view text, uint64_t limit) {
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// An empty text is skipped, so an empty refusal reason logs nothing.
void Report(LogSink* log, const std::string& text) {
    if (log && !text.empty())
        log->Append(text);
}

}  // namespace

// With one chip given, both ports share it and its flash.
SimulatorBackend::SimulatorBackend(std::shared_ptr<ChipSimulator> chip0,
                                   std::shared_ptr<ChipSimulator> chip1)
    : chips_{chip0, chip1 ? chip1 : chip0} {}

std::optional<std::vector<std::string>> SimulatorBackend::ListInterfaces(const Guid&) {
    return std::vector<std::string>{std::string(kSimulatorPath)};
}

// A backend marked broken lists its interface but opens nothing.
std::unique_ptr<DriverDevice> SimulatorBackend::Open(const std::string& path) {
    if (broken || path != kSimulatorPath)
        return nullptr;
    return std::make_unique<SimulatorDevice>(chips_);
}

// Each key is read on its own. A bad value is logged and leaves that setting at its default, so
// one bad key does not spoil the others.
SimulatorSettings ReadSimulatorSettings(const std::vector<std::string>& iniLines, LogSink* log) {
    SimulatorSettings settings;
    if (const auto file = IniValue(iniLines, kSimFlashFileKey))
        settings.flashFile = Trimmed(*file);
    if (const auto value = IniValue(iniLines, kSimTimingKey)) {
        const std::string timing = Trimmed(*value);
        if (timing == "slow") {
            settings.timing = SlowTiming();
        } else if (timing != "typical") {
            Report(log, "Device.ini: SimTiming \"" + timing +
                            "\" is not typical or slow, typical timing used.\r\n");
        }
    }
    if (const auto value = IniValue(iniLines, kSimFaultRateKey)) {
        const std::string text = Trimmed(*value);
        if (const auto rate = ReadDecimal(text, 1000)) {
            settings.faultRate = static_cast<uint32_t>(*rate);
        } else {
            Report(log, "Device.ini: SimFaultRate \"" + text +
                            "\" is not 0 - 1000 faults per 1000 requests, no faults injected.\r\n");
        }
    }
    // Every kind is set before the key is read, so an absent or refused key uses them all.
    settings.faultKinds = AllFaultKinds();
    if (const auto value = IniValue(iniLines, kSimFaultKindsKey)) {
        const std::string text = Trimmed(*value);
        std::string bad;
        if (auto kinds = ParseFaultKinds(text, bad)) {
            settings.faultKinds = std::move(*kinds);
        } else {
            Report(log, "Device.ini: SimFaultKinds \"" + text + "\" " +
                            (bad.empty() ? std::string("names no kind")
                                         : "names the unknown kind \"" + bad + "\"") +
                            ", every kind used.\r\n");
        }
    }
    if (const auto value = IniValue(iniLines, kSimFaultSeedKey)) {
        const std::string text = Trimmed(*value);
        if (const auto seed = ReadDecimal(text, UINT64_MAX)) {
            settings.faultSeed = *seed;
        } else {
            Report(log, "Device.ini: SimFaultSeed \"" + text +
                            "\" is not a decimal number, seed 1 used.\r\n");
        }
    }
    return settings;
}

std::unique_ptr<DriverBackend> MakeSimulatorBackend(const BackendContext& context) {
    const SimulatorSettings settings = ReadSimulatorSettings(context.iniLines, context.log);
    auto chip0 = std::make_shared<ChipSimulator>(context.nowUs, settings.timing);
    auto chip1 = std::make_shared<ChipSimulator>(context.nowUs, settings.timing);
    auto backend = std::make_unique<SimulatorBackend>(chip0, chip1);
    // Without the key, both chips keep their flash only in memory.
    if (IniValue(context.iniLines, kSimFlashFileKey)) {
        // A flash file that cannot be used keeps the interface from opening: "No driver
        // found". Port 1's chip keeps its flash beside it, in "<file>.port1".
        const std::string& name = settings.flashFile;
        const auto file0 = InWorkDir(context.workDir, name);
        const auto file1 = InWorkDir(context.workDir, name + ".port1");
        std::string why;
        // Both paths are checked before either file is attached, so a path outside the work folder
        // is never created.
        if (!name.empty() &&
            (!InsideWorkDir(context.workDir, file0) || !InsideWorkDir(context.workDir, file1))) {
            why = Format(kFlashFileOutsideFormat, name.c_str());
        }
        // A present but empty key leaves why empty, so the backend breaks without a log line. Port
        // 0's file may already have been created when port 1's attachment fails.
        if (name.empty() || !why.empty() || !chip0->AttachFlashFile(file0, &why, context.workDir) ||
            !chip1->AttachFlashFile(file1, &why, context.workDir)) {
            backend->broken = true;
            Report(context.log, why);
        }
    }
    // With no faults, the plain backend is returned without the fault wrapper.
    if (settings.faultRate == 0)
        return backend;
    std::string kinds;
    for (FaultKind kind : settings.faultKinds)
        kinds +=
            (kinds.empty() ? "" : ", ") + std::string(kFaultKindNames[static_cast<size_t>(kind)]);
    Report(context.log,
           Format("Simulator: %u faults per 1000 requests (%s), seed %llu.\r\n", settings.faultRate,
                  kinds.c_str(), static_cast<unsigned long long>(settings.faultSeed)));
    // The rate is spread evenly over the chosen kinds, each on the requests it applies to.
    const FaultPlan plan =
        PlanOfKinds(settings.faultRate / 1000.0 / static_cast<double>(settings.faultKinds.size()),
                    settings.faultKinds);
    // The wrapper holds the backend, so a broken flag set above still stops Open.
    return std::make_unique<FaultInjectingBackend>(std::move(backend), plan, settings.faultSeed);
}

}  // namespace ktp
