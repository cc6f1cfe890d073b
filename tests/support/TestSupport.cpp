// SPDX-License-Identifier: Apache-2.0
#include "support/TestSupport.h"

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace ktp::test {

TempDir::TempDir() {
    // The process id, this counter and a random number keep names apart between TempDirs of one
    // process and between test processes running at the same time.
    static std::atomic<int> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("ktp-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, and a folder that cannot be
    // removed is left behind without notice.
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    // Missing parent folders are made first, so WriteFile(dir / "Files" / "a.lst", ...) works on a
    // fresh TempDir.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Copies the whole stream buffer, so a file that cannot be opened yields an empty string.
    out << in.rdbuf();
    return out.str();
}

std::filesystem::path DataFile(std::string_view name) {
    return std::filesystem::path(KTP_TEST_DATA_DIR) / name;
}

std::filesystem::path SourceFile(std::string_view name) {
    return std::filesystem::path(KTP_SOURCE_DIR) / name;
}

void PageFixture::InstallList(std::string_view name, std::string_view as) {
    WriteList(as, ReadFile(DataFile(name)));
}

void PageFixture::WriteList(std::string_view as, std::string_view bytes) {
    WriteFile(dir.path() / "Files" / as, bytes);
}

int RunCli(const std::filesystem::path& workDir, const std::string& args, std::string* out,
           std::string* err) {
    // The captured output lives in its own TempDir and is read before that folder is removed on
    // return.
    const TempDir scratch;
    const auto outFile = scratch / "stdout";
    const auto errFile = scratch / "stderr";
    // The paths are single-quoted so blanks survive the shell. args goes in unquoted, so its word
    // splitting and quoting are the caller's.
    const std::string command = "cd '" + workDir.string() + "' && '" + KTPCLI_PATH + "' " + args +
                                " >'" + outFile.string() + "' 2>'" + errFile.string() + "'";
    const int status = std::system(command.c_str());
    if (out)
        *out = ReadFile(outFile);
    if (err)
        *err = ReadFile(errFile);
    // std::system returns a wait status. A normal exit gives its exit code, and anything else,
    // such as death by a signal, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ktp::test
