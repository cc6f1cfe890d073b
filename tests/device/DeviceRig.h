// SPDX-License-Identifier: Apache-2.0
// A chip simulator on a fake clock behind a recording driver, a page and a device session that
// use it: the device tests' fixture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Crc32.h"
#include "base/Text.h"
#include "device/ChipSimulator.h"
#include "device/DeviceSession.h"
#include "device/EEpromUpdate.h"
#include "device/FaultInjector.h"
#include "device/FlashUpdate.h"
#include "device/ProgrammingDialog.h"
#include "support/TestSupport.h"

namespace ktp::test {

// Every register request as a short text: "R 01 05" (read slave 0x01 register 0x05, one
// byte), "R 01 3c 32", "W 01 30 40", "W 01 0e ff ff ..." (data bytes), "T 00 01" (test line).
std::string DescribeRequest(uint32_t code, std::span<const uint8_t> input);

// Passes requests on to `next` and records them; `answer` may replace the value of a one-byte
// read (register, how many reads of it so far) before it is returned.
class RecordingDevice : public DriverDevice {
  public:
    explicit RecordingDevice(std::unique_ptr<DriverDevice> next) : next_(std::move(next)) {}
    bool Request(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output) override;
    std::string SaveState() override { return next_->SaveState(); }
    size_t MaxWrite(uint8_t) const override { return maxWrite; }
    bool ResetController(uint8_t port) override { return next_->ResetController(port); }

    std::vector<std::string> requests;
    size_t maxWrite = kMaxTransfer;  // 32 stands for an SMBus-only adapter
    bool recording = true;
    // Sees each request, described, before it is passed on (a test changes the chip there).
    std::function<void(const std::string& request)> onRequest;
    std::function<std::optional<uint8_t>(uint8_t reg, int nth)> answer;
    // Reads of this register fail at the driver (recorded, not passed on).
    std::optional<uint8_t> failReadsOf;
    // From the first request whose description begins so on, every request fails (a link
    // that dies).
    std::optional<std::string> failFrom;
    std::array<int, 256> readsOf{};
    // Sees every write with its data bytes, which it may change, and says what becomes of it.
    enum class Fate { Pass, Drop, Fail };
    std::function<Fate(const std::string& described, std::span<uint8_t> data)> tamper;
    // May change the bytes a read returns.
    std::function<void(const std::string& described, std::span<uint8_t> data)> reply;

  private:
    std::unique_ptr<DriverDevice> next_;
    bool dead_ = false;
};

// Hands out one prepared device.
class OneDeviceBackend : public DriverBackend {
  public:
    explicit OneDeviceBackend(std::unique_ptr<DriverDevice> device) : device_(std::move(device)) {}
    std::optional<std::vector<std::string>> ListInterfaces(const Guid&) override {
        return std::vector<std::string>{"rig"};
    }
    std::unique_ptr<DriverDevice> Open(const std::string&) override { return std::move(device_); }

  private:
    std::unique_ptr<DriverDevice> device_;
};

// A simulated chip behind a recorder, with the page, session and dialog that drive it.
struct ChipRig {
    ChipRig() : ChipRig(SimulatorOptions{}) {}
    explicit ChipRig(SimulatorOptions options)
        : chip(std::make_shared<ChipSimulator>(Now(), options)), session(clock, Now()) {}

    std::function<uint64_t()> Now() {
        return [this] { return clock.totalUs; };
    }

    // Opens the simulator through a recorder (and the fault injector when given), as
    // LoadDeviceConfig would with the example Device.ini.
    void Attach(std::optional<FaultPlan> faults = std::nullopt, uint64_t seed = 1);
    // The recorded requests since the last call.
    std::vector<std::string> Take();

    FakeClock clock;
    std::shared_ptr<ChipSimulator> chip;
    TempDir dir;
    StringLog log;
    DataList page{log, dir.path()};
    DeviceSession session;
    RecordingDevice* recorder = nullptr;
    FaultInjectingBackend* faults = nullptr;
    CEEpromUpdate eeprom{session.channel, clock};
    ProgrammingDialog dialog{log, dir.path(), page.device, page.hexLines, session};
};

struct DeviceRig : ::testing::Test, ChipRig {
    DeviceRig() = default;
    explicit DeviceRig(SimulatorOptions options) : ChipRig(options) {}
};

// The CRC32 trailer that closes a customer area or firmware image: `bytes` with the CRC of all
// but its last four bytes stored there, most significant first.
void SealWithCrc(std::vector<uint8_t>& bytes);
// An Intel HEX file of 16-byte data records from `address` on, then the end record.
std::string HexFileText(const std::vector<uint8_t>& bytes, uint32_t address);
// A run of `image` (padded to the image buffer) to `start` on `port`, slave 0x01.
FlashJob Job(const std::vector<uint8_t>& image, uint32_t start, uint8_t port = 0);
// The chip's flash from `start` on.
std::vector<uint8_t> FlashRange(const ChipSimulator& chip, uint32_t start, size_t size);
// Deterministic pseudo-random bytes.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);
// A firmware image of pseudo-random bytes closed by its CRC32.
std::vector<uint8_t> Firmware(uint32_t seed);

}  // namespace ktp::test
