// SPDX-License-Identifier: Apache-2.0
// ktpcli generate, export-text, import-text, inspect: the customer data without a window.
// The paths stand in for the save and open dialogs; relative paths are taken from the
// working folder.
#include <memory>

#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "generate/DecodeRecords.h"
#include "generate/GenerateRun.h"
#include "generate/HexImage.h"
#include "generate/TextExchange.h"
#include "generate/UsbPdRules.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// Input and output of a converting command: one positional path and -o OUT.
struct InOut {
    // Taken relative to the working folder through context.File.
    std::string input;
    std::string output;
    bool fixChecksums = false;  // import-text: rebuild stale record checksums
    bool strict = false;        // generate: refuse a project that breaks a USB PD rule
};

// Adds INPUT and -o OUTPUT, both required, to `command`.
std::shared_ptr<InOut> AddInOut(CLI::App& command, const std::string& input,
                                const std::string& output) {
    // Shared with the runner so that the values CLI11 parses are still there when the command
    // runs.
    auto paths = std::make_shared<InOut>();
    command.add_option(input, paths->input, "the file to read")->required()->check(FileName());
    // AddOutputOption returns the option, so -o can be made required here as well.
    AddOutputOption(command, paths->output, output)->required();
    return paths;
}

// The output path is compared with the input before anything is opened, so a run that would
// overwrite its own input fails first. runMode picks the output: kRunHex for generate, kRunText
// for export-text.
int RunProject(Context& context, const InOut& paths, int runMode) {
    if (OutputIsAnInput(context, context.File(paths.output), {context.File(paths.input)}))
        return kFailed;
    DataList page(context.log, context.workDir, context.dataDir);
    if (!OpenProject(page, context.File(paths.input))) {
        return context.Fail(
            kFailed, "cannot read project file '" + context.File(paths.input).string() + "'");
    }
    // The USB PD check runs for hex output only, and its findings are logged before generation.
    // Warnings never stop the run; errors stop it only with --strict.
    if (runMode == kRunHex) {
        const int errors = ErrorCount(LogUsbPdCheck(page));
        if (paths.strict && errors > 0)
            return context.Fail(kFailed, Format(kStrictRefusalFormat, errors));
    }
    return GenerateCustomerData(page, runMode, context.File(paths.output)) ? kOk : kFailed;
}

// The same guard against overwriting the input, then a text-to-HEX import with no project opened.
int RunImportText(Context& context, const InOut& paths) {
    if (OutputIsAnInput(context, context.File(paths.output), {context.File(paths.input)}))
        return kFailed;
    DataList page(context.log, context.workDir, context.dataDir);
    // Without --fix-checksums, a record whose checksum does not match its bytes is refused instead
    // of rebuilt.
    const StaleChecksums policy =
        paths.fixChecksums ? StaleChecksums::kRebuild : StaleChecksums::kRefuse;
    return ImportText(page, context.File(paths.input), context.File(paths.output), policy)
               ? kOk
               : kFailed;
}

struct InspectOptions {
    std::string file;
    bool json = false;
};

// The file is read up to kMaxCustomerHexBytes. A missing file gets its own message built from
// kFileNotFound and ResultCode::kMissing. Any other failed read maps kTooLarge to
// ResultCode::kTooLarge and everything else to kUnreadable.
int Inspect(Context& context, const InspectOptions& options) {
    const auto path = context.File(options.file);
    const FileContent text = ReadFileWithin(path, kMaxCustomerHexBytes);
    if (text.status == FileContent::kMissing)
        return context.Fail(
            kFailed, "cannot read '" + FullPath(path) + "' (" + std::string(kFileNotFound) + ")",
            options.json, Result(ResultCode::kMissing, ""));
    if (!text)
        return context.Fail(kFailed, text.why, options.json,
                            Result(text.status == FileContent::kTooLarge ? ResultCode::kTooLarge
                                                                         : ResultCode::kUnreadable,
                                   ""));
    // InspectReport sets `sound`, so the text report is built even when JSON is printed, because
    // the exit status depends on it.
    bool sound = false;
    const CustomerImage image = ReadCustomerHex(text.bytes);
    const std::string report = InspectReport(image, &sound);
    // The JSON form also takes the shipped option labels from the working and data folders; the
    // text form prints the file's full path before the report.
    if (options.json)
        context.out << DumpJson(InspectJson(image, FullPath(path), sound,
                                            ShippedOptionLabels(context.workDir, context.dataDir)));
    else
        context.out << "File: " << FullPath(path) << "\n" << report;
    // The status follows soundness alone: a file that decodes but is not sound still gives
    // kFailed.
    return sound ? kOk : kFailed;
}

// As with check, Inspect gets the Context that WithJsonOutput passes in.
int RunInspect(Context& context, const InspectOptions& options) {
    return WithJsonOutput(context, options.json,
                          [&](Context& run) { return Inspect(run, options); });
}

}  // namespace

// The --strict flag writes into the same InOut that RunProject reads.
Runner DefineGenerate(CLI::App& command) {
    const auto paths = AddInOut(command, "PROJECT.xml", "OUT.hex");
    command.add_flag("--strict", paths->strict,
                     "write nothing when the project breaks a USB PD rule (an error of check)");
    command.footer(
        "Opens the project and generates its customer data as an Intel HEX file (the File\n"
        "menu's \"Genarate Hex\"). The findings of the USB PD check are printed first; errors\n"
        "stop the run only with --strict.");
    // generate and export-text share RunProject and differ only in the mode they pass.
    return [paths](Context& context) { return RunProject(context, *paths, kRunHex); };
}

Runner DefineExportText(CLI::App& command) {
    const auto paths = AddInOut(command, "PROJECT.xml", "OUT.txt");
    command.footer(
        "Opens the project and writes its customer data rows as an editable text file (the\n"
        "File menu's \"Export Text\").");
    // No USB PD check runs in this mode, since RunProject checks only for kRunHex.
    return [paths](Context& context) { return RunProject(context, *paths, kRunText); };
}

// import-text reads IN.txt in place of a project file; --fix-checksums sets the policy that
// RunImportText passes on.
Runner DefineImportText(CLI::App& command) {
    const auto paths = AddInOut(command, "IN.txt", "OUT.hex");
    command.add_flag("--fix-checksums", paths->fixChecksums,
                     "write the checksum its bytes need into each record whose checksum does "
                     "not match");
    command.footer(
        "Reads a text file of customer data rows (exported, possibly edited), recomputes every\n"
        "HEX line checksum and both area CRC32s and writes an Intel HEX file (the File menu's\n"
        "\"Import Text\"). A record whose own checksum no longer matches its bytes is reported\n"
        "with the value it needs, and nothing is written unless --fix-checksums is given.");
    return [paths](Context& context) { return RunImportText(context, *paths); };
}

Runner DefineInspect(CLI::App& command) {
    auto options = std::make_shared<InspectOptions>();
    command.add_option("FILE.hex", options->file, "the customer HEX file")
        ->required()
        ->check(FileName());
    command.add_flag("--json", options->json, "print the records and fields as JSON");
    command.footer(
        "Reads a customer HEX file (generated, or read back from a chip) and prints every\n"
        "customer record decoded: address, identifier, length and checksum; PDOs in volts,\n"
        "amperes and watts with their flags; VDOs, SVIDs, Billboard strings and setting words\n"
        "field by field; each area's CRC32 computed and stored. With --json:\n"
        "an object with \"file\", \"sound\", \"problems\" (every file problem, failed record\n"
        "checksum and area CRC32) and \"areas\", each area with its \"records\" (address,\n"
        "identifier, length, checksum, kind, objects with their word and fields: value in its\n"
        "unit, unit, text and raw bits) and \"crc32\"; docs/json-output.md describes every key.");
    // The runner holds the shared options, so the parsed path and --json flag are read when it
    // runs.
    return [options](Context& context) { return RunInspect(context, *options); };
}

}  // namespace ktp::cli
