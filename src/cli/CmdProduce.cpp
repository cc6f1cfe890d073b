// ktpcli produce: a production run on the chip, one serial number per unit, with a results
// file that keeps one row per unit.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"
#include "cli/DeviceRun.h"
#include "production/Production.h"
#include "project/ProjectFile.h"

namespace ktp::cli {

namespace {

struct ProduceOptions {
    std::string project;
    std::optional<std::string> serialsFile;
    std::optional<std::string> serialStart;
    std::optional<int> count;
    std::optional<std::string> results;
    std::string port = "0";
    bool automatic = false;
    bool keepGoing = false;
};

// The serials the options name; nothing after the message when they cannot be had.
std::optional<std::vector<std::string>> SerialsOf(const Context& context,
                                                  const ProduceOptions& options) {
    if (options.serialsFile) {
        const auto text = ReadFileBytes(context.File(*options.serialsFile));
        if (!text) {
            context.Fail(kFailed, "cannot read serials file '" + *options.serialsFile + "'");
            return std::nullopt;
        }
        auto serials = SerialsOfText(*text);
        if (serials.empty()) {
            context.Fail(kFailed, "serials file '" + *options.serialsFile + "' holds no serial");
            return std::nullopt;
        }
        return serials;
    }
    std::string why;
    auto serials = CountSerials(*options.serialStart, *options.count, why);
    if (!serials)
        context.Fail(kUsage, why);
    return serials;
}

// Waits for Enter before a unit; false when the operator ends the run (q or the input's end).
bool WaitForUnit(Context& context, size_t number, size_t total, const std::string& serial) {
    context.out << Format("Unit %zu of %zu, serial %s: connect it and press Enter (q to stop) ",
                          number, total, serial.c_str())
                << std::flush;
    std::string line;
    if (!std::getline(context.in, line) || line == "q" || line == "q\r") {
        context.out << "\n";
        return false;
    }
    return true;
}

int RunProduce(Context& context, const ProduceOptions& options) {
    if (options.serialsFile.has_value() == (options.serialStart || options.count) ||
        options.serialStart.has_value() != options.count.has_value()) {
        return context.Fail(kUsage,
                            "usage: ktpcli produce PROJECT.xml (--serials FILE | --serial-start "
                            "SERIAL --count N) [--results FILE.csv] [--port 0|1] [--auto] "
                            "[--keep-going]");
    }
    DeviceRun run(context);
    if (!OpenProject(run.page, context.File(options.project)))
        return context.Fail(kFailed, "cannot read project file '" + options.project + "'");
    const auto serials = SerialsOf(context, options);
    if (!serials)
        return options.serialsFile ? kFailed : kUsage;
    // Every serial is checked before the first unit, so that no run stops half way on a typo.
    for (const std::string& serial : *serials) {
        const std::string problem = SerialProblem(run.page, serial);
        if (!problem.empty())
            return context.Fail(kFailed, "serial '" + serial + "' refused: " + problem);
    }
    if (!SetBillboardSerial(run.page, serials->front())) {
        return context.Fail(kFailed, "the project has no Billboard Serial String command");
    }
    ResultsFile results;
    std::string why;
    if (options.results && !results.Open(context.File(*options.results), why))
        return context.Fail(kFailed, why + "; no unit was programmed");
    if (!OpenDriver(context, run, options.port))
        return kFailed;

    size_t passed = 0;
    size_t failed = 0;
    double seconds = 0;
    double programSeconds = 0;
    for (size_t i = 0; i < serials->size(); ++i) {
        const std::string& serial = (*serials)[i];
        if (!options.automatic && !WaitForUnit(context, i + 1, serials->size(), serial))
            break;
        const UnitResult unit = ProduceUnit(run.page, run.session, serial);
        unit.passed ? ++passed : ++failed;
        seconds += unit.seconds;
        programSeconds += unit.programSeconds;
        context.out << "Unit " << serial << ": " << (unit.passed ? "passed" : "FAILED") << "\n";
        if (options.results && !results.Append(serial, unit, why)) {
            context.Fail(kFailed, why + "; the run stops");
            break;
        }
        if (!unit.passed && !options.keepGoing)
            break;
    }
    const size_t total = passed + failed;
    context.out << Format("Passed %zu, failed %zu, total %zu", passed, failed, total);
    if (total < serials->size())
        context.out << Format(" (%zu of %zu serials not run)", serials->size() - total,
                              serials->size());
    context.out << "\n";
    if (total > 0) {
        context.out << Format("Time per unit %.3f s, programming alone %.3f s\n",
                              seconds / static_cast<double>(total),
                              programSeconds / static_cast<double>(total));
    }
    return failed == 0 && total == serials->size() ? kOk : kFailed;
}

}  // namespace

Runner DefineProduce(CLI::App& command) {
    auto options = std::make_shared<ProduceOptions>();
    command.add_option("PROJECT.xml", options->project, "the project of the run")
        ->required()
        ->check(FileName());
    command.add_option("--serials", options->serialsFile, "the serial numbers, one per line")
        ->type_name("FILE")
        ->check(FileName());
    command.add_option("--serial-start", options->serialStart, "the first serial number")
        ->type_name("SERIAL");
    command.add_option("--count", options->count, "how many serials to count up from it")
        ->type_name("N");
    command.add_option("--results", options->results, "the CSV file that rows are appended to")
        ->type_name("FILE.csv")
        ->check(FileName());
    AddPortOption(command, options->port);
    command.add_flag("--auto", options->automatic, "go on to the next unit without waiting");
    command.add_flag("--keep-going", options->keepGoing, "go on after a failed unit");
    command.footer(
        "For each serial: sets it as the project's Billboard serial string, generates, programs\n"
        "and reads both areas' CRC32 back; the unit passes only when they equal the generated\n"
        "ones. Serials come from --serials FILE or count up from --serial-start keeping the\n"
        "width. Every serial is checked first (at most 12 characters, the Billboard CRC16\n"
        "check). Waits for Enter before each unit unless --auto; stops at the first failure\n"
        "unless --keep-going. --results appends one row per unit, never truncating the file.\n"
        "Exit status 0 when every unit passed, 1 otherwise, 2 a wrong command line.");
    return [options](Context& context) { return RunProduce(context, *options); };
}

}  // namespace ktp::cli
