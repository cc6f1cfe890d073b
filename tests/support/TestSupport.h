// SPDX-License-Identifier: Apache-2.0
// Test helpers: temporary working folders, fixture files and a page with a captured log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "state/DataList.h"

namespace ktp::test {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Writes bytes exactly as given (no line-end conversion), creating folders on the way.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);
// The path of a file below tests/data.
std::filesystem::path DataFile(std::string_view name);
// The path of a file below the source tree (Files/..., examples/...).
std::filesystem::path SourceFile(std::string_view name);

// A Configuration page on a temporary working folder, with its log captured.
struct PageFixture {
    PageFixture() : page(log, dir.path()) {}
    // Copies tests/data/<name> to Files/<as> in the working folder.
    void InstallList(std::string_view name, std::string_view as);
    // Writes Files/<as> with the given bytes.
    void WriteList(std::string_view as, std::string_view bytes);

    TempDir dir;
    StringLog log;
    DataList page;
};

// Runs the built ktpcli in `workDir` with `args`; returns the exit status and fills the
// captured standard output (and standard error, when asked).
int RunCli(const std::filesystem::path& workDir, const std::string& args, std::string* out,
           std::string* err = nullptr);

// A parameterised case's name for GoogleTest, made from what the case checks: its words
// joined, letters and digits only, each word capitalised ("0xFD with m = 26": "0xFDWithM26").
inline std::string CaseName(std::string_view what) {
    std::string name;
    bool wordStart = true;
    for (char c : what) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            wordStart = true;
            continue;
        }
        name.push_back(wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        wordStart = false;
    }
    return name;
}

}  // namespace ktp::test
