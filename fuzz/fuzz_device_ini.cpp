// SPDX-License-Identifier: Apache-2.0
// Device.ini: read, control codes composed, the driver looked up and opened, then closed. The
// simulator's class makes its flash files in the sandbox; the i2c-dev class runs against a
// system interface that opens no real device.
#include <memory>
#include <string_view>

#include "FuzzDevices.h"
#include "FuzzSupport.h"
#include "base/Clock.h"
#include "device/DeviceConfig.h"
#include "device/DeviceSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto os = std::make_shared<ktp::fuzz::FakeI2cOs>();
    {
        ktp::StringLog log;
        ktp::DeviceState device;
        ktp::FakeClock clock;
        ktp::DeviceSession session(clock, [] { return uint64_t{0}; });
        session.makeBackend =
            [os](const ktp::Guid& guid,
                 const ktp::BackendContext& context) -> std::unique_ptr<ktp::DriverBackend> {
            if (guid.Text() == ktp::kI2cDevGuid) {
                return std::make_unique<ktp::I2cDevBackend>(
                    ktp::ReadI2cMapping(context.iniLines, context.log), os, context.log);
            }
            return ktp::MakeBackend(guid, context);
        };
        ktp::LoadDeviceConfigBytes(log, text, ktp::fuzz::WorkDir(), device, session);
        // A driver reported present is one that opened.
        KTP_FUZZ_CHECK(!device.DriverPresent || session.channel.IsOpen());
        ktp::CloseDeviceConfig(device, session);
    }
    // Every bus opened was closed once the session ended.
    KTP_FUZZ_CHECK(os->open.empty());
    return 0;
}
