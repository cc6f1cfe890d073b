// The flash update engine: erases, programs page by page with read-back verification and
// retries, reports progress in percent, and for firmware images switches the bank marker.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "device/EEpromUpdate.h"
#include "state/DataList.h"
#include "state/DeviceState.h"
#include "state/FlashMap.h"

namespace ktp {

// Results of UpdateFlash.
inline constexpr int kUpdateDone = 0;
inline constexpr int kUpdateVerifyFailed = 2;
inline constexpr int kUpdateRefused = 0xFF;

// One run's engine: the port and slave of the run, the log it reports to and the bank that
// the process remembers.
class FlashUpdater {
  public:
    FlashUpdater(CEEpromUpdate& eeprom, Clock& clock, LogSink& log,
                 std::optional<bool>& rememberedBankB, uint8_t port, uint8_t slave)
        : eeprom_(eeprom),
          clock_(clock),
          log_(log),
          rememberedBankB_(rememberedBankB),
          port_(port),
          slave_(slave) {}

    // Where the phase and the percentage go while the run goes on (optional).
    void SetProgressReport(ProgressReport progress) { progress_ = std::move(progress); }
    // Where the run keeps each page as it was read back in its verification (optional).
    void SetVerifiedPages(VerifiedPages* verified) { verified_ = verified; }
    int UpdateFlash(uint32_t start, uint32_t size, std::span<const uint8_t> data);
    void EraseCustomerArea(uint8_t port, uint8_t slave);

  private:
    // The target of a firmware image after erasing the bank that is not current; nullopt when
    // the current bank could not be read.
    std::optional<uint32_t> EraseInactiveBank();
    using Page = std::array<uint8_t, kFlashPage>;
    void Report(FlashPhase phase, int percent) const;
    // Reads a page back for verification; false when the read did not happen.
    bool ReadBack(uint32_t address, const Page& expected, Page& out);
    // Whether the marker page reads back as SetBankMarker(bank) leaves it.
    bool MarkerShows(int bank);
    void LogFailureDump(std::span<const uint8_t> written, std::span<const uint8_t> read);

    CEEpromUpdate& eeprom_;
    Clock& clock_;
    LogSink& log_;
    std::optional<bool>& rememberedBankB_;
    uint8_t port_;
    uint8_t slave_;
    ProgressReport progress_;
    VerifiedPages* verified_ = nullptr;
    // The page verified last, and the last verified page whose bytes differ from it.
    std::optional<std::pair<uint32_t, Page>> lastVerified_;
    std::optional<std::pair<uint32_t, Page>> decoy_;
};

// What a run programs, taken from the page when the run starts.
struct FlashJob {
    std::vector<uint8_t> image;
    uint32_t start = 0;
    uint32_t length = 0;
    uint8_t port = 0;
    uint8_t slave = 0;
};

FlashJob MakeFlashJob(const DeviceState& device);

// The whole run on the calling thread: UpdateFlash, then the result lines and, on success, the
// Test_R pulse. True when the image was programmed.
bool RunFlashUpdate(DeviceSession& session, const FlashJob& job, LogSink& log,
                    const ProgressReport& progress = {});

// Starts a run of the device's image on the session's worker and returns at once. Refused
// (with a line to `log`) without a device and while a run is active. The worker's lines reach
// the log through the run's hand-over: pump it (WaitFlashUpdate, or session.run.Pump).
bool StartFlashUpdate(LogSink& log, const DeviceState& device, DeviceSession& session);

// Pumps the worker's lines into `log` until the run has ended; true when it succeeded.
bool WaitFlashUpdate(DeviceSession& session, LogSink& log);

}  // namespace ktp
