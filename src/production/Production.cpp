// SPDX-License-Identifier: Apache-2.0
#include "production/Production.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/Text.h"
#include "base/TextFile.h"
#include "device/ChipReadback.h"
#include "device/FlashUpdate.h"
#include "device/ServiceOperations.h"
#include "generate/BillboardString.h"
#include "generate/GenerateRun.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"
#include "state/RecordTable.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ktp {

namespace {

using Seconds = std::chrono::duration<double>;

// Only the ASCII characters '0' to '9' count as digits here, whatever the locale.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The CRC32 of area 0 and then area 1. The results rows and the pass test in ProduceUnit both rely
// on this order.
std::array<uint32_t, 2> CrcsOf(const ChipAreas& areas) {
    std::array<uint32_t, 2> crcs{};
    for (size_t area = 0; area < 2; ++area) {
        crcs[area] = AreaCrc(ChipArea(areas, area));
    }
    return crcs;
}

// The fields of one CSV line, quoted ones unquoted.
std::vector<std::string> CsvFields(std::string_view line) {
    // Starts with one empty field, so an empty line gives one empty field and a line with n
    // unquoted commas gives n+1 fields.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes, a doubled quote stands for one literal quote: the text "a""b" reads as
        // a"b.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            // A lone quote only switches quoting on or off and is never kept, even in the middle
            // of a field.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text) {
    // A field with no separator, quote or line end is written as it is, unquoted.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        // Each quote is doubled, so a"b is written as "a""b", which CsvFields reads back as a"b.
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    // The formatted time, such as 2000-01-01T00:00:00Z, takes 20 characters plus the terminating
    // nul, well within 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::string CountAboveLimitLine(long long count) {
    return Format("the count %lld is above the limit of %d units a run", count, kMaxUnitsPerRun);
}

std::optional<std::vector<std::string>> CountSerials(std::string_view start, int count,
                                                     std::string& why) {
    // Counts the trailing digits from the end: "SN0009" gives 4, and "SN" gives 0.
    size_t digits = 0;
    while (digits < start.size() && IsDigit(start[start.size() - 1 - digits]))
        ++digits;
    if (digits == 0) {
        why = "the first serial '" + std::string(start) + "' does not end in digits";
        return std::nullopt;
    }
    if (count < 1) {
        why = "the count must be at least 1";
        return std::nullopt;
    }
    if (count > kMaxUnitsPerRun) {
        why = CountAboveLimitLine(count);
        return std::nullopt;
    }
    // The digits stay as text and are raised character by character, so their width and leading
    // zeros are kept.
    const std::string_view prefix = start.substr(0, start.size() - digits);
    std::string number(start.substr(start.size() - digits));
    std::vector<std::string> serials;
    // The first serial is `start` itself; each later one is the previous one plus one.
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // Counts up in place; a carry out of the first digit would need more width.
            size_t at = number.size();
            // Trailing nines become zeros and the digit before them goes up: "0099" becomes
            // "0100".
            while (at > 0 && number[at - 1] == '9')
                number[--at] = '0';
            // Every digit was a nine: "SN99" with a count of 2 would need "SN100", which is wider,
            // so the whole list is refused.
            if (at == 0) {
                why = Format("%d serials from '%s' do not fit in %zu digits", count,
                             std::string(start).c_str(), digits);
                return std::nullopt;
            }
            ++number[at - 1];
        }
        serials.push_back(std::string(prefix) + number);
    }
    return serials;
}

std::vector<std::string> SerialsOfText(std::string_view text) {
    std::vector<std::string> serials;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        // Only trailing CR, space and tab are cut. Leading blanks stay in the serial.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty())
            serials.emplace_back(line);
        // For the last line without a newline, end equals the size, so from goes past the end and
        // the loop stops.
        from = end + 1;
    }
    return serials;
}

std::optional<std::vector<std::string>> SerialsOfFile(const std::filesystem::path& path,
                                                      std::string_view name, std::string& why) {
    const auto text = ReadFileBytes(path);
    if (!text) {
        why = "cannot read serials file '" + std::string(name) + "'";
        return std::nullopt;
    }
    auto serials = SerialsOfText(*text);
    if (serials.empty()) {
        why = "serials file '" + std::string(name) + "' holds no serial";
        return std::nullopt;
    }
    // The limit is checked on the lines found, after the whole file has been read.
    if (serials.size() > static_cast<size_t>(kMaxUnitsPerRun)) {
        why = Format("serials file '%s' holds %zu serials, above the limit of %d units a run",
                     std::string(name).c_str(), serials.size(), kMaxUnitsPerRun);
        return std::nullopt;
    }
    return serials;
}

std::string SerialProblem(DataList& page, std::string_view serial) {
    // The checks run in order, so the reason given is the first one that applies.
    if (serial.empty())
        return "an empty serial";
    if (serial.size() > kMaxShortStringChars) {
        return Format("longer than %zu characters", kMaxShortStringChars);
    }
    for (char c : serial) {
        if (c < 0x20 || c > 0x7E)
            return "a character other than printable ASCII";
    }
    // The CRC check changes the page's generate state. It is saved and restored, so probing a
    // serial leaves generation as it was.
    const GenerateState saved = page.generate;
    const bool abnormal = CheckStringCrc(page, BuildStringDescriptor(serial));
    page.generate = saved;
    // An empty string means the serial is accepted.
    return abnormal ? "its descriptor fails the Billboard CRC16 check" : "";
}

bool SetBillboardSerial(DataList& page, const std::string& serial) {
    bool found = false;
    // Every item but the root is visited, and every command with the serial string identifier gets
    // the value, not just the first one found.
    for (ItemId item : page.tree.AllItems()) {
        if (item == page.rootItem)
            continue;
        const int index = page.tree.Data(item);
        // The command's identifier is stored as hex text and is read back as a number before the
        // comparison.
        if (ReadHex(page.commands.Get(index).identifier()) == record::kSerialString) {
            page.values.Set(index, 2, serial);
            found = true;
        }
    }
    return found;
}

UnitResult ProduceUnit(DataList& page, DeviceSession& session, const std::string& serial) {
    const auto begin = std::chrono::steady_clock::now();
    UnitResult result;
    // Each return path goes through finish, so the total time is stamped whichever stage ends the
    // unit.
    auto finish = [&] {
        result.seconds = Seconds(std::chrono::steady_clock::now() - begin).count();
        return result;
    };
    page.AppendLog("Unit " + serial + " ...\r\n");
    // The failure is set before each stage, so an early return carries the reason of the stage
    // that failed.
    result.failure = kUnitGenerateFailed;
    if (!SetBillboardSerial(page, serial) || !BuildCustomerData(page))
        return finish();
    // The CRCs are taken from the image parsed back out of the hex lines just generated, which are
    // the lines handed to programming.
    const CustomerImage generated = ReadCustomerHex(HexFileText(page.hexLines));
    ChipAreas expected;
    std::copy(generated.bytes.begin(), generated.bytes.end(), expected.begin());
    result.generated = CrcsOf(expected);

    // The programming time covers the preparation and the flash update only, not generating or
    // reading back.
    const auto programBegin = std::chrono::steady_clock::now();
    PrepareProgramming(page.log, page.hexLines, page.device, session);
    const Result programmed = RunFlashUpdate(session, MakeFlashJob(page.device), page.log);
    result.programSeconds = Seconds(std::chrono::steady_clock::now() - programBegin).count();
    result.failure = kUnitProgramFailed;
    if (!programmed)
        return finish();
    // The verdict is taken from what the chip holds once the run is over: the pages the run's
    // verification saw can differ from it after a link fault or a later write.
    const auto areas =
        ReadCustomerAreas(page.log, session, static_cast<uint8_t>(page.device.SelectedPort),
                          static_cast<uint8_t>(page.device.Slave_ID1()));
    result.failure = kUnitReadBackFailed;
    if (!areas)
        return finish();
    result.readBack = CrcsOf(*areas);
    // Both areas must match. Either CRC differing fails the unit.
    result.passed = *result.readBack == result.generated;
    result.failure = result.passed ? std::string_view() : kUnitReadBackDiffers;
    if (!result.passed) {
        page.AppendLog(Format("Read back CRC32 %.8x %.8x, generated %.8x %.8x.\r\n",
                              (*result.readBack)[0], (*result.readBack)[1], result.generated[0],
                              result.generated[1]));
    }
    return finish();
}

bool ResultsFile::Open(const std::filesystem::path& path, std::string& why) {
    // Every field is reset, so one object can be opened again on another file.
    path_ = path;
    recorded_.clear();
    failureColumn_ = true;
    std::error_code error;
    // A file that is missing, of size zero, or whose existence or size query sets an error counts
    // as empty and gets the header row.
    const bool empty = !std::filesystem::exists(path, error) ||
                       std::filesystem::file_size(path, error) == 0 || error;
    if (!empty) {
        // Only as much as a results file of a long production holds is looked through.
        const FileContent content = ReadFileWithin(path, kMaxResultsBytes);
        bool first = true;
        ForEachLine(content.bytes, [&](std::string_view line) {
            // A CR is removed first, so the old-header test and the last field also match files
            // with CRLF line ends.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // Only the first line is tested. A file with the old header keeps getting rows without
            // the failure column.
            if (first && line == kResultsHeaderWithoutFailure)
                failureColumn_ = false;
            first = false;
            const std::vector<std::string> fields = CsvFields(line);
            // The header's third field is "result", so it is skipped. A later row for a serial
            // overwrites an earlier one, which leaves the last row's result.
            if (fields.size() >= 3 && (fields[2] == "passed" || fields[2] == "failed"))
                recorded_[fields[1]] = fields[2];
        });
    }
    // An empty line still proves that the file can be written, and adds nothing to it.
    return AppendLine(empty ? std::string(kResultsHeader) + "\n" : std::string(), why);
}

std::string ResultsFile::Recorded(const std::string& serial) const {
    const auto found = recorded_.find(serial);
    return found == recorded_.end() ? std::string() : found->second;
}

bool ResultsFile::Append(const std::string& serial, const UnitResult& result, std::string& why) {
    // With no read-back, the lone comma leaves both read-back CRC columns empty.
    const std::string readBack =
        result.readBack ? Format("%.8x,%.8x", (*result.readBack)[0], (*result.readBack)[1])
                        : std::string(",");
    // The columns are in the order of kResultsHeader: time, serial, result, the two read-back
    // CRCs, the two generated CRCs, then the seconds with three decimals.
    std::string line =
        UtcNow() + "," + CsvField(serial) + "," + (result.passed ? "passed" : "failed") + "," +
        readBack + "," +
        Format("%.8x,%.8x,%.3f", result.generated[0], result.generated[1], result.seconds);
    if (failureColumn_)
        line += "," + CsvField(result.failure);
    if (!AppendLine(line + "\n", why))
        return false;
    // The map is updated only once the row is on the disk, so Recorded never reports a row that
    // failed to be written.
    recorded_[serial] = result.passed ? "passed" : "failed";
    return true;
}

bool ResultsFile::AppendLine(const std::string& line, std::string& why) {
    // Each row goes in whole and synced, so that it survives a crash or a pulled plug right
    // after the unit, and a full disk leaves no half row for the next one to glue onto.
    std::string error;
    if (AppendWholeLine(path_, line, error))
        return true;
    why = "cannot append to '" + path_.string() + "': " + error;
    return false;
}

namespace {

// The callbacks a front end left out do nothing; a missing answer ends the run as the end of
// the input does, and a missing driver opener counts as no driver.
void Print(const ProductionIo& io, std::string_view text) {
    if (io.print)
        io.print(text);
}

void Error(const ProductionIo& io, const std::string& why) {
    if (io.error)
        io.error(why);
}

// Asks for the unit; false when the operator ends the run (q or the input's end).
bool WaitForUnit(const ProductionIo& io, size_t number, size_t total, const std::string& serial) {
    Print(io, Format("Unit %zu of %zu, serial %s: connect it and press Enter (q to stop) ", number,
                     total, serial.c_str()));
    // A front end that gives no answer callback ends the run at the first prompt, as the end of
    // the input would.
    const std::optional<std::string> line = io.answer ? io.answer() : std::nullopt;
    // "q\r" is also accepted, for input whose line ends keep their CR.
    if (!line || *line == "q" || *line == "q\r") {
        Print(io, "\n");
        return false;
    }
    return true;
}

}  // namespace

bool RunProduction(DataList& page, DeviceSession& session, const ProductionOptions& options,
                   const ProductionIo& io) {
    const std::vector<std::string>& serials = options.serials;
    // An empty list is refused before anything is touched.
    if (serials.empty()) {
        Error(io, "no serial to produce");
        return false;
    }
    // Every serial is checked before the first unit, so that no run stops half way on a typo.
    for (const std::string& serial : serials) {
        const std::string problem = SerialProblem(page, serial);
        if (!problem.empty()) {
            Error(io, "serial '" + serial + "' refused: " + problem);
            return false;
        }
    }
    // Setting the first serial here proves the project has the command before the results file or
    // the driver is opened.
    if (!SetBillboardSerial(page, serials.front())) {
        Error(io, "the project has no Billboard Serial String command");
        return false;
    }
    ResultsFile results;
    std::string why;
    // The results file is opened before the driver, so an unwritable file stops the run with no
    // unit programmed.
    if (options.results && !results.Open(*options.results, why)) {
        Error(io, why + "; no unit was programmed");
        return false;
    }
    // A missing or failing driver opener ends the run with no summary. The opener itself says why.
    if (!io.openDriver || !io.openDriver())
        return false;

    size_t passed = 0;
    size_t failed = 0;
    double seconds = 0;
    double programSeconds = 0;
    for (size_t i = 0; i < serials.size(); ++i) {
        const std::string& serial = serials[i];
        if (options.results) {
            // A serial the file already holds is only announced, then programmed again.
            if (const std::string earlier = results.Recorded(serial); !earlier.empty())
                Print(io, Format(kSerialRecordedFormat, serial.c_str(), earlier.c_str()));
        }
        // The prompt numbers units from 1: the first of three is shown as "Unit 1 of 3".
        if (!options.automatic && !WaitForUnit(io, i + 1, serials.size(), serial))
            break;
        const UnitResult unit = ProduceUnit(page, session, serial);
        unit.passed ? ++passed : ++failed;
        seconds += unit.seconds;
        programSeconds += unit.programSeconds;
        Print(io, "Unit " + serial + ": " + (unit.passed ? "passed" : "FAILED") + "\n");
        // A row that cannot be written stops the run after the unit has been counted, so the
        // summary still includes it.
        if (options.results && !results.Append(serial, unit, why)) {
            Error(io, why + "; the run stops");
            break;
        }
        if (!unit.passed && !options.keepGoing)
            break;
    }
    const size_t total = passed + failed;
    std::string summary = Format("Passed %zu, failed %zu, total %zu", passed, failed, total);
    // Serials never reached are shown as the gap between the list and the units run: 2 run of 5
    // adds "(3 of 5 serials not run)".
    if (total < serials.size()) {
        summary += Format(" (%zu of %zu serials not run)", serials.size() - total, serials.size());
    }
    summary += "\n";
    // The times are averaged only when a unit ran, which avoids dividing by zero.
    if (total > 0) {
        summary += Format("Time per unit %.3f s, programming alone %.3f s\n",
                          seconds / static_cast<double>(total),
                          programSeconds / static_cast<double>(total));
    }
    Print(io, summary);
    // A stop by the operator or by a row that could not be written leaves serials unrun, so the
    // run returns false even with no failed unit.
    return failed == 0 && total == serials.size();
}

}  // namespace ktp
