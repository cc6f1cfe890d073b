// SPDX-License-Identifier: Apache-2.0
// One programming run on its worker thread: the thread, its flags and the hand-over of its log
// lines belong to this object and to nobody else. A front end starts a run, pumps its lines
// (the command line waits, the GUI pumps from a queued call) and watches its progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "base/Log.h"
#include "device/LogHandOver.h"

namespace ktp {

// Said when the user ends the tool during a programming run, which is let finish first.
inline constexpr const char* kCloseAfterRunLine =
    "The tool will close when the programming run has ended.\r\n";

enum class FlashPhase { Idle, Erasing, Programming, Switching, ReadingBack, Succeeded, Failed };

struct FlashProgress {
    FlashPhase phase = FlashPhase::Idle;
    int percent = 0;  // of the pages programmed, or read back after the last write
};

using ProgressReport = std::function<void(FlashProgress)>;

// The progress in words for a progress bar: the phase with its percentage while the run goes
// on, then the result; empty before any run.
std::string FlashProgressText(FlashProgress progress);

class FlashRun {
  public:
    // What the worker runs: it logs through `log` and reports its progress; true on success.
    using Body = std::function<bool(LogSink& log, const ProgressReport& progress)>;
    enum class StartResult { Started, Busy, NoThread };

    FlashRun() = default;
    ~FlashRun() { End(); }
    FlashRun(const FlashRun&) = delete;
    FlashRun& operator=(const FlashRun&) = delete;

    StartResult Start(Body body);
    bool Active() const { return running_; }
    FlashProgress Progress() const;

    // Owner side: appends the lines the worker has handed over so far.
    size_t Pump(LogSink& target) { return handOver_.Pump(target); }
    // Owner side: pumps until the run has ended; true when it succeeded, false also when no
    // run was started.
    bool Wait(LogSink& target);
    // Nobody pumps the log any more: a running worker finishes without waiting for it, and
    // is joined.
    void End();
    // Called on the worker's thread after each line it hands over and when the run ends (the
    // GUI posts a pump).
    void SetOnPosted(std::function<void()> onPosted) { handOver_.onPosted = std::move(onPosted); }

  private:
    LogHandOver handOver_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> succeeded_{false};
    std::atomic<FlashPhase> phase_{FlashPhase::Idle};
    std::atomic<int> percent_{0};
};

}  // namespace ktp
