// SPDX-License-Identifier: Apache-2.0
// Guards a read-modify-write of a file against a second writer: an advisory lock held on the
// file itself while it is read, changed and written back, and the stamp of a file as it was
// read or written, for a window that keeps a file open for a long time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Clock.h"

namespace ktp {

// How long a second writer waits for the first before it gives up.
inline constexpr uint32_t kFileLockWaitMs = 10000;

// The exclusive lock of one file, released when the object goes. Holding it over the read and
// the write keeps every other holder out: a second one waits (boundedly) or gives up with
// FileBusyLine. Advisory: writers that do not lock are not held back, which is why the window
// compares stamps before it saves.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks `path`, trying every 50 ms for up to `waitMs`. A file that does not exist yet has
    // nothing to lock: true. False with the reason in `why` (FileBusyLine when another holds
    // the lock that long).
    bool Acquire(const std::filesystem::path& path, Clock& clock, uint32_t waitMs,
                 std::string& why);
    void Release();

  private:
    intptr_t handle_ = -1;
};

// "<path> is being changed by another program; nothing was changed, try again"
std::string FileBusyLine(const std::filesystem::path& path);

// What tells one state of a file from another without reading it: which file the name leads
// to, its size and its change time. `exists` false for a missing file.
struct FileStamp {
    bool exists = false;
    uintmax_t device = 0;
    uintmax_t inode = 0;
    uintmax_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& path);

}  // namespace ktp
