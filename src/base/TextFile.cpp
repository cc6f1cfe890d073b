#include "base/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace ktp {

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path,
                                                  size_t maxBytes, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > maxBytes) {
            if (tooLarge)
                *tooLarge = true;
            return std::nullopt;
        }
    }
    const auto bytes = ReadFileBytes(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes->size()) {
        const size_t end = bytes->find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(bytes->substr(start));
            break;
        }
        lines.push_back(bytes->substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ToTextMode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(::getpid());
#ifdef _WIN32
    std::FILE* file = ::_wfopen(temp.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(temp.c_str(), "wb");
#endif
    if (!file)
        return fail(std::strerror(errno));
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The rename below is what keeps the old file whole when a write fails; no fsync is made,
    // since a generate run must cost next to nothing beside starting the process, and the
    // file systems in use flush a file that replaces another by rename.
    const bool flushed = std::fflush(file) == 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written != bytes.size() || !flushed || !closed) {
        std::filesystem::remove(temp, ec);
        return fail(std::strerror(writeErrno ? writeErrno : EIO));
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(temp, ec);
        return fail(why);
    }
    return true;
}

std::filesystem::path InWorkDir(const std::filesystem::path& workDir, std::string_view name) {
    std::string relative(name);
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    return workDir / relative;
}

std::string FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute.lexically_normal()).string();
}

}  // namespace ktp
