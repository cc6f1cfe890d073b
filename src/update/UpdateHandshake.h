// SPDX-License-Identifier: Apache-2.0
// The start-up handshake with the updater program, as the main frame runs it. The front end
// only runs two timers and forwards their ticks:
//
//   - timer 1 fires once, 500 ms after the main window is created: OnTimer(1);
//   - timer 2 ticks every 1000 ms: OnTimer(2). It is started and stopped as the FrameRequest
//     returned by each call says;
//   - when a request has showAutoUpdate set, the Auto Update dialog is shown modally with
//     autoUpdate().FileListText() in its list box; its "Yes" calls autoUpdate().Yes() and, when
//     that returns true, closes the main window by a queued close; "Cancel" only closes it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Log.h"
#include "update/AutoUpdate.h"
#include "update/ProcessLauncher.h"

namespace ktp {

// What the main frame has to do after a tick.
struct FrameRequest {
    enum class Timer2 { Unchanged, Start, Stop };
    Timer2 timer2 = Timer2::Unchanged;
    bool showAutoUpdate = false;
};

class UpdateHandshake {
  public:
    // Reports through `log` (the Configuration page's log); every file lives in `workDir`.
    UpdateHandshake(LogSink& log, std::filesystem::path workDir, Clock& clock,
                    ProcessLauncher& launcher)
        : log_(log),
          workDir_(std::move(workDir)),
          clock_(clock),
          launcher_(launcher),
          autoUpdate_(log, workDir_, clock, launcher) {}

    // Timer 1 runs StartStep, timer 2 PollStep, any other timer nothing.
    FrameRequest OnTimer(int timerId);
    // Swaps in a delivered new updater, writes Update.ini and starts the updater hidden; asks
    // for timer 2 when the updater exists. Runs once a run.
    FrameRequest StartStep();
    // One look for the updater's answer; after ten ticks without one, the time-out.
    FrameRequest PollStep();
    // Whether Final.lst offers an executable or a list file the installation has; fills
    // localListNames and deletes Final.lst when it offers neither.
    bool UpdateNeeded();

    AutoUpdate& autoUpdate() { return autoUpdate_; }

    bool updaterStarted = false;
    int pollCount = 0;
    std::vector<std::string> localListNames;

  private:
    FrameRequest StopPolling();

    LogSink& log_;
    std::filesystem::path workDir_;
    Clock& clock_;
    ProcessLauncher& launcher_;
    AutoUpdate autoUpdate_;
    bool startStepDone_ = false;
    // Ticks that arrive after the stop was asked for are not polls.
    bool polling_ = false;
};

}  // namespace ktp
