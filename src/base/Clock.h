// SPDX-License-Identifier: Apache-2.0
// Sleeps go through this interface, so that the flash engine and the update handshake run
// without real waits in tests and a benchmark can model a real link.
#pragma once

#include <cstdint>

namespace ktp {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
    // A wait shorter than a millisecond (a page program takes 0.7 ms): a clock that cannot
    // wait that finely waits the whole millisecond.
    virtual void SleepUs(uint32_t us) { SleepMs((us + 999) / 1000); }
};

// Really sleeps.
class SystemClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override;
    void SleepUs(uint32_t us) override;
};

// Does not sleep; adds up what it was asked to sleep. `totalUs` is the time a simulated chip
// measures against; `totalMs` sums the millisecond sleeps alone.
class FakeClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override {
        ++sleeps;
        totalMs += ms;
        totalUs += uint64_t{ms} * 1000;
    }
    void SleepUs(uint32_t us) override {
        ++sleeps;
        totalUs += us;
    }
    uint64_t sleeps = 0;
    uint64_t totalMs = 0;
    uint64_t totalUs = 0;
};

}  // namespace ktp
