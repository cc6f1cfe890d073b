// SPDX-License-Identifier: Apache-2.0
#include "DeviceRig.h"

namespace ktp::test {

// Test-line requests become "T" with their first two input bytes, 0 standing in for a missing
// byte. Other requests are decoded from their header, and "?" is returned if that fails.
std::string DescribeRequest(uint32_t code, std::span<const uint8_t> input) {
    if (code == kTestLineCode) {
        return Format("T %.2x %.2x", input.size() > 0 ? input[0] : 0,
                      input.size() > 1 ? input[1] : 0);
    }
    const auto request = DecodeRegisterRequest(input);
    if (!request)
        return "?";
    std::string text =
        Format("%c %.2x %.2x", code == kBackendReadCode ? 'R' : 'W', request->slave, request->reg);
    if (code == kBackendReadCode) {
        // The count is printed in decimal and only when it is not 1, so "R 01 3c 32" reads 32
        // bytes.
        if (request->count != 1)
            text += Format(" %u", request->count);
    } else {
        for (uint8_t b : request->data)
            text += Format(" %.2x", b);
    }
    if (request->port != 0)
        text += Format(" port %u", request->port);
    return text;
}

bool RecordingDevice::Request(uint32_t code, std::span<const uint8_t> input,
                              std::span<uint8_t> output) {
    const std::string described = DescribeRequest(code, input);
    if (recording)
        requests.push_back(described);
    if (onRequest)
        onRequest(described);
    // dead_ latches: after the first matching request, every later request fails as well, whatever
    // its description.
    if (failFrom && (dead_ || described.starts_with(*failFrom))) {
        dead_ = true;
        return false;
    }
    const auto request = DecodeRegisterRequest(input);
    // A failed read is still recorded and seen by onRequest, but it never reaches the next device.
    if (failReadsOf && code == kBackendReadCode && request && request->reg == *failReadsOf)
        return false;
    if (tamper && code == kBackendWriteCode && request) {
        std::vector<uint8_t> changed(input.begin(), input.end());
        const Fate fate =
            tamper(described, std::span<uint8_t>(changed).subspan(kRequestHeader, request->count));
        // Drop reports success without passing the write on. Fail reports failure.
        if (fate != Fate::Pass)
            return fate == Fate::Drop;
        // The changed copy is passed on, and the caller's input stays unchanged.
        return next_->Request(code, changed, output);
    }
    const bool done = next_->Request(code, input, output);
    if (done && reply && code == kBackendReadCode && request)
        reply(described, output.subspan(kRequestHeader, request->count));
    // Only successful one-byte reads are counted, so nth is 1 on the first answered read of a
    // register.
    if (done && code == kBackendReadCode && request && request->count == 1) {
        const int nth = ++readsOf[request->reg];
        if (answer) {
            // answer can replace the byte right after the header, which is the value that was
            // read.
            if (const auto value = answer(request->reg, nth))
                output[kRequestHeader] = *value;
        }
    }
    return done;
}

namespace {

// Adapts the shared chip simulator to the driver interface. ResetController ignores the port and
// always reports success.
class ChipDevice : public DriverDevice {
  public:
    explicit ChipDevice(std::shared_ptr<ChipSimulator> chip) : chip_(std::move(chip)) {}
    bool Request(uint32_t code, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        return chip_->Handle(code, input, output);
    }
    bool ResetController(uint8_t) override {
        chip_->ResetController();
        return true;
    }

  private:
    std::shared_ptr<ChipSimulator> chip_;
};

}  // namespace

void ChipRig::Attach(std::optional<FaultPlan> plan, uint64_t seed) {
    // The chain runs from the chip to the recorder to a one-device backend, and optionally through
    // the fault injector. Raw pointers are kept before ownership moves into the session.
    auto device = std::make_unique<RecordingDevice>(std::make_unique<ChipDevice>(chip));
    recorder = device.get();
    std::unique_ptr<DriverBackend> backend = std::make_unique<OneDeviceBackend>(std::move(device));
    if (plan) {
        auto faulty = std::make_unique<FaultInjectingBackend>(std::move(backend), *plan, seed);
        faults = faulty.get();
        backend = std::move(faulty);
    }
    session.backend = std::move(backend);
    // The backend's own codes are used instead of codes composed from Device.ini.
    session.channel.WriteCode = kBackendWriteCode;
    session.channel.ReadCode = kBackendReadCode;
    const auto guid = ParseGuid(kSimulatorGuid);
    page.device.FindResult = session.channel.FindDevice(*session.backend, *guid);
    page.device.DriverPresent = page.device.FindResult != kNotFound;
    // Each port is given slave IDs 0 to 3.
    page.device.slaveId = {0x00, 0x01, 0x02, 0x03};
    ASSERT_TRUE(page.device.DriverPresent);
}

std::vector<std::string> ChipRig::Take() {
    std::vector<std::string> out;
    // The swap empties the recorder's list, so the next Take returns only newer requests.
    out.swap(recorder->requests);
    return out;
}

void SealWithCrc(std::vector<uint8_t>& bytes) {
    // The CRC covers all but the last four bytes, and those four get it most significant byte
    // first (i = 0 shifts by 24).
    const uint32_t crc = Crc32(std::span<const uint8_t>(bytes.data(), bytes.size() - 4));
    for (size_t i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
}

std::string HexFileText(const std::vector<uint8_t>& bytes, uint32_t address) {
    std::string text;
    for (size_t offset = 0; offset < bytes.size(); offset += 16) {
        const uint32_t at = address + static_cast<uint32_t>(offset);
        // Only the low 16 bits of the address are written, and there are no extended-address
        // records.
        std::string line = Format(":10%.4X00", at & 0xFFFF);
        // The checksum sums the count 0x10, the address bytes and the data. For 0xE000 it starts
        // at 0x10 + 0xE0 + 0x00 = 0xF0.
        unsigned sum = 0x10 + (at >> 8 & 0xFF) + (at & 0xFF);
        for (size_t k = 0; k < 16; ++k) {
            // A last record shorter than 16 bytes is padded with 0xFF.
            const uint8_t b = offset + k < bytes.size() ? bytes[offset + k] : 0xFF;
            line += Format("%.2X", b);
            sum += b;
        }
        text += line + Format("%.2X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    return text + ":00000001FF\r\n";
}

FlashJob Job(const std::vector<uint8_t>& image, uint32_t start, uint8_t port) {
    FlashJob job;
    job.image = image;
    // The image is padded with 0xFF to the buffer size, while length keeps the image's own size.
    job.image.resize(kFlashImageSize, 0xFF);
    job.start = start;
    job.length = static_cast<uint32_t>(image.size());
    job.port = port;
    job.slave = 0x01;
    return job;
}

std::vector<uint8_t> FlashRange(const ChipSimulator& chip, uint32_t start, size_t size) {
    const auto flash = chip.Flash();
    return std::vector<uint8_t>(flash.begin() + start, flash.begin() + start + size);
}

std::vector<uint8_t> Firmware(uint32_t seed) {
    auto image = PatternBytes(kFirmwareImageSize, seed);
    SealWithCrc(image);
    return image;
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    // The multiplied seed starts an xorshift with shifts 13, 17 and 5, and each byte takes the low
    // byte of the state.
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

}  // namespace ktp::test
