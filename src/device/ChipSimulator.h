// SPDX-License-Identifier: Apache-2.0
// The chip simulator: a KTP chip as the programming driver would reach it, in process. It
// decodes the same 260-byte register requests a real driver receives and answers them from
// four slaves of 256 registers; slave 0x01 carries the flash controller in front of 128 KB of
// NOR flash and the OCM version registers. The flash behaves as NOR does: programming only
// clears bits, a 4 KB sector erase sets 0xFF, program, erase and status writes need the write
// enable latch, and a busy flash ignores every command until its busy time has passed. The
// controller itself is busy for a moment after each command: 0x05 reads not done, and a
// command written meanwhile is ignored. The times are those of a common 1 Mbit SPI NOR flash's
// datasheet, typical or maximum.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "device/DriverBackend.h"
#include "device/FaultInjector.h"
#include "device/FlashRegisters.h"

namespace ktp {

inline constexpr uint32_t kChipFlashSize = 0x20000;

struct SimulatorOptions {
    uint32_t pageProgramUs = kTypicalFlashTimes.pageProgramUs;
    uint32_t sectorEraseUs = kTypicalFlashTimes.sectorEraseUs;
    uint32_t statusWriteUs = kTypicalFlashTimes.statusWriteUs;
    uint32_t controllerBusyUs = kTypicalFlashTimes.controllerBusyUs;
    uint16_t ocmVersion = 0x0123;
    // Block-protect bits of the flash status register at power-on (bits 2..5).
    uint8_t protectBits = 0;
    // A worn cell: these bits of the byte at `stuckAddress` stay 1 whatever is programmed.
    uint32_t stuckAddress = 0;
    uint8_t stuckBits = 0;
};

// The datasheet maxima: programming must still succeed with them.
SimulatorOptions SlowTiming();

struct SimulatorCounters {
    uint64_t requests = 0;
    uint64_t readRequests = 0;
    uint64_t writeRequests = 0;
    uint64_t bytesMoved = 0;  // register bytes carried by requests, both ways
    uint64_t pagePrograms = 0;
    uint64_t sectorErases = 0;
    uint64_t largeErases = 0;  // 32 KB, 64 KB or the whole chip: a corrupted erase instruction
    uint64_t statusWrites = 0;
    uint64_t ignoredCommands = 0;  // flash or controller busy, no write enable, or protected
    uint64_t testLineRequests = 0;
    uint64_t failedRequests = 0;  // malformed, unknown control code or slave
    uint64_t resets = 0;
};

// An erase or a page program that the flash carries out until `untilUs`: the bytes it changes,
// as they were and as they will be.
struct FlashWork {
    uint32_t from = 0;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    uint64_t untilUs = 0;
};

class ChipSimulator {
  public:
    static constexpr uint8_t kControllerSlave = 0x01;

    // `nowUs` gives the time in microseconds that busy times are measured against.
    explicit ChipSimulator(std::function<uint64_t()> nowUs, SimulatorOptions options = {});

    // What a driver does with one request.
    bool Handle(uint32_t controlCode, std::span<const uint8_t> input, std::span<uint8_t> output);

    std::array<uint8_t, kChipFlashSize> Flash() const;
    void SetFlash(std::span<const uint8_t> bytes, uint32_t address);
    uint8_t Register(uint8_t slave, uint8_t reg) const;
    void SetRegister(uint8_t slave, uint8_t reg, uint8_t value);
    SimulatorCounters Counters() const;
    // A brown-out or a watchdog of the chip: every register back to its power-on value. The
    // flash keeps its bytes, its status register and its write enable latch, and an erase or
    // program in progress completes.
    void ResetController();
    // The erase or program the flash is busy with now, if any.
    std::optional<FlashWork> WorkInProgress() const;
    // The first byte of the marker page is not 0xFF while bank B is current.
    bool BankBCurrent() const;

    // The flash kept in a file: loaded when it exists (it must hold exactly 128 KB), created
    // erased when it does not. False, with the reason as a log line in `why`, when it cannot
    // be read or written or has another size.
    // `home`, when given, is the folder the file must stay in: each write-back checks again.
    bool AttachFlashFile(const std::filesystem::path& path, std::string* why = nullptr,
                         const std::filesystem::path& home = {});
    // Writes the flash back to its file when it changed; false, with the reason as a log line
    // in `why`, when the file cannot be written or its path now leads out of its home. A link
    // found at the file's own name is replaced by the file, never written through.
    bool SaveFlashFile(std::string* why = nullptr);
    // The flash from the bytes of a flash file: false, and nothing changed, unless they are
    // exactly 128 KB.
    bool LoadFlash(std::string_view bytes);

  private:
    struct Slave {
        std::array<uint8_t, 256> regs{};
    };
    bool Busy() const;
    bool ControllerBusy() const;
    void PowerOnRegisters();
    // Changes the flash from `from` on as an erase or program that lasts `us`.
    void StartWork(uint32_t from, std::span<const uint8_t> after, uint64_t us);
    void AfterWrite(uint8_t reg, uint8_t value);
    void RunCommands(uint8_t command);
    uint32_t Address() const;
    uint32_t TransferLength() const;

    mutable std::mutex mutex_;
    std::function<uint64_t()> nowUs_;
    SimulatorOptions options_;
    std::array<Slave, 4> slaves_;
    std::array<uint8_t, kChipFlashSize> flash_;
    bool writeEnabled_ = false;
    uint8_t flashStatus_ = 0;
    uint64_t busyUntilUs_ = 0;
    uint64_t controllerBusyUntilUs_ = 0;
    SimulatorCounters counters_;
    FlashWork work_;
    std::optional<std::filesystem::path> flashFile_;
    std::filesystem::path flashHome_;
    bool dirty_ = false;
};

// The simulator as a driver backend: one interface, "ktp-sim"; requests of port 0 and port 1
// go to two separate chips. The flash files (when attached) are written back when the
// interface is closed.
class SimulatorBackend : public DriverBackend {
  public:
    explicit SimulatorBackend(std::shared_ptr<ChipSimulator> chip0,
                              std::shared_ptr<ChipSimulator> chip1 = nullptr);
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override;
    std::unique_ptr<DriverDevice> Open(const std::string& path) override;
    const std::shared_ptr<ChipSimulator>& chip(size_t port = 0) const { return chips_[port]; }
    std::string FoundNotice() const override {
        return "Simulated chip: programming goes to the chip simulator, no hardware is "
               "written.\r\n";
    }
    bool broken = false;  // the flash file could not be used: nothing opens

  private:
    std::array<std::shared_ptr<ChipSimulator>, 2> chips_;
};

// The simulator's own reason lines.
inline constexpr const char* kFlashFileOutsideFormat =
    "Device.ini: SimFlashFile \"%s\" is not inside the working folder, refused.\r\n";
inline constexpr const char* kFlashFileSizeFormat =
    "Simulator flash file %s holds %llu bytes, not %u.\r\n";
inline constexpr const char* kFlashFileUnreadableFormat =
    "Simulator flash file %s cannot be read.\r\n";
inline constexpr const char* kFlashFileUnwritableFormat =
    "Simulator flash file %s cannot be written: %s.\r\n";
inline constexpr const char* kFlashFileLeftHomeFormat =
    "Simulator flash file %s now leads out of the working folder, not written.\r\n";

// Whether `file` lies inside `workDir` once "..", "." and the symbolic links that exist are
// resolved: the simulator never creates or replaces a file anywhere else.
bool InsideWorkDir(const std::filesystem::path& workDir, const std::filesystem::path& file);

// Device.ini keys of the simulator.
inline constexpr std::string_view kSimFlashFileKey = "SimFlashFile: ";
inline constexpr std::string_view kSimTimingKey = "SimTiming: ";
inline constexpr std::string_view kSimFaultSeedKey = "SimFaultSeed: ";
inline constexpr std::string_view kSimFaultRateKey = "SimFaultRate: ";
inline constexpr std::string_view kSimFaultKindsKey = "SimFaultKinds: ";

// What the simulator keys ask for; a bad value is logged and the default taken.
struct SimulatorSettings {
    SimulatorOptions timing;
    std::string flashFile;   // empty: the flash lives in memory
    uint32_t faultRate = 0;  // faults per 1000 requests, 0 .. 1000
    uint64_t faultSeed = 1;
    std::vector<FaultKind> faultKinds;  // what the rate is spread over: every kind by default
};
SimulatorSettings ReadSimulatorSettings(const std::vector<std::string>& iniLines, LogSink* log);

// The simulator, wrapped in the seeded fault injector when SimFaultRate asks for faults.
std::unique_ptr<DriverBackend> MakeSimulatorBackend(const BackendContext& context);

}  // namespace ktp
