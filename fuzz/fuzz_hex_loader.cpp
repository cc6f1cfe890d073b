// A hex file chosen for programming: loaded with its span and CRC checks.
#include "FuzzSupport.h"
#include "base/Clock.h"
#include "device/DeviceSession.h"
#include "device/HexLoaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ktp::fuzz::WriteInput("image.hex", data, size);
    ktp::StringLog log;
    ktp::DeviceState device;
    ktp::FakeClock clock;
    ktp::DeviceSession session(clock, [] { return uint64_t{0}; });
    ktp::LoadHexFile(log, ktp::fuzz::WorkDir(), device, session, input);
    return 0;
}
