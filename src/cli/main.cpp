// ktpcli: the configuration tool without a window. The working folder is the current folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"

#ifndef KTP_VERSION
#define KTP_VERSION "0"
#endif

namespace {

void PrintHelp() {
    std::vector<const ktp::cli::Command*> commands;
    for (const auto& entry : ktp::cli::Registry())
        commands.push_back(&entry.second);
    std::sort(commands.begin(), commands.end(),
              [](const auto* a, const auto* b) { return a->order < b->order; });
    std::cout << "ktpcli " << KTP_VERSION
              << " - KTP52xx / 6190 family customer configuration from the command line\n\n"
                 "Usage: ktpcli COMMAND [ARGS...]\n"
                 "       ktpcli --help | --version\n\n"
                 "Files (default lists Files/*.lst, Device.ini) are found in the current folder.\n"
                 "Log texts are printed as the tool's log shows them. Exit status: 0 success,\n"
                 "1 the operation failed, 2 the command line was wrong.\n\nCommands:\n";
    for (const auto* command : commands) {
        std::cout << "  ktpcli " << command->usage << "\n";
        std::string summary(command->summary);
        size_t start = 0;
        while (start <= summary.size()) {
            const size_t end = summary.find('\n', start);
            std::cout << "      " << summary.substr(start, end - start) << "\n";
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        std::cout << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        PrintHelp();
        return words.empty() ? ktp::cli::kUsage : ktp::cli::kOk;
    }
    if (words[0] == "--version") {
        std::cout << "ktpcli " << KTP_VERSION << "\n";
        return ktp::cli::kOk;
    }
    const auto& registry = ktp::cli::Registry();
    const auto it = registry.find(words[0]);
    if (it == registry.end()) {
        return ktp::cli::Fail(ktp::cli::kUsage,
                              "unknown command '" + words[0] + "' (see ktpcli --help)");
    }
    ktp::cli::StdoutLog log;
    std::error_code ec;
    ktp::cli::Context context{std::vector<std::string>(words.begin() + 1, words.end()), log,
                              std::filesystem::current_path(ec)};
    if (std::find(context.args.begin(), context.args.end(), "--help") != context.args.end()) {
        std::cout << "Usage: ktpcli " << it->second.usage << "\n" << it->second.summary << "\n";
        return ktp::cli::kOk;
    }
    return it->second.run(context);
}
