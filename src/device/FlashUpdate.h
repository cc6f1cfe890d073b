// SPDX-License-Identifier: Apache-2.0
// The flash update engine: erases, programs page by page with read-back verification and
// retries, reports progress in percent, and for firmware images switches the bank marker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/Result.h"
#include "device/DeviceSession.h"
#include "device/EEpromUpdate.h"
#include "device/FlashSequencer.h"
#include "state/DataList.h"
#include "state/DeviceState.h"
#include "state/FlashMap.h"

namespace ktp {

// Results of UpdateFlash.
inline constexpr int kUpdateDone = 0;
inline constexpr int kUpdateFailed = 1;  // an erase or a preparation step could not be proven
inline constexpr int kUpdateVerifyFailed = 2;
inline constexpr int kUpdateRefused = 0xFF;

// One run's engine: the port and slave of the run, the log it reports to and the bank that
// the process remembers.
class FlashUpdater {
  public:
    FlashUpdater(CRegisterOperation& channel, Clock& clock, LogSink& log,
                 std::optional<bool>& rememberedBankB, uint8_t port, uint8_t slave,
                 std::function<uint64_t()> nowUs = {})
        : sequencer_(channel, clock, port, slave, std::move(nowUs)),
          log_(log),
          rememberedBankB_(rememberedBankB),
          port_(port),
          slave_(slave) {}

    // Where the phase and the percentage go while the run goes on (optional).
    void SetProgressReport(ProgressReport progress) { progress_ = std::move(progress); }
    int UpdateFlash(uint32_t start, uint32_t size, std::span<const uint8_t> data);
    const FlashRequestCounts& Counts() const { return sequencer_.Counts(); }

  private:
    using Page = FlashPage;
    struct Image {
        uint32_t target = 0;
        std::vector<Page> pages;
        // No other page of the image has these bytes (and they are not erased flash, which
        // many pages of the chip read as).
        std::vector<bool> unique;
        uint32_t size = 0;
        uint32_t PageAddress(size_t index) const {
            return target + static_cast<uint32_t>(index * kFlashPage);
        }
    };

    void Report(FlashPhase phase, int percent) const;
    // The bank the marker names (true: bank B) as proven marker reads agree on it; nothing
    // when they do not.
    std::optional<bool> ProvenMarker();
    // The running bank, with flash access switched on first.
    std::optional<bool> ProveRunningBank();
    // The marker page's bank, or nothing when the page is no marker page (or unreadable).
    std::optional<bool> ReadMarker();
    bool EraseProven(uint32_t sector);
    bool EraseTarget(const Image& image, bool firmware);
    bool EraseCustomerArea();
    // Programs and verifies one page with its rewrites; false when it still differs.
    bool ProgramVerified(const Image& image, size_t index);
    // Every page of the image with its rewrites; the sectors of pages that keep failing are
    // mended afterwards.
    bool ProgramImage(const Image& image);
    // Erases `sector` again and programs the image's pages in it, a bounded number of times a
    // run; the failure dump when that is used up.
    bool MendSector(const Image& image, uint32_t sector);
    // Whether the page reads back as the image has it. After a read that differs or cannot be
    // proven, only several proven reads in a row that all show the page accept it.
    bool PageReadsBack(const Image& image, size_t index);
    // The whole image read back after its last write; the sectors of the pages that differ.
    // Pages read while a controller reset went by unnoticed are read again.
    std::optional<std::vector<uint32_t>> ReadBackImage(const Image& image);
    bool SwitchBank(int bank, int attempts);
    // Switches the marker back to the bank the chip ran before `written` was switched to.
    void SwitchBack(int written);
    void LogFailureDump(std::span<const uint8_t> written, std::span<const uint8_t> read);

    FlashSequencer sequencer_;
    LogSink& log_;
    std::optional<bool>& rememberedBankB_;
    uint8_t port_;
    uint8_t slave_;
    ProgressReport progress_;
    std::map<uint32_t, int> mends_;  // by sector
    uint64_t lastPercent_ = 0;
    Page lastRead_{};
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
// Test_R pulse. Succeeds when the image was programmed; kDeviceFailed when the device did not
// take it, kWriteFailed when the simulator's flash file could not keep it.
Result RunFlashUpdate(DeviceSession& session, const FlashJob& job, LogSink& log,
                      const ProgressReport& progress = {});

// Starts a run of the device's image on the session's worker and returns at once. Refused
// (with a line to `log`) without a device (kNoDevice) and while a run is active (kBusy). The
// worker's lines reach the log through the run's hand-over: pump it (WaitFlashUpdate, or
// session.run.Pump).
Result StartFlashUpdate(LogSink& log, const DeviceState& device, DeviceSession& session);

// Pumps the worker's lines into `log` until the run has ended; true when it succeeded.
bool WaitFlashUpdate(DeviceSession& session, LogSink& log);

}  // namespace ktp
