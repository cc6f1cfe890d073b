// SPDX-License-Identifier: Apache-2.0
// What the command files share: the context a command runs in, the options every command reads
// the same way, and the definition of each command (its options and its body).
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "base/FileLock.h"
#include "base/Log.h"
#include "base/Result.h"
#include "cli/Cli.h"
#include "project/ChipModels.h"
#include "state/DataList.h"

namespace ktp::cli {

struct Context {
    LogSink& log;
    std::ostream& out;
    std::ostream& err;
    std::filesystem::path workDir;
    std::istream& in;               // what produce waits on between units
    std::filesystem::path dataDir;  // the folder whose Files/ the commands read

    // A file named on the command line; a relative name is taken from the working folder.
    std::filesystem::path File(const std::string& name) const { return workDir / name; }
    // Prints "ktpcli: <message>" to the error stream and returns `status`.
    int Fail(int status, const std::string& message) const;
    // The same for a command given --json (`json`): its output is then the error object
    // {"error": {"code", "message"}} of `result` (the message its logged text, or `message`
    // when it logged none).
    int Fail(int status, const std::string& message, bool json, const Result& result) const;
};

// Opens a project named on the command line. A name that is no file is refused without a log
// line: kMissing, or kUnreadable for a folder.
Result OpenProjectArgument(DataList& page, const std::filesystem::path& path);

// Runs `body`; with `json` its log goes to the error output, so that the output holds the JSON
// alone.
int WithJsonOutput(Context& context, bool json, const std::function<int(Context&)>& body);

// The body of a parsed command; it reads the values that its definition bound to the options.
using Runner = std::function<int(Context&)>;

// Each adds its options to `command` and returns the body that uses them.
Runner DefineNew(CLI::App& command);
Runner DefineShow(CLI::App& command);
Runner DefineCheck(CLI::App& command);
Runner DefineSet(CLI::App& command);
Runner DefineAdd(CLI::App& command);
Runner DefineRemove(CLI::App& command);
Runner DefineGenerate(CLI::App& command);
Runner DefineExportText(CLI::App& command);
Runner DefineImportText(CLI::App& command);
Runner DefineInspect(CLI::App& command);
Runner DefineDiff(CLI::App& command);
Runner DefineProgram(CLI::App& command);
Runner DefineOcmVersion(CLI::App& command);
Runner DefineReadCrc(CLI::App& command);
Runner DefineReadConfig(CLI::App& command);
Runner DefineProduce(CLI::App& command);
Runner DefineDumpRegs(CLI::App& command);
Runner DefineVif(CLI::App& command);
Runner DefineVifImport(CLI::App& command);

// Locks the project file that a command reads, changes and writes back, for as long as `lock`
// lives: a second such command waits for the first (at most kFileLockWaitMs), else fails with
// one line. False (the line printed) when the project stays locked or cannot be locked.
bool LockProjectForEdit(const Context& context, const std::filesystem::path& project,
                        FileLock& lock);

// True, with one line printed, when `output` names the same file as one of `inputs`: the
// command would replace what it is reading (a project overwritten by its own HEX file).
bool OutputIsAnInput(const Context& context, const std::filesystem::path& output,
                     std::initializer_list<std::filesystem::path> inputs);

// The chip model `name` among the models of the data folder's lists. nullopt once the log has
// a line for each list that names no model and the error output the refusal, which names every
// model there is.
std::optional<ChipModel> KnownModel(const Context& context, const std::string& name);

// Checks a file name: an empty one is refused, as it would name the working folder itself.
const CLI::Validator& FileName();
// "-o FILE": the file a command writes.
CLI::Option* AddOutputOption(CLI::App& command, std::string& path, const std::string& typeName);
// "--port 0|1": the driver's request port, "0" unless given.
CLI::Option* AddPortOption(CLI::App& command, std::string& port);

}  // namespace ktp::cli
