// SPDX-License-Identifier: Apache-2.0
// ktpcli check: the USB PD rules of a project, as the window reports them, or of the records
// of a customer HEX file.
#include <memory>

#include "base/InputLimits.h"
#include "base/TextFile.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "generate/DiffSources.h"
#include "generate/UsbPdRules.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// Filled in by CLI11 when the command line is parsed, through the shared pointer that DefineCheck
// creates.
struct CheckOptions {
    std::string project;
    bool json = false;
};

// The warning count is the total minus the errors, so every finding that is not an error counts as
// a warning: 5 findings with 2 errors give "errors": 2 and "warnings": 3. Each finding carries its
// index twice, as the text "#" + index under "item" and as a number under "index".
nlohmann::ordered_json FindingsJson(const std::string& project,
                                    const std::vector<Finding>& findings) {
    nlohmann::ordered_json json;
    json["project"] = project;
    const int errors = ErrorCount(findings);
    json["errors"] = errors;
    json["warnings"] = static_cast<int>(findings.size()) - errors;
    json["findings"] = nlohmann::ordered_json::array();
    for (const Finding& f : findings) {
        json["findings"].push_back(
            {{"rule", f.rule},
             {"severity", f.severity == Severity::kError ? "error" : "warning"},
             {"item", "#" + std::to_string(f.index)},
             {"index", f.index},
             {"command", f.command},
             {"parameter", f.parameter},
             {"message", f.message}});
    }
    return json;
}

// The file is first read up to kMaxCustomerHexBytes. Only when that read succeeds and the content
// is recognised as a customer HEX file is it checked by its records. In every other case,
// including a file too large for that read, it is opened as a project. Only error findings make
// the status kFailed; warnings alone still give kOk.
int Check(Context& context, const CheckOptions& options) {
    DataList page(context.log, context.workDir, context.dataDir);
    const auto path = context.File(options.project);
    std::vector<Finding> findings;
    // A customer HEX file is checked by its records, as a chip would get them.
    if (const FileContent hex = ReadFileWithin(path, kMaxCustomerHexBytes);
        hex && RecogniseFileKind(hex.bytes) == FileKind::kCustomerHex) {
        // Holds the reason that goes into the failure message when CheckCustomerHex returns no
        // findings.
        std::string why;
        auto found = CheckCustomerHex(page, hex.bytes, why);
        if (!found)
            return context.Fail(kFailed, "'" + FullPath(path) + "': " + why);
        findings = std::move(*found);
    } else if (const Result opened = OpenProjectArgument(page, path); !opened) {
        return context.Fail(kFailed, "cannot read project file '" + options.project + "'",
                            options.json, opened);
    } else {
        findings = CheckUsbPdRules(page);
    }
    if (options.json) {
        // The JSON names the full path, while the text failure message above names the argument as
        // it was given.
        context.out << DumpJson(FindingsJson(FullPath(path), findings));
    } else {
        for (const Finding& finding : findings)
            context.out << FindingLine(finding) << "\n";
        context.out << FindingsSummary(findings) << "\n";
    }
    return ErrorCount(findings) > 0 ? kFailed : kOk;
}

// Check runs with the Context that WithJsonOutput hands to the lambda (`run`), not with the outer
// one.
int RunCheck(Context& context, const CheckOptions& options) {
    return WithJsonOutput(context, options.json, [&](Context& run) { return Check(run, options); });
}

}  // namespace

// The options sit behind a shared pointer because CLI11 writes into them during parsing, and the
// returned runner keeps the same pointer so it can read the parsed values later.
Runner DefineCheck(CLI::App& command) {
    auto options = std::make_shared<CheckOptions>();
    command.add_option("PROJECT.xml", options->project, "the project file, or a customer HEX file")
        ->required()
        ->check(FileName());
    command.add_flag("--json", options->json, "print the findings as JSON");
    command.footer(
        "Checks the project against the USB PD rules (see the README's table of rules) and\n"
        "prints one line per finding: its severity, rule, command, parameter and message.\n"
        "Nothing is changed. The window shows the same findings after each edit, and generate\n"
        "prints them before it writes. A customer HEX file (generate's output, or read-config's)\n"
        "is checked by its records as a chip gets them; the commands are named by the records\n"
        "(\"Source power data objects at 0x1E000/PDO 1\") and a file that inspect does not call\n"
        "sound is refused.");
    // The lambda holds a copy of the shared pointer, which keeps the options alive for as long as
    // the runner exists.
    return [options](Context& context) { return RunCheck(context, *options); };
}

}  // namespace ktp::cli
