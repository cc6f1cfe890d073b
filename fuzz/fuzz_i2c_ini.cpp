// SPDX-License-Identifier: Apache-2.0
// Device.ini's i2c-dev keys, straight to the i2c-dev backend: the mapping read, the buses
// opened through a system interface that opens nothing real, and one read and one write sent
// to every port and slave. Only mapped addresses may reach a bus, only on a port with a bus.
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzDevices.h"
#include "FuzzSupport.h"
#include "base/Text.h"
#include "device/DriverBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(ktp::RemoveAll(text.substr(start, end - start), "\r"));
        start = end + 1;
    }
    ktp::StringLog log;
    const ktp::I2cMapping mapping = ktp::ReadI2cMapping(lines, &log);
    std::set<uint16_t> mapped;
    for (const auto& address : mapping.addressOfSlave) {
        if (address) {
            KTP_FUZZ_CHECK(*address >= 0x08 && *address <= 0x77);
            mapped.insert(*address);
        }
    }
    bool anyBus = false;
    for (const auto& bus : mapping.busOfPort) {
        if (bus) {
            KTP_FUZZ_CHECK(!bus->empty() && *bus == ktp::Trimmed(*bus));
            anyBus = true;
        }
    }

    auto os = std::make_shared<ktp::fuzz::FakeI2cOs>();
    {
        ktp::I2cDevBackend backend(mapping, os, &log);
        const auto guid = ktp::ParseGuid(ktp::kI2cDevGuid);
        const auto interfaces = backend.ListInterfaces(*guid);
        KTP_FUZZ_CHECK(interfaces && interfaces->empty() == !anyBus);
        if (!anyBus)
            return 0;
        auto device = backend.Open(interfaces->front());
        for (const std::string& path : os->opened)
            KTP_FUZZ_CHECK(path == mapping.busOfPort[0] || path == mapping.busOfPort[1]);
        if (!device) {
            KTP_FUZZ_CHECK(os->open.empty());
            return 0;
        }
        const std::array<uint8_t, 4> bytes{0x12, 0x34, 0x56, 0x78};
        for (uint8_t port = 0; port < 3; ++port) {
            for (uint8_t slave = 0; slave < 5; ++slave) {
                ktp::RequestBuffer output{};
                const auto read = ktp::BuildRegisterRequest(port, slave, 0x3C, {}, 32);
                const bool readDone = device->Request(ktp::kBackendReadCode, read, output);
                const auto write = ktp::BuildRegisterRequest(port, slave, 0x0E, bytes, 4);
                const bool writeDone = device->Request(ktp::kBackendWriteCode, write, output);
                const bool reachable = port < 2 && mapping.busOfPort[port] && slave < 4 &&
                                       mapping.addressOfSlave[slave];
                KTP_FUZZ_CHECK(reachable || (!readDone && !writeDone));
            }
        }
        device->TakeNotes();
        // No address outside the mapping was ever put on a bus.
        for (uint16_t address : os->addresses)
            KTP_FUZZ_CHECK(mapped.count(address));
    }
    KTP_FUZZ_CHECK(os->open.empty());
    return 0;
}
