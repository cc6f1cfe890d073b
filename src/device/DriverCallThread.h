// SPDX-License-Identifier: Apache-2.0
// A thread of its own for the requests of a driver that may never answer (a kernel driver
// waiting on a USB bridge that hangs): the caller waits for each request until a deadline and
// then gives it up. A request given up keeps the device and copies of its buffers on this
// thread until the driver returns, if ever; nothing of the caller's is touched after the
// deadline, so the caller can go on, and end, while the driver call still hangs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "device/DriverBackend.h"

namespace ktp {

class DriverCallThread {
  public:
    enum class Outcome { Done, Failed, TimedOut };

    // Starts the thread; throws std::system_error when no thread can be started.
    explicit DriverCallThread(std::shared_ptr<DriverDevice> device);
    // An idle thread is joined; one stuck in a request is left to finish on its own.
    ~DriverCallThread();
    DriverCallThread(const DriverCallThread&) = delete;
    DriverCallThread& operator=(const DriverCallThread&) = delete;

    // One request on the thread. After TimedOut the request may still be running: the owner
    // must make no further request through this object and should let it go.
    Outcome Request(uint32_t controlCode, std::span<const uint8_t> input, std::span<uint8_t> output,
                    std::chrono::milliseconds deadline);

  private:
    struct Shared;
    static void Serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool stuck_ = false;
};

}  // namespace ktp
