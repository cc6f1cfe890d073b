// The two sources of a programming image: the customer data generated on the page (HexLines)
// and a hex file, customer data or a complete OCM firmware image, checked by span and CRC32.
#pragma once

#include <filesystem>

#include "device/DeviceSession.h"
#include "state/DataList.h"

namespace ktp {

// HexLines back into bytes: FlashImage, FlashStart 0x1E000, FlashLength 992 or 1984.
void LoadGeneratedData(DataList& page);

// Reads `path` (relative names against the working folder) into FlashImage when its span is a
// customer or firmware image; enables "Start" (session.startEnabled) when its stored CRC32
// matches. An empty path (a cancelled file dialog) changes nothing. True when "Start" is
// enabled afterwards.
bool LoadHexFile(DataList& page, DeviceSession& session, const std::filesystem::path& path);

}  // namespace ktp
