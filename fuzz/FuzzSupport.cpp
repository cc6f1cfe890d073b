// SPDX-License-Identifier: Apache-2.0
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace ktp::fuzz {

namespace {

// Makes a uniquely named folder with mkdtemp under TMPDIR (or /tmp when TMPDIR is unset or empty),
// adds its Files subfolder and makes it the current directory; any failure aborts, since no input
// could run without it.
std::filesystem::path MakeSandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ktp-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("ktp fuzz: cannot make the sandbox folder");
        std::abort();
    }
    // WorkDir hands out this resolved path, with any symbolic link in TMPDIR followed.
    const std::filesystem::path dir = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(dir / "Files");
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    if (ec) {
        std::fprintf(stderr, "ktp fuzz: cannot enter %s\n", dir.c_str());
        std::abort();
    }
    return dir;
}

// Steps out to the parent first, because the folder being removed is the current directory; errors
// are ignored, as this runs at exit.
void RemoveSandbox() {
    std::error_code ec;
    std::filesystem::current_path(WorkDir().parent_path(), ec);
    std::filesystem::remove_all(WorkDir(), ec);
}

// libFuzzer's flags whose value is a file or folder.
constexpr std::string_view kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                           "-merge_control_file=", "-features_dir="};

// `arg` with a relative path in it made absolute against `origin`.
std::string Anchored(std::string arg, const std::filesystem::path& origin) {
    if (arg.empty())
        return arg;
    // A corpus folder or input file: a relative one such as "corpus", in a run started from /src,
    // becomes "/src/corpus".
    if (arg[0] != '-')
        return std::filesystem::path(arg).is_absolute() ? arg : (origin / arg).string();
    for (std::string_view flag : kPathFlags) {
        // Only the listed flags with a nonempty value not starting with '/' are rewritten:
        // "-dict=a.dict" becomes the flag followed by origin/a.dict, while "-dict=" and "-runs=5"
        // stay as they are.
        if (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] != '/')
            return std::string(flag) + (origin / arg.substr(flag.size())).string();
    }
    return arg;
}

}  // namespace

const std::filesystem::path& WorkDir() {
    // Never destroyed: the removal at exit runs after the destructors of statics made later.
    static const std::filesystem::path* const dir = [] {
        const auto* made = new std::filesystem::path(MakeSandbox());
        // Registered once, inside the one-time initialiser, and only after the sandbox exists.
        std::atexit(RemoveSandbox);
        return made;
    }();
    return *dir;
}

std::filesystem::path WriteInput(std::string_view name, std::string_view text) {
    const auto path = WorkDir() / name;
    // Truncating means a shorter input leaves no tail of the previous one in the same file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

std::filesystem::path WriteInput(std::string_view name, const uint8_t* data, size_t size) {
    return WriteInput(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

std::string ReadText(const std::filesystem::path& path) {
    // An unreadable file yields no characters for the stream to copy, so the result is the empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void InstallShippedFiles() {
    // The static initialiser makes the copy happen once per process, however many inputs call
    // this.
    static const bool installed = [] {
        std::filesystem::copy(std::filesystem::path(KTP_SOURCE_DIR) / "Files", WorkDir() / "Files",
                              std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)installed;
}

std::filesystem::path ShippedExample(std::string_view name) {
    return std::filesystem::path(KTP_SOURCE_DIR) / "examples" / name;
}

size_t SectionMarkers(std::string_view text) {
    size_t count = 0;
    for (std::string_view marker : {"PROJECT_LIST_START", "PROJECT_LIST_END", "COMMAND_LIST_START",
                                    "COMMAND_LIST_END", "DATA_VALUE_START", "DATA_VALUE_END"}) {
        // Each search resumes one past the last hit, so every occurrence counts; a saved project
        // with each marker once gives 6.
        for (size_t at = text.find(marker); at != std::string_view::npos;
             at = text.find(marker, at + 1)) {
            ++count;
        }
    }
    return count;
}

void Violated(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace ktp::fuzz

// Before libFuzzer reads its command line: the corpus folders, input files and artifact paths
// given relative to where the run started are made absolute, and crash inputs go there rather
// than into the sandbox; then the sandbox is made and entered.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static, so the strings and the pointer array stay alive after this returns, while libFuzzer
    // goes on using the new argv.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    // Taken before WorkDir changes the current directory, so it is the folder the run started
    // from.
    const auto origin = std::filesystem::current_path();
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        prefixGiven = prefixGiven || arg.starts_with("-artifact_prefix=");
        args.push_back(i == 0 ? arg : ktp::fuzz::Anchored(arg, origin));
    }
    if (!prefixGiven)
        args.push_back("-artifact_prefix=" + origin.string() + "/");
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    // argv ends with a null pointer, as a C argument vector does.
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    // Made only after every path was anchored against the starting folder, so the first input
    // already runs inside the sandbox.
    ktp::fuzz::WorkDir();
    return 0;
}
