// SPDX-License-Identifier: Apache-2.0
// The writer and the readers against a file system that someone prepared: links planted where
// the writer's temporary files go, devices and FIFOs as targets, read-only files, folders that
// cannot be written, a file size limit, a second writer, and the temporaries of killed runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "base/FileLock.h"
#include "base/FileWriter.h"
#include "base/TextFile.h"
#include "support/TestSupport.h"

namespace ktp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

bool IsLink(const fs::path& path) {
    return fs::is_symlink(fs::symlink_status(path));
}

// Runs `body` in a child process and returns its exit status, or -signal when a signal ended
// it: for what changes the whole process (a file size limit, another user).
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that no process has: a child that has ended.
long DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(HostileFileSystem, LinksPlantedAtTemporaryNamesAreNeitherFollowedNorRenamedInPlace) {
    test::TempDir dir;
    WriteFile(dir / "victim", "precious");
    WriteFile(dir / "out.hex", "old");
    // The names the writer used before, for this process and the next few hundred.
    const long self = ::getpid();
    for (long pid = self; pid < self + 300; ++pid)
        fs::create_symlink(dir / "victim", dir / ("out.hex.tmp" + std::to_string(pid)));
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "out.hex", "new", &error)) << error;
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_FALSE(IsLink(dir / "out.hex"));
    EXPECT_EQ(ReadFile(dir / "out.hex"), "new");
    // The planted links are not the writer's to remove, and it left nothing of its own.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2 + 300);
}

TEST(HostileFileSystem, DevicesAndFifosAreWrittenAsTheyAreAndNeverReplaced) {
    test::TempDir dir;
    // A FIFO with a reader gets the bytes; the FIFO stays.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open((dir / "fifo").c_str(), O_RDONLY);
        char buffer[64];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(n));
        ::close(fd);
    });
    std::string error;
    // The writer opens without waiting: try until the reader has the FIFO open.
    bool written = false;
    for (int attempt = 0; attempt < 500 && !written; ++attempt) {
        written = WriteFileAtomically(dir / "fifo", "through the pipe", &error);
        if (!written) {
            ASSERT_EQ(error, kFifoWithoutReaderReason);
            ::usleep(2000);
        }
    }
    if (!written)
        ::close(::open((dir / "fifo").c_str(), O_WRONLY));  // lets the reader end
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, "through the pipe");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A FIFO nobody reads is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo((dir / "lonely").c_str(), 0600), 0);
    EXPECT_FALSE(WriteFileAtomically(dir / "lonely", "x", &error));
    EXPECT_EQ(error, kFifoWithoutReaderReason);

    // A copy of the null device (where the test may make one), also reached through a link.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        fs::create_symlink("null", dir / "null-link");
        for (const char* name : {"null", "null-link"}) {
            EXPECT_TRUE(WriteFileAtomically(dir / name, "gone", &error)) << name << error;
            ASSERT_EQ(::stat((dir / "null").c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
        }
    }

    // A folder is neither replaced nor written into.
    fs::create_directories(dir / "folder");
    EXPECT_FALSE(WriteFileAtomically(dir / "folder", "x", &error));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(HostileFileSystem, AReadOnlyFileIsNotReplacedEvenWhereTheFolderAllowsIt) {
    test::TempDir dir;
    WriteFile(dir / "p.xml", "old");
    ASSERT_EQ(::chmod((dir / "p.xml").c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "p.xml", "new", &error));
    EXPECT_EQ(error, kReadOnlyFileReason);
    EXPECT_EQ(ReadFile(dir / "p.xml"), "old");
}

TEST(HostileFileSystem, ANameOfAlmost255BytesIsSavedAndItsTemporaryFits) {
    test::TempDir dir;
    for (size_t length : {250u, 255u}) {
        const std::string name(length, 'n');
        EXPECT_LE(TemporaryName(name, 4194304, "abcdef").size(), 255u);
        long pid = 0;
        EXPECT_TRUE(IsTemporaryNameOf(TemporaryName(name, 4194304, "abcdef"), name, &pid));
        EXPECT_EQ(pid, 4194304);
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(dir / name, "saved", &error)) << length << error;
        EXPECT_EQ(ReadFile(dir / name), "saved");
    }
}

TEST(HostileFileSystem, StaleTemporariesOfKilledWritersAreRemovedAndNothingElse) {
    test::TempDir dir;
    const std::string dead = std::to_string(DeadPid());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> stale = {"p.xml.tmp" + dead, "p.xml.tmp" + dead + ".Ab3xYz"};
    const std::vector<std::string> kept = {
        "p.xml.tmp1",                    // process 1 lives
        "p.xml.tmp" + self + ".live01",  // this process's own
        "q.xml.tmp" + dead,              // another file's
        "p.xml.tmp" + dead + ".toolong",
        "p.xml.tmpx" + dead,
    };
    for (const auto& name : stale)
        WriteFile(dir / name, "left by a kill");
    for (const auto& name : kept)
        WriteFile(dir / name, "not stale");
    fs::create_symlink(dir / "victim", dir / ("p.xml.tmp" + dead + ".Link00"));
    ASSERT_TRUE(WriteFileAtomically(dir / "p.xml", "saved"));
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    for (const auto& name : kept)
        EXPECT_EQ(ReadFile(dir / name), "not stale") << name;
    EXPECT_TRUE(IsLink(dir / ("p.xml.tmp" + dead + ".Link00")));
}

TEST(HostileFileSystem, AWritableFileInAFolderThatIsNotIsRewrittenInPlaceAndSaysSo) {
    test::TempDir dir;
    fs::create_directories(dir / "locked");
    const fs::path file = dir / "locked" / "p.xml";
    WriteFile(file, "the old, longer content");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // The superuser writes any folder: the write runs as nobody then.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const int status = InChild([&] {
        if (root && ::setuid(65534) != 0)
            return 10;
        std::string error, note;
        if (!WriteFileAtomically(file, "new", &error, {.note = &note}))
            return 11;
        return note == kInPlaceNote ? 0 : 12;
    });
    ::chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), "new");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(HostileFileSystem, AFileSizeLimitFailsTheWriteWithAReasonAndKeepsTheOldFile) {
    test::TempDir dir;
    WriteFile(dir / "out.hex", "old");
    WriteFile(dir / "rows.csv", "header\nrow 1\n");
    const int status = InChild([&] {
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        std::string error;
        if (WriteFileAtomically(dir / "out.hex", std::string(100, 'x'), &error) ||
            error != "File too large")
            return 11;
        // A row that fits only in part is taken back whole.
        if (AppendWholeLine(dir / "rows.csv", "row 2 is too long\n", error) ||
            error != "File too large")
            return 12;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir / "out.hex"), "old");
    EXPECT_EQ(ReadFile(dir / "rows.csv"), "header\nrow 1\n");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"out.hex", "rows.csv"}));
}

TEST(HostileFileSystem, AnAppendKeepsALastRowWithoutLineEndAndRefusesAFileThatIsNoFile) {
    test::TempDir dir;
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "new\n"},
        {"h\nrow 1\n", "h\nrow 1\nnew\n"},
        // A spreadsheet saves its last row without a line end; that row was once cut off.
        {"h\nrow 1\nrow 2 saved", "h\nrow 1\nrow 2 saved\nnew\n"},
        {"no line end at all", "no line end at all\nnew\n"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "rows.csv", c.before);
        std::string error;
        EXPECT_TRUE(AppendWholeLine(dir / "rows.csv", "new\n", error)) << error;
        EXPECT_EQ(ReadFile(dir / "rows.csv"), c.after) << c.before;
    }
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(AppendWholeLine(dir / "pipe.csv", "new\n", error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(AppendWholeLine("/dev/null", "new\n", error));
    EXPECT_EQ(error, "not a regular file");
}

TEST(HostileFileSystem, ASecondLockWaitsBoundedlyThenGivesUpWithOneLine) {
    test::TempDir dir;
    const fs::path file = dir / "p.xml";
    WriteFile(file, "v1");
    FakeClock clock;
    FileLock first, second;
    std::string why;
    ASSERT_TRUE(first.Acquire(file, clock, 0, why)) << why;
    EXPECT_FALSE(second.Acquire(file, clock, 500, why));
    EXPECT_EQ(why, file.string() +
                       " is being changed by another program; nothing was changed, try again");
    EXPECT_EQ(clock.totalMs, 500u);
    // The holder replaces the file by a rename and lets go: the waiting one locks the new file.
    ASSERT_TRUE(WriteFileAtomically(file, "v2"));
    first.Release();
    EXPECT_TRUE(second.Acquire(file, clock, 0, why)) << why;
    // A file still to be made has nothing to lock.
    FileLock none;
    EXPECT_TRUE(none.Acquire(dir / "new.xml", clock, 0, why));
}

TEST(HostileFileSystem, AStampTellsAnotherWritersChange) {
    test::TempDir dir;
    const fs::path file = dir / "p.xml";
    WriteFile(file, "v1");
    const FileStamp opened = StampOf(file);
    EXPECT_TRUE(opened.exists);
    EXPECT_EQ(StampOf(file), opened);
    ASSERT_TRUE(WriteFileAtomically(file, "v2"));  // same size, new file
    EXPECT_NE(StampOf(file), opened);
    EXPECT_FALSE(StampOf(dir / "none").exists);
}

TEST(HostileFileSystem, ReadersRefuseFifosAndDevicesWithoutWaiting) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto fifo = ReadFileWithin(dir / "fifo", 100);
    EXPECT_EQ(fifo.status, FileContent::kUnreadable);
    EXPECT_EQ(fifo.why, "cannot read " + (dir / "fifo").string() + ": not a file");
    EXPECT_EQ(ReadFileWithin("/dev/zero", 100).status, FileContent::kUnreadable);
    EXPECT_FALSE(ReadFileBytes(dir / "fifo"));
}

}  // namespace
}  // namespace ktp
