// SPDX-License-Identifier: Apache-2.0
// A driver backend that wraps any other and injects faults, seeded so that a failing pattern
// can be replayed: requests that fail, writes that report success and do nothing, bit flips in
// read data and in written register values, page read commands that are lost (the read buffer
// keeps what it held) or read another page, a busy bit that never clears, and a controller
// that resets between two requests. It counts what it injected.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "device/DriverBackend.h"

namespace ktp {

struct FaultPlan {
    // Probabilities per request that the kind applies to, 0 .. 1.
    double failRequest = 0;
    double dropWrite = 0;  // a write request that answers success and is not carried out
    double flipReadBit = 0;
    double flipWriteBit = 0;  // one bit of the written values flipped on the way
    // A page read command (bit 1 of 0x30) that answers success and is not carried out.
    double loseReadCommand = 0;
    // A page read command that reads another page: one address bit off inside the controller,
    // while the address registers read back as written.
    double wrongAddressRead = 0;
    // The chip's controller resets before the request: every register back to its power-on
    // value, the flash and an erase or program in progress untouched.
    double resetController = 0;
    // Register 0x35 of the controller always reads busy (bit 0 set).
    bool flashBusyForever = false;
    // Register 0x05 of the controller never reads done (bit 7 clear).
    bool controllerNeverDone = false;
    // Only requests to this slave are affected (the flash controller by default).
    uint8_t slave = 0x01;
};

// The kinds a fault rate is spread over, by the names Device.ini uses for them.
enum class FaultKind { Fail, Drop, FlipRead, FlipWrite, LostRead, WrongRead, Reset };
inline constexpr std::array<std::string_view, 7> kFaultKindNames = {
    "fail", "drop", "flip-read", "flip-write", "lost-read", "wrong-read", "reset"};
std::vector<FaultKind> AllFaultKinds();
// Each chosen kind gets `perRequest` on the requests it applies to.
FaultPlan PlanOfKinds(double perRequest, std::span<const FaultKind> kinds);
// The kinds a comma- or blank-separated list names ("all" names every kind); nothing when a
// name is unknown or none is given, with the offending word in `bad`.
std::optional<std::vector<FaultKind>> ParseFaultKinds(std::string_view text, std::string& bad);

struct FaultCounters {
    uint64_t requests = 0;
    uint64_t failed = 0;
    uint64_t dropped = 0;
    uint64_t flipped = 0;
    uint64_t flippedWrites = 0;
    uint64_t lostReads = 0;
    uint64_t wrongReads = 0;
    uint64_t busyForced = 0;
    uint64_t resets = 0;
    uint64_t Injected() const {
        return failed + dropped + flipped + flippedWrites + lostReads + wrongReads + busyForced +
               resets;
    }
};

class FaultInjector {
  public:
    FaultInjector(FaultPlan plan, uint64_t seed) : plan_(plan), random_(seed) {}
    // Carries `request` out through `next` with the faults of the plan.
    bool Request(DriverDevice& next, uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output);
    const FaultCounters& Counters() const { return counters_; }

  private:
    bool Chance(double probability);
    bool Write(DriverDevice& next, uint32_t controlCode, const RegisterRequest& request,
               std::span<const uint8_t> input);
    bool ReadElsewhere(DriverDevice& next, uint32_t controlCode, const RegisterRequest& request,
                       std::span<const uint8_t> input);
    FaultPlan plan_;
    std::mt19937_64 random_;
    FaultCounters counters_;
};

class FaultInjectingBackend : public DriverBackend {
  public:
    FaultInjectingBackend(std::unique_ptr<DriverBackend> inner, FaultPlan plan, uint64_t seed)
        : inner_(std::move(inner)), injector_(std::make_shared<FaultInjector>(plan, seed)) {}
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override {
        return inner_->ListInterfaces(guid);
    }
    std::string FoundNotice() const override { return inner_->FoundNotice(); }
    std::unique_ptr<DriverDevice> Open(const std::string& path) override;
    const FaultCounters& Counters() const { return injector_->Counters(); }

  private:
    std::unique_ptr<DriverBackend> inner_;
    std::shared_ptr<FaultInjector> injector_;
};

}  // namespace ktp
