#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace ktp::fuzz {

namespace {

std::filesystem::path MakeSandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ktp-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("ktp fuzz: cannot make the sandbox folder");
        std::abort();
    }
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

void RemoveSandbox() {
    std::error_code ec;
    std::filesystem::current_path(WorkDir().parent_path(), ec);
    std::filesystem::remove_all(WorkDir(), ec);
}

// Made before the first input runs, so that nothing the target does lands elsewhere.
const bool kSandboxReady = [] {
    WorkDir();
    return true;
}();

}  // namespace

const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        auto made = MakeSandbox();
        std::atexit(RemoveSandbox);
        return made;
    }();
    return dir;
}

std::filesystem::path WriteInput(std::string_view name, std::string_view text) {
    const auto path = WorkDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

std::filesystem::path WriteInput(std::string_view name, const uint8_t* data, size_t size) {
    return WriteInput(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void InstallShippedFiles() {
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

void Violated(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace ktp::fuzz
