#include "FuzzSupport.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace ktp::fuzz {

const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("ktp-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "Files");
        return path;
    }();
    return dir;
}

std::filesystem::path WriteInput(std::string_view name, const uint8_t* data, size_t size) {
    const auto path = WorkDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace ktp::fuzz
