// SPDX-License-Identifier: Apache-2.0
#include "device/FlashRun.h"

#include <exception>

namespace ktp {

std::string FlashProgressText(FlashProgress progress) {
    const std::string percent = std::to_string(progress.percent) + "%";
    switch (progress.phase) {
        case FlashPhase::Idle:
            return {};
        case FlashPhase::Erasing:
            return "Erasing " + percent;
        case FlashPhase::Programming:
            return "Programming and verifying " + percent;
        case FlashPhase::Switching:
            return "Switching bank " + percent;
        case FlashPhase::ReadingBack:
            return "Reading back " + percent;
        case FlashPhase::Succeeded:
            return "Flash update succeeded";
        case FlashPhase::Failed:
            return "Flash update failed at " + percent;
    }
    return {};
}

// Closing the hand-over first lets a worker that is still handing over lines finish without a
// pump, so the join below cannot wait on it forever.
void FlashRun::End() {
    handOver_.Close();
    if (worker_.joinable())
        worker_.join();
}

FlashRun::StartResult FlashRun::Start(Body body) {
    if (running_)
        return StartResult::Busy;
    // The thread of a run that has ended stays joinable until it is joined, and assigning a new
    // thread over it would end the program.
    if (worker_.joinable())
        worker_.join();
    handOver_.Reset();
    running_ = true;
    phase_ = FlashPhase::Erasing;
    percent_ = 0;
    try {
        // Constructing the thread throws when none can be started; the flags are then put back, so
        // Active() reads false.
        worker_ = std::thread([this, body = std::move(body)] {
            const ProgressReport progress = [this](FlashProgress now) {
                phase_ = now.phase;
                percent_ = now.percent;
            };
            const bool ok = body(handOver_, progress);
            // The result and phase are stored before running_ clears, so a caller that sees the
            // run inactive reads its final outcome.
            succeeded_ = ok;
            phase_ = ok ? FlashPhase::Succeeded : FlashPhase::Failed;
            running_ = false;
            handOver_.Finish();
        });
    } catch (const std::exception&) {
        running_ = false;
        phase_ = FlashPhase::Idle;
        return StartResult::NoThread;
    }
    return StartResult::Started;
}

FlashProgress FlashRun::Progress() const {
    return {phase_.load(), percent_.load()};
}

bool FlashRun::Wait(LogSink& target) {
    // This is also false after End has joined the thread, since the thread is then no longer
    // joinable.
    if (!worker_.joinable())
        return false;
    handOver_.WaitAndPump(target);
    worker_.join();
    return succeeded_;
}

}  // namespace ktp
