// SPDX-License-Identifier: Apache-2.0
#include "update/UpdaterSwap.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "update/UpdateFiles.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ktp {

namespace {

// The rename must not put a file in place whose bytes are still only in the cache.
bool SyncToDisk(const std::filesystem::path& file, std::string& error) {
#ifdef _WIN32
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    if (!flushed)
        error = "flush to disk failed: " +
                std::system_category().message(static_cast<int>(GetLastError()));
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return flushed;
#else
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = std::string("flush to disk failed: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
#endif
}

}  // namespace

bool SwapInNewUpdater(const std::filesystem::path& workDir, std::string& error) {
    const auto source = workDir / kNewUpdaterName;
    const auto target = workDir / kUpdaterName;
    auto copy = target;
    copy += ".new";
    std::error_code ec;
    // A link is not followed: what is copied is only ever a file of the working folder.
    if (std::filesystem::symlink_status(source, ec).type() != std::filesystem::file_type::regular) {
        error = "it is not a regular file";
        return false;
    }
    std::filesystem::remove(copy, ec);  // left by a start that broke off
    // copy_file also gives the copy the source's permissions, so it stays executable.
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "copy to " + copy.filename().string() + " failed: " + ec.message();
    } else if (SyncToDisk(copy, error)) {
        std::filesystem::rename(copy, target, ec);
        if (!ec) {
            // One that cannot be deleted is copied again at the next start, which does no harm.
            std::filesystem::remove(source, ec);
            return true;
        }
        error = "rename failed: " + ec.message();
    }
    std::filesystem::remove(copy, ec);
    return false;
}

}  // namespace ktp
