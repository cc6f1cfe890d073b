// SPDX-License-Identifier: Apache-2.0
// The simulator's flash file: a file of the input's bytes is the chip's flash (the first byte
// chooses its name, whether the rest is cut or padded to the flash size, and what is done),
// then the customer areas are read back as read-crc does, or a customer image is programmed.
// What must hold: a file of the wrong size is refused and left as it was; a right-sized one
// reads back as it is and, after programming, holds the image in the customer sector and its
// old bytes everywhere else; nothing is written outside the working folder.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "FuzzDevices.h"
#include "FuzzSupport.h"
#include "base/Clock.h"
#include "device/ChipReadback.h"
#include "device/ChipSimulator.h"
#include "device/DeviceConfig.h"
#include "device/DeviceSession.h"
#include "device/FlashUpdate.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSectorSize = 0x1000;

// Names the file may be given in Device.ini; the last one lies outside the working folder
// (but inside the sandbox) and must be refused.
constexpr std::string_view kNames[] = {"flash.bin", "sub/flash.bin", "flash.bin", "../outside.bin"};

const fs::path& Work() {
    static const fs::path work = [] {
        const fs::path dir = ktp::fuzz::WorkDir() / "work";
        fs::create_directories(dir / "sub");
        return dir;
    }();
    return work;
}

// Every regular file below the sandbox but the shipped lists.
std::set<fs::path> SandboxFiles() {
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(ktp::fuzz::WorkDir())) {
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), ktp::fuzz::WorkDir()));
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode & 0x01)
        content.resize(ktp::kChipFlashSize, '\xFF');
    const std::string_view name = kNames[(mode >> 1) % std::size(kNames)];
    const bool outside = name.starts_with("..");
    const bool program = mode & 0x08;
    const fs::path& work = Work();
    for (const auto& old : SandboxFiles()) {
        if (old.filename() != "Device.ini")
            fs::remove(ktp::fuzz::WorkDir() / old);
    }
    ktp::fuzz::WriteInput("work/Device.ini",
                          ktp::fuzz::ReadText(ktp::fuzz::ShippedExample("Device.ini")) +
                              "\nSimFlashFile: " + std::string(name) + "\n");
    const fs::path file = work / name;
    ktp::fuzz::WriteInput(fs::relative(file, ktp::fuzz::WorkDir()).string(), content);
    const auto before = SandboxFiles();
    const bool rightSize = content.size() == ktp::kChipFlashSize;
    const std::vector<uint8_t> image = ktp::fuzz::SealedCustomerImage(mode & 0x10);

    ktp::FakeClock clock;
    auto now = [&clock] { return clock.totalUs; };
    ktp::StringLog log;
    ktp::DeviceState device;
    {
        ktp::DeviceSession session(clock, now);
        ktp::LoadDeviceConfig(log, work, device, session);
        const auto slave = static_cast<uint8_t>(device.Slave_ID1());
        KTP_FUZZ_CHECK(device.DriverPresent == (rightSize && !outside));
        if (device.DriverPresent && !program) {
            const auto areas = ktp::ReadCustomerAreas(log, session, 0, slave);
            KTP_FUZZ_CHECK(areas && std::equal(areas->begin(), areas->end(),
                                               content.begin() + ktp::kCustomerFlashAddress,
                                               [](uint8_t a, char b) {
                                                   return a == static_cast<uint8_t>(b);
                                               }));
        } else if (device.DriverPresent) {
            ktp::FlashJob job;
            job.image = image;
            job.image.resize(ktp::kFlashImageSize, 0xFF);
            job.start = ktp::kCustomerFlashAddress;
            job.length = static_cast<uint32_t>(image.size());
            job.slave = slave;
            KTP_FUZZ_CHECK(ktp::RunFlashUpdate(session, job, log));
        }
        ktp::CloseDeviceConfig(device, session);
    }

    const std::string after = ktp::fuzz::ReadText(file);
    if (!device.DriverPresent || !program) {
        KTP_FUZZ_CHECK(after == content);
    } else {
        // The customer sector holds the image, then erased bytes; the rest is untouched.
        const size_t sector = ktp::kCustomerFlashAddress;
        KTP_FUZZ_CHECK(after.size() == ktp::kChipFlashSize);
        KTP_FUZZ_CHECK(after.compare(0, sector, content, 0, sector) == 0);
        KTP_FUZZ_CHECK(after.compare(sector + kSectorSize, std::string::npos, content,
                                     sector + kSectorSize) == 0);
        for (size_t i = 0; i < kSectorSize; ++i) {
            const uint8_t expected = i < image.size() ? image[i] : 0xFF;
            KTP_FUZZ_CHECK(static_cast<uint8_t>(after[sector + i]) == expected);
        }
    }
    // Nothing new appears but port 1's flash beside a file that was taken.
    for (const auto& path : SandboxFiles()) {
        KTP_FUZZ_CHECK(before.count(path) ||
                       (device.DriverPresent &&
                        path == fs::relative(file, ktp::fuzz::WorkDir()).concat(".port1")));
    }
    return 0;
}
