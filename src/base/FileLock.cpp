// SPDX-License-Identifier: Apache-2.0
#include "base/FileLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "base/TextFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ktp {

namespace {

// The pause between tries while another process holds the lock.
constexpr uint32_t kRetryMs = 50;

}  // namespace

std::string FileBusyLine(const std::filesystem::path& path) {
    return FullPath(path) + " is being changed by another program; nothing was changed, try again";
}

// A lock held by the object is given up when the object is destroyed.
FileLock::~FileLock() {
    Release();
}

#ifdef _WIN32

void FileLock::Release() {
    if (handle_ == -1)
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    handle_ = -1;
}

bool FileLock::Acquire(const std::filesystem::path& path, Clock& clock, uint32_t waitMs,
                       std::string& why) {
    // Any lock this object already holds is let go first, so one object never holds two.
    Release();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A file that does not exist has nothing to guard, so this counts as success with no lock
        // held.
        if (error == ERROR_FILE_NOT_FOUND)
            return true;
        why = "cannot lock " + FullPath(path) + ": " +
              std::system_category().message(static_cast<int>(error));
        return false;
    }
    // With waitMs 120 the tries come at 0, 50, 100 and 150 ms waited, and the fourth failure ends
    // the loop; with waitMs 0 there is a single try.
    for (uint32_t waited = 0;; waited += kRetryMs) {
        OVERLAPPED whole{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole)) {
            handle_ = reinterpret_cast<intptr_t>(file);
            return true;
        }
        if (waited >= waitMs)
            break;
        clock.SleepMs(kRetryMs);
    }
    CloseHandle(file);
    why = FileBusyLine(path);
    return false;
}

// Windows stamps carry no device or inode; those fields keep their defaults.
FileStamp StampOf(const std::filesystem::path& path) {
    FileStamp stamp;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return stamp;
    stamp.exists = true;
    stamp.size = size;
    const auto time = std::filesystem::last_write_time(path, ec);
    stamp.modifiedNs = static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    return stamp;
}

#else

void FileLock::Release() {
    if (handle_ < 0)
        return;
    ::close(static_cast<int>(handle_));  // closing drops the lock
    handle_ = -1;
}

bool FileLock::Acquire(const std::filesystem::path& path, Clock& clock, uint32_t waitMs,
                       std::string& why) {
    Release();
    uint32_t waited = 0;
    // The lock is on the file the name leads to. A writer that held it replaces the file by a
    // rename, so a lock won on the old file is let go and the new one locked.
    for (int replaced = 0; replaced < 100; ++replaced) {
        // O_NONBLOCK keeps open from waiting on a special file. O_CLOEXEC keeps a started program
        // from inheriting the descriptor, and with it the lock.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                return true;
            why = "cannot lock " + FullPath(path) + ": " + std::strerror(errno);
            return false;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // EINTR is retried like a busy lock; any other error is reported at once.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                why = "cannot lock " + FullPath(path) + ": " + std::strerror(errno);
                ::close(fd);
                return false;
            }
            // The waited count spans every round, so replacements of the file do not extend the
            // total wait.
            if (waited >= waitMs) {
                ::close(fd);
                why = FileBusyLine(path);
                return false;
            }
            clock.SleepMs(kRetryMs);
            waited += kRetryMs;
        }
        struct stat held {};
        struct stat named {};
        // The lock counts only if the locked descriptor and the name still lead to the same device
        // and inode.
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            handle_ = fd;
            return true;
        }
        ::close(fd);
    }
    // After 100 rounds in which the file was replaced under the lock, the file is reported busy.
    why = FileBusyLine(path);
    return false;
}

FileStamp StampOf(const std::filesystem::path& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uintmax_t>(st.st_dev);
    stamp.inode = static_cast<uintmax_t>(st.st_ino);
    stamp.size = static_cast<uintmax_t>(st.st_size);
    // Seconds and nanoseconds are joined into one count; for example, 2 s and 5 ns give
    // 2000000005.
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

#endif

}  // namespace ktp
