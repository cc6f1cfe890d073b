// SPDX-License-Identifier: Apache-2.0
#include "base/TextFile.h"

#include <algorithm>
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
#include <sys/stat.h>
#endif

#include "base/Text.h"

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

std::string FileTooLargeLine(const std::filesystem::path& path, uintmax_t size, size_t limit) {
    return Format(kFileTooLargeFormat, FullPath(path).c_str(), size, limit);
}

std::string NulByteLine(std::string_view text, const std::string& name) {
    const size_t at = text.find('\0');
    if (at == std::string_view::npos)
        return {};
    const auto line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    return Format(kNulByteFormat, line, name.c_str());
}

FileContent ReadFileWithin(const std::filesystem::path& path, size_t maxBytes) {
    FileContent content;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        content.why = kFileNotFound;
        return content;
    }
    content.status = FileContent::kUnreadable;
    if (!std::filesystem::is_regular_file(status)) {
        content.why = "cannot read " + FullPath(path) + ": not a file";
        return content;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) {
        content.status = FileContent::kTooLarge;
        content.why = FileTooLargeLine(path, size, maxBytes);
        return content;
    }
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        content.why = "cannot read " + FullPath(path) + ": " + std::strerror(errno);
        return content;
    }
    content.bytes.resize(static_cast<size_t>(size));
    in.read(content.bytes.data(), static_cast<std::streamsize>(content.bytes.size()));
    content.bytes.resize(static_cast<size_t>(in.gcount()));
    content.status = FileContent::kRead;
    return content;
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

// The file a write to `path` lands in: a symbolic link is followed to its target, so that the
// link the user made stays a link and its target gets the new bytes. A dangling link names a
// file still to be made; a loop of links is left as it is and fails on writing.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    std::error_code ec;
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target, ec); ++hop) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::filesystem::path target = WriteTarget(path);
    std::filesystem::path temp = target;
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
    bool kept = true;
#ifndef _WIN32
    // A replaced file keeps the permissions the user gave it (a project shared read-only with
    // the group stays so); a new file gets the usual ones.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        kept = ::fchmod(::fileno(file), old.st_mode & 07777) == 0;
#endif
    const size_t written = kept ? std::fwrite(bytes.data(), 1, bytes.size(), file) : 0;
    const bool synced = kept && std::fflush(file) == 0 && SyncFile(file);
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written != bytes.size() || !synced || !closed) {
        std::filesystem::remove(temp, ec);
        return fail(std::strerror(writeErrno ? writeErrno : EIO));
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(temp, ec);
        return fail(why);
    }
    if (!SyncFolder(target.parent_path()))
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
