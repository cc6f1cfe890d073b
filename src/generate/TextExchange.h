// SPDX-License-Identifier: Apache-2.0
// The text form of the customer data: one line per data row, each byte as "0x" and two
// uppercase digits. Export writes it from HexLines; import reads it (edited or not), rebuilds
// the rows through the area writer, which recomputes every checksum and CRC32, and writes HEX.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "state/DataList.h"

namespace ktp {

// The import keeps room for 126 lines; two full areas need 120.
inline constexpr size_t kMaxImportLines = kHexLinesCapacity;

// The text line of one HEX data line; empty for a trailer row or a line too short to hold one.
std::string TextLineOf(std::string_view hexLine);

// A text line as the import cleans it: blanks, ",", CR, LF and lowercase "0x" removed.
std::string CleanImportLine(std::string_view line);
// The 16 bytes of a cleaned line: pair i read as hexadecimal, 0x00 past the end.
std::array<uint8_t, 16> ImportRow(std::string_view cleanedLine);

// Writes the data rows of HexLines to `path` and logs where. Empty path: cancelled, nothing
// happens. A file that cannot be written is logged and the old one stays.
Result ExportText(DataList& page, const std::filesystem::path& path);

// The import takes every line whole or stops: each holds sixteen bytes, and a record's rows
// are all there.
inline constexpr const char* kRowLengthFormat =
    "Text line %zu holds %zu%s bytes, not 16, import stopped!\r\n";
inline constexpr const char* kNotHexFormat =
    "Text line %zu holds the character 0x%02X, which is no hexadecimal digit, import "
    "stopped!\r\n";
inline constexpr const char* kRecordCutFormat =
    "The record at text line %zu needs %zu lines, the file has %zu from there, import "
    "stopped!\r\n";

// What the import does with a record whose checksum byte no longer matches its bytes (an
// edited byte): each is reported with the value its bytes need; then the import stops
// (kRefuse), or writes the right checksum (kRebuild). kKeep keeps the bytes as they are and
// says nothing, for a comparison that shows them itself.
enum class StaleChecksums { kRefuse, kRebuild, kKeep };
inline constexpr const char* kStaleChecksumFormat =
    "Record at text line %zu (identifier 0x%02X): checksum 0x%02X, its bytes need 0x%02X\r\n";
inline constexpr const char* kStaleChecksumsRefusedFormat =
    "%d record checksum(s) do not match their bytes, import stopped!\r\n";
inline constexpr const char* kStaleChecksumsRebuiltFormat =
    "%d record checksum(s) rebuilt from their bytes.\r\n";
// What the window asks when an import stopped on `stale` such records.
std::string StaleChecksumsQuestion(int stale);

// Reads the text file `input` into HexLines through the area writer, which recomputes every
// line checksum and area CRC32, closes the area and logs the lines; nothing is written.
// GenerateState and HexLines are reset first, even when `input` is empty (a cancelled dialog,
// no message: kNothing). When the import stopped the result says why (kNothing for no rows,
// kTooLarge, kUnreadable, kNotValid for rows that are not whole records, kNoRoom) and
// HexLines is empty. `stale`, when
// given, receives the number of records whose checksum did not match.
// A file larger than kMaxCustomerHexBytes is refused with a log line.
Result ReadTextImport(DataList& page, const std::filesystem::path& input,
                      StaleChecksums policy = StaleChecksums::kRefuse, int* stale = nullptr);
// The same from the bytes of a text file.
Result ReadTextImportText(DataList& page, std::string_view text,
                          StaleChecksums policy = StaleChecksums::kRefuse, int* stale = nullptr);

// The whole import: ReadTextImport, then WriteHexFile to `output` (empty: cancelled).
Result ImportText(DataList& page, const std::filesystem::path& input,
                  const std::filesystem::path& output,
                  StaleChecksums policy = StaleChecksums::kRefuse);

}  // namespace ktp
