// SPDX-License-Identifier: Apache-2.0
#include "campaign/FlashCampaign.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "base/Clock.h"
#include "base/Log.h"
#include "base/Text.h"
#include "device/ChipSimulator.h"
#include "device/DeviceSession.h"
#include "device/FaultInjector.h"
#include "device/FlashUpdate.h"

namespace ktp::campaign {

namespace {

constexpr std::array<uint32_t, 8> kRates = {1, 2, 5, 10, 20, 50, 100, 200};
// The time one request spends on the link: about a short I2C transfer at 400 kHz.
constexpr uint64_t kRequestUs = 100;
// A run still going after this much virtual time counts as hung; from then on the link fails
// every request, so that the run comes to an end and the campaign goes on. A firmware image
// takes under a minute even on the slow profile with faults.
constexpr uint64_t kHangUs = 30ull * 60 * 1000 * 1000;
// About the requests of a run with few faults: power cuts are spread over them.
constexpr uint64_t kFirmwareRequests = 20000;
constexpr uint64_t kCustomerRequests = 1000;

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class VirtualClock : public Clock {
  public:
    void SleepMs(uint32_t ms) override { nowUs += uint64_t{ms} * 1000; }
    void SleepUs(uint32_t us) override { nowUs += us; }
    bool Hung() const { return nowUs > kHangUs; }
    uint64_t nowUs = 0;
};

// The power of the run's chip, cut at one request: from then on nothing reaches it, and what the
// flash was busy with at that moment is kept.
struct PowerCut {
    uint64_t at = 0;  // 0: never
    uint64_t requests = 0;
    bool cut = false;
    std::optional<FlashWork> work;
    ChipSimulator* chip = nullptr;
    // False from the request of the cut on.
    bool Powered() {
        if (cut || (at != 0 && ++requests == at)) {
            if (!cut)
                work = chip->WorkInProgress();
            cut = true;
        }
        return !cut;
    }
};

// Every request takes its time on the link.
class LinkDevice : public DriverDevice {
  public:
    LinkDevice(std::unique_ptr<DriverDevice> inner, VirtualClock& clock, PowerCut& power)
        : inner_(std::move(inner)), clock_(clock), power_(power) {}
    bool Request(uint32_t code, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        clock_.nowUs += kRequestUs;
        return !clock_.Hung() && power_.Powered() && inner_->Request(code, input, output);
    }
    bool ResetController(uint8_t port) override {
        return !power_.cut && inner_->ResetController(port);
    }

  private:
    std::unique_ptr<DriverDevice> inner_;
    VirtualClock& clock_;
    PowerCut& power_;
};

class LinkBackend : public DriverBackend {
  public:
    LinkBackend(std::unique_ptr<DriverBackend> inner, VirtualClock& clock, PowerCut& power)
        : inner_(std::move(inner)), clock_(clock), power_(power) {}
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override {
        return inner_->ListInterfaces(guid);
    }
    std::unique_ptr<DriverDevice> Open(const std::string& path) override {
        auto device = inner_->Open(path);
        return device ? std::make_unique<LinkDevice>(std::move(device), clock_, power_) : nullptr;
    }

  private:
    std::unique_ptr<DriverBackend> inner_;
    VirtualClock& clock_;
    PowerCut& power_;
};

using Flash = std::array<uint8_t, kChipFlashSize>;

// The flash as the cut leaves it when the erase or program in progress is taken as not done or
// as half done (its first half done).
Flash WithWork(Flash flash, const FlashWork& work, bool half) {
    const size_t done = half ? work.after.size() / 2 : 0;
    std::copy(work.before.begin() + static_cast<std::ptrdiff_t>(done), work.before.end(),
              flash.begin() + work.from + done);
    return flash;
}

// Whether the chip would start a whole image: the marker page is one that a switch leaves, and
// the bank it names holds the image it ran or the new one.
bool Boots(const Flash& flash, const std::vector<uint8_t>& running,
           const std::vector<uint8_t>& image) {
    const bool markerWhole = std::all_of(flash.begin() + kBankMarkerPage + 1,
                                         flash.begin() + kBankMarkerPage + kFlashPage,
                                         [](uint8_t b) { return b == 0xFF; });
    const uint32_t marked = flash[kBankMarkerPage] != 0xFF ? kBankBTarget : 0;
    const std::vector<uint8_t> bank(flash.begin() + marked,
                                    flash.begin() + marked + kFirmwareImageSize);
    return markerWhole && (bank == running || bank == image);
}

std::vector<uint8_t> Bytes(size_t size, uint64_t seed, size_t erasedTail) {
    std::vector<uint8_t> bytes(size, 0xFF);
    uint64_t x = Mix(seed);
    for (size_t i = 0; i + erasedTail < size; ++i) {
        x = Mix(x);
        bytes[i] = static_cast<uint8_t>(x);
    }
    return bytes;
}

std::vector<uint8_t> Range(const std::array<uint8_t, kChipFlashSize>& flash, uint32_t from,
                           size_t size) {
    return std::vector<uint8_t>(flash.begin() + from, flash.begin() + from + size);
}

// Whether the range is the same in both; when not, the first address that differs is noted.
bool Equal(const std::array<uint8_t, kChipFlashSize>& a,
           const std::array<uint8_t, kChipFlashSize>& b, uint32_t from, uint32_t to,
           std::string& harm) {
    const auto differs = std::mismatch(a.begin() + from, a.begin() + to, b.begin() + from);
    if (differs.first == a.begin() + to)
        return true;
    harm += Format("changed at %x; ", static_cast<unsigned>(differs.first - a.begin()));
    return false;
}

}  // namespace

std::string RunCase::Describe() const {
    const std::string kindName = kind < static_cast<int>(kFaultKindNames.size())
                                     ? std::string(kFaultKindNames[static_cast<size_t>(kind)])
                                     : "all";
    const std::string cut =
        cutAt ? Format(", power cut at request %llu", static_cast<unsigned long long>(cutAt)) : "";
    return Format(
        "run %llu: %s, %s timing, port %u, bank %c running, %s at %u per 1000, seed %llu%s",
        static_cast<unsigned long long>(index), firmware ? "firmware" : "customer data",
        slow ? "slow" : "typical", port, runningB ? 'B' : 'A', kindName.c_str(), rate,
        static_cast<unsigned long long>(seed), cut.c_str());
}

RunCase CaseOf(uint64_t index) {
    RunCase run;
    run.index = index;
    const uint64_t h = Mix(index);
    run.firmware = h % 4 == 0;
    run.slow = (h >> 8) % 2 == 1;
    run.port = static_cast<uint8_t>((h >> 9) % 2);
    run.runningB = (h >> 10) % 2 == 1;
    run.kind = static_cast<int>((h >> 11) % (kFaultKindNames.size() + 1));
    run.rate = kRates[(h >> 16) % kRates.size()];
    run.seed = Mix(h);
    // One run in four loses the power, at a request anywhere in a run of its kind (a cut
    // beyond its end leaves the run whole).
    if ((h >> 20) % 4 == 0) {
        const uint64_t requests = run.firmware ? kFirmwareRequests : kCustomerRequests;
        run.cutAt = 1 + (h >> 24) % requests;
    }
    return run;
}

RunOutcome Run(const RunCase& run) {
    VirtualClock clock;
    const auto now = [&clock] { return clock.nowUs; };
    const SimulatorOptions timing = run.slow ? SlowTiming() : SimulatorOptions{};
    auto chip0 = std::make_shared<ChipSimulator>(now, timing);
    auto chip1 = std::make_shared<ChipSimulator>(now, timing);
    ChipSimulator& chip = run.port == 0 ? *chip0 : *chip1;

    // The chip runs a firmware image from one bank, holds an older one in the other and
    // customer data; the other port's chip holds something else.
    const uint32_t runningAt = run.runningB ? kBankBTarget : 0;
    const uint32_t otherAt = run.runningB ? 0 : kBankBTarget;
    chip.SetFlash(Bytes(kFirmwareImageSize, run.seed + 1, 0x800), otherAt);
    chip.SetFlash(Bytes(kFirmwareImageSize, run.seed + 2, 0x1000), runningAt);
    chip.SetFlash(Bytes(kBothAreasSize, run.seed + 3, 0x100), kCustomerFlashAddress);
    if (run.runningB)
        chip.SetFlash(std::vector<uint8_t>{0x00}, kBankMarkerPage);
    ChipSimulator& other = run.port == 0 ? *chip1 : *chip0;
    other.SetFlash(Bytes(kChipFlashSize, run.seed + 4, 0), 0);
    const auto before = chip.Flash();
    const auto otherBefore = other.Flash();

    const uint32_t size =
        run.firmware ? kFirmwareImageSize : (run.seed % 2 ? kCustomerAreaSize : kBothAreasSize);
    const auto image = Bytes(size, run.seed + 5, run.firmware ? 0x1400 : 0x180);

    DeviceSession session(clock, now);
    session.channel.WriteCode = kBackendWriteCode;
    session.channel.ReadCode = kBackendReadCode;
    const std::vector<FaultKind> kinds =
        run.kind < static_cast<int>(kFaultKindNames.size())
            ? std::vector<FaultKind>{static_cast<FaultKind>(run.kind)}
            : AllFaultKinds();
    const FaultPlan plan =
        PlanOfKinds(run.rate / 1000.0 / static_cast<double>(kinds.size()), kinds);
    PowerCut power;
    power.at = run.cutAt;
    power.chip = &chip;
    auto link = std::make_unique<LinkBackend>(std::make_unique<SimulatorBackend>(chip0, chip1),
                                              clock, power);
    FaultInjectingBackend backend(std::move(link), plan, run.seed);
    session.channel.FindDevice(backend, *ParseGuid(kSimulatorGuid));

    FlashJob job;
    job.image = image;
    job.image.resize(kFlashImageSize, 0xFF);
    job.start = run.firmware ? 0 : kCustomerFlashAddress;
    job.length = size;
    job.port = run.port;
    job.slave = 0x01;
    StringLog log;
    RunOutcome outcome;
    outcome.succeeded = RunFlashUpdate(session, job, log);
    outcome.log = log.Text();
    outcome.faults = backend.Counters().Injected();
    outcome.requests = backend.Counters().requests;
    outcome.hung = clock.Hung();
    outcome.virtualUs = clock.nowUs;
    outcome.reportMismatch =
        outcome.succeeded != (outcome.log.find("Flash Update Succeeded!\r\n") != std::string::npos);

    const auto after = chip.Flash();
    outcome.cut = power.cut;
    if (power.cut) {
        // What the flash was busy with at the cut, each way it may have ended.
        const auto running = Range(before, runningAt, kFirmwareImageSize);
        outcome.unbootableCut = !Boots(after, running, image);
        if (power.work) {
            outcome.unbootableCut = outcome.unbootableCut ||
                                    !Boots(WithWork(after, *power.work, false), running, image) ||
                                    !Boots(WithWork(after, *power.work, true), running, image);
        }
    }
    outcome.otherPortTouched = other.Flash() != otherBefore;
    outcome.runningBankHarmed =
        !Equal(before, after, runningAt, runningAt + kFirmwareImageSize, outcome.harm);
    const bool markedB = after[kBankMarkerPage] != 0xFF;
    const auto marked = Range(after, markedB ? kBankBTarget : 0, kFirmwareImageSize);
    const bool markerWhole = std::all_of(after.begin() + kBankMarkerPage + 1,
                                         after.begin() + kBankMarkerPage + kFlashPage,
                                         [](uint8_t b) { return b == 0xFF; });
    outcome.bricked =
        !markerWhole || (marked != Range(before, runningAt, kFirmwareImageSize) && marked != image);
    if (run.firmware) {
        outcome.falseSuccess = outcome.succeeded && (markedB == run.runningB || marked != image);
    } else {
        outcome.falseSuccess =
            outcome.succeeded && Range(after, kCustomerFlashAddress, size) != image;
        // Customer data goes to its own sector and nowhere else.
        outcome.runningBankHarmed = outcome.runningBankHarmed ||
                                    !Equal(before, after, 0, kCustomerFlashAddress, outcome.harm) ||
                                    !Equal(before, after, kCustomerFlashAddress + kSectorSize,
                                           kChipFlashSize, outcome.harm);
    }
    return outcome;
}

void Totals::Add(const RunOutcome& outcome, const RunCase& run) {
    ++runs;
    firmwareRuns += run.firmware;
    succeeded += outcome.succeeded;
    falseSuccesses += outcome.falseSuccess;
    runningBankHarmed += outcome.runningBankHarmed;
    bricked += outcome.bricked;
    otherPortTouched += outcome.otherPortTouched;
    reportMismatches += outcome.reportMismatch;
    faults += outcome.faults;
    requests += outcome.requests;
    hangs += outcome.hung;
    cuts += outcome.cut;
    unbootableCuts += outcome.unbootableCut;
    longestUs = std::max(longestUs, outcome.virtualUs);
    ++byRate[run.rate].first;
    byRate[run.rate].second += outcome.succeeded;
}

void Totals::Merge(const Totals& other) {
    runs += other.runs;
    firmwareRuns += other.firmwareRuns;
    succeeded += other.succeeded;
    falseSuccesses += other.falseSuccesses;
    runningBankHarmed += other.runningBankHarmed;
    bricked += other.bricked;
    otherPortTouched += other.otherPortTouched;
    reportMismatches += other.reportMismatches;
    faults += other.faults;
    requests += other.requests;
    hangs += other.hangs;
    cuts += other.cuts;
    unbootableCuts += other.unbootableCuts;
    longestUs = std::max(longestUs, other.longestUs);
    for (const auto& [rate, counts] : other.byRate) {
        byRate[rate].first += counts.first;
        byRate[rate].second += counts.second;
    }
}

std::string Totals::Report() const {
    std::string rates;
    for (const auto& [rate, counts] : byRate) {
        rates += Format("; at %u per 1000 %llu of %llu succeeded", rate,
                        static_cast<unsigned long long>(counts.second),
                        static_cast<unsigned long long>(counts.first));
    }
    return Format(
               "runs %llu (firmware %llu), succeeded %llu, failed %llu; false successes %llu, "
               "running "
               "bank harmed %llu, bricked %llu, other port touched %llu, result and log disagree "
               "%llu, hung %llu (longest run %.1f s of virtual time); power cuts %llu, unbootable "
               "after a cut %llu; faults injected %llu in %llu requests",
               static_cast<unsigned long long>(runs), static_cast<unsigned long long>(firmwareRuns),
               static_cast<unsigned long long>(succeeded),
               static_cast<unsigned long long>(runs - succeeded),
               static_cast<unsigned long long>(falseSuccesses),
               static_cast<unsigned long long>(runningBankHarmed),
               static_cast<unsigned long long>(bricked),
               static_cast<unsigned long long>(otherPortTouched),
               static_cast<unsigned long long>(reportMismatches),
               static_cast<unsigned long long>(hangs), static_cast<double>(longestUs) / 1e6,
               static_cast<unsigned long long>(cuts),
               static_cast<unsigned long long>(unbootableCuts),
               static_cast<unsigned long long>(faults), static_cast<unsigned long long>(requests)) +
           rates;
}

}  // namespace ktp::campaign
