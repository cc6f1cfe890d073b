// SPDX-License-Identifier: Apache-2.0
#include "device/DriverCallThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ktp {

// What the caller and the thread share; the thread holds it as long as it runs, so that a
// request that returns after its deadline finds everything it writes to still there.
struct DriverCallThread::Shared {
    std::mutex mutex;
    std::condition_variable wake;      // a request is pending, or the thread should stop
    std::condition_variable finished;  // the pending request returned
    std::shared_ptr<DriverDevice> device;
    uint32_t controlCode = 0;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    bool pending = false;
    bool done = false;
    bool result = false;
    bool stop = false;
};

DriverCallThread::DriverCallThread(std::shared_ptr<DriverDevice> device)
    : shared_(std::make_shared<Shared>()) {
    shared_->device = std::move(device);
    thread_ = std::thread(Serve, shared_);
}

DriverCallThread::~DriverCallThread() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_one();
    if (stuck_)
        thread_.detach();
    else
        thread_.join();
}

void DriverCallThread::Serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->pending || shared->stop; });
        if (!shared->pending)
            return;
        // The buffers are the thread's own while the request runs: the caller waits for it,
        // or has given it up and touches them no more.
        lock.unlock();
        const bool result =
            shared->device->Request(shared->controlCode, shared->input, shared->output);
        lock.lock();
        shared->pending = false;
        shared->done = true;
        shared->result = result;
        shared->finished.notify_one();
    }
}

DriverCallThread::Outcome DriverCallThread::Request(uint32_t controlCode,
                                                    std::span<const uint8_t> input,
                                                    std::span<uint8_t> output,
                                                    std::chrono::milliseconds deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->controlCode = controlCode;
    shared_->input.assign(input.begin(), input.end());
    shared_->output.assign(output.begin(), output.end());
    shared_->pending = true;
    shared_->done = false;
    shared_->wake.notify_one();
    if (!shared_->finished.wait_for(lock, deadline, [&] { return shared_->done; })) {
        stuck_ = true;
        return Outcome::TimedOut;
    }
    std::copy(shared_->output.begin(), shared_->output.end(), output.begin());
    return shared_->result ? Outcome::Done : Outcome::Failed;
}

}  // namespace ktp
