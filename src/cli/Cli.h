// The command-line front end: every command lives in a file of its own and registers itself
// here, so that adding a command touches no shared list.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"

namespace ktp::cli {

// Exit statuses: 0 success, 1 the operation failed, 2 the command line was wrong.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Prints log texts to standard output byte for byte, line ends included.
class StdoutLog : public LogSink {
  public:
    void Append(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
};

struct Context {
    std::vector<std::string> args;  // the words after the command name
    LogSink& log;
    std::filesystem::path workDir;  // the current folder
};

struct Command {
    std::string_view name;
    std::string_view usage;    // "NAME ARGS..."
    std::string_view summary;  // what it does, one or more lines
    int order;                 // position in --help
    int (*run)(Context&);
};

std::map<std::string_view, Command>& Registry();

struct Registrar {
    explicit Registrar(const Command& command) { Registry().emplace(command.name, command); }
};

// Parsed words of a command: options with a value, flags without one, and positionals.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    std::optional<std::string> Value(const std::string& option) const;
    bool Flag(const std::string& flag) const { return flags.count(flag) != 0; }
};

// Parses `words`; options named in `valueOptions` take the next word. An unknown option or a
// missing value prints an error to stderr and gives nullopt.
std::optional<Args> ParseArgs(const std::vector<std::string>& words,
                              const std::set<std::string>& valueOptions,
                              const std::set<std::string>& flagOptions = {});

// Prints "ktpcli: <message>" to stderr and returns `status`.
int Fail(int status, const std::string& message);

}  // namespace ktp::cli
