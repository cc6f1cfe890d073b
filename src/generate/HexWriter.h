// SPDX-License-Identifier: Apache-2.0
// The Intel HEX file of the customer data: the extended linear address 0x0001, the lines of
// HexLines in uppercase, the end-of-file record; CR LF line ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "generate/HexImage.h"
#include "state/DataList.h"

namespace ktp {

inline constexpr std::string_view kExtendedAddressLine = ":020000040001F9";
inline constexpr std::string_view kEndOfFileLine = ":00000001FF";

// The file's text with "\n" line ends (the text-mode writer makes them CR LF).
std::string HexFileText(const HexLines& lines);

// The HexLines of both areas read whole (a chip read back): for each area that is not erased,
// its data rows up to the last record (32 bytes) that is not erased, then its two trailer rows as
// they stand, so that a damaged CRC row stays visible.
HexLines HexLinesOfAreaBytes(std::span<const uint8_t, kCustomerImageBytes> bytes);

// Writes HexLines (turned to uppercase) to `path` and logs where. An empty path is a cancelled
// dialog: nothing happens (kNothing). A file that cannot be written is logged (kWriteFailed) and
// the old one stays.
Result WriteHexFile(DataList& page, const std::filesystem::path& path);

}  // namespace ktp
