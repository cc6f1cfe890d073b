// SPDX-License-Identifier: Apache-2.0
#include "device/DeviceSession.h"

namespace ktp {

DeviceSession::DeviceSession(Clock& sleepClock, std::function<uint64_t()> timeUs)
    : clock(sleepClock), nowUs(std::move(timeUs)), makeBackend(MakeBackend) {
    // Without a given time function, microseconds since construction are counted on the steady
    // clock, so the value starts near zero and never runs backwards.
    if (!nowUs) {
        const auto start = std::chrono::steady_clock::now();
        nowUs = [start] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
        };
    }
}

DeviceSession::~DeviceSession() {
    // The run is ended before the channel closes, so its worker sends no request to a closed
    // device.
    run.End();
    channel.CloseDevice();
}

}  // namespace ktp
