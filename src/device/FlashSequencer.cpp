// SPDX-License-Identifier: Apache-2.0
#include "device/FlashSequencer.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace ktp {

namespace {

// Loaded into the read buffer before a read of a page whose bytes are not known, and then its
// inverse: neither is a bank marker page, nor one corrupted bit away from one.
constexpr uint8_t kProofPattern = 0xA5;
// Polls of a busy controller (0x05) before a command counts as not carried out.
constexpr int kControllerPolls = 51;
// How long a flash may stay busy before the step fails: ten times the datasheet's maximum.
constexpr uint32_t kProgramBoundUs = 10 * kMaximumFlashTimes.pageProgramUs;
constexpr uint32_t kEraseBoundUs = 3 * kMaximumFlashTimes.sectorEraseUs;
constexpr uint32_t kStatusWriteBoundUs = 10 * kMaximumFlashTimes.statusWriteUs;

constexpr std::array<uint8_t, 2> kPageLength = {0x00, 0x1F};  // 32 bytes, less one

// How many bits two pages differ in beyond their first byte: a read after a controller reset
// carries one byte, so only these tell such a read from the page.
int DistanceBeyondFirst(const FlashPage& a, const FlashPage& b) {
    int bits = 0;
    for (size_t i = 1; i < a.size(); ++i)
        bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return bits;
}

FlashPage Inverted(const FlashPage& page) {
    FlashPage inverted;
    std::transform(page.begin(), page.end(), inverted.begin(),
                   [](uint8_t b) { return static_cast<uint8_t>(~b); });
    return inverted;
}

}  // namespace

FlashPage FilledPage(uint8_t value) {
    FlashPage page;
    page.fill(value);
    return page;
}

int BitDistance(const FlashPage& a, const FlashPage& b) {
    int bits = 0;
    for (size_t i = 0; i < a.size(); ++i)
        bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return bits;
}

std::unique_lock<std::recursive_mutex> FlashSequencer::Begin() {
    auto hold = channel_.Hold();
    if (channel_.RequestCount() != lastCount_)
        Forget();
    return hold;
}

void FlashSequencer::Forget() {
    bit16_.reset();
    address_.reset();
    addressReads_ = 0;
    instruction_.reset();
    eraseInstruction_.reset();
    lengthSet_ = false;
    readBuffer_.reset();
    writeBuffer_.reset();
    ready_ = false;
    latchUnknown_ = true;
    commandPending_ = true;
}

bool FlashSequencer::End(bool done) {
    if (!done)
        Forget();
    lastCount_ = channel_.RequestCount();
    return done;
}

void FlashSequencer::Count(Cost cost) {
    if (cost == Cost::Busy) {
        ++counts_.busy;
    } else if (cost == Cost::Safety || allSafety_) {
        ++counts_.safety;
    } else {
        ++counts_.protocol;
    }
}

std::optional<uint64_t> FlashSequencer::Now() const {
    return nowUs_ ? std::optional<uint64_t>(nowUs_()) : std::nullopt;
}

void FlashSequencer::SleepRest(std::optional<uint64_t> sinceUs, uint32_t waitUs) {
    const auto now = Now();
    const uint64_t passed = sinceUs && now && *now > *sinceUs ? *now - *sinceUs : 0;
    if (passed < waitUs)
        clock_.SleepUs(static_cast<uint32_t>(waitUs - passed));
}

bool FlashSequencer::Write(uint8_t reg, std::span<const uint8_t> bytes, Cost cost) {
    // An adapter that takes fewer bytes at a time gets the write in pieces.
    const size_t most = std::max<size_t>(1, channel_.MaxWrite(port_));
    for (size_t at = 0; at < bytes.size(); at += most) {
        Count(cost);
        const auto piece = bytes.subspan(at, std::min(most, bytes.size() - at));
        if (channel_.WriteBlock(port_, slave_, static_cast<uint8_t>(reg + at), piece) !=
            CRegisterOperation::kWriteDone) {
            return false;
        }
    }
    return true;
}

bool FlashSequencer::WriteByte(uint8_t reg, uint8_t value, Cost cost) {
    return Write(reg, std::span<const uint8_t>(&value, 1), cost);
}

bool FlashSequencer::Read(uint8_t reg, std::span<uint8_t> out, Cost cost) {
    Count(cost);
    return channel_.ReadBlock(port_, slave_, reg, out) == CRegisterOperation::kReadDone;
}

bool FlashSequencer::ReadsShow(uint8_t reg, std::span<const uint8_t> wanted, uint8_t mask,
                               int reads) {
    FlashPage value{};
    const auto got = std::span<uint8_t>(value).first(wanted.size());
    for (int read = 0; read < reads; ++read) {
        if (!Read(reg, got, Cost::Safety))
            return false;
        for (size_t i = 0; i < wanted.size(); ++i) {
            if ((got[i] & mask) != (wanted[i] & mask))
                return false;
        }
    }
    return true;
}

bool FlashSequencer::ChangeBits(uint8_t reg, uint8_t mask, uint8_t bits) {
    // Read-modify-write: the other bits are kept as read, the changed ones proven.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        uint8_t value = 0;
        if (!Read(reg, std::span<uint8_t>(&value, 1), Cost::Protocol))
            continue;
        const uint8_t wanted = static_cast<uint8_t>((value & ~mask) | bits);
        if (WriteByte(reg, wanted, Cost::Protocol) &&
            ReadsShow(reg, std::span<const uint8_t>(&wanted, 1), mask)) {
            return true;
        }
    }
    return false;
}

bool FlashSequencer::FlashAccessOn() {
    return ChangeBits(kRegOcm, 0x40, 0x40) && ChangeBits(kRegFlashAccess, 0x80, 0x80);
}

bool FlashSequencer::EnsureReady(uint32_t pollUs, uint32_t boundUs) {
    return ready_ || WaitReady(0, pollUs, boundUs);
}

bool FlashSequencer::HoldRegister(uint8_t reg, uint8_t value, std::optional<uint8_t>& known) {
    if (known == value)
        return true;
    known.reset();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (WriteByte(reg, value, Cost::Protocol) &&
            ReadsShow(reg, std::span<const uint8_t>(&value, 1))) {
            known = value;
            return true;
        }
    }
    return false;
}

bool FlashSequencer::Arm() {
    if (instruction_ == kInstrWriteEnable && !latchUnknown_)
        return true;
    if (latchUnknown_ && !EnsureLatchClear())
        return false;
    // What was proven before this write enable does not count: a reset between that proof and
    // this write would leave a command armed on registers back at their power-on values.
    bit16_.reset();
    address_.reset();
    addressReads_ = 0;
    return HoldRegister(kRegInstruction, kInstrWriteEnable, instruction_);
}

bool FlashSequencer::WaitController() {
    for (int poll = 0; poll < kControllerPolls; ++poll) {
        uint8_t done = 0;
        if (!Read(kRegDone, std::span<uint8_t>(&done, 1), Cost::Busy))
            return false;
        if (done & 0x80) {
            commandPending_ = false;
            return true;
        }
        clock_.SleepUs(kTypicalFlashTimes.controllerBusyUs);
    }
    return false;
}

bool FlashSequencer::ControllerIdle() {
    if (!commandPending_)
        return true;
    // A command some time ago is done by now (the slowest controller needs 100 us); one that
    // just went out is waited for.
    const auto now = Now();
    if (now && commandAtUs_ && *now >= *commandAtUs_ + kMaximumFlashTimes.controllerBusyUs) {
        commandPending_ = false;
        return true;
    }
    return WaitController();
}

bool FlashSequencer::SendCommand(uint8_t bits) {
    // The command bits are the only ones of 0x30 in use: written, not read first. The moment
    // it was sent counts: a command that meets a controller still busy is ignored, and the
    // step that relies on it sees that.
    if (!ControllerIdle())
        return false;
    const auto sentAt = Now();
    if (!WriteByte(kRegCommand, bits, Cost::Protocol))
        return false;
    commandPending_ = true;
    commandAtUs_ = sentAt;
    const auto returnedAt = Now();
    commandUs_ = sentAt && returnedAt ? *returnedAt - *sentAt : 0;
    return true;
}

bool FlashSequencer::Command(uint8_t bits) {
    return SendCommand(bits) && WaitController();
}

bool FlashSequencer::FetchStatus(uint8_t& status) {
    if (!ControllerIdle() || !WriteByte(kRegStatusFetch, 0x80, Cost::Busy))
        return false;
    commandPending_ = true;
    if (!WaitController())
        return false;
    if (!instruction_)
        return Read(kRegFlashStatus, std::span<uint8_t>(&status, 1), Cost::Busy);
    // The status copy is read with the instruction register held beside it: a controller reset
    // since the fetch leaves the copy at its power-on value (ready, latch clear) whatever the
    // flash is doing, and shows itself by the instruction register gone back to 0.
    std::array<uint8_t, kRegFlashStatus - kRegInstruction + 1> regs{};
    if (!Read(kRegInstruction, regs, Cost::Busy))
        return false;
    if (regs[0] != *instruction_) {
        Forget();
        return false;
    }
    status = regs.back();
    return true;
}

bool FlashSequencer::WaitReady(uint32_t firstUs, uint32_t pollUs, uint32_t boundUs) {
    if (firstUs > 0)
        clock_.SleepUs(firstUs);
    uint32_t slept = firstUs;
    int failed = 0;
    for (;;) {
        uint8_t status = 0;
        if (FetchStatus(status)) {
            failed = 0;
            if (!(status & kStatusBusy)) {
                ready_ = true;
                programPending_ = false;
                // A latch still set once the flash is done was left by a corrupted command.
                latchUnknown_ = latchUnknown_ || (status & kStatusWriteEnabled) != 0;
                return true;
            }
        } else if (++failed == kAttempts) {
            return false;
        }
        if (slept >= boundUs)
            return false;
        clock_.SleepUs(pollUs);
        slept += pollUs;
    }
}

bool FlashSequencer::SetAddressBit16(uint32_t address) {
    const bool high = (address & 0x10000) != 0;
    if (bit16_ == high)
        return true;
    bit16_.reset();
    if (!ChangeBits(kRegAddressHigh, 0x80, high ? 0x80 : 0x00))
        return false;
    bit16_ = high;
    return true;
}

bool FlashSequencer::ProveAddress(uint32_t address, int reads, bool beforeWrite) {
    // Before a write, while bit 16 must be set, the first read takes it again beside the address
    // (registers 0x03 .. 0x0D in one read): its own proof can be one lost write and two flipped
    // reads away from a reset's 0, which sends the page 64 KB lower.
    const bool withBit16 = beforeWrite && bit16_ == true;
    addressReads_ = 0;
    for (int read = 0; read < reads; ++read) {
        std::array<uint8_t, kRegAddress7_0 - kRegAddressHigh + 1> regs{};
        const bool bit16Too = withBit16 && read == 0;
        const auto got = std::span<uint8_t>(regs).last(bit16Too ? regs.size() : 2);
        if (!Read(bit16Too ? kRegAddressHigh : kRegAddress15_8, got, Cost::Safety))
            return false;
        if (bit16Too && !(got[0] & 0x80)) {
            bit16_.reset();
            return false;
        }
        if (regs[regs.size() - 2] != static_cast<uint8_t>(address >> 8) ||
            regs.back() != static_cast<uint8_t>(address))
            return false;
    }
    addressReads_ = reads;
    return addressReads_ > 0;
}

bool FlashSequencer::WriteAddressed(uint32_t address, std::span<const uint8_t> bytes, int reads,
                                    bool beforeWrite) {
    const bool bit16Known = bit16_.has_value();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        address_.reset();
        addressReads_ = 0;
        if (!Write(kRegAddress15_8, bytes, Cost::Protocol))
            continue;
        address_ = static_cast<uint16_t>(address);
        if (reads == 0 || ProveAddress(address, reads, beforeWrite))
            return true;
        // Bit 16 read otherwise than proven: writing the address again would not mend it.
        if (bit16Known && !bit16_)
            break;
    }
    address_.reset();
    return false;
}

bool FlashSequencer::SetAddress(uint32_t address, AddressProof proof, bool beforeWrite) {
    if (!SetAddressBit16(address))
        return false;
    const int reads = proof == AddressProof::Twice ? 2 : proof == AddressProof::Once ? 1 : 0;
    if (address_ == static_cast<uint16_t>(address) && addressReads_ >= reads)
        return true;
    const std::array<uint8_t, 2> bytes = {static_cast<uint8_t>(address >> 8),
                                          static_cast<uint8_t>(address)};
    return WriteAddressed(address, bytes, reads, beforeWrite);
}

bool FlashSequencer::LoadReadBuffer(const FlashPage& pattern) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        readBuffer_.reset();
        FlashPage back;
        if (Write(kRegReadBuffer, pattern, Cost::Safety) &&
            Read(kRegReadBuffer, back, Cost::Safety) && back == pattern) {
            readBuffer_ = pattern;
            return true;
        }
    }
    return false;
}

bool FlashSequencer::EnsureLength() {
    if (lengthSet_)
        return true;
    // A length that still reads as written says that no reset came since: the generation goes
    // on. A length back at its power-on value after this run set it says that the controller
    // reset at some moment: what was proven before, address bit 16 say, may be gone with it.
    // The length is written again, a new generation begins, and the step fails, to be made
    // again from the start.
    std::array<uint8_t, 2> length{};
    if (Read(kRegLengthHigh, length, Cost::Safety) && length == kPageLength) {
        lengthSet_ = lengthEverSet_ = true;
        return true;
    }
    ++generation_;
    const bool reset = lengthEverSet_;
    if (reset)
        Forget();
    if (!Write(kRegLengthHigh, kPageLength, Cost::Protocol))
        return false;
    lengthSet_ = lengthEverSet_ = !reset;
    return !reset;
}

bool FlashSequencer::ConfirmNoReset() {
    const auto hold = Begin();
    // A reset leaves 0x0000, which no single corrupted bit turns into the page length: one
    // read showing the length is proof.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::array<uint8_t, 2> length{};
        if (Read(kRegLengthHigh, length, Cost::Safety) && length == kPageLength)
            return End(true);
    }
    ++generation_;
    return End(false);
}

uint8_t FlashSequencer::ReadCommandBits() const {
    // With the write disable in 0x33 the read sends it first. With the write enable there, a
    // corrupted bit 6 would set the latch; the read carries a status write instead, which the
    // flash ignores unless a corrupted command left its latch set, and which consumes it then.
    if (instruction_ == kInstrWriteDisable)
        return kCmdInstruction | kCmdRead;
    if (instruction_ == kInstrWriteEnable && statusValueSet_)
        return kCmdWriteStatus | kCmdRead;
    return kCmdRead;
}

bool FlashSequencer::ReadCommand(FlashPage& out) {
    if (programPending_) {
        // The page program is waited for by the clock, not by polls: a flash still busy
        // ignores the read, which then shows as an unchanged buffer.
        SleepRest(programmedAtUs_, programWaitUs_);
    } else if (!EnsureReady(kTypicalFlashTimes.pageProgramUs / 4, kProgramBoundUs)) {
        return false;
    }
    if (!EnsureLength())
        return false;
    const std::optional<FlashPage> before = readBuffer_;
    readBuffer_.reset();
    if (!SendCommand(ReadCommandBits()) || !Read(kRegReadBuffer, out, Cost::Protocol))
        return false;
    readBuffer_ = out;
    // What the buffer held before, read again, is a command that did not run.
    if (!before || out == *before)
        return false;
    ready_ = true;
    programPending_ = false;
    return true;
}

bool FlashSequencer::EnableFlashAccess() {
    const auto hold = Begin();
    return End(FlashAccessOn());
}

bool FlashSequencer::EnsureLatchClear() {
    // The instruction register is left holding the write disable: a corrupted command that
    // sends its instruction then clears the latch instead of setting it.
    bool disabled = false;
    for (int attempt = 0; attempt < kAttempts && !disabled; ++attempt) {
        if (!HoldRegister(kRegInstruction, kInstrWriteDisable, instruction_) ||
            !Command(kCmdInstruction)) {
            continue;
        }
        int clear = 0;
        uint8_t status = 0;
        while (clear < 2 && FetchStatus(status) && !(status & kStatusWriteEnabled))
            ++clear;
        disabled = clear == 2;
    }
    latchUnknown_ = !disabled;
    return disabled;
}

bool FlashSequencer::EnsureWriteDisabled() {
    const auto hold = Begin();
    // Asked for by a caller that reads next: the latch is proven clear even when nothing says
    // it was set.
    latchUnknown_ = true;
    return End(EnsureLatchClear());
}

bool FlashSequencer::ClearProtection(uint32_t park) {
    const auto hold = Begin();
    bool cleared = false;
    for (int attempt = 0; attempt < kAttempts && !cleared; ++attempt) {
        uint8_t value = 0;
        cleared = FlashAccessOn() && Arm() && SetAddress(park, AddressProof::Twice, true) &&
                  EnsureReady(1000, kStatusWriteBoundUs) &&
                  HoldRegister(kRegEraseInstruction, kInstrNone, eraseInstruction_) &&
                  Read(kRegStatusValue, std::span<uint8_t>(&value, 1), Cost::Protocol);
        // Protect bits 2..5 and 7 cleared, bits 0, 1 and 6 kept.
        const uint8_t wanted = static_cast<uint8_t>(value & ~kProtectBits);
        cleared = cleared && WriteByte(kRegStatusValue, wanted, Cost::Protocol) &&
                  ReadsShow(kRegStatusValue, std::span<const uint8_t>(&wanted, 1)) &&
                  Command(kCmdInstruction | kCmdWriteStatus);
        if (cleared) {
            statusValueSet_ = true;
            ready_ = false;
            cleared = WaitReady(kTypicalFlashTimes.statusWriteUs, 1000, kStatusWriteBoundUs);
            // A command that lost its status bit sent the write enable alone: the latch is then
            // still set and the protection as it was.
            uint8_t status = 0;
            cleared = cleared && FetchStatus(status) &&
                      (status & (kStatusWriteEnabled | kProtectBits)) == 0;
        }
        if (!cleared)
            Forget();
    }
    return End(cleared);
}

bool FlashSequencer::EraseSector(uint32_t sector) {
    const auto hold = Begin();
    bool erased = Arm() && SetAddress(sector, AddressProof::Twice, true) &&
                  EnsureReady(1000, kEraseBoundUs) &&
                  HoldRegister(kRegEraseInstruction, kInstrSectorErase, eraseInstruction_) &&
                  SendCommand(kCmdInstruction | kCmdErase);
    const bool taken = erased && WaitController();
    // The erase instruction is there only for this command (changed once the controller has
    // carried it out): a command bit corrupted on the way then sends nothing that erases.
    erased = HoldRegister(kRegEraseInstruction, kInstrNone, eraseInstruction_) && taken;
    if (erased) {
        ready_ = false;
        // An erase that started keeps the flash busy far longer than this first look: a flash
        // seen ready at once did not take the command.
        uint8_t status = 0;
        erased = FetchStatus(status) && (status & kStatusBusy) &&
                 WaitReady(kTypicalFlashTimes.sectorEraseUs, kTypicalFlashTimes.sectorEraseUs / 8,
                           kEraseBoundUs);
    }
    return End(erased);
}

bool FlashSequencer::ProgramPage(uint32_t address, const FlashPage& data) {
    assert(!AllErased(data));
    const auto hold = Begin();
    bool programmed = Arm() && SetAddressBit16(address);
    if (programmed) {
        // Address, page and, when not known to be set, the transfer length in one write:
        // registers 0x0C .. 0x2F. A page already in the buffer needs its address alone.
        std::array<uint8_t, 2 + kFlashPage + 2> block{};
        block[0] = static_cast<uint8_t>(address >> 8);
        block[1] = static_cast<uint8_t>(address);
        std::copy(data.begin(), data.end(), block.begin() + 2);
        std::copy(kPageLength.begin(), kPageLength.end(), block.begin() + 2 + kFlashPage);
        const bool withLength = !lengthSet_;
        const bool preloaded = !withLength && writeBuffer_ == data;
        const size_t bytes = withLength ? block.size() : preloaded ? 2 : 2 + kFlashPage;
        // A write lost on the way shows as the address of the page before in the registers;
        // when they may hold this page's address already, the page buffer is read back too.
        const bool addressProvesWrite = address_ && *address_ != static_cast<uint16_t>(address);
        writeBuffer_.reset();
        programmed = WriteAddressed(address, std::span<const uint8_t>(block).first(bytes), 2, true);
        if (programmed && withLength) {
            lengthSet_ = lengthEverSet_ = true;
            ++generation_;
        }
        programmed =
            programmed && (addressProvesWrite || ReadsShow(kRegWriteBuffer, data, 0xFF, 1));
        if (programmed)
            writeBuffer_ = data;
    }
    programmed = programmed && EnsureReady(kTypicalFlashTimes.pageProgramUs / 4, kProgramBoundUs);
    // The program is waited for from when its command was sent: the time the request spends on
    // the link after the chip took it counts. A read that still finds the flash busy makes the
    // later pages wait longer.
    programmed = programmed && SendCommand(kCmdInstruction | kCmdProgram);
    if (programmed) {
        ready_ = false;
        programPending_ = true;
        programmedAtUs_ = commandAtUs_;
    }
    return End(programmed);
}

void FlashSequencer::PreloadPage(const FlashPage& next) {
    const auto hold = Begin();
    const auto now = Now();
    // Worth it only when the program's remaining time is long beside a request: the bytes then
    // cross the link while the flash is busy anyway. The controller must be done with the
    // program command before its buffer changes.
    const bool worth = programPending_ && now && programmedAtUs_ && !AllErased(next) &&
                       *now + 2 * commandUs_ < *programmedAtUs_ + programWaitUs_;
    if (worth && ControllerIdle()) {
        writeBuffer_.reset();
        if (Write(kRegWriteBuffer, next, Cost::Protocol))
            writeBuffer_ = next;
    }
    End(true);
}

bool FlashSequencer::ReadPage(uint32_t address, FlashPage& out, const FlashPage& expected,
                              AddressProof proof) {
    const auto hold = Begin();
    const bool afterProgram = programPending_;
    // The length first: a reset after it shows as a read of one byte, and a reset before it as
    // a length to write again.
    bool read = EnsureLength() && SetAddress(address, proof);
    // A lost command leaves the buffer as it was, and a read after a reset changes its first
    // byte alone: the buffer must then hold neither the expected page nor one corrupted bit
    // away from it.
    if (read && (!readBuffer_ || DistanceBeyondFirst(*readBuffer_, expected) < 2))
        read = LoadReadBuffer(Inverted(expected));
    read = read && ReadCommand(out);
    if (!read && afterProgram && address_) {
        // The flash may have taken longer than the wait: later pages wait longer (up to the
        // datasheet's maximum), and this one is read again once the flash is seen done.
        programWaitUs_ = std::min(2 * programWaitUs_, kMaximumFlashTimes.pageProgramUs);
        read = WaitReady(0, kTypicalFlashTimes.pageProgramUs / 4, kProgramBoundUs) &&
               LoadReadBuffer(Inverted(expected)) && ReadCommand(out);
    }
    if (read && out != expected) {
        // The page, a corrupted transfer or a reset: nothing known is trusted any more.
        Forget();
    }
    return End(read);
}

bool FlashSequencer::ReadUnknownPage(uint32_t address, FlashPage& out, bool chained) {
    const auto hold = Begin();
    bool read = false;
    if (EnsureLength() && SetAddress(address, AddressProof::Twice)) {
        // A read that brings other bytes than the buffer held ran. Only then is one corrupted
        // bit of a lost read taken for the page, so the marker never reads this way.
        if (chained && readBuffer_)
            read = ReadCommand(out);
        // A page that holds the first pattern itself reads as a lost command; the second one,
        // its inverse, tells the two apart.
        for (int attempt = 0; attempt < 2 * kAttempts && !read; ++attempt) {
            const FlashPage loaded =
                FilledPage(attempt % 2 ? static_cast<uint8_t>(~kProofPattern) : kProofPattern);
            read = LoadReadBuffer(loaded) && ReadCommand(out);
        }
    }
    return End(read);
}

}  // namespace ktp
