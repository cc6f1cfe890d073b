// SPDX-License-Identifier: Apache-2.0
#include "device/FlashSequencer.h"

#include <algorithm>
#include <bit>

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
    if (channel_.RequestCount() != lastCount_) {
        bit16_.reset();
        address_.reset();
        addressReads_ = 0;
        instruction_.reset();
        eraseInstruction_.reset();
        lengthSet_ = false;
        readBuffer_.reset();
        ready_ = false;
    }
    return hold;
}

bool FlashSequencer::End(bool done) {
    // After a step that failed half way the flash may be busy with what did reach it.
    if (!done) {
        ready_ = false;
        lengthSet_ = false;  // a corrupted length is written again at the next read
    }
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
    std::array<uint8_t, 2> value{};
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

bool FlashSequencer::WaitController() {
    for (int poll = 0; poll < kControllerPolls; ++poll) {
        uint8_t done = 0;
        if (!Read(kRegDone, std::span<uint8_t>(&done, 1), Cost::Busy))
            return false;
        if (done & 0x80)
            return true;
        clock_.SleepUs(kTypicalFlashTimes.controllerBusyUs);
    }
    return false;
}

bool FlashSequencer::Command(uint8_t bits) {
    // The command bits are the only ones of 0x30 in use: written, not read first.
    return WriteByte(kRegCommand, bits, Cost::Protocol) && WaitController();
}

bool FlashSequencer::FetchStatus(uint8_t& status) {
    return WriteByte(kRegStatusFetch, 0x80, Cost::Busy) && WaitController() &&
           Read(kRegFlashStatus, std::span<uint8_t>(&status, 1), Cost::Busy);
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

bool FlashSequencer::ProveAddress(uint32_t address, int reads) {
    const std::array<uint8_t, 2> wanted = {static_cast<uint8_t>(address >> 8),
                                           static_cast<uint8_t>(address)};
    addressReads_ = ReadsShow(kRegAddress15_8, wanted, 0xFF, reads) ? reads : 0;
    return addressReads_ > 0;
}

bool FlashSequencer::WriteAddressed(uint32_t address, std::span<const uint8_t> bytes, int reads) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        address_.reset();
        addressReads_ = 0;
        if (!Write(kRegAddress15_8, bytes, Cost::Protocol))
            continue;
        address_ = static_cast<uint16_t>(address);
        if (reads == 0 || ProveAddress(address, reads))
            return true;
    }
    address_.reset();
    return false;
}

bool FlashSequencer::SetAddress(uint32_t address, AddressProof proof) {
    if (!SetAddressBit16(address))
        return false;
    const int reads = proof == AddressProof::Twice ? 2 : proof == AddressProof::Once ? 1 : 0;
    if (address_ == static_cast<uint16_t>(address) && addressReads_ >= reads)
        return true;
    const std::array<uint8_t, 2> bytes = {static_cast<uint8_t>(address >> 8),
                                          static_cast<uint8_t>(address)};
    return WriteAddressed(address, bytes, reads);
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

bool FlashSequencer::ReadCommand(FlashPage& out) {
    if (!EnsureReady(kTypicalFlashTimes.pageProgramUs / 4, kProgramBoundUs))
        return false;
    static constexpr std::array<uint8_t, 2> kPageLength = {0x00, 0x1F};  // 32 bytes, less one
    if (!lengthSet_ && !Write(kRegLengthHigh, kPageLength, Cost::Protocol))
        return false;
    lengthSet_ = true;
    const std::optional<FlashPage> before = readBuffer_;
    readBuffer_.reset();
    if (!Command(kCmdRead) || !Read(kRegReadBuffer, out, Cost::Protocol))
        return false;
    readBuffer_ = out;
    // What the buffer held before, read again, is a command that did not run.
    return before && out != *before;
}

bool FlashSequencer::EnableFlashAccess() {
    const auto hold = Begin();
    return End(FlashAccessOn());
}

bool FlashSequencer::EnsureWriteDisabled() {
    const auto hold = Begin();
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
    return End(disabled);
}

bool FlashSequencer::ClearProtection(uint32_t park) {
    const auto hold = Begin();
    bool cleared = false;
    for (int attempt = 0; attempt < kAttempts && !cleared; ++attempt) {
        uint8_t value = 0;
        cleared = FlashAccessOn() && SetAddress(park, AddressProof::Twice) &&
                  EnsureReady(1000, kStatusWriteBoundUs) &&
                  HoldRegister(kRegEraseInstruction, kInstrNone, eraseInstruction_) &&
                  HoldRegister(kRegInstruction, kInstrWriteEnable, instruction_) &&
                  Read(kRegStatusValue, std::span<uint8_t>(&value, 1), Cost::Protocol);
        // Protect bits 2..5 and 7 cleared, bits 0, 1 and 6 kept.
        const uint8_t wanted = static_cast<uint8_t>(value & 0x43);
        cleared = cleared && WriteByte(kRegStatusValue, wanted, Cost::Protocol) &&
                  ReadsShow(kRegStatusValue, std::span<const uint8_t>(&wanted, 1)) &&
                  Command(kCmdInstruction) && Command(kCmdWriteStatus);
        if (cleared) {
            ready_ = false;
            cleared = WaitReady(kTypicalFlashTimes.statusWriteUs, 1000, kStatusWriteBoundUs);
        }
    }
    return End(cleared);
}

bool FlashSequencer::EraseSector(uint32_t sector) {
    const auto hold = Begin();
    bool erased = HoldRegister(kRegInstruction, kInstrWriteEnable, instruction_) &&
                  SetAddress(sector, AddressProof::Twice) && EnsureReady(1000, kEraseBoundUs) &&
                  HoldRegister(kRegEraseInstruction, kInstrSectorErase, eraseInstruction_) &&
                  Command(kCmdInstruction) && WriteByte(kRegCommand, kCmdErase, Cost::Protocol);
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
    const auto hold = Begin();
    bool programmed =
        HoldRegister(kRegInstruction, kInstrWriteEnable, instruction_) && SetAddressBit16(address);
    if (programmed) {
        // Address, page and transfer length in one write: registers 0x0C .. 0x2F. The length
        // is left out while it is known to be set.
        std::array<uint8_t, 2 + kFlashPage + 2> block{};
        block[0] = static_cast<uint8_t>(address >> 8);
        block[1] = static_cast<uint8_t>(address);
        std::copy(data.begin(), data.end(), block.begin() + 2);
        block[2 + kFlashPage] = 0x00;
        block[3 + kFlashPage] = 0x1F;
        const std::span<const uint8_t> bytes =
            std::span<const uint8_t>(block).first(lengthSet_ ? 2 + kFlashPage : block.size());
        programmed = WriteAddressed(address, bytes, 2);
        lengthSet_ = lengthSet_ || programmed;
    }
    programmed = programmed && EnsureReady(kTypicalFlashTimes.pageProgramUs / 4, kProgramBoundUs) &&
                 Command(kCmdInstruction) && WriteByte(kRegCommand, kCmdProgram, Cost::Protocol);
    if (programmed) {
        ready_ = false;
        programmed = WaitReady(kTypicalFlashTimes.pageProgramUs,
                               kTypicalFlashTimes.pageProgramUs / 4, kProgramBoundUs);
    }
    return End(programmed);
}

bool FlashSequencer::ReadPage(uint32_t address, FlashPage& out, const FlashPage& expected,
                              AddressProof proof) {
    const auto hold = Begin();
    bool read = SetAddress(address, proof);
    // A lost command leaves the buffer as it was: it must not then hold the expected page or
    // one corrupted bit away from it.
    if (read && (!readBuffer_ || BitDistance(*readBuffer_, expected) < 2))
        read = LoadReadBuffer(Inverted(expected));
    read = read && ReadCommand(out);
    return End(read);
}

bool FlashSequencer::ReadUnknownPage(uint32_t address, FlashPage& out, bool chained) {
    const auto hold = Begin();
    bool read = false;
    if (SetAddress(address, AddressProof::Twice)) {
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
