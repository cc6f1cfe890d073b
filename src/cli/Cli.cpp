// SPDX-License-Identifier: Apache-2.0
#include "cli/Cli.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string_view>

#include "cli/Commands.h"
#include "config/Catalogue.h"

#ifndef KTP_VERSION
#define KTP_VERSION "0"
#endif

namespace ktp::cli {

namespace {

struct CommandEntry {
    std::string_view name;
    std::string_view summary;  // one line in `ktpcli --help`
    Runner (*define)(CLI::App&);
};

// Every command, in the order `ktpcli --help` lists them.
constexpr CommandEntry kCommands[] = {
    {"new", "Create a project from a model's default list", DefineNew},
    {"show", "Print a project's command tree and values", DefineShow},
    {"set", "Set one value of a project as a user does in the window", DefineSet},
    {"generate", "Generate a project's customer data as an Intel HEX file", DefineGenerate},
    {"export-text", "Write a project's customer data rows as editable text", DefineExportText},
    {"import-text", "Turn customer data rows in text back into an Intel HEX file",
     DefineImportText},
    {"inspect", "Decode every customer record of a HEX file", DefineInspect},
    {"diff", "Show what differs between projects, customer HEX files, text exports or the chip",
     DefineDiff},
    {"program", "Program the chip's flash through the driver that Device.ini names", DefineProgram},
    {"ocm-version", "Start the OCM up and read its firmware version", DefineOcmVersion},
    {"read-crc", "Read the CRC32 of the chip's two customer areas", DefineReadCrc},
    {"read-config", "Read the chip's customer areas back as a HEX file and decode them",
     DefineReadConfig},
    {"produce", "Program a production run, one serial number per unit", DefineProduce},
    {"dump-regs", "Dump the 256 registers of one slave", DefineDumpRegs},
};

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

int Context::Fail(int status, const std::string& message) const {
    err << "ktpcli: " << message << "\n";
    return status;
}

const CLI::Validator& FileName() {
    static const CLI::Validator fileName(
        [](const std::string& name) { return name.empty() ? "a file name is needed" : ""; }, "",
        "FileName");
    return fileName;
}

CLI::Option* AddOutputOption(CLI::App& command, std::string& path, const std::string& typeName) {
    return command.add_option("-o", path, "the file to write")
        ->type_name(typeName)
        ->check(FileName());
}

CLI::Option* AddPortOption(CLI::App& command, std::string& port) {
    return command.add_option("--port", port, "the driver's request port (default 0)")
        ->type_name("0|1")
        ->check(CLI::IsMember({"0", "1"}));
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::filesystem::path& workDir) {
    std::istringstream noInput;
    return Run(args, noInput, out, err, workDir);
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& workDir) {
    return Run(args, in, out, err, workDir, DataFolder{workDir, ""});
}

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& workDir, const DataFolder& data) {
    CLI::App app("ktpcli " KTP_VERSION
                 " - KTP52xx / 6190 family customer configuration from the command line",
                 "ktpcli");
    app.set_version_flag("--version", "ktpcli " KTP_VERSION);
    app.require_subcommand(1);
    app.footer(
        "The default lists (Files/*.lst) are read from the current folder's Files/ folder,\n"
        "else from the installed one (../share/ktptool beside the program's folder);\n"
        "Device.ini and every file named on the command line from the current folder.\n"
        "Log texts are printed as the tool's log shows them. Exit status: 0 success,\n"
        "1 the operation failed, 2 the command line was wrong. `ktpcli COMMAND --help`\n"
        "describes a command.");
    std::vector<std::pair<const CLI::App*, Runner>> runners;
    for (const CommandEntry& entry : kCommands) {
        CLI::App* command = app.add_subcommand(std::string(entry.name), std::string(entry.summary));
        runners.emplace_back(command, entry.define(*command));
    }

    // Without arguments, and for `ktpcli help`, the help is all there is to say.
    if (args.empty() || args[0] == "help") {
        out << app.help();
        return args.empty() ? kUsage : kOk;
    }
    StreamLog log(out, err, data.missing);
    Context context{log, out, err, workDir, in, data.folder};
    const bool programOption = args[0] == "-h" || args[0] == "--help" || args[0] == "--version";
    if (!programOption && !IsCommand(args[0]))
        return context.Fail(kUsage, "unknown command '" + args[0] + "' (see ktpcli --help)");

    try {
        // CLI11 takes the words last first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::Success& success) {
        app.exit(success, out, err);
        return kOk;
    } catch (const CLI::ParseError& error) {
        const auto parsed = app.get_subcommands();
        const std::string help =
            parsed.empty() ? "ktpcli --help" : "ktpcli " + parsed[0]->get_name() + " --help";
        return context.Fail(kUsage, std::string(error.what()) + " (see " + help + ")");
    }
    const CLI::App* parsed = app.get_subcommands().at(0);
    const auto it = std::find_if(runners.begin(), runners.end(),
                                 [parsed](const auto& runner) { return runner.first == parsed; });
    return it->second(context);
}

}  // namespace ktp::cli
