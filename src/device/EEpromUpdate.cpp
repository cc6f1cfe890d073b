// SPDX-License-Identifier: Apache-2.0
#include "device/EEpromUpdate.h"
#include "device/FlashRegisters.h"

#include <algorithm>
#include <array>

namespace ktp {

uint8_t CEEpromUpdate::ReadReg(uint8_t port, uint8_t slave, uint8_t reg) {
    return channel_.ReadByte(port, slave, reg);
}

bool CEEpromUpdate::ReadForChange(uint8_t port, uint8_t slave, uint8_t reg, uint8_t& value) {
    // A read-modify-write must not write back what a failed read delivered (0xFE would set
    // nearly every bit, in 0x30 every command at once): the read is tried again, and when it
    // keeps failing the register is left alone.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        uint8_t byte = 0;
        if (channel_.ReadBlock(port, slave, reg, std::span<uint8_t>(&byte, 1)) ==
            CRegisterOperation::kReadDone) {
            // The command bits of 0x30 clear themselves when carried out; one read as set (a
            // corrupted transfer) must not issue that command again with the new one.
            value = reg == kRegCommand ? static_cast<uint8_t>(byte & ~kCommandBits) : byte;
            return true;
        }
    }
    return false;
}

bool CEEpromUpdate::SetBits(uint8_t port, uint8_t slave, uint8_t reg, uint8_t bits) {
    const auto hold = channel_.Hold();
    uint8_t value = 0;
    return ReadForChange(port, slave, reg, value) &&
           channel_.WriteByte(port, slave, reg, static_cast<uint8_t>(value | bits)) ==
               CRegisterOperation::kWriteDone;
}

bool CEEpromUpdate::ClearBits(uint8_t port, uint8_t slave, uint8_t reg, uint8_t bits) {
    const auto hold = channel_.Hold();
    uint8_t value = 0;
    return ReadForChange(port, slave, reg, value) &&
           channel_.WriteByte(port, slave, reg, static_cast<uint8_t>(value & ~bits)) ==
               CRegisterOperation::kWriteDone;
}

bool CEEpromUpdate::WaitDoneCounting(uint8_t port, uint8_t slave, int& count) {
    // Read, then sleep 1 ms when not done: at most 51 reads and 51 sleeps.
    for (int sleeps = 0; sleeps < kMaxWaitSleeps; ++sleeps) {
        uint8_t value = 0;
        if (channel_.ReadBlock(port, slave, kRegDone, std::span<uint8_t>(&value, 1)) !=
            CRegisterOperation::kReadDone) {
            return false;  // ends the wait (0xFE has bit 7 set), but nothing was seen done
        }
        if (value & 0x80)
            return true;
        clock_.SleepMs(1);
        ++count;
    }
    return false;
}

bool CEEpromUpdate::WaitDone(uint8_t port, uint8_t slave) {
    const auto hold = channel_.Hold();
    int count = 0;
    return WaitDoneCounting(port, slave, count);
}

bool CEEpromUpdate::WaitFlashReady(uint8_t port, uint8_t slave, int count, int bound) {
    // One failed request does not end the wait: the flash would be taken for ready while an
    // erase goes on, and the commands after it ignored (a read then leaves the read buffer
    // holding an earlier page). A controller that never reports the status fetch done gets
    // the bound of a completion wait a few times instead of holding the thread for good.
    int failedPasses = 0;
    do {
        uint8_t status = 0;
        const bool read =
            SetBits(port, slave, kRegStatusFetch, 0x80) && WaitDone(port, slave) &&
            channel_.ReadBlock(port, slave, kRegFlashStatus, std::span<uint8_t>(&status, 1)) ==
                CRegisterOperation::kReadDone;
        if (read && !(status & 0x01))
            return true;
        failedPasses = read ? 0 : failedPasses + 1;
        if (failedPasses == kReadAttempts)
            return false;
        clock_.SleepMs(1);
        ++count;
    } while (count <= bound);
    return false;
}

bool CEEpromUpdate::WriteEnable(uint8_t port, uint8_t slave) {
    const auto hold = channel_.Hold();
    const bool sent = channel_.WriteByte(port, slave, kRegInstruction, kInstrWriteEnable) ==
                      CRegisterOperation::kWriteDone;
    const bool commanded = SetBits(port, slave, kRegCommand, 0x40);
    return WaitDone(port, slave) && sent && commanded;
}

bool CEEpromUpdate::SetAddressBit16(uint8_t port, uint8_t slave, uint32_t address) {
    if (address & 0x10000)
        return SetBits(port, slave, kRegAddressHigh, 0x80);
    return ClearBits(port, slave, kRegAddressHigh, 0x80);
}

bool CEEpromUpdate::SetTransferLength(uint8_t port, uint8_t slave) {
    const bool high =
        channel_.WriteByte(port, slave, kRegLengthHigh, 0x00) == CRegisterOperation::kWriteDone;
    const bool low =
        channel_.WriteByte(port, slave, kRegLengthLow, 0x1F) == CRegisterOperation::kWriteDone;
    return high && low;
}

bool CEEpromUpdate::AddressHolds(uint8_t port, uint8_t slave, uint32_t address, bool withLow) {
    uint8_t high = 0;
    std::array<uint8_t, 2> middle{};
    const std::span<uint8_t> wanted(middle.data(), withLow ? 2 : 1);
    if (channel_.ReadBlock(port, slave, kRegAddressHigh, std::span<uint8_t>(&high, 1)) !=
            CRegisterOperation::kReadDone ||
        channel_.ReadBlock(port, slave, kRegAddress15_8, wanted) != CRegisterOperation::kReadDone) {
        return false;
    }
    return ((high & 0x80) != 0) == ((address & 0x10000) != 0) &&
           middle[0] == static_cast<uint8_t>(address >> 8) &&
           (!withLow || middle[1] == static_cast<uint8_t>(address));
}

bool CEEpromUpdate::SetFlashAddress(uint8_t port, uint8_t slave, uint32_t address) {
    // The address registers are read back before any command uses them: a lost write would
    // otherwise program or read another page, and the read-back verification, going through
    // the same registers, would find that page "verified".
    const auto hold = channel_.Hold();
    for (int attempt = 0; attempt < kAddressAttempts; ++attempt) {
        SetAddressBit16(port, slave, address);
        channel_.WriteByte(port, slave, kRegAddress15_8, static_cast<uint8_t>(address >> 8));
        channel_.WriteByte(port, slave, kRegAddress7_0, static_cast<uint8_t>(address));
        if (AddressHolds(port, slave, address, true))
            return true;
    }
    return false;
}

bool CEEpromUpdate::ReadFlashPage(uint8_t port, uint8_t slave, uint32_t address,
                                  std::span<uint8_t, 32> out) {
    const auto hold = channel_.Hold();
    // A read whose command was not given or not seen done delivers nothing: the read buffer
    // would still hold the page read before, and the caller's preset stays. So does a read
    // sent to a flash still busy with an erase or a program, which ignores it.
    if (!WaitFlashReady(port, slave, 0, kMaxStatusCount) ||
        !SetFlashAddress(port, slave, address) || !SetTransferLength(port, slave) ||
        !SetBits(port, slave, kRegCommand, 0x02) || !WaitDone(port, slave)) {
        return false;
    }
    std::array<uint8_t, kFlashPage> page{};
    if (channel_.ReadBlock(port, slave, kRegReadBuffer, page) != CRegisterOperation::kReadDone) {
        return false;
    }
    std::copy(page.begin(), page.end(), out.begin());
    return true;
}

bool CEEpromUpdate::ProgramFlashPage(uint8_t port, uint8_t slave, uint32_t address) {
    const auto hold = channel_.Hold();
    const bool enabled = WriteEnable(port, slave);
    if (!SetFlashAddress(port, slave, address))
        return false;  // never program an unknown page
    const bool length = SetTransferLength(port, slave);
    if (!SetBits(port, slave, kRegCommand, 0x01))
        return false;
    const bool done = WaitDone(port, slave);
    return WaitFlashReady(port, slave, 0, kMaxStatusCount) && enabled && length && done;
}

bool CEEpromUpdate::WriteFlashPage(uint8_t port, uint8_t slave, uint32_t address,
                                   std::span<const uint8_t, 32> data) {
    const auto hold = channel_.Hold();
    // A buffer that did not take the page would program whatever it held before.
    if (channel_.WriteBlock(port, slave, kRegWriteBuffer, data) != CRegisterOperation::kWriteDone)
        return false;
    return ProgramFlashPage(port, slave, address);
}

bool CEEpromUpdate::PrepareFlash(uint8_t port, uint8_t slave) {
    const auto hold = channel_.Hold();
    SetBits(port, slave, kRegOcm, 0x40);
    SetBits(port, slave, kRegFlashAccess, 0x80);
    WriteEnable(port, slave);
    // Clearing the protect bits is a read-modify-write as well: a failed read is not masked
    // and written back as the flash's new status value.
    uint8_t status = 0;
    if (ReadForChange(port, slave, kRegStatusValue, status)) {
        channel_.WriteByte(port, slave, kRegStatusValue, static_cast<uint8_t>(status & 0x43));
    }
    if (!SetBits(port, slave, kRegCommand, 0x04) || !WaitDone(port, slave))
        return false;
    // Writing the status register keeps the flash busy for up to 15 ms; a read or a write
    // enable sent before it is over is ignored by the flash.
    return WaitFlashReady(port, slave, 0, kStatusWriteCount);
}

bool CEEpromUpdate::EraseSector(uint8_t port, uint8_t slave, uint32_t address) {
    const auto hold = channel_.Hold();
    PrepareFlash(port, slave);
    clock_.SleepMs(12);
    WriteEnable(port, slave);
    clock_.SleepMs(12);
    SetAddressBit16(port, slave, address);
    WriteEnable(port, slave);
    channel_.WriteByte(port, slave, kRegEraseInstruction, kInstrSectorErase);
    channel_.WriteByte(port, slave, kRegAddress15_8, static_cast<uint8_t>(address >> 8));
    // As for pages: a sector erase goes only where it was meant to (0x0D plays no part).
    bool addressHolds = AddressHolds(port, slave, address, false);
    for (int attempt = 1; attempt < kAddressAttempts && !addressHolds; ++attempt) {
        SetAddressBit16(port, slave, address);
        channel_.WriteByte(port, slave, kRegAddress15_8, static_cast<uint8_t>(address >> 8));
        addressHolds = AddressHolds(port, slave, address, false);
    }
    if (!addressHolds || !SetBits(port, slave, kRegCommand, 0x20))
        return false;
    int count = 0;
    WaitDoneCounting(port, slave, count);
    return WaitFlashReady(port, slave, count, kEraseStatusCount);
}

bool CEEpromUpdate::ReadBankMarker(uint8_t port, uint8_t slave) {
    return ReadBankMarkerChecked(port, slave).value_or(false);
}

std::optional<std::array<uint8_t, 32>> CEEpromUpdate::ReadMarkerPage(uint8_t port, uint8_t slave) {
    const auto hold = channel_.Hold();
    PrepareFlash(port, slave);
    std::array<uint8_t, kFlashPage> page;
    page.fill(0xFF);
    if (!ReadFlashPage(port, slave, kBankMarkerPage, page))
        return std::nullopt;
    return page;
}

std::optional<bool> CEEpromUpdate::ReadBankMarkerChecked(uint8_t port, uint8_t slave) {
    const auto page = ReadMarkerPage(port, slave);
    if (!page)
        return std::nullopt;
    return (*page)[0] != 0xFF;
}

void CEEpromUpdate::SetBankMarker(uint8_t port, uint8_t slave, int bank) {
    const auto hold = channel_.Hold();
    EraseSector(port, slave, kBankMarkerSector);
    std::array<uint8_t, kFlashPage> erased;
    erased.fill(0xFF);
    channel_.WriteBlock(port, slave, kRegWriteBuffer, erased);
    if (bank == 1)
        channel_.WriteByte(port, slave, kRegWriteBuffer, 0x00);
    clock_.SleepMs(4);
    ProgramFlashPage(port, slave, kBankMarkerPage);
}

void CEEpromUpdate::PowerUpOcm(uint8_t port, uint8_t slave) {
    SetBits(port, slave, kRegOcm, 0x40);
}

void LogDeviceNotes(CRegisterOperation& channel, LogSink& log) {
    for (const std::string& note : channel.TakeNotes())
        log.Append(note);
}

void GiveTestPulse(CRegisterOperation& channel, Clock& clock, LogSink& log) {
    if (!channel.HasTestLine()) {
        log.Append("No test line on this device, Test_R pulse not given.\r\n");
        return;
    }
    const auto hold = channel.Hold();
    channel.SetTestLine(0, 1);
    clock.SleepMs(100);
    channel.SetTestLine(0, 0);
}

}  // namespace ktp
