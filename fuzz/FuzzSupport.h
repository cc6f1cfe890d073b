// Fuzz targets hand their input to the parsers as files in a scratch working folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ktp::fuzz {

// A working folder for this process, created once.
const std::filesystem::path& WorkDir();
// Writes the input to `name` below the working folder.
std::filesystem::path WriteInput(std::string_view name, const uint8_t* data, size_t size);

}  // namespace ktp::fuzz
