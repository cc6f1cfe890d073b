// SPDX-License-Identifier: Apache-2.0
// Programming time on the chip simulator over a modelled link, with the flash's typical and
// its maximum (slow) datasheet times. Every request costs a fixed time plus a time per register
// byte carried; sleeps of the engine add their time; the simulator's busy times run on the same
// virtual clock. Reported beside each run: the virtual total, the floor and the ratio to it,
// and the requests per page split by what they are for (the flash protocol, the safety rules,
// busy polls). The floor is the image crossing the link once to be written and once to be read
// back in the fewest requests (one 32-byte write and one 32-byte read per page) plus the flash's
// own program and erase times.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/Clock.h"
#include "base/Log.h"
#include "device/ChipSimulator.h"
#include "device/DeviceSession.h"
#include "device/FlashUpdate.h"

namespace {

using namespace ktp;

struct LinkModel {
    const char* name;
    double perRequestUs;
    double perByteUs;
};

// A USB adapter: about 1 ms per request round trip; the bytes themselves cost next to nothing.
constexpr LinkModel kUsb{"usb_1ms", 1000.0, 0.0};
// A bare I2C bus at 400 kHz: 9 bit times (22.5 us) per byte; a request spends three bytes on
// addressing (address, register, address again for a read).
constexpr LinkModel kI2c{"i2c_400k", 3 * 22.5, 22.5};

class VirtualClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override { SleepUs(ms * 1000); }
    void SleepUs(uint32_t us) override {
        nowUs += us;
        sleptMs += us / 1000.0;
    }
    double nowUs = 0;
    double sleptMs = 0;
};

class LinkDevice : public DriverDevice {
  public:
    LinkDevice(std::shared_ptr<ChipSimulator> chip, VirtualClock& clock, LinkModel link)
        : chip_(std::move(chip)), clock_(clock), link_(link) {}
    bool Request(uint32_t code, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        const auto request = DecodeRegisterRequest(input);
        const double bytes = request ? request->count : static_cast<double>(input.size());
        clock_.nowUs += link_.perRequestUs + bytes * link_.perByteUs;
        return chip_->Handle(code, input, output);
    }

  private:
    std::shared_ptr<ChipSimulator> chip_;
    VirtualClock& clock_;
    LinkModel link_;
};

class LinkBackend : public DriverBackend {
  public:
    LinkBackend(std::shared_ptr<ChipSimulator> chip, VirtualClock& clock, LinkModel link)
        : chip_(std::move(chip)), clock_(clock), link_(link) {}
    std::optional<std::vector<std::string>> ListInterfaces(const Guid&) override {
        return std::vector<std::string>{"link"};
    }
    std::unique_ptr<DriverDevice> Open(const std::string&) override {
        return std::make_unique<LinkDevice>(chip_, clock_, link_);
    }

  private:
    std::shared_ptr<ChipSimulator> chip_;
    VirtualClock& clock_;
    LinkModel link_;
};

class NullLog : public LogSink {
  public:
    void Append(std::string_view) override {}
};

void ProgramImage(benchmark::State& state, LinkModel link, SimulatorOptions timing, uint32_t size) {
    std::vector<uint8_t> image(kFlashImageSize, 0xFF);
    for (uint32_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    FlashJob job;
    job.image = image;
    job.start = size == kFirmwareImageSize ? 0 : kCustomerFlashAddress;
    job.length = size;
    job.slave = 0x01;
    SimulatorCounters counters;
    FlashRequestCounts split;
    double virtualMs = 0;
    double sleptMs = 0;
    for (auto _ : state) {
        VirtualClock clock;
        auto chip = std::make_shared<ChipSimulator>(
            [&clock] { return static_cast<uint64_t>(clock.nowUs); }, timing);
        DeviceSession session(clock, [&clock] { return static_cast<uint64_t>(clock.nowUs); });
        session.channel.WriteCode = kBackendWriteCode;
        session.channel.ReadCode = kBackendReadCode;
        LinkBackend backend(chip, clock, link);
        session.channel.FindDevice(backend, *ParseGuid(kSimulatorGuid));
        NullLog log;
        const bool ok = RunFlashUpdate(session, job, log);
        if (!ok)
            state.SkipWithError("programming failed");
        counters = chip->Counters();
        split = session.lastRunRequests;
        virtualMs = clock.nowUs / 1000.0;
        sleptMs = clock.sleptMs;
        state.SetIterationTime(clock.nowUs / 1e6);
    }
    const double pages = size / 32.0;
    const double sectors = size == kFirmwareImageSize ? 15 : 1;
    const double floorMs = (2 * pages * link.perRequestUs + 2.0 * size * link.perByteUs +
                            pages * timing.pageProgramUs + sectors * timing.sectorEraseUs) /
                           1000.0;
    state.counters["pages"] = pages;
    state.counters["requests"] = static_cast<double>(counters.requests);
    state.counters["req_per_page"] = static_cast<double>(counters.requests) / pages;
    state.counters["protocol_per_page"] = static_cast<double>(split.protocol) / pages;
    state.counters["safety_per_page"] = static_cast<double>(split.safety) / pages;
    state.counters["busy_per_page"] = static_cast<double>(split.busy) / pages;
    state.counters["link_bytes"] = static_cast<double>(counters.bytesMoved);
    state.counters["total_ms"] = virtualMs;
    state.counters["sleep_ms"] = sleptMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["x_floor"] = virtualMs / floorMs;
    state.counters["ignored"] = static_cast<double>(counters.ignoredCommands);
}

// The datasheet's typical times and its maxima.
const SimulatorOptions kTypical{};
const SimulatorOptions kSlow = SlowTiming();

void Firmware(benchmark::State& state, LinkModel link, SimulatorOptions timing) {
    ProgramImage(state, link, timing, 0xE000);
}
void Customer(benchmark::State& state, LinkModel link, SimulatorOptions timing) {
    ProgramImage(state, link, timing, 1984);
}

#define KTP_FLASH_BENCH(kind, name, link, timing, iterations) \
    BENCHMARK_CAPTURE(kind, name, link, timing)               \
        ->UseManualTime()                                     \
        ->Unit(benchmark::kMillisecond)                       \
        ->Iterations(iterations)

KTP_FLASH_BENCH(Firmware, usb_1ms_typical, kUsb, kTypical, 2);
KTP_FLASH_BENCH(Firmware, usb_1ms_slow, kUsb, kSlow, 2);
KTP_FLASH_BENCH(Firmware, i2c_400k_typical, kI2c, kTypical, 2);
KTP_FLASH_BENCH(Firmware, i2c_400k_slow, kI2c, kSlow, 2);
KTP_FLASH_BENCH(Customer, usb_1ms_typical, kUsb, kTypical, 5);
KTP_FLASH_BENCH(Customer, usb_1ms_slow, kUsb, kSlow, 5);
KTP_FLASH_BENCH(Customer, i2c_400k_typical, kI2c, kTypical, 5);
KTP_FLASH_BENCH(Customer, i2c_400k_slow, kI2c, kSlow, 5);

}  // namespace

BENCHMARK_MAIN();
