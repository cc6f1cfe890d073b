// SPDX-License-Identifier: Apache-2.0
// ktpcli's entry run in process: the same code as the program, on a temporary working folder,
// with what it printed kept for the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace ktp::test {

// The words of a command line: split at blanks, '...' quotes a word ('' is an empty word).
std::vector<std::string> SplitWords(const std::string& commandLine);

// Runs `commandLine` through ktpcli's entry with `workDir` as working folder; returns the exit
// status and fills the printed output (and the error output, when asked).
int RunInProcess(const std::filesystem::path& workDir, const std::string& commandLine,
                 std::string* out, std::string* err = nullptr);

struct CliFixture : ::testing::Test {
    int Run(const std::string& commandLine) {
        return RunInProcess(dir.path(), commandLine, &out, &err);
    }

    TempDir dir;
    std::string out;
    std::string err;
};

}  // namespace ktp::test
