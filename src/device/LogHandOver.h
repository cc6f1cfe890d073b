// SPDX-License-Identifier: Apache-2.0
// Hands the log lines of a worker thread to the thread that owns the log. The worker's Append
// waits until the owning thread has appended the line, so the worker never runs ahead of the
// log and lines appear in order. The owning thread pumps: the command line waits and pumps
// until the run ends; the GUI pumps from a queued call that `onPosted` requests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Log.h"

namespace ktp {

class LogHandOver : public LogSink {
  public:
    // Worker side: queues the text and waits until it has been appended (or the hand-over
    // has been closed, when nobody will append it any more).
    void Append(std::string_view text) override;
    // Worker side: the run is over; wakes a front end waiting in WaitAndPump and calls
    // onPosted, so that a GUI learns of the end too.
    void Finish();

    // Owner side: appends every queued text to `target`, releasing the waiting worker.
    size_t Pump(LogSink& target);
    // Owner side: pumps until Finish has been called and nothing is queued.
    void WaitAndPump(LogSink& target);
    // Owner side: ready for another run.
    void Reset();
    // No more appending: a waiting worker goes on, later texts are dropped.
    void Close();

    // Called on the worker's thread after each queued text and at Finish (the GUI posts a
    // pump from it).
    std::function<void()> onPosted;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    uint64_t queued_ = 0;
    uint64_t appended_ = 0;
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace ktp
