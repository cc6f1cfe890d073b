// Device.ini: read, control codes composed, the driver looked up (the simulator's class makes
// a flash file in the scratch folder).
#include "FuzzSupport.h"
#include "base/Clock.h"
#include "device/DeviceConfig.h"
#include "device/DeviceSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::fuzz::WriteInput("Device.ini", data, size);
    ktp::StringLog log;
    ktp::DeviceState device;
    ktp::FakeClock clock;
    ktp::DeviceSession session(clock, [] { return uint64_t{0}; });
    ktp::LoadDeviceConfig(log, ktp::fuzz::WorkDir(), device, session);
    ktp::CloseDeviceConfig(device, session);
    return 0;
}
