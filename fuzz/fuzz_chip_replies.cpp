// SPDX-License-Identifier: Apache-2.0
// Chip replies: the engine programs a small customer image into the chip simulator and
// verifies it, while the fuzz input decides, request by request, whether the driver answers
// honestly, fails, drops a write, or returns bytes of the input in place of what the chip
// holds. Whatever the replies, a run that ends in success must have read back, for every page
// of the image, exactly the image: the last read of each page's read buffer is what the engine
// was told the page holds.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "FuzzDevices.h"
#include "FuzzSupport.h"
#include "base/Clock.h"
#include "device/ChipSimulator.h"
#include "device/DeviceSession.h"
#include "device/FlashRegisters.h"
#include "device/FlashUpdate.h"

namespace {

using Page = std::array<uint8_t, ktp::kFlashPage>;

// Takes decisions from the input, one byte each; an input used up answers honestly.
class Replies {
  public:
    Replies(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Next() { return Empty() ? 0 : data_[at_++]; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The simulator behind a driver whose answers the input decides; remembers the flash address
// the engine last wrote to the address registers and what each page's read-back returned.
class FuzzedDevice : public ktp::DriverDevice {
  public:
    FuzzedDevice(std::shared_ptr<ktp::ChipSimulator> chip, Replies& replies,
                 std::map<uint32_t, Page>& claimed)
        : chip_(std::move(chip)), replies_(replies), claimed_(claimed) {}

    bool Request(uint32_t code, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        const auto request = ktp::DecodeRegisterRequest(input);
        const uint8_t decision = replies_.Next();
        if (decision >= 0xA0 && decision < 0xC0)
            return false;  // the driver failed the request
        if (!request || code != ktp::kBackendReadCode) {
            if (request && request->slave == ktp::ChipSimulator::kControllerSlave)
                NoteAddress(*request);
            if (decision >= 0xC0 && decision < 0xE0)
                return true;  // a write that says done and is not carried out
            return chip_->Handle(code, input, output);
        }
        if (!chip_->Handle(code, input, output))
            return false;
        const auto bytes = output.subspan(ktp::kRequestHeader, request->count);
        if (decision >= 0xC0 && decision < 0xE0 && !bytes.empty()) {
            bytes[decision % bytes.size()] ^= replies_.Next();
        } else if (decision >= 0xE0) {
            for (uint8_t& byte : bytes)
                byte = replies_.Next();
        }
        if (request->slave == ktp::ChipSimulator::kControllerSlave &&
            request->reg == ktp::kRegReadBuffer && bytes.size() == ktp::kFlashPage) {
            std::copy(bytes.begin(), bytes.end(), claimed_[address_].begin());
        }
        return true;
    }

  private:
    void NoteAddress(const ktp::RegisterRequest& request) {
        for (size_t i = 0; i < request.data.size(); ++i) {
            const uint8_t value = request.data[i];
            switch (request.reg + i) {
                case ktp::kRegAddressHigh:
                    address_ = (address_ & 0xFFFF) | (value & 0x80u ? 0x10000u : 0u);
                    break;
                case ktp::kRegAddress15_8:
                    address_ = (address_ & 0x100FF) | uint32_t{value} << 8;
                    break;
                case ktp::kRegAddress7_0:
                    address_ = (address_ & 0x1FF00) | value;
                    break;
                default:
                    break;
            }
        }
    }

    std::shared_ptr<ktp::ChipSimulator> chip_;
    Replies& replies_;
    std::map<uint32_t, Page>& claimed_;
    uint32_t address_ = 0;
};

class OneDevice : public ktp::DriverBackend {
  public:
    explicit OneDevice(std::unique_ptr<ktp::DriverDevice> device) : device_(std::move(device)) {}
    std::optional<std::vector<std::string>> ListInterfaces(const ktp::Guid&) override {
        return std::vector<std::string>{"fuzzed"};
    }
    std::unique_ptr<ktp::DriverDevice> Open(const std::string&) override {
        return std::move(device_);
    }

  private:
    std::unique_ptr<ktp::DriverDevice> device_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Replies replies(data, size);
    const bool bothAreas = replies.Next() & 1;
    const std::vector<uint8_t> image = ktp::fuzz::SealedCustomerImage(bothAreas);

    ktp::FakeClock clock;
    auto now = [&clock] { return clock.totalUs; };
    auto chip = std::make_shared<ktp::ChipSimulator>(now);
    std::map<uint32_t, Page> claimed;
    ktp::StringLog log;
    bool succeeded = false;
    {
        ktp::DeviceSession session(clock, now);
        session.backend =
            std::make_unique<OneDevice>(std::make_unique<FuzzedDevice>(chip, replies, claimed));
        session.channel.WriteCode = ktp::kBackendWriteCode;
        session.channel.ReadCode = ktp::kBackendReadCode;
        if (session.channel.FindDevice(*session.backend, *ktp::ParseGuid(ktp::kSimulatorGuid)) ==
            ktp::kNotFound) {
            return 0;
        }
        ktp::FlashJob job;
        job.image = image;
        job.image.resize(ktp::kFlashImageSize, 0xFF);
        job.start = ktp::kCustomerFlashAddress;
        job.length = static_cast<uint32_t>(image.size());
        job.port = 0;
        job.slave = ktp::ChipSimulator::kControllerSlave;
        succeeded = ktp::RunFlashUpdate(session, job, log);
    }
    const bool logged = log.Text().find("Flash Update Succeeded!") != std::string::npos;
    KTP_FUZZ_CHECK(succeeded == logged);
    if (!succeeded)
        return 0;
    for (uint32_t offset = 0; offset < image.size(); offset += ktp::kFlashPage) {
        const auto page = claimed.find(ktp::kCustomerFlashAddress + offset);
        KTP_FUZZ_CHECK(page != claimed.end());
        KTP_FUZZ_CHECK(
            std::equal(page->second.begin(), page->second.end(), image.begin() + offset));
    }
    return 0;
}
