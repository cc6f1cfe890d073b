#include "device/FlashRun.h"

#include <exception>

namespace ktp {

void FlashRun::End() {
    handOver_.Close();
    if (worker_.joinable())
        worker_.join();
}

FlashRun::StartResult FlashRun::Start(Body body) {
    if (running_)
        return StartResult::Busy;
    if (worker_.joinable())
        worker_.join();
    handOver_.Reset();
    running_ = true;
    phase_ = FlashPhase::Erasing;
    percent_ = 0;
    try {
        worker_ = std::thread([this, body = std::move(body)] {
            const ProgressReport progress = [this](FlashProgress now) {
                phase_ = now.phase;
                percent_ = now.percent;
            };
            const bool ok = body(handOver_, progress);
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
    if (!worker_.joinable())
        return false;
    handOver_.WaitAndPump(target);
    worker_.join();
    return succeeded_;
}

}  // namespace ktp
