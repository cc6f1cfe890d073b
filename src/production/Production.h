// SPDX-License-Identifier: Apache-2.0
// A production run: one serial number per unit, each unit's customer data generated with its
// serial as the Billboard serial string, programmed, and verified by reading both areas back
// from the chip after the run. A unit passes only when the CRC32 of both areas read back equals
// the generated one. The run's policy and its texts live here; a front end supplies the serials,
// the operator's answers and where the texts go.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceSession.h"
#include "state/DataList.h"

namespace ktp {

// The most units one run takes: far more than a shift programs, and the serials of a run are
// held in memory before the first unit.
inline constexpr int kMaxUnitsPerRun = 100000;
// "the count N is above the limit of 100000 units a run"
std::string CountAboveLimitLine(long long count);

// `count` serials from `start` on: its trailing digits count up and keep their width
// ("SN0009" gives "SN0010"). Nothing, with the reason in `why`, when `start` ends in no digit,
// `count` is below 1 or above kMaxUnitsPerRun, or the digits would need more width.
std::optional<std::vector<std::string>> CountSerials(std::string_view start, int count,
                                                     std::string& why);

// One serial per line of `text`; empty lines (and trailing blanks and CRs) are skipped.
std::vector<std::string> SerialsOfText(std::string_view text);

// The serials of the file at `path`, as SerialsOfText finds them. Nothing, with the reason in
// `why` (naming the file as `name`), when it cannot be read or holds no serial.
std::optional<std::vector<std::string>> SerialsOfFile(const std::filesystem::path& path,
                                                      std::string_view name, std::string& why);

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
    std::string failure;  // why the unit failed (kGenerateFailed, ...); empty when it passed
};

// Generates the page's customer data for `serial`, programs it on the calling thread and then
// reads both areas from the chip. The driver must be open.
UnitResult ProduceUnit(DataList& page, DeviceSession& session, const std::string& serial);

// Why a unit failed, in its row of the results file.
inline constexpr std::string_view kUnitGenerateFailed = "generating failed";
inline constexpr std::string_view kUnitProgramFailed = "programming failed";
inline constexpr std::string_view kUnitReadBackFailed = "read-back failed";
inline constexpr std::string_view kUnitReadBackDiffers = "read-back CRC32 differs";

// The results file: CSV, one row per unit, appended and flushed to the disk row by row, each
// whole or not at all (a partial last row left by an older failure is cut off), never
// truncated otherwise. The header row is written only into an empty file. The area CRCs are
// the ones read back (empty when the read-back failed), then the generated ones; the last
// column says why a unit failed.
inline constexpr std::string_view kResultsHeader =
    "time,serial,result,area0_crc32,area1_crc32,generated_area0_crc32,generated_area1_crc32,"
    "seconds,failure";
// The header of results files written before the failure column: rows appended to such a file
// keep its columns.
inline constexpr std::string_view kResultsHeaderWithoutFailure =
    "time,serial,result,area0_crc32,area1_crc32,generated_area0_crc32,generated_area1_crc32,"
    "seconds";
// Said before a unit whose serial the results file holds already.
inline constexpr const char* kSerialRecordedFormat =
    "Serial %s is in the results file already (%s): it is programmed again.\n";
// The part of a results file read for the serials it holds.
inline constexpr size_t kMaxResultsBytes = 64u << 20;

class ResultsFile {
  public:
    // Opens (or creates) the file for appending and reads which serials it holds; false with
    // the reason when it cannot be written.
    bool Open(const std::filesystem::path& path, std::string& why);
    bool Append(const std::string& serial, const UnitResult& result, std::string& why);
    // The result of the last row for `serial` ("passed", "failed"); empty when it has none.
    std::string Recorded(const std::string& serial) const;

  private:
    bool AppendLine(const std::string& line, std::string& why);
    std::filesystem::path path_;
    bool failureColumn_ = true;
    std::map<std::string, std::string> recorded_;
};

struct ProductionOptions {
    std::vector<std::string> serials;
    std::optional<std::filesystem::path> results;  // the CSV file that rows are appended to
    bool automatic = false;                        // no wait for the operator before a unit
    bool keepGoing = false;                        // go on after a failed unit
};

// How a run reaches its front end.
struct ProductionIo {
    // Text for the operator (prompts, unit verdicts, the summary), line ends included; it must
    // be shown at once, as a prompt waits for an answer.
    std::function<void(std::string_view)> print;
    // The operator's answer to a unit's prompt, one line without its end; nothing when the
    // input has ended.
    std::function<std::optional<std::string>()> answer;
    // Why the run cannot begin or go on.
    std::function<void(const std::string&)> error;
    // Opens the driver once everything is checked; false (after saying why) when there is none.
    std::function<bool()> openDriver;
};

// The whole run on `page` (its project open): every serial is checked and the results file
// opened before the driver, then each unit in turn (after the operator's Enter unless
// automatic) until the serials end, the operator stops, a unit fails (unless keepGoing) or a
// row cannot be written; then the summary. True only when every serial was run and passed.
bool RunProduction(DataList& page, DeviceSession& session, const ProductionOptions& options,
                   const ProductionIo& io);

}  // namespace ktp
