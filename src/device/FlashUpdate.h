// The flash update engine: erases, programs page by page with read-back verification and
// retries, reports progress in percent, and for firmware images switches the bank marker.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "device/EEpromUpdate.h"
#include "state/DataList.h"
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

    int UpdateFlash(uint32_t start, uint32_t size, std::span<const uint8_t> data);
    void EraseCustomerArea(uint8_t port, uint8_t slave);

  private:
    // The target of a firmware image after erasing the bank that is not current; nullopt when
    // the current bank could not be read.
    std::optional<uint32_t> EraseInactiveBank();
    void LogFailureDump(std::span<const uint8_t> written, std::span<const uint8_t> read);

    CEEpromUpdate& eeprom_;
    Clock& clock_;
    LogSink& log_;
    std::optional<bool>& rememberedBankB_;
    uint8_t port_;
    uint8_t slave_;
};

// What a run programs, taken from the page when the run starts.
struct FlashJob {
    std::vector<uint8_t> image;
    uint32_t start = 0;
    uint32_t length = 0;
    uint8_t port = 0;
    uint8_t slave = 0;
};

FlashJob MakeFlashJob(const DataList& page);

// The whole run on the calling thread: UpdateFlash, then the result lines and, on success, the
// Test_R pulse. True when the image was programmed.
bool RunFlashUpdate(DeviceSession& session, const FlashJob& job, LogSink& log);

// Starts a run on the worker thread and returns at once. Refused (with a log line) without a
// device and while a run is active. The worker's log lines reach the page's log through the
// session's hand-over: pump it (WaitFlashUpdate, or LogHandOver::Pump from the GUI).
bool StartFlashUpdate(DataList& page, DeviceSession& session);

// Pumps the worker's lines into `log` until the run has ended; true when it succeeded.
bool WaitFlashUpdate(DeviceSession& session, LogSink& log);

}  // namespace ktp
