// SPDX-License-Identifier: Apache-2.0
// ktpcli produce: a production run on the chip, one serial number per unit, with a results
// file that keeps one row per unit. The run and its texts are the core's; this reads the options
// and connects the run to the terminal.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/DeviceRun.h"
#include "production/Production.h"
#include "project/ProjectFile.h"

namespace ktp::cli {

namespace {

// The serial sources and the results file are optional so their presence can be tested. The count
// is optional<int> and is parsed as a number by CLI11.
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
    // A serials file is used when given. Otherwise counting dereferences serialStart and count,
    // which is only valid because RunProduce has checked that both are present.
    std::string why;
    auto serials = options.serialsFile ? SerialsOfFile(context.File(*options.serialsFile),
                                                       *options.serialsFile, why)
                                       : CountSerials(*options.serialStart, *options.count, why);
    if (!serials)
        context.Fail(options.serialsFile ? kFailed : kUsage, why);
    return serials;
}

int RunProduce(Context& context, const ProduceOptions& options) {
    // Exactly one source is accepted: a serials file, or start and count together. --serials with
    // --count gives true == true, and so does --serials with --serial-start; --serial-start alone
    // passes the first test but fails the second; nothing at all gives false == false. Each of
    // these prints usage.
    if (options.serialsFile.has_value() == (options.serialStart || options.count) ||
        options.serialStart.has_value() != options.count.has_value()) {
        return context.Fail(kUsage,
                            "usage: ktpcli produce PROJECT.xml (--serials FILE | --serial-start "
                            "SERIAL --count N) [--results FILE.csv] [--port 0|1] [--auto] "
                            "[--keep-going]");
    }
    DeviceRun run(context);
    // The project is opened before the serials are read, so a bad project is reported first.
    if (!OpenProject(run.page, context.File(options.project)))
        return context.Fail(kFailed, "cannot read project file '" + options.project + "'");
    auto serials = SerialsOf(context, options);
    if (!serials)
        return options.serialsFile ? kFailed : kUsage;

    ProductionOptions production;
    production.serials = std::move(*serials);
    if (options.results)
        production.results = context.File(*options.results);
    production.automatic = options.automatic;
    production.keepGoing = options.keepGoing;
    ProductionIo io;
    // Flushed so that each text is shown before the run waits on input.
    io.print = [&context](std::string_view text) { context.out << text << std::flush; };
    // Reads one line per call; at the end of the input it returns nullopt, which RunProduction
    // receives.
    io.answer = [&context]() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(context.in, line))
            return std::nullopt;
        return line;
    };
    // The status given to Fail is not used here; RunProduction's result decides the exit status.
    io.error = [&context](const std::string& why) { context.Fail(kFailed, why); };
    // Captures the run and options by reference, which is valid because RunProduction returns
    // before this function does; RunProduction decides when the driver is opened.
    io.openDriver = [&] { return OpenDriver(context, run, options.port); };
    return RunProduction(run.page, run.session, production, io) ? kOk : kFailed;
}

}  // namespace

// --serials, --serial-start and --count are neither required nor exclusive here; RunProduce checks
// how they combine.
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
    // These two flags set production.automatic and production.keepGoing.
    command.add_flag("--auto", options->automatic, "go on to the next unit without waiting");
    command.add_flag("--keep-going", options->keepGoing, "go on after a failed unit");
    command.footer(
        "For each serial: sets it as the project's Billboard serial string, generates, programs\n"
        "and reads both areas' CRC32 back; the unit passes only when they equal the generated\n"
        "ones. Serials come from --serials FILE or count up from --serial-start keeping the\n"
        "width. Every serial is checked first (at most 12 characters, the Billboard CRC16\n"
        "check). Waits for Enter before each unit unless --auto; stops at the first failure\n"
        "unless --keep-going. --results appends one row per unit, never truncating the file.");
    return [options](Context& context) { return RunProduce(context, *options); };
}

}  // namespace ktp::cli
