// SPDX-License-Identifier: Apache-2.0
#include "cli/Cli.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <sstream>
#include <string_view>

#include "base/TextFile.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "config/Catalogue.h"
#include "project/ProjectFile.h"

#ifndef KTP_VERSION
// This is the version that --version and the help title print when the build defines none.
#define KTP_VERSION "0"
#endif

namespace ktp::cli {

namespace {

// Each entry ties a command name to its define function. RunCommandLine calls that function once
// per run to add the command's options to its subcommand, and keeps the Runner it returns to
// execute after parsing.
struct CommandEntry {
    std::string_view name;
    std::string_view summary;  // one line in `ktpcli --help`
    Runner (*define)(CLI::App&);
    std::string_view statuses;  // the end of its --help: what its exit statuses mean
};

// One scheme for every command but diff: 0 success, 1 the operation failed, 2 the command line
// was wrong. A device command without its driver has failed like any other.
constexpr std::string_view kFileStatuses =
    "Exit status: 0 success, 1 the operation failed (nothing is written then),\n"
    "2 the command line was wrong.";
// This text is shared by every device command without its own wording. read-config, produce and
// diff each spell out their own statuses.
constexpr std::string_view kDeviceStatuses =
    "Exit status: 0 success, 1 the operation failed (no programming driver, a chip that does\n"
    "not answer, a check that fails), 2 the command line was wrong.";

// Every command, in the order `ktpcli --help` lists them.
constexpr CommandEntry kCommands[] = {
    {"new", "Create a project from a model's default list", DefineNew, kFileStatuses},
    {"show", "Print a project's command tree and values", DefineShow, kFileStatuses},
    {"check", "Check a project or a customer HEX file against the USB PD rules", DefineCheck,
     "Exit status: 0 no errors (warnings are printed), 1 errors, or a project that cannot be\n"
     "read, 2 the command line was wrong."},
    {"set", "Set one value of a project as a user does in the window", DefineSet,
     "Exit status: 0 the value is set (or was already), 1 the window would not take it (the\n"
     "file stays as it was), 2 the command line was wrong."},
    {"add", "Add a numbered sub-item below a command, as the Add button does", DefineAdd,
     "Exit status: 0 added, 1 the window would not add it (the file stays as it was),\n"
     "2 the command line was wrong."},
    {"remove", "Remove a numbered sub-item and renumber the rest, as the Remove button does",
     DefineRemove,
     "Exit status: 0 removed, 1 the window would not remove it (the file stays as it was),\n"
     "2 the command line was wrong."},
    {"generate", "Generate a project's customer data as an Intel HEX file", DefineGenerate,
     kFileStatuses},
    {"export-text", "Write a project's customer data rows as editable text", DefineExportText,
     kFileStatuses},
    {"import-text", "Turn customer data rows in text back into an Intel HEX file", DefineImportText,
     kFileStatuses},
    {"vif", "Write a project's USB-IF Vendor Info File (VIF XML)", DefineVif, kFileStatuses},
    {"vif-import", "Make a new project from a USB-IF Vendor Info File", DefineVifImport,
     kFileStatuses},
    {"inspect", "Decode every customer record of a HEX file", DefineInspect,
     "Exit status: 0 sound, 1 the file is malformed, holds no customer data, or a checksum or\n"
     "CRC32 does not match, 2 the command line was wrong."},
    {"diff", "Show what differs between projects, customer HEX files, text exports or the chip",
     DefineDiff,
     "Exit status, as diff tools have it: 0 no difference, 1 differences, 2 trouble (a file\n"
     "that cannot be read, no programming driver, a chip that does not answer, a wrong\n"
     "command line)."},
    {"program", "Program the chip's flash through the driver that Device.ini names", DefineProgram,
     kDeviceStatuses},
    {"ocm-version", "Start the OCM up and read its firmware version", DefineOcmVersion,
     kDeviceStatuses},
    {"read-crc", "Read the CRC32 of the chip's two customer areas", DefineReadCrc, kDeviceStatuses},
    {"read-config", "Read the chip's customer areas back as a HEX file and decode them",
     DefineReadConfig,
     "Exit status: 0 read and sound, 1 the operation failed (no programming driver, a chip\n"
     "that does not answer, a file that cannot be written, an area that fails its CRC32 or\n"
     "holds no customer data: it is still written), 2 the command line was wrong."},
    {"produce", "Program a production run, one serial number per unit", DefineProduce,
     "Exit status: 0 every unit passed, 1 a unit failed or the run could not start (no\n"
     "programming driver), 2 the command line was wrong."},
    {"dump-regs", "Dump the 256 registers of one slave", DefineDumpRegs, kDeviceStatuses},
};

// This runs only at compile time through the static_assert below. Two entries with one name would
// make both map to runners while CLI11 would take only one of them.
constexpr bool NamesAreUnique() {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        for (size_t j = i + 1; j < std::size(kCommands); ++j) {
            if (kCommands[i].name == kCommands[j].name)
                return false;
        }
    }
    return true;
}
static_assert(NamesAreUnique(), "two commands share a name");

// This test comes before CLI11 parses anything, so an unknown first word gets its own message and
// the usage status.
bool IsCommand(std::string_view word) {
    return std::any_of(std::begin(kCommands), std::end(kCommands),
                       [word](const CommandEntry& entry) { return entry.name == word; });
}

// Prints log texts byte for byte, line ends included, and at once, so that a long flash update
// shows its progress as it goes. When no data folder was found, the reason follows the first
// "No data files avalaible!" on the error output.
class StreamLog : public LogSink {
  public:
    StreamLog(std::ostream& out, std::ostream& err, std::string missingData)
        : out_(out), err_(err), missingData_(std::move(missingData)) {}
    void Append(std::string_view text) override {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        out_.flush();
        // The whole text must equal kNoDataFilesMessage, so the reason is printed only when that
        // message arrives in one Append. Clearing missingData_ makes the reason appear once per
        // run, however often the message repeats.
        if (text == kNoDataFilesMessage && !missingData_.empty()) {
            err_ << "ktpcli: " << missingData_ << "\n";
            missingData_.clear();
        }
    }

  private:
    std::ostream& out_;
    std::ostream& err_;
    std::string missingData_;
};

}  // namespace

// Returning the status lets callers end a command with `return context.Fail(...)`.
int Context::Fail(int status, const std::string& message) const {
    err << "ktpcli: " << message << "\n";
    return status;
}

namespace {

// The log of a command whose output is JSON.
class ErrorOutputLog : public LogSink {
  public:
    // This log writes to the error stream, so the output stream carries nothing but the JSON
    // document.
    explicit ErrorOutputLog(std::ostream& err) : err_(err) {}
    void Append(std::string_view text) override {
        err_.write(text.data(), static_cast<std::streamsize>(text.size()));
        err_.flush();
    }

  private:
    std::ostream& err_;
};

}  // namespace

// With json set, the body gets a copy of the context whose log goes to the error output. The
// streams, folders and input are the same. The copy lives only while the body runs.
int WithJsonOutput(Context& context, bool json, const std::function<int(Context&)>& body) {
    if (!json)
        return body(context);
    ErrorOutputLog log(context.err);
    Context quiet{log, context.out, context.err, context.workDir, context.in, context.dataDir};
    return body(quiet);
}

// Existence is checked first so a missing path or a non-file such as a folder gives its own code
// with empty text, meaning nothing is logged. An error inside exists also reports kMissing.
Result OpenProjectArgument(DataList& page, const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {ResultCode::kMissing, ""};
    if (!std::filesystem::is_regular_file(path, ec))
        return {ResultCode::kUnreadable, ""};
    return OpenProject(page, path);
}

// With json set, the error object goes to the output stream first. The plain message still follows
// on the error stream.
int Context::Fail(int status, const std::string& message, bool json, const Result& result) const {
    if (json)
        out << DumpJson(ErrorJson(result, message));
    return Fail(status, message);
}

// This waits up to kFileLockWaitMs for the lock. On success the caller's FileLock holds it after
// return. On failure the lock's reason is printed and kFailed is the caller's status to return.
bool LockProjectForEdit(const Context& context, const std::filesystem::path& project,
                        FileLock& lock) {
    SystemClock clock;
    std::string why;
    if (lock.Acquire(project, clock, kFileLockWaitMs, why))
        return true;
    context.Fail(kFailed, why);
    return false;
}

// Comparing full paths catches an output that does not exist yet, for example "./a.ktp" against
// "a.ktp". std::filesystem::equivalent catches links and needs both files to exist, and on an
// error it counts as different.
bool OutputIsAnInput(const Context& context, const std::filesystem::path& output,
                     std::initializer_list<std::filesystem::path> inputs) {
    for (const std::filesystem::path& input : inputs) {
        std::error_code ec;
        // A link or another spelling of the same file counts as the same file.
        if (FullPath(output) == FullPath(input) || std::filesystem::equivalent(output, input, ec)) {
            context.Fail(kFailed, "-o '" + FullPath(output) +
                                      "' names a file the command reads; nothing written");
            return true;
        }
    }
    return false;
}

// The registry is read again on each call. Its notes are logged only when the model is not found,
// followed by the list of known names.
std::optional<ChipModel> KnownModel(const Context& context, const std::string& name) {
    std::vector<std::string> notes;
    const ModelRegistry models = ReadModelRegistry(context.dataDir, &notes);
    if (const ChipModel* model = models.ByName(name))
        return *model;
    for (const std::string& note : notes)
        context.log.Append(note);
    context.Fail(kFailed, "unknown model '" + name + "' (" + models.NamesText() + ")");
    return std::nullopt;
}

// The validator is built once as a function-local static and shared by every option that checks
// file names. In CLI11, an empty returned string means the value is accepted.
const CLI::Validator& FileName() {
    static const CLI::Validator fileName(
        [](const std::string& name) { return name.empty() ? "a file name is needed" : ""; }, "",
        "FileName");
    return fileName;
}

// The option is returned so the caller can chain further settings onto it.
CLI::Option* AddOutputOption(CLI::App& command, std::string& path, const std::string& typeName) {
    return command.add_option("-o", path, "the file to write")
        ->type_name(typeName)
        ->check(FileName());
}

// The check admits only the exact strings "0" and "1".
CLI::Option* AddPortOption(CLI::App& command, std::string& port) {
    return command.add_option("--port", port, "the driver's request port (default 0)")
        ->type_name("0|1")
        ->check(CLI::IsMember({"0", "1"}));
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::filesystem::path& workDir) {
    // An empty stream stands in for standard input, so a command that reads input sees its end at
    // once.
    std::istringstream noInput;
    return Run(args, noInput, out, err, workDir);
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& workDir) {
    // The working folder doubles as the data folder, with an empty reason, so StreamLog never adds
    // a missing-data line.
    return Run(args, in, out, err, workDir, DataFolder{workDir, ""});
}

namespace {

int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err, const std::filesystem::path& workDir,
                   const DataFolder& data) {
    CLI::App app("ktpcli " KTP_VERSION
                 " - KTP52xx / 6190 family customer configuration from the command line",
                 "ktpcli");
    app.set_version_flag("--version", "ktpcli " KTP_VERSION);
    // CLI11 requires exactly one subcommand, which is what makes get_subcommands().at(0) below
    // find one after a successful parse.
    app.require_subcommand(1);
    app.footer(
        "The default lists (Files/*.lst) are read from the current folder's Files/ folder,\n"
        "else from the installed one (../share/ktptool beside the program's folder);\n"
        "Device.ini and every file named on the command line from the current folder.\n"
        "Log texts are printed as the tool's log shows them (with LF line ends on Linux).\n"
        "Exit status: 0 success, 1 the operation failed, 2 the command line was wrong; diff\n"
        "has 0 equal, 1 different, 2 trouble. `ktpcli COMMAND --help` describes a command\n"
        "and its exit statuses.");
    // Each runner is keyed by its subcommand's address, so the parsed subcommand finds its Runner
    // without comparing names.
    std::vector<std::pair<const CLI::App*, Runner>> runners;
    for (const CommandEntry& entry : kCommands) {
        CLI::App* command = app.add_subcommand(std::string(entry.name), std::string(entry.summary));
        runners.emplace_back(command, entry.define(*command));
        const std::string footer = command->get_footer();
        // The exit statuses are appended after any footer the define function set, on a line of
        // their own.
        command->footer((footer.empty() ? "" : footer + "\n") + std::string(entry.statuses));
    }

    // Without arguments, and for `ktpcli help`, the help is all there is to say.
    if (args.empty() || args[0] == "help") {
        out << app.help();
        // A bare call prints the help and returns the usage status. An explicit "help" prints the
        // same text and returns success.
        return args.empty() ? kUsage : kOk;
    }
    StreamLog log(out, err, data.missing);
    Context context{log, out, err, workDir, in, data.folder};
    // Only the first word is checked. -h, --help and --version there are left for CLI11, which
    // answers them by throwing CLI::Success.
    const bool programOption = args[0] == "-h" || args[0] == "--help" || args[0] == "--version";
    if (!programOption && !IsCommand(args[0]))
        return context.Fail(kUsage, "unknown command '" + args[0] + "' (see ktpcli --help)");

    try {
        // CLI11 takes the words last first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::Success& success) {
        // app.exit prints the help or version text that CLI::Success carries.
        app.exit(success, out, err);
        return kOk;
    } catch (const CLI::ParseError& error) {
        // When parsing got as far as a subcommand, the hint points at that command's own help, for
        // example "ktpcli set --help".
        const auto parsed = app.get_subcommands();
        const std::string help =
            parsed.empty() ? "ktpcli --help" : "ktpcli " + parsed[0]->get_name() + " --help";
        return context.Fail(kUsage, std::string(error.what()) + " (see " + help + ")");
    }
    const CLI::App* parsed = app.get_subcommands().at(0);
    // Every subcommand was added together with a runner, so the one CLI11 parsed is always found
    // here.
    const auto it = std::find_if(runners.begin(), runners.end(),
                                 [parsed](const auto& runner) { return runner.first == parsed; });
    return it->second(context);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& workDir, const DataFolder& data) {
    try {
        // A bad_alloc thrown while parsing or running any command ends up here.
        return RunCommandLine(args, in, out, err, workDir, data);
    } catch (const std::bad_alloc&) {
        // Files are replaced only when complete, so a stop anywhere leaves none half-written.
        err << "ktpcli: " << kOutOfMemoryLine.substr(0, kOutOfMemoryLine.size() - 2) << "\n";
        return kFailed;
    }
}

}  // namespace ktp::cli
