// SPDX-License-Identifier: Apache-2.0
#include "base/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ktp {

namespace {

// The longest file name the file systems of this tool take, in bytes.
constexpr size_t kNameMax = 255;
constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kUniqueLength = 6;
// A folder is looked through for stale temporaries only this far, so that a folder of millions
// of files does not make every save slow.
constexpr int kMaxEntriesLooked = 100000;

bool AllDigits(std::string_view text) {
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool AllAlnum(std::string_view text) {
    for (char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

std::string UniqueText() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string text(kUniqueLength, 'a');
    for (char& c : text)
        c = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
    return text;
}

// The file a write to `path` lands in: a symbolic link is followed to its target, so that the
// link the user made stays a link and its target gets the new bytes. A dangling link names a
// file still to be made; a loop of links is left as it is and fails on writing.
std::filesystem::path FollowLinks(const std::filesystem::path& path) {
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

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

}  // namespace

std::string TemporaryName(std::string_view fileName, long pid, std::string_view unique) {
    const std::string suffix =
        std::string(kTempMark) + std::to_string(pid) + "." + std::string(unique);
    const size_t room = kNameMax > suffix.size() ? kNameMax - suffix.size() : 0;
    return std::string(fileName.substr(0, room)) + suffix;
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view fileName, long* pid) {
    const size_t mark = entry.rfind(kTempMark);
    if (mark == std::string_view::npos || mark == 0)
        return false;
    const std::string_view stem = entry.substr(0, mark);
    // The stem is the whole name, or its start when the name was cut to fit.
    if (stem != fileName && !(entry.size() == kNameMax && fileName.substr(0, stem.size()) == stem))
        return false;
    std::string_view rest = entry.substr(mark + kTempMark.size());
    const size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view unique = rest.substr(dot + 1);
        if (unique.size() != kUniqueLength || !AllAlnum(unique))
            return false;
        rest = rest.substr(0, dot);
    }
    if (!AllDigits(rest))
        return false;
    if (pid)
        *pid = std::stol(std::string(rest));
    return true;
}

void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
#endif
}

#ifdef _WIN32

int RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view fileName) {
    // A temporary file of a live writer cannot be deleted on Windows (it is open), so any that
    // can be deleted is stale.
    int removed = 0;
    std::error_code ec;
    int looked = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end;
         !ec && it != end && looked < kMaxEntriesLooked; it.increment(ec), ++looked) {
        long pid = 0;
        std::error_code kind;
        if (it->is_regular_file(kind) &&
            IsTemporaryNameOf(it->path().filename().string(), fileName, &pid) && pid != _getpid() &&
            std::filesystem::remove(it->path(), kind)) {
            ++removed;
        }
    }
    return removed;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error, const WriteOptions& options) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::filesystem::path target = options.followLinks ? FollowLinks(path) : path;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return fail(std::string(kNotAFileReason));
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return fail(std::string(kReadOnlyFileReason));
    }
    const std::filesystem::path folder = FolderOf(target);
    RemoveStaleTemporaries(folder, target.filename().string());
    std::FILE* file = nullptr;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = folder / TemporaryName(target.filename().string(), _getpid(), UniqueText());
        // "x": exclusive, never opens a file that is already there.
        file = ::_wfopen(temp.c_str(), L"wbx");
        if (!file && errno != EEXIST)
            break;
    }
    if (!file)
        return fail(std::strerror(errno));
    errno = 0;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool synced = std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written != bytes.size() || !synced || !closed) {
        std::filesystem::remove(temp, ec);
        return fail(std::strerror(writeErrno ? writeErrno : EIO));
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string why = std::system_category().message(static_cast<int>(GetLastError()));
        std::filesystem::remove(temp, ec);
        return fail(why);
    }
    return true;
}

bool AppendWholeLine(const std::filesystem::path& path, std::string_view line, std::string& error) {
    std::FILE* file = ::_wfopen(path.c_str(), L"ab");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const long before = std::ftell(file);
    const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                    std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
    if (!ok) {
        error = std::strerror(errno ? errno : EIO);
        if (before >= 0)
            (void)::_chsize_s(::_fileno(file), before);
    }
    std::fclose(file);
    return ok;
}

#else

namespace {

// errno survives the clean-up calls that follow a failure.
class SavedErrno {
  public:
    SavedErrno() : value_(errno) {}
    ~SavedErrno() { errno = value_; }
    int value() const { return value_; }

  private:
    int value_;
};

bool WriteAll(int fd, std::string_view bytes, off_t at = -1) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = at < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                                 : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                            at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename durable. A few file systems cannot sync a folder and answer EINVAL; that is
// no failure.
bool SyncFolder(int folderFd) {
    return ::fsync(folderFd) == 0 || errno == EINVAL;
}

// A file the user may not write is not replaced, even where the folder would allow the rename,
// as editors do; the mode bits count also for the superuser, whom access() lets write anything.
bool MayWrite(const std::filesystem::path& target, const struct stat& st) {
    return (st.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

// Devices and FIFOs cannot be replaced and are written as they are. A FIFO nobody reads is
// refused rather than waited on.
bool WriteSpecial(const std::filesystem::path& target, std::string_view bytes, std::string& why) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENXIO ? std::string(kFifoWithoutReaderReason) : std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        why = kNotAFileReason;
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ok = ok && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && WriteAll(fd, bytes);
    if (!ok)
        why = std::strerror(errno);
    ::close(fd);
    return ok;
}

// The rewrite for a writable file in a folder that is not: the new bytes over the old ones,
// the rest cut off, synced. Should that fail half way, the old bytes are written back.
bool WriteInPlace(const std::filesystem::path& target, std::string_view bytes, std::string& why) {
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = fd < 0 ? std::strerror(errno) : std::string(kNotAFileReason);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    std::string old(static_cast<size_t>(st.st_size), '\0');
    const ssize_t got = ::pread(fd, old.data(), old.size(), 0);
    if (got != static_cast<ssize_t>(old.size())) {
        why = got < 0 ? std::strerror(errno) : "the file changed while it was read";
        ::close(fd);
        return false;
    }
    const bool ok = WriteAll(fd, bytes, 0) &&
                    ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        const SavedErrno saved;
        why = std::strerror(saved.value());
        if (WriteAll(fd, old, 0))
            (void)::ftruncate(fd, static_cast<off_t>(old.size()));
        (void)::fsync(fd);
    }
    ::close(fd);
    return ok;
}

// An exclusive new file in the folder, invisible until it is given a name: O_TMPFILE where the
// file system has it (`named` false); else a fresh random name opened with O_EXCL, which fails
// on anything already there, a link included (`named` true, the name in `tempName`).
int CreateTemporary(int folderFd, std::string_view fileName, bool tryUnnamed, std::string& tempName,
                    bool& named) {
    named = false;
#ifdef O_TMPFILE
    if (tryUnnamed) {
        const int fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC ||
            errno == EDQUOT)
            return fd;
    }
#else
    (void)tryUnnamed;
#endif
    named = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TemporaryName(fileName, static_cast<long>(::getpid()), UniqueText());
        const int made = ::openat(folderFd, tempName.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0 || errno != EEXIST)
            return made;
    }
    return -1;
}

// Gives a file made by O_TMPFILE a fresh exclusive name; linkat never replaces what is there.
bool NameTemporary(int fd, int folderFd, std::string_view fileName, std::string& tempName) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TemporaryName(fileName, static_cast<long>(::getpid()), UniqueText());
        if (::linkat(AT_FDCWD, self.c_str(), folderFd, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Writes the new file beside the old one and renames it over it. 0 when done, else the errno of
// the step that failed; nothing of the new file is left then. `mode`: the old file's
// permissions, or -1 for a new file.
int ReplaceInFolder(int folderFd, const std::string& fileName, std::string_view bytes, int mode) {
    for (bool tryUnnamed : {true, false}) {
        std::string tempName;
        bool named = false;
        const int fd = CreateTemporary(folderFd, fileName, tryUnnamed, tempName, named);
        if (fd < 0)
            return errno;
        // Written and synced before the rename; a replaced file keeps the permissions the user
        // gave it, a new one gets the usual ones.
        const bool written = (mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0) &&
                             WriteAll(fd, bytes) && ::fsync(fd) == 0;
        const bool linked = written && (named || NameTemporary(fd, folderFd, fileName, tempName));
        const int failure = errno;
        ::close(fd);
        if (written && !linked && !named && failure == ENOENT)
            continue;  // no /proc to name the file by: a named temporary instead
        if (linked && ::renameat(folderFd, tempName.c_str(), folderFd, fileName.c_str()) == 0)
            return 0;
        const SavedErrno saved;
        if (named || linked)
            ::unlinkat(folderFd, tempName.c_str(), 0);
        return linked ? saved.value() : failure;
    }
    return EIO;
}

}  // namespace

int RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view fileName) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    int looked = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++looked > kMaxEntriesLooked)
            break;
        long pid = 0;
        if (!IsTemporaryNameOf(entry->d_name, fileName, &pid) || pid <= 0 ||
            pid == static_cast<long>(::getpid()))
            continue;
        struct stat st {};
        // lstat: a link is never a temporary of ours, and is never followed.
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // Only a temporary whose writer is gone is stale; a live writer still needs its own.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error, const WriteOptions& options) {
    IgnoreFileSizeSignal();
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    auto say = [&](std::string_view note) {
        if (options.note)
            *options.note = note;
    };
    struct stat st {};
    // A device or FIFO, also one reached through a link the user gave (/dev/stdout), is
    // written as it is.
    if (options.followLinks && ::stat(path.c_str(), &st) == 0 &&
        (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        std::string why;
        return WriteSpecial(path, bytes, why) || fail(why);
    }
    const std::filesystem::path target = options.followLinks ? FollowLinks(path) : path;
    const std::string fileName = target.filename().string();
    bool exists = ::lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail(std::strerror(errno));
    const bool regular = exists && S_ISREG(st.st_mode);
    if (exists && !regular) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            std::string why;
            return WriteSpecial(target, bytes, why) || fail(why);
        }
        if (S_ISDIR(st.st_mode))
            return fail(std::strerror(EISDIR));
        if (!S_ISLNK(st.st_mode))
            return fail(std::string(kNotAFileReason));
        // A link here is one not to be followed (or a loop of links): the rename replaces it.
    }
    if (regular && !MayWrite(target, st))
        return fail(std::string(kReadOnlyFileReason));

    const int folderFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return fail(std::strerror(errno));
    RemoveStaleTemporaries(FolderOf(target), fileName);
    const int failure = ReplaceInFolder(folderFd, fileName, bytes,
                                        regular ? static_cast<int>(st.st_mode & 07777) : -1);
    if (failure != 0) {
        ::close(folderFd);
        if (regular && (failure == EACCES || failure == EPERM)) {
            std::string why;
            if (!WriteInPlace(target, bytes, why))
                return fail(why);
            say(kInPlaceNote);
            return true;
        }
        return fail(std::strerror(failure));
    }
    if (exists && !regular)
        say(kLinkReplacedNote);
    const bool synced = SyncFolder(folderFd);
    const SavedErrno syncErrno;
    ::close(folderFd);
    return synced || fail(std::strerror(syncErrno.value()));
}

bool AppendWholeLine(const std::filesystem::path& path, std::string_view line, std::string& error) {
    IgnoreFileSizeSignal();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // One appender at a time, so that no two rows mix.
    (void)::flock(fd, LOCK_EX);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A pipe, a device or a folder takes no rows that anyone could read back.
        error = ::fstat(fd, &st) != 0 ? std::strerror(errno) : "not a regular file";
        ::close(fd);
        return false;
    }
    bool ok = true;
    off_t size = st.st_size;
    std::string whole(line);
    if (size > 0) {
        // A last row without its line end (as a spreadsheet saves a file) is a row: it is
        // ended, not cut, and the new row goes after it.
        char last = '\n';
        if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
            whole.insert(0, 1, '\n');
    }
    ok = ok && ::lseek(fd, size, SEEK_SET) == size && WriteAll(fd, whole) && ::fsync(fd) == 0;
    if (!ok) {
        // Taken back whole: no half row for the next one to glue onto.
        const SavedErrno saved;
        error = std::strerror(saved.value());
        (void)::ftruncate(fd, size);
        (void)::fsync(fd);
    }
    ::close(fd);
    return ok;
}

#endif

}  // namespace ktp
