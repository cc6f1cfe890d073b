// The two sources of a programming image: the customer data generated on the page (HexLines)
// and a hex file, customer data or a complete OCM firmware image, checked by span and CRC32.
#pragma once

#include <filesystem>

#include <string>
#include <vector>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "device/DeviceState.h"

namespace ktp {

// The generated lines back into bytes: FlashImage, FlashStart 0x1E000, FlashLength 992 or 1984.
void LoadGeneratedData(LogSink& log, const std::vector<std::string>& hexLines, DeviceState& device);

enum class HexFileLoad {
    Cancelled,    // no path: nothing changed
    Refused,      // span or size wrong: nothing changed
    CrcMismatch,  // logged, but the image stays as it was and "Start" is disabled
    Loaded,       // the image is the file's, "Start" is enabled
};

// Reads `path` (relative names against the working folder) into FlashImage when its span is a
// customer or firmware image and its stored CRC32 matches; every record read counts in
// session.HexRecordCount.
HexFileLoad LoadHexFile(LogSink& log, const std::filesystem::path& workDir, DeviceState& device,
                        DeviceSession& session, const std::filesystem::path& path);

}  // namespace ktp
