#include "cli/Cli.h"

#include <iostream>

namespace ktp::cli {

std::map<std::string_view, Command>& Registry() {
    static std::map<std::string_view, Command> registry;
    return registry;
}

std::optional<std::string> Args::Value(const std::string& option) const {
    const auto it = values.find(option);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::optional<Args> ParseArgs(const std::vector<std::string>& words,
                              const std::set<std::string>& valueOptions,
                              const std::set<std::string>& flagOptions) {
    Args args;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (valueOptions.count(word)) {
            if (i + 1 >= words.size()) {
                Fail(kUsage, "option " + word + " needs a value");
                return std::nullopt;
            }
            args.values[word] = words[++i];
        } else if (flagOptions.count(word)) {
            args.flags.insert(word);
        } else if (word.size() > 1 && word[0] == '-') {
            Fail(kUsage, "unknown option " + word);
            return std::nullopt;
        } else {
            args.positional.push_back(word);
        }
    }
    return args;
}

int Fail(int status, const std::string& message) {
    std::cerr << "ktpcli: " << message << "\n";
    return status;
}

}  // namespace ktp::cli
