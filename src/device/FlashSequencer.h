// SPDX-License-Identifier: Apache-2.0
// The register sequences of a programming run, each step proven before the next one relies on
// it. The update engine and the chip read-back drive the flash controller through this one
// object; it keeps what it has proven of the controller's registers (address bit 16, the
// instruction registers, what the page read buffer holds, whether the flash is ready) while
// nobody else speaks to the chip and nothing went wrong, so that a page costs few requests.
//
// The rules it keeps:
//  - A write that the driver did not carry out fails the step; nothing is sent after it. A step
//    that fails, or a page that reads back other than expected, makes everything known of the
//    registers unknown: the controller may have reset meanwhile.
//  - The chip's controller may reset between any two requests: every register goes back to its
//    power-on value (the address to 0, the instruction registers to nothing, the transfer
//    length to one byte), while the flash keeps its bytes and its write enable latch. So the
//    write enable is only ever sent together with the erase, program or status write that
//    uses it, in one command written to 0x30: a reset before that write leaves 0x33 holding
//    nothing, and the command does nothing. Every register such a command relies on is proven
//    by reads after the write enable instruction was last written to 0x33, so that a reset
//    anywhere before the command either shows in those reads or disarms the command.
//  - The flash's write enable latch is never left set: a step that failed, or a page that
//    reads back wrong, is followed by a write disable proven by two status reads before the
//    next erase, program or status write. While 0x33 holds the write enable, the page read
//    command carries a status write, which the flash ignores unless a corrupted command left
//    the latch set, and which then consumes it (writing the status it holds already).
//  - Before a program, an erase or a status write the address registers are read back twice
//    and both reads must show the address. Every command to 0x30 is therefore sent with the
//    address of the run's own target in the registers: a corrupted command can only touch
//    the area the run writes anyway, never the running firmware bank.
//  - A page read proves that its command ran: the read buffer must hold, before the command,
//    bytes far from what the page should read outside its first byte (the page read before,
//    or a pattern loaded for the purpose), so that neither a lost command nor a read of one
//    byte after a reset can pass for the page.
//  - A controller reset clears the transfer length, which the run never changes once set: a
//    length that still reads as written proves that no reset came since it was written. Each
//    time it has to be written again a new generation of reads begins (Generation), and
//    ConfirmNoReset tells whether the current one is still whole.
//  - An erase proves that it started: the flash must be seen busy right after it. The erase
//    instruction register holds no erase outside the sequencer's own erases, so that a
//    corrupted command bit erases nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
    // `nowUs` tells the time, so that the sequencer waits out a page program only for what the
    // link has not taken already; without it every wait is slept whole.
    FlashSequencer(CRegisterOperation& channel, Clock& clock, uint8_t port, uint8_t slave,
                   std::function<uint64_t()> nowUs = {})
        : channel_(channel), clock_(clock), nowUs_(std::move(nowUs)), port_(port), slave_(slave) {}

    // Sets the OCM and flash access bits (0x6E bit 6, 0x88 bit 7).
    bool EnableFlashAccess();
    // Makes sure that the flash's write enable latch is clear, seen so twice: reads of pages
    // outside the run's target then cannot be turned into an erase by a corrupted command.
    bool EnsureWriteDisabled();
    // Clears the flash's protect bits with the address parked at `park`, an address of the
    // run's own target.
    bool ClearProtection(uint32_t park);
    bool EraseSector(uint32_t sector);
    // Programs the page; true when the program command went out with everything it relies on
    // proven. Whether the page took it shows when it is read back. A page of 0xFF is no program
    // at all: only an erase makes a page read 0xFF.
    bool ProgramPage(uint32_t address, const FlashPage& data);
    // While the flash programs a page, puts the bytes of the page that comes next into the page
    // buffer, when the link is quick enough for that to cost no time: its program then sends
    // only the address. Whether the bytes arrived shows when that page is read back.
    void PreloadPage(const FlashPage& next);
    // Reads the page that should hold `expected`. False when the read did not happen or could
    // not be proven to have happened; `out` holds what was read when true.
    bool ReadPage(uint32_t address, FlashPage& out, const FlashPage& expected,
                  AddressProof proof = AddressProof::Twice);
    // Reads a page whose content is not known, proving the read with a pattern and its inverse
    // loaded into the read buffer in turn: a result equal to the pattern loaded is no read.
    // `chained`: a result other than the page read before proves the read as well (pages read one
    // after the other, their bytes checked by a CRC afterwards).
    bool ReadUnknownPage(uint32_t address, FlashPage& out, bool chained = false);

    // Generations of reads: a new one begins whenever the transfer length has to be written
    // again, which a controller reset makes necessary.
    uint64_t Generation() const { return generation_; }
    // Whether the transfer length still reads as written, so that no reset has come during the
    // current generation; when not, a new one begins.
    bool ConfirmNoReset();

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
    // A failed step forgets what is known, as a reset may have caused it.
    bool End(bool done);
    void Forget();
    void Count(Cost cost);
    std::optional<uint64_t> Now() const;
    // Sleeps until `deadlineUs` after `sinceUs`, counting the time that has passed.
    void SleepRest(std::optional<uint64_t> sinceUs, uint32_t waitUs);

    bool Write(uint8_t reg, std::span<const uint8_t> bytes, Cost cost);
    bool WriteByte(uint8_t reg, uint8_t value, Cost cost);
    bool Read(uint8_t reg, std::span<uint8_t> out, Cost cost);
    // Two reads that both succeed and agree with `wanted` (masked).
    bool ReadsShow(uint8_t reg, std::span<const uint8_t> wanted, uint8_t mask = 0xFF,
                   int reads = 2);
    // 0x33 holds the write enable, proven after every other register a command relies on was
    // last proven, and no write enable is left over from a corrupted command.
    bool Arm();
    // The write disable sent and the latch seen clear by two status reads.
    bool EnsureLatchClear();
    // Sets the `mask` bits of `reg` to `bits`, the others kept as read.
    bool ChangeBits(uint8_t reg, uint8_t mask, uint8_t bits);
    bool FlashAccessOn();
    bool EnsureReady(uint32_t pollUs, uint32_t boundUs);
    // A register that must hold `value` for the run: written and proven once.
    bool HoldRegister(uint8_t reg, uint8_t value, std::optional<uint8_t>& known);
    // A command to 0x30, carried out before the next one goes.
    bool Command(uint8_t bits);
    // A command to 0x30 whose end is not waited for: what follows it proves that it ran.
    bool SendCommand(uint8_t bits);
    bool WaitController();
    // Waits for the controller only when a command went out too recently to be done.
    bool ControllerIdle();
    bool FetchStatus(uint8_t& status);
    // Waits `firstUs`, then polls every `pollUs` until the flash is ready or `boundUs` have
    // been slept.
    bool WaitReady(uint32_t firstUs, uint32_t pollUs, uint32_t boundUs);
    bool SetAddressBit16(uint32_t address);
    // The address in the registers, proven as asked.
    // `beforeWrite`: the address is for an erase, program or status write, whose first proof
    // read takes bit 16 with it while it must be set.
    bool SetAddress(uint32_t address, AddressProof proof, bool beforeWrite = false);
    bool ProveAddress(uint32_t address, int reads, bool beforeWrite);
    // Writes `bytes` from 0x0C on, the address first, and proves the address by `reads`.
    bool WriteAddressed(uint32_t address, std::span<const uint8_t> bytes, int reads,
                        bool beforeWrite);
    // Loads `pattern` into the page read buffer and reads it back.
    bool LoadReadBuffer(const FlashPage& pattern);
    // The read command and the buffer read; false when the command could not be given.
    bool ReadCommand(FlashPage& out);
    uint8_t ReadCommandBits() const;
    // 0x2E/0x2F hold the length of a page.
    bool EnsureLength();

    CRegisterOperation& channel_;
    Clock& clock_;
    std::function<uint64_t()> nowUs_;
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
    std::optional<FlashPage> writeBuffer_;     // 0x0E .. 0x2D as last written
    bool lengthSet_ = false;                   // 0x2E/0x2F hold 32 bytes less one
    bool lengthEverSet_ = false;               // ... as this run set them at least once
    bool ready_ = false;
    // A corrupted command may have left the flash's write enable latch set.
    bool latchUnknown_ = true;
    // 0x31 was given the flash's status with its protection cleared in this run: a status
    // write then changes nothing but the protection.
    bool statusValueSet_ = false;
    uint64_t generation_ = 0;
    // The last page program: when it went out, and how long it is waited for before the page
    // is read (the typical time, doubled up to the maximum whenever the flash was still busy).
    std::optional<uint64_t> programmedAtUs_;
    bool programPending_ = false;
    uint32_t programWaitUs_ = kTypicalFlashTimes.pageProgramUs;
    std::optional<uint64_t> commandAtUs_;  // the last command not waited for
    uint64_t commandUs_ = 0;               // ... and how long its request took
    bool commandPending_ = false;
};

}  // namespace ktp
