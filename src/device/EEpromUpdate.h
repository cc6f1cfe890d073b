// The register sequences that drive the chip's flash controller: page read and program,
// sector erase, write enable, status register preparation, the firmware bank marker and the
// OCM power-up bit. No operation reports a failure; the update engine finds failed writes by
// reading every page back.
#pragma once

#include <algorithm>

#include <optional>

#include <cstdint>
#include <span>

#include "base/Clock.h"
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

    CEEpromUpdate(CRegisterOperation& channel, Clock& clock) : channel_(channel), clock_(clock) {}
    virtual ~CEEpromUpdate() = default;

    uint8_t ReadReg(uint8_t port, uint8_t slave, uint8_t reg);
    // True when bit 7 of 0x05 was seen (a failed read counts: 0xFE has bit 7 set).
    bool WaitDone(uint8_t port, uint8_t slave);
    void WriteEnable(uint8_t port, uint8_t slave);
    // False when the address registers did not take the address (after three attempts).
    bool SetFlashAddress(uint8_t port, uint8_t slave, uint32_t address);
    // Returns whether the page was read; when not, `out` keeps what the caller put there.
    bool ReadFlashPage(uint8_t port, uint8_t slave, uint32_t address, std::span<uint8_t, 32> out);
    void ProgramFlashPage(uint8_t port, uint8_t slave, uint32_t address);
    void WriteFlashPage(uint8_t port, uint8_t slave, uint32_t address,
                        std::span<const uint8_t, 32> data);
    void PrepareFlash(uint8_t port, uint8_t slave);
    void EraseSector(uint8_t port, uint8_t slave, uint32_t address);
    bool ReadBankMarker(uint8_t port, uint8_t slave);
    // The current bank (true: bank B), or nullopt when the marker page could not be read.
    std::optional<bool> ReadBankMarkerChecked(uint8_t port, uint8_t slave);
    void SetBankMarker(uint8_t port, uint8_t slave, int bank);
    void PowerUpOcm(uint8_t port, uint8_t slave);

  private:
    static constexpr int kReadAttempts = 3;
    static constexpr int kAddressAttempts = 3;

    bool ReadForChange(uint8_t port, uint8_t slave, uint8_t reg, uint8_t& value);
    bool AddressHolds(uint8_t port, uint8_t slave, uint32_t address, bool withLow);
    void SetBits(uint8_t port, uint8_t slave, uint8_t reg, uint8_t bits);
    void ClearBits(uint8_t port, uint8_t slave, uint8_t reg, uint8_t bits);
    void SetAddressBit16(uint8_t port, uint8_t slave, uint32_t address);
    // Completion wait counting its sleeps into `count`; true when bit 7 of 0x05 was seen.
    bool WaitDoneCounting(uint8_t port, uint8_t slave, int& count);
    // Flash status wait going on from `count`.
    void WaitFlashReady(uint8_t port, uint8_t slave, int count);

    CRegisterOperation& channel_;
    Clock& clock_;
};

}  // namespace ktp
