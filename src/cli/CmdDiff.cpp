// SPDX-License-Identifier: Apache-2.0
// ktpcli diff: what tells two sets of customer data apart, decoded as inspect decodes them.
#include <memory>
#include <optional>
#include <string_view>

#include "cli/DeviceRun.h"
#include "generate/DiffSources.h"

namespace ktp::cli {

namespace {

struct DiffOptions {
    std::string a;
    std::string b;
    std::string port = "0";
};

// diff's own statuses: 0 equal, 1 different, 2 trouble (a file that cannot be compared).
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

// The word that names the chip as a side; a file of that name is given as ./chip.
constexpr std::string_view kChipWord = "chip";

// One side: the chip read back through the driver, or a file recognised by its content.
std::optional<DiffSource> LoadSide(Context& context, const std::string& side,
                                   const std::string& port) {
    if (side == kChipWord) {
        DeviceRun run(context);
        const auto areas = ReadChip(context, run, port);
        if (!areas)
            return std::nullopt;
        return SourceOfAreaBytes("chip", *areas);
    }
    std::string why;
    auto source = LoadDiffSource(side, context.workDir, why, context.dataDir);
    if (!source)
        context.Fail(kTrouble, why);
    return source;
}

int RunDiff(Context& context, const DiffOptions& options) {
    const auto a = LoadSide(context, options.a, options.port);
    if (!a)
        return kTrouble;
    const auto b = LoadSide(context, options.b, options.port);
    if (!b)
        return kTrouble;
    const std::vector<std::string> lines = DiffSources(*a, *b);
    for (const std::string& line : lines)
        context.out << line << "\n";
    return lines.empty() ? kOk : kDifferent;
}

}  // namespace

Runner DefineDiff(CLI::App& command) {
    auto options = std::make_shared<DiffOptions>();
    command.add_option("A", options->a, "a project, customer HEX file, text export or chip")
        ->required()
        ->check(FileName());
    command.add_option("B", options->b, "the same, to compare with A")
        ->required()
        ->check(FileName());
    AddPortOption(command, options->port);
    command.footer(
        "Compares the customer data of A and B, each a project, a customer HEX file or a text\n"
        "export, recognised by its content, or the word chip: the chip's customer areas read\n"
        "back through the driver on --port (a file named chip is given as ./chip). Prints one\n"
        "line per difference, record by record and field by field as inspect decodes them\n"
        "(\"A -> B\"); two projects are compared by their tree as well, and a reordered tree\n"
        "that generates the same data is reported as \"same data, different order\".");
    return [options](Context& context) { return RunDiff(context, *options); };
}

}  // namespace ktp::cli
