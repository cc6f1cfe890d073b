// Sleeps go through this interface, so that the flash engine and the update handshake run
// without real waits in tests and a benchmark can model a real link.
#pragma once

#include <cstdint>

namespace ktp {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
};

// Really sleeps.
class SystemClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override;
};

// Does not sleep; adds up what it was asked to sleep.
class FakeClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override {
        ++sleeps;
        totalMs += ms;
    }
    uint64_t sleeps = 0;
    uint64_t totalMs = 0;
};

}  // namespace ktp
