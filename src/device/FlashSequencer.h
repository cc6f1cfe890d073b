// SPDX-License-Identifier: Apache-2.0
// The register sequences of a programming run, each step proven before the next one relies on
// it. The update engine and the chip read-back drive the flash controller through this one
// object; it keeps what it has proven of the controller's registers (address bit 16, the
// instruction registers, what the page read buffer holds, whether the flash is ready) for as
// long as nobody else speaks to the chip, so that a page costs few requests.
//
// The rules it keeps:
//  - A write that the driver did not carry out fails the step; nothing is sent after it.
//  - Before a program, an erase or a status write the address registers are read back twice
//    and both reads must show the address. Every command to 0x30 is therefore sent with the
//    address of the run's own target in the registers: a corrupted command can only touch
//    the area the run writes anyway, never the running firmware bank.
//  - A page read proves that its command ran: the read buffer must hold, before the command,
//    bytes far from what the page should read (the page read before, or a pattern loaded for
//    the purpose), so that a lost command cannot pass for the page.
//  - An erase proves that it started: the flash must be seen busy right after it. The erase
//    instruction register holds no erase outside the sequencer's own erases, and the
//    instruction register holds the write disable while pages outside a program are read, so
//    that a corrupted command bit erases nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/Clock.h"
#include "device/EEpromUpdate.h"
#include "device/FlashRegisters.h"
#include "device/RegisterOperation.h"

namespace ktp {

using FlashPage = std::array<uint8_t, kFlashPage>;

// A page of one byte value (0xFF: erased).
FlashPage FilledPage(uint8_t value);

// How many bits two pages differ in.
int BitDistance(const FlashPage& a, const FlashPage& b);

// Requests by what they are for: what the flash protocol itself needs, what the safety rules
// add (proofs of addresses, reads and erases, the read-back after the last write), and the
// polls of a busy controller or flash.
struct FlashRequestCounts {
    uint64_t protocol = 0;
    uint64_t safety = 0;
    uint64_t busy = 0;
    uint64_t Total() const { return protocol + safety + busy; }
};

// How a page read proves that the address registers hold its address: by the page's content
// (no page elsewhere holds the same bytes), by one read of the registers, or by two.
enum class AddressProof { Content, Once, Twice };

class FlashSequencer {
  public:
    FlashSequencer(CRegisterOperation& channel, Clock& clock, uint8_t port, uint8_t slave)
        : channel_(channel), clock_(clock), port_(port), slave_(slave) {}

    // Sets the OCM and flash access bits (0x6E bit 6, 0x88 bit 7).
    bool EnableFlashAccess();
    // Makes sure that the flash's write enable latch is clear, seen so twice: reads of pages
    // outside the run's target then cannot be turned into an erase by a corrupted command.
    bool EnsureWriteDisabled();
    // Clears the flash's protect bits with the address parked at `park`, an address of the
    // run's own target.
    bool ClearProtection(uint32_t park);
    bool EraseSector(uint32_t sector);
    bool ProgramPage(uint32_t address, const FlashPage& data);
    // Reads the page that should hold `expected`. False when the read did not happen or could
    // not be proven to have happened; `out` holds what was read when true.
    bool ReadPage(uint32_t address, FlashPage& out, const FlashPage& expected,
                  AddressProof proof = AddressProof::Twice);
    // Reads a page whose content is not known, proving the read with a pattern and its inverse
    // loaded into the read buffer in turn: a result equal to the pattern loaded is no read.
    // `chained`: a result other than the page read before proves the read as well (pages read one
    // after the other, their bytes checked by a CRC afterwards).
    bool ReadUnknownPage(uint32_t address, FlashPage& out, bool chained = false);

    // Requests that count to the safety rules whatever they are (the read-back after the last
    // write) while alive.
    class SafetyScope {
      public:
        explicit SafetyScope(FlashSequencer& sequencer)
            : sequencer_(sequencer), was_(sequencer.allSafety_) {
            sequencer_.allSafety_ = true;
        }
        ~SafetyScope() { sequencer_.allSafety_ = was_; }
        SafetyScope(const SafetyScope&) = delete;
        SafetyScope& operator=(const SafetyScope&) = delete;

      private:
        FlashSequencer& sequencer_;
        bool was_;
    };

    const FlashRequestCounts& Counts() const { return counts_; }

  private:
    enum class Cost { Protocol, Safety, Busy };
    static constexpr int kAttempts = 3;

    // Forgets what is known of the registers when another sequence spoke to the chip.
    std::unique_lock<std::recursive_mutex> Begin();
    bool End(bool done);
    void Count(Cost cost);

    bool Write(uint8_t reg, std::span<const uint8_t> bytes, Cost cost);
    bool WriteByte(uint8_t reg, uint8_t value, Cost cost);
    bool Read(uint8_t reg, std::span<uint8_t> out, Cost cost);
    // Two reads that both succeed and agree with `wanted` (masked).
    bool ReadsShow(uint8_t reg, std::span<const uint8_t> wanted, uint8_t mask = 0xFF,
                   int reads = 2);
    // Sets the `mask` bits of `reg` to `bits`, the others kept as read.
    bool ChangeBits(uint8_t reg, uint8_t mask, uint8_t bits);
    bool FlashAccessOn();
    bool EnsureReady(uint32_t pollUs, uint32_t boundUs);
    // A register that must hold `value` for the run: written and proven once.
    bool HoldRegister(uint8_t reg, uint8_t value, std::optional<uint8_t>& known);
    bool Command(uint8_t bits);
    bool WaitController();
    bool FetchStatus(uint8_t& status);
    // Waits `firstUs`, then polls every `pollUs` until the flash is ready or `boundUs` have
    // been slept.
    bool WaitReady(uint32_t firstUs, uint32_t pollUs, uint32_t boundUs);
    bool SetAddressBit16(uint32_t address);
    // The address in the registers, proven as asked.
    bool SetAddress(uint32_t address, AddressProof proof);
    bool ProveAddress(uint32_t address, int reads = 2);
    // Writes `bytes` from 0x0C on, the address first, and proves the address by `reads`.
    bool WriteAddressed(uint32_t address, std::span<const uint8_t> bytes, int reads);
    // Loads `pattern` into the page read buffer and reads it back.
    bool LoadReadBuffer(const FlashPage& pattern);
    // The read command and the buffer read; false when the command could not be given.
    bool ReadCommand(FlashPage& out);

    CRegisterOperation& channel_;
    Clock& clock_;
    uint8_t port_;
    uint8_t slave_;
    uint64_t lastCount_ = ~uint64_t{0};
    bool allSafety_ = false;
    FlashRequestCounts counts_;

    // What is proven of the chip.
    std::optional<bool> bit16_;
    std::optional<uint16_t> address_;          // in 0x0C/0x0D as written
    int addressReads_ = 0;                     // reads that showed `address_` since it was written
    std::optional<uint8_t> instruction_;       // 0x33
    std::optional<uint8_t> eraseInstruction_;  // 0x34
    std::optional<FlashPage> readBuffer_;      // 0x3C .. 0x5B as last read
    bool lengthSet_ = false;                   // 0x2E/0x2F hold 32 bytes less one
    bool ready_ = false;
};

}  // namespace ktp
