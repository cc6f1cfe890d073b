#include "device/FaultInjector.h"
#include "device/FlashRegisters.h"

namespace ktp {

namespace {

class FaultyDevice : public DriverDevice {
  public:
    FaultyDevice(std::unique_ptr<DriverDevice> inner, std::shared_ptr<FaultInjector> injector)
        : inner_(std::move(inner)), injector_(std::move(injector)) {}
    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        return injector_->Request(*inner_, controlCode, input, output);
    }
    std::string SaveState() override { return inner_->SaveState(); }

  private:
    std::unique_ptr<DriverDevice> inner_;
    std::shared_ptr<FaultInjector> injector_;
};

}  // namespace

bool FaultInjector::Chance(double probability) {
    if (probability <= 0)
        return false;
    // Raw generator output keeps a seed's pattern the same with every standard library.
    const double draw = static_cast<double>(random_() >> 11) * 0x1.0p-53;
    return draw < probability;
}

bool FaultInjector::Request(DriverDevice& next, uint32_t controlCode,
                            std::span<const uint8_t> input, std::span<uint8_t> output) {
    ++counters_.requests;
    const auto request = DecodeRegisterRequest(input);
    if (!request || request->slave != plan_.slave) {
        return next.Request(controlCode, input, output);
    }
    if (Chance(plan_.failRequest)) {
        ++counters_.failed;
        return false;
    }
    const bool isWrite = output.empty();
    if (isWrite && Chance(plan_.dropWrite)) {
        ++counters_.dropped;
        return true;
    }
    if (!next.Request(controlCode, input, output))
        return false;
    if (isWrite || request->count == 0)
        return true;
    const auto data = output.subspan(kRequestHeader, request->count);
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t reg = request->reg + i;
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

std::unique_ptr<DriverDevice> FaultInjectingBackend::Open(const std::string& path) {
    auto device = inner_->Open(path);
    if (!device)
        return nullptr;
    return std::make_unique<FaultyDevice>(std::move(device), injector_);
}

}  // namespace ktp
