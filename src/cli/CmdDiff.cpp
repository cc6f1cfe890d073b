// ktpcli diff: what tells two sets of customer data apart, decoded as inspect decodes them.
#include <memory>

#include "cli/Commands.h"
#include "generate/DiffSources.h"

namespace ktp::cli {

namespace {

struct DiffOptions {
    std::string a;
    std::string b;
};

// diff's own statuses: 0 equal, 1 different, 2 trouble (a file that cannot be compared).
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

int RunDiff(Context& context, const DiffOptions& options) {
    std::string why;
    const auto a = LoadDiffSource(options.a, context.workDir, why);
    if (!a)
        return context.Fail(kTrouble, why);
    const auto b = LoadDiffSource(options.b, context.workDir, why);
    if (!b)
        return context.Fail(kTrouble, why);
    const std::vector<std::string> lines = DiffSources(*a, *b);
    for (const std::string& line : lines)
        context.out << line << "\n";
    return lines.empty() ? kOk : kDifferent;
}

}  // namespace

Runner DefineDiff(CLI::App& command) {
    auto options = std::make_shared<DiffOptions>();
    command.add_option("A", options->a, "a project, customer HEX file or text export")
        ->required()
        ->check(FileName());
    command.add_option("B", options->b, "the same, to compare with A")
        ->required()
        ->check(FileName());
    command.footer(
        "Compares the customer data of A and B, each a project, a customer HEX file or a text\n"
        "export, recognised by its content. Prints one line per difference, record by record\n"
        "and field by field as inspect decodes them (\"A -> B\"); two projects are compared by\n"
        "their tree as well, and a reordered tree that generates the same data is reported as\n"
        "\"same data, different order\". Exit status 0 equal, 1 different, 2 trouble.");
    return [options](Context& context) { return RunDiff(context, *options); };
}

}  // namespace ktp::cli
