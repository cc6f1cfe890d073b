// SPDX-License-Identifier: Apache-2.0
// Text files as the tool reads and writes them: a line ends at LF (what happens to a CR before
// it is the caller's rule), and every file is written the way a text-mode stream writes it,
// each "\n" becoming "\r\n" on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileWriter.h"

namespace ktp {

// The lines of a file, split at LF, without the LF; a CR before it stays in the line. A last
// line without LF counts; an empty file has no lines. nullopt when the file cannot be read.
// Files above `maxBytes` are not read (nullopt, with `tooLarge` set when given).
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path,
                                                  size_t maxBytes = 16u << 20,
                                                  bool* tooLarge = nullptr);

// Text-mode emulation: every "\n" becomes "\r\n".
std::string ToTextMode(std::string_view text);

// The text-mode writer: `text` with every "\n" turned into "\r\n", written atomically.
inline bool WriteTextFile(const std::filesystem::path& path, std::string_view text,
                          std::string* error = nullptr, const WriteOptions& options = {}) {
    return WriteFileAtomically(path, ToTextMode(text), error, options);
}

// The whole file as bytes; nullopt when it cannot be read or is larger than `maxBytes`.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         size_t maxBytes = 16u << 20);

// A whole file read with a size limit, for the readers of outside input. The size is looked at
// before anything is read, so an oversized file costs nothing.
struct FileContent {
    enum Status { kRead, kMissing, kTooLarge, kUnreadable };
    Status status = kMissing;
    std::string bytes;
    // Why it was not read, one line without a line end: kFileNotFound, FileTooLargeLine or the
    // system's reason.
    std::string why;
    explicit operator bool() const { return status == kRead; }
};
FileContent ReadFileWithin(const std::filesystem::path& path, size_t maxBytes);

inline constexpr std::string_view kFileNotFound = "file not found";
// "File too large: PATH has SIZE bytes, the limit is LIMIT bytes"
inline constexpr const char* kFileTooLargeFormat =
    "File too large: %s has %ju bytes, the limit is %zu bytes";
std::string FileTooLargeLine(const std::filesystem::path& path, uintmax_t size, size_t limit);

// The lines of `text` split at LF as ReadLines splits a file, handed to `line` one by one
// without copying.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& line) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        line(text.substr(start, end - start));
        start = end + 1;
    }
}

// No text file of the tool holds a NUL byte, and a name or value cut at one would be stored
// as something else: a file holding one is refused. Empty when `text` has none; else the log
// line naming the file and the line of the first NUL.
inline constexpr const char* kNulByteFormat = "NUL byte in line %zu of %s, file not read";
std::string NulByteLine(std::string_view text, const std::string& name);

// The absolute, lexically normal form of `path`, as log lines name the files they wrote or
// read; the path unchanged when it cannot be made absolute.
std::string FullPath(const std::filesystem::path& path);

// A relative name resolved against the working folder; "Files\x" style names with
// backslashes are turned into this system's separators.
std::filesystem::path InWorkDir(const std::filesystem::path& workDir, std::string_view name);

}  // namespace ktp
