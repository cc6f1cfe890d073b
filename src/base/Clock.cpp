// SPDX-License-Identifier: Apache-2.0
#include "base/Clock.h"

#include <chrono>
#include <thread>

namespace ktp {

void SystemClock::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Overrides the base's round-up to whole milliseconds, so a 700 µs wait takes 700 µs, not 1 ms.
void SystemClock::SleepUs(uint32_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace ktp
