// SPDX-License-Identifier: Apache-2.0
// The register sequences that drive the chip's flash controller: page read and program,
// sector erase, write enable, status register preparation, the firmware bank marker and the
// OCM power-up bit. The update engine finds failed writes by reading every page back; the
// results say only whether a sequence reached the chip, so that a read that did not happen
// never delivers data.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/Clock.h"
#include "base/Log.h"
#include "device/RegisterOperation.h"
#include "state/FlashMap.h"

namespace ktp {

// Whether every byte reads as erased flash (0xFF).
inline bool AllErased(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

inline constexpr size_t kFlashPage = 32;

class CEEpromUpdate {
  public:
    // Bounds of the waits: 1 ms sleeps of a completion wait, passes of a flash status wait.
    static constexpr int kMaxWaitSleeps = 51;
    static constexpr int kMaxStatusCount = 50;
    // A status wait after a status register write or a sector erase is counted against the
    // flash's maximum time for it (15 ms and 400 ms on the flash of the datasheet), with room
    // to spare: 50 passes end long before a slow erase, and the next command would then be
    // ignored by the busy flash.
    static constexpr int kStatusWriteCount = 20;
    static constexpr int kEraseStatusCount = 450;

    CEEpromUpdate(CRegisterOperation& channel, Clock& clock) : channel_(channel), clock_(clock) {}
    virtual ~CEEpromUpdate() = default;

    // Every operation below holds the channel for its whole sequence, so that another thread's
    // primitives never run between its steps.
    uint8_t ReadReg(uint8_t port, uint8_t slave, uint8_t reg);
    // True when a read of 0x05 showed bit 7. A failed read still ends the wait at once, but
    // does not count as done.
    bool WaitDone(uint8_t port, uint8_t slave);
    // True when the instruction was sent and carried out.
    bool WriteEnable(uint8_t port, uint8_t slave);
    // False when the address registers did not take the address (after three attempts).
    bool SetFlashAddress(uint8_t port, uint8_t slave, uint32_t address);
    // Returns whether the page was read; when not, `out` keeps what the caller put there.
    bool ReadFlashPage(uint8_t port, uint8_t slave, uint32_t address, std::span<uint8_t, 32> out);
    // True when the program command reached the chip and the flash was seen ready again.
    bool ProgramFlashPage(uint8_t port, uint8_t slave, uint32_t address);
    bool WriteFlashPage(uint8_t port, uint8_t slave, uint32_t address,
                        std::span<const uint8_t, 32> data);
    bool PrepareFlash(uint8_t port, uint8_t slave);
    bool EraseSector(uint8_t port, uint8_t slave, uint32_t address);
    bool ReadBankMarker(uint8_t port, uint8_t slave);
    // The current bank (true: bank B), or nullopt when the marker page could not be read.
    std::optional<bool> ReadBankMarkerChecked(uint8_t port, uint8_t slave);
    // The marker page as read, or nullopt when it could not be read.
    std::optional<std::array<uint8_t, 32>> ReadMarkerPage(uint8_t port, uint8_t slave);
    void SetBankMarker(uint8_t port, uint8_t slave, int bank);
    void PowerUpOcm(uint8_t port, uint8_t slave);

  private:
    static constexpr int kReadAttempts = 3;
    static constexpr int kAddressAttempts = 3;

    bool ReadForChange(uint8_t port, uint8_t slave, uint8_t reg, uint8_t& value);
    bool AddressHolds(uint8_t port, uint8_t slave, uint32_t address, bool withLow);
    // Read-modify-writes; true when the read and the write both reached the chip.
    bool SetBits(uint8_t port, uint8_t slave, uint8_t reg, uint8_t bits);
    bool ClearBits(uint8_t port, uint8_t slave, uint8_t reg, uint8_t bits);
    bool SetAddressBit16(uint8_t port, uint8_t slave, uint32_t address);
    bool SetTransferLength(uint8_t port, uint8_t slave);
    // Completion wait counting its sleeps into `count`; true when bit 7 of 0x05 was seen.
    bool WaitDoneCounting(uint8_t port, uint8_t slave, int& count);
    // Flash status wait going on from `count` while it is at most `bound`; true when the
    // flash was seen ready.
    bool WaitFlashReady(uint8_t port, uint8_t slave, int count, int bound);

    CRegisterOperation& channel_;
    Clock& clock_;
};

// The Test_R pulse after a run or a CRC read: test line level 1, 100 ms, level 0, results not
// checked. A device without a test line gets one log line instead.
// Logs what the device noticed since the last call (a failing bus, an unknown control code).
void LogDeviceNotes(CRegisterOperation& channel, LogSink& log);

void GiveTestPulse(CRegisterOperation& channel, Clock& clock, LogSink& log);

}  // namespace ktp
