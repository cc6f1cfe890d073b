// Device state held by the Configuration page: settings read from Device.ini, the outcome of
// the driver lookup and the programming buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ktp {

inline constexpr uint32_t kFlashImageSize = 0xE000;
inline constexpr uint32_t kNotFound = 0xC0000008u;

struct DeviceState {
    std::string deviceGuid;
    std::array<uint32_t, 4> slaveId{};
    uint32_t FindResult = kNotFound;
    bool DriverPresent = false;

    std::array<uint8_t, kFlashImageSize> FlashImage{};
    uint32_t FlashStart = 0;
    uint32_t FlashLength = 0;
    uint32_t SelectedPort = 0;
};

}  // namespace ktp
