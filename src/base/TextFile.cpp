#include "base/TextFile.h"

#include "base/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#endif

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
    return SplitLines(*bytes);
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

namespace {

// Forces the file's bytes to the disk, so that a power cut after the rename cannot leave an
// empty or partial file in the old one's place.
bool SyncFile(std::FILE* file) {
#ifdef _WIN32
    return ::_commit(::_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Makes the rename itself durable. Folders cannot be synced on Windows (the rename is
// recorded there with the file), nor on a few file systems, which answer EINVAL; neither
// is a failure.
bool SyncFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int syncErrno = errno;
    ::close(fd);
    errno = syncErrno;
    return synced;
#endif
}

}  // namespace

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
    // The old file is replaced only by a complete new one that is on the disk: written,
    // flushed and synced before the rename, and the folder synced after it.
    errno = 0;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool synced = std::fflush(file) == 0 && SyncFile(file);
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written != bytes.size() || !synced || !closed) {
        std::filesystem::remove(temp, ec);
        return fail(std::strerror(writeErrno ? writeErrno : EIO));
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(temp, ec);
        return fail(why);
    }
    if (!SyncFolder(path.parent_path()))
        return fail(std::strerror(errno ? errno : EIO));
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
