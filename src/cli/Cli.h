// SPDX-License-Identifier: Apache-2.0
// ktpcli as a function: the whole command line in one call, so that the program's main and the
// tests run the very same code, in process, on a working folder of their choice.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/DataFolder.h"

namespace ktp::cli {

// Exit statuses: 0 success, 1 the operation failed, 2 the command line was wrong.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Runs the command line `args` (the words after the program name). Log texts and reports go to
// `out`, error messages to `err`; relative file names, Files/ and Device.ini are taken from
// `workDir`. Returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::filesystem::path& workDir);
// The same, with `in` as the input that produce waits on between units (the form above gives
// it none: produce then stops before its first unit unless --auto is given).
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& workDir);
// The program's form: Files/ is read from `data`'s folder; when it found none, its reason
// follows the log's "No data files avalaible!" on `err`, once.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const std::filesystem::path& workDir, const DataFolder& data);

}  // namespace ktp::cli
