// SPDX-License-Identifier: Apache-2.0
#include "cli/CliFixture.h"

#include <sstream>

#include "cli/Cli.h"

namespace ktp::test {

std::vector<std::string> SplitWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '\'') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

int RunInProcess(const std::filesystem::path& workDir, const std::string& commandLine,
                 std::string* out, std::string* err) {
    std::ostringstream outStream;
    std::ostringstream errStream;
    const int status = cli::Run(SplitWords(commandLine), outStream, errStream, workDir);
    if (out)
        *out = outStream.str();
    if (err)
        *err = errStream.str();
    return status;
}

}  // namespace ktp::test
