// SPDX-License-Identifier: Apache-2.0
// A hex file chosen for programming: loaded with its span and CRC checks. What must hold: an
// image that is taken is a customer area, both areas or a firmware image, and every CRC32 it
// stores matches its bytes.
#include <span>

#include "FuzzSupport.h"
#include "base/Clock.h"
#include "base/Crc32.h"
#include "device/DeviceSession.h"
#include "device/HexLoaders.h"
#include "state/FlashMap.h"

namespace {

// Whether the CRC32 stored big-endian in the last four bytes of `bytes` is that of the others.
bool Sealed(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size() - 4;
    const uint32_t stored = uint32_t{bytes[n]} << 24 | uint32_t{bytes[n + 1]} << 16 |
                            uint32_t{bytes[n + 2]} << 8 | bytes[n + 3];
    return ktp::Crc32(bytes.first(n)) == stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::StringLog log;
    ktp::DeviceState device;
    uint32_t records = 0;
    if (ktp::LoadHexBytes(log, "image.hex",
                          std::string_view(reinterpret_cast<const char*>(data), size), device,
                          records) != ktp::HexFileLoad::Loaded) {
        return 0;
    }
    const std::span<const uint8_t> image(device.FlashImage.data(), device.FlashLength);
    if (device.FlashLength == ktp::kFirmwareImageSize) {
        KTP_FUZZ_CHECK(Sealed(image));
        return 0;
    }
    KTP_FUZZ_CHECK(device.FlashStart == ktp::kCustomerFlashAddress);
    KTP_FUZZ_CHECK(device.FlashLength == ktp::kCustomerAreaSize ||
                   device.FlashLength == ktp::kBothAreasSize);
    KTP_FUZZ_CHECK(Sealed(image.first(ktp::kCustomerAreaSize)));
    // Area 1 is refused on a wrong CRC32 as Area 0 is.
    if (device.FlashLength == ktp::kBothAreasSize)
        KTP_FUZZ_CHECK(Sealed(image.subspan(ktp::kCustomerAreaSize)));
    return 0;
}
