// SPDX-License-Identifier: Apache-2.0
// The two sources of a programming image: the customer data generated on the page (HexLines)
// and a hex file, customer data or a complete OCM firmware image, checked by span and CRC32.
#pragma once

#include <filesystem>

#include <string>
#include <string_view>
#include <vector>

#include "base/InputLimits.h"
#include "base/Log.h"
#include "device/DeviceSession.h"
#include "state/DeviceState.h"

namespace ktp {

// The generated lines back into bytes: FlashImage, FlashStart 0x1E000, FlashLength 992 or 1984.
void LoadGeneratedData(LogSink& log, const std::vector<std::string>& hexLines, DeviceState& device);

enum class HexFileLoad {
    Cancelled,    // no path: nothing changed
    Refused,      // span or size wrong: nothing changed
    CrcMismatch,  // logged, but the image stays as it was and "Start" is disabled
    Loaded,       // the image is the file's, "Start" is enabled
};

// Reason lines added to the loader's own lines.
inline constexpr const char* kHexFileNotFoundFormat = "Hex file %s: file not found.\r\n";
inline constexpr const char* kHexFileUnreadableFormat = "Hex file %s: file cannot be read.\r\n";
inline constexpr const char* kHexFileTooLargeFormat =
    "Hex file %s is %zu bytes, larger than the %zu bytes of any %s hex file, refused.\r\n";
inline constexpr std::string_view kBlock2CrcMismatch =
    "Block 2 CRC32 does not match its file CRC32.\r\n";
std::string HexFileTooLargeLine(std::string_view name, size_t size, size_t limit,
                                std::string_view kind);

// Reads `path` (relative names against the working folder) into FlashImage when its span is a
// customer or firmware image and the stored CRC32s of both customer blocks (or of the firmware
// image) match; every record read counts in session.HexRecordCount.
HexFileLoad LoadHexFile(LogSink& log, const std::filesystem::path& workDir, DeviceState& device,
                        DeviceSession& session, const std::filesystem::path& path);

// The same check over the file's bytes; `name` stands for the file in the log lines.
HexFileLoad LoadHexBytes(LogSink& log, std::string_view name, std::string_view bytes,
                         DeviceState& device, uint32_t& hexRecordCount);

}  // namespace ktp
