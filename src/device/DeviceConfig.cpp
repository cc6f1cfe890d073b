// SPDX-License-Identifier: Apache-2.0
#include "device/DeviceConfig.h"

#include <string_view>

#include "base/Text.h"
#include "base/TextFile.h"

namespace ktp {

namespace {

// Device.ini is a handful of lines; anything this large is not one.
constexpr size_t kMaxDeviceIniBytes = 1u << 20;

// Sets `field` only when the line contains `key`, so a missing key keeps the value the field
// already had. Every occurrence of the key is removed and the rest of the line is read as hex.
void ReadKey(std::string_view line, std::string_view key, uint32_t& field) {
    if (Contains(line, key))
        field = ReadHex(RemoveAll(line, key));
}

// Each line is tested against every key, so when a key appears on several lines the last one wins.
// The GUID keeps the rest of its line with the key, "\r" and "\n" removed.
void ReadSettings(const std::vector<std::string>& lines, DeviceState& device) {
    static constexpr std::string_view kSlaveKeys[4] = {
        "Slave_ID0: ", "Slave_ID1: ", "Slave_ID2: ", "Slave_ID3: "};
    for (const std::string& line : lines) {
        if (Contains(line, "Device_GUID: ")) {
            device.deviceGuid = RemoveAll(RemoveAll(RemoveAll(line, "Device_GUID: "), "\r"), "\n");
        }
        for (size_t i = 0; i < 4; ++i)
            ReadKey(line, kSlaveKeys[i], device.slaveId[i]);
        ReadKey(line, "DeviceType_w: ", device.writeParts.DeviceType);
        ReadKey(line, "Function_w: ", device.writeParts.Function);
        ReadKey(line, "Method_w: ", device.writeParts.Method);
        ReadKey(line, "Access_w: ", device.writeParts.Access);
        ReadKey(line, "DeviceType_r: ", device.readParts.DeviceType);
        ReadKey(line, "Function_r: ", device.readParts.Function);
        ReadKey(line, "Method_r: ", device.readParts.Method);
        ReadKey(line, "Access_r: ", device.readParts.Access);
    }
}

}  // namespace

// Both results are reset first, so each early return leaves the driver reported as not found.
void LoadDeviceConfig(LogSink& log, const std::filesystem::path& workDir, DeviceState& device,
                      DeviceSession& session) {
    device.FindResult = kNotFound;
    device.DriverPresent = false;
    const auto path = InWorkDir(workDir, "Device.ini");
    // A Device.ini that is missing or cannot be read counts as missing; one far too large to be
    // one says so, rather than that there is none.
    const FileContent content = ReadFileWithin(path, kMaxDeviceIniBytes);
    // The too-large case is tested before the general failure, so its own reason is logged instead
    // of the missing-file line.
    if (content.status == FileContent::kTooLarge) {
        log.Append(content.why + "\r\n");
        return;
    }
    if (!content) {
        log.Append("No Device.ini file for GUID!\r\n");
        return;
    }
    LoadDeviceConfigBytes(log, content.bytes, workDir, device, session);
}

void LoadDeviceConfigBytes(LogSink& log, std::string_view bytes,
                           const std::filesystem::path& workDir, DeviceState& device,
                           DeviceSession& session) {
    // Reset again because this entry point can be called on its own, with bytes that never went
    // through the file read.
    device.FindResult = kNotFound;
    device.DriverPresent = false;
    // The same size limit applies to bytes handed in directly, and the reason line names the
    // Device.ini path in `workDir`.
    if (bytes.size() > kMaxDeviceIniBytes) {
        log.Append(
            FileTooLargeLine(InWorkDir(workDir, "Device.ini"), bytes.size(), kMaxDeviceIniBytes) +
            "\r\n");
        return;
    }
    // Cleared so that a second load does not add its lines to the previous ones; backends later
    // read their own keys from these lines.
    device.iniLines.clear();
    for (const std::string& line : SplitLines(bytes))
        device.iniLines.push_back(RemoveAll(line, "\r"));
    ReadSettings(device.iniLines, device);
    // The control codes are composed before the GUID is checked, so they are set even when the
    // GUID is rejected.
    session.channel.WriteCode = ComposeControlCode(device.writeParts);
    session.channel.ReadCode = ComposeControlCode(device.readParts);

    const auto guid = ParseGuid(device.deviceGuid);
    if (!guid) {
        log.Append("Pls. set correct GUID!\r\n");
        return;
    }
    // The backend gets the working folder, the ini lines, the session clock and the log. A null
    // backend takes the not-found path below.
    session.backend = session.makeBackend(*guid, {workDir, device.iniLines, session.nowUs, &log});
    const std::string unsupported = session.backend ? session.backend->Unsupported() : "";
    if (!unsupported.empty())
        log.Append(unsupported);
    device.FindResult =
        session.backend ? session.channel.FindDevice(*session.backend, *guid) : kNotFound;
    if (device.FindResult == kNotFound) {
        // A backend's own open failure text replaces the generic line when it has one.
        const std::string failure = session.backend ? session.backend->OpenFailure() : "";
        log.Append(failure.empty() ? "No driver found, only for generate hex file ...\r\n"
                                   : failure);
        device.DriverPresent = false;
    } else {
        log.Append("Driver found! Work for generate hex file and programming flash ...\r\n");
        log.Append(session.backend->FoundNotice());
        device.DriverPresent = true;
    }
}

// Only a device that was found was opened, so only then is the channel closed.
void CloseDeviceConfig(const DeviceState& device, DeviceSession& session) {
    if (device.FindResult != kNotFound)
        session.channel.CloseDevice();
}

}  // namespace ktp
