// A production run: one serial number per unit, each unit's customer data generated with its
// serial as the Billboard serial string, programmed, and verified by reading both areas back
// from the chip after the run. A unit passes only when the CRC32 of both areas read back equals
// the generated one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceSession.h"
#include "state/DataList.h"

namespace ktp {

// `count` serials from `start` on: its trailing digits count up and keep their width
// ("SN0009" gives "SN0010"). Nothing, with the reason in `why`, when `start` ends in no digit,
// `count` is below 1 or the digits would need more width.
std::optional<std::vector<std::string>> CountSerials(std::string_view start, int count,
                                                     std::string& why);

// One serial per line of `text`; empty lines (and trailing blanks and CRs) are skipped.
std::vector<std::string> SerialsOfText(std::string_view text);

// Why `serial` cannot be the Billboard serial string, or empty: it is empty, longer than 12
// characters, holds a character other than printable ASCII, or its descriptor fails the CRC16
// check (which logs the piece on `page`).
std::string SerialProblem(DataList& page, std::string_view serial);

// Sets the value of the project's Billboard serial string command (identifier 0x42). False
// when the project has none.
bool SetBillboardSerial(DataList& page, const std::string& serial);

struct UnitResult {
    bool passed = false;
    std::array<uint32_t, 2> generated{};
    std::optional<std::array<uint32_t, 2>> readBack;  // nothing when the read-back failed
    double seconds = 0;                               // the whole unit
    double programSeconds = 0;                        // programming alone
};

// Generates the page's customer data for `serial`, programs it on the calling thread and then
// reads both areas from the chip. The driver must be open.
UnitResult ProduceUnit(DataList& page, DeviceSession& session, const std::string& serial);

// The results file: CSV, one row per unit, appended and flushed to the disk row by row, never
// truncated. The header row is written only into an empty file. The area CRCs are the ones
// read back (empty when the read-back failed), then the generated ones.
inline constexpr std::string_view kResultsHeader =
    "time,serial,result,area0_crc32,area1_crc32,generated_area0_crc32,generated_area1_crc32,"
    "seconds";
class ResultsFile {
  public:
    // Opens (or creates) the file for appending; false with the reason when it cannot be
    // written.
    bool Open(const std::filesystem::path& path, std::string& why);
    bool Append(const std::string& serial, const UnitResult& result, std::string& why);

  private:
    bool AppendLine(const std::string& line, std::string& why);
    std::filesystem::path path_;
};

}  // namespace ktp
