// SPDX-License-Identifier: Apache-2.0
#include "device/FaultInjector.h"

#include <algorithm>
#include <vector>

#include "device/FlashRegisters.h"

namespace ktp {

namespace {

// Passes each request through the shared injector and forwards MaxWrite, SaveState,
// ResetController and MayBlock unchanged to the wrapped device, so the channel sizes writes and
// bounds requests as it would for the device alone.
class FaultyDevice : public DriverDevice {
  public:
    FaultyDevice(std::unique_ptr<DriverDevice> inner, std::shared_ptr<FaultInjector> injector)
        : inner_(std::move(inner)), injector_(std::move(injector)) {}
    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        return injector_->Request(*inner_, controlCode, input, output);
    }
    size_t MaxWrite(uint8_t port) const override { return inner_->MaxWrite(port); }
    std::string SaveState() override { return inner_->SaveState(); }
    bool ResetController(uint8_t port) override { return inner_->ResetController(port); }
    bool MayBlock() const override { return inner_->MayBlock(); }

  private:
    std::unique_ptr<DriverDevice> inner_;
    std::shared_ptr<FaultInjector> injector_;
};

// True when the request's data covers the command register and that byte has the read bit set; a
// read request carries no data, so it never counts.
bool IsReadCommand(const RegisterRequest& request) {
    for (size_t i = 0; i < request.data.size(); ++i) {
        if (request.reg + i == kRegCommand && (request.data[i] & kCmdRead))
            return true;
    }
    return false;
}

}  // namespace

// Relies on FaultKind values running 0, 1, 2, … in the order of kFaultKindNames.
std::vector<FaultKind> AllFaultKinds() {
    std::vector<FaultKind> kinds;
    for (size_t kind = 0; kind < kFaultKindNames.size(); ++kind)
        kinds.push_back(static_cast<FaultKind>(kind));
    return kinds;
}

// Each listed kind gets `perRequest`; unlisted kinds keep FaultPlan's defaults, and a repeated
// kind just sets the same value again.
FaultPlan PlanOfKinds(double perRequest, std::span<const FaultKind> kinds) {
    // The plan's probability of each kind, in the order of FaultKind.
    static constexpr std::array<double FaultPlan::*, kFaultKindNames.size()> kChanceOf = {
        &FaultPlan::failRequest,    &FaultPlan::dropWrite,       &FaultPlan::flipReadBit,
        &FaultPlan::flipWriteBit,   &FaultPlan::loseReadCommand, &FaultPlan::wrongAddressRead,
        &FaultPlan::resetController};
    FaultPlan plan;
    for (FaultKind kind : kinds)
        plan.*kChanceOf[static_cast<size_t>(kind)] = perRequest;
    return plan;
}

// Words are split at commas, spaces, tabs and CRs; empty words are skipped. An unknown word gives
// nullopt with `bad` set to it, while a text with no words gives nullopt with `bad` empty, so the
// caller can tell the two apart.
std::optional<std::vector<FaultKind>> ParseFaultKinds(std::string_view text, std::string& bad) {
    std::vector<FaultKind> kinds;
    size_t at = 0;
    while (at < text.size()) {
        // With no separator left, find_first_of gives npos, clamped to the text's end; `at` then
        // passes the end and the loop stops.
        const size_t end = std::min(text.find_first_of(", \t\r", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        if (word == "all") {
            const auto all = AllFaultKinds();
            kinds.insert(kinds.end(), all.begin(), all.end());
            continue;
        }
        const auto found = std::find(kFaultKindNames.begin(), kFaultKindNames.end(), word);
        if (found == kFaultKindNames.end()) {
            bad = std::string(word);
            return std::nullopt;
        }
        kinds.push_back(static_cast<FaultKind>(found - kFaultKindNames.begin()));
    }
    if (kinds.empty()) {
        bad.clear();
        return std::nullopt;
    }
    return kinds;
}

// A zero probability returns before drawing, so a kind switched off leaves the generator's
// sequence, and every later fault, unchanged.
bool FaultInjector::Chance(double probability) {
    if (probability <= 0)
        return false;
    // Raw generator output keeps a seed's pattern the same with every standard library.
    const double draw = static_cast<double>(random_() >> 11) * 0x1.0p-53;
    return draw < probability;
}

// Reads both address bytes, sends the command with one bit flipped, then writes the old bytes
// back. For 0x12, 0x40 and bit 5, 0x1240 becomes 0x1260. When the address cannot be read, the
// command goes through unchanged.
bool FaultInjector::ReadElsewhere(DriverDevice& next, uint32_t controlCode,
                                  const RegisterRequest& request, std::span<const uint8_t> input) {
    // The page the controller reads instead: one of the page address bits (5 .. 15) flipped
    // for this one command, the registers restored afterwards.
    RequestBuffer readAddress =
        BuildRegisterRequest(request.port, request.slave, kRegAddress15_8, {}, 2);
    RequestBuffer answer{};
    if (!next.Request(kBackendReadCode, readAddress, answer))
        return next.Request(controlCode, input, {});
    // A read's data follows the request header in the answer buffer.
    const std::array<uint8_t, 2> address = {answer[kRequestHeader], answer[kRequestHeader + 1]};
    const unsigned bit = 5 + static_cast<unsigned>(random_() % 11);
    const unsigned wrong = (unsigned{address[0]} << 8 | address[1]) ^ (1u << bit);
    const std::array<uint8_t, 2> elsewhere = {static_cast<uint8_t>(wrong >> 8),
                                              static_cast<uint8_t>(wrong)};
    next.Request(kBackendWriteCode,
                 BuildRegisterRequest(request.port, request.slave, kRegAddress15_8, elsewhere, 2),
                 {});
    // Only the command's result is returned; the result of restoring the registers is not checked.
    const bool done = next.Request(controlCode, input, {});
    next.Request(kBackendWriteCode,
                 BuildRegisterRequest(request.port, request.slave, kRegAddress15_8, address, 2),
                 {});
    return done;
}

// A dropped write reports success without reaching the device. The two read-command faults are
// tried only for writes that give a read command. A bit flip is tried last and only when the
// request carries data.
bool FaultInjector::Write(DriverDevice& next, uint32_t controlCode, const RegisterRequest& request,
                          std::span<const uint8_t> input) {
    if (Chance(plan_.dropWrite)) {
        ++counters_.dropped;
        return true;
    }
    if (IsReadCommand(request)) {
        if (Chance(plan_.loseReadCommand)) {
            ++counters_.lostReads;
            return true;
        }
        if (Chance(plan_.wrongAddressRead)) {
            ++counters_.wrongReads;
            return ReadElsewhere(next, controlCode, request, input);
        }
    }
    if (request.count > 0 && Chance(plan_.flipWriteBit)) {
        std::vector<uint8_t> changed(input.begin(), input.end());
        // The bit index lies in 0 .. count·8−1. With count 2, bit 13 flips bit 5 of the second
        // data byte.
        const uint64_t bit = random_() % (uint64_t{request.count} * 8);
        changed[kRequestHeader + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ++counters_.flippedWrites;
        return next.Request(controlCode, changed, {});
    }
    return next.Request(controlCode, input, {});
}

// Every request is counted; those that do not decode, or go to another slave, pass through
// untouched. A controller reset is counted only when the inner device did one. A failed request
// never reaches the device.
bool FaultInjector::Request(DriverDevice& next, uint32_t controlCode,
                            std::span<const uint8_t> input, std::span<uint8_t> output) {
    ++counters_.requests;
    const auto request = DecodeRegisterRequest(input);
    if (!request || request->slave != plan_.slave) {
        return next.Request(controlCode, input, output);
    }
    if (Chance(plan_.resetController) && next.ResetController(request->port))
        ++counters_.resets;
    if (Chance(plan_.failRequest)) {
        ++counters_.failed;
        return false;
    }
    // An empty output marks a write request.
    if (output.empty())
        return Write(next, controlCode, *request, input);
    if (!next.Request(controlCode, input, output))
        return false;
    if (request->count == 0)
        return true;
    // The output must hold the header and `count` bytes.
    const auto data = output.subspan(kRequestHeader, request->count);
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t reg = request->reg + i;
        // Each byte's register is the start register plus its offset, so a block read that spans
        // the done or status register is altered as well. Clearing bit 7 keeps completion waits
        // from ending; setting bit 0 keeps the flash busy.
        if (plan_.controllerNeverDone && reg == kRegDone && (data[i] & 0x80)) {
            data[i] &= 0x7F;
            ++counters_.busyForced;
        }
        if (plan_.flashBusyForever && reg == kRegFlashStatus && !(data[i] & 0x01)) {
            data[i] |= 0x01;
            ++counters_.busyForced;
        }
    }
    if (Chance(plan_.flipReadBit)) {
        const uint64_t bit = random_() % (data.size() * 8);
        data[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ++counters_.flipped;
    }
    return true;
}

// Every device opened here shares one injector, so its plan, counters and generator span all of
// them.
std::unique_ptr<DriverDevice> FaultInjectingBackend::Open(const std::string& path) {
    auto device = inner_->Open(path);
    if (!device)
        return nullptr;
    return std::make_unique<FaultyDevice>(std::move(device), injector_);
}

}  // namespace ktp
