// SPDX-License-Identifier: Apache-2.0
// ktpcli on a file system that someone prepared: planted links, devices and FIFOs as output, a
// read-only project, two writers of one project at once, a huge count.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/FileLock.h"
#include "base/Text.h"
#include "cli/CliFixture.h"
#include "production/Production.h"

namespace ktp::test {
namespace {

namespace fs = std::filesystem;

struct CliHostile : CliFixture {
    CliHostile() {
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
        EXPECT_EQ(Run("new --model KTP5281 --all -o p.xml"), 0);
    }
    // The value of `parameter` of the first item that has it, as `ktpcli show` prints it.
    std::string Shown(const std::string& parameter) {
        EXPECT_EQ(Run("show p.xml"), 0);
        // Parameters are printed four spaces in from their item's indent, so this key matches the
        // first parameter row of that name, whatever the item's depth.
        const std::string key = "    " + parameter + " = ";
        const size_t at = out.find(key);
        return at == std::string::npos
                   ? "<none>"
                   : out.substr(at + key.size(), out.find('\n', at) - at - key.size());
    }
};

TEST_F(CliHostile, GenerateNeitherFollowsPlantedLinksNorReplacesSpecialFiles) {
    WriteFile(dir / "victim", "precious");
    // The fixture runs ktpcli in this process, so the links cover out.hex.tmp followed by any id
    // from this process's id to 299 above it, each pointing at victim.
    const long self = ::getpid();
    for (long pid = self; pid < self + 300; ++pid)
        fs::create_symlink(dir / "victim", dir / ("out.hex.tmp" + std::to_string(pid)));
    ASSERT_EQ(Run("generate p.xml -o out.hex"), 0) << err;
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "out.hex"));
    const std::string hex = ReadFile(dir / "out.hex");
    EXPECT_EQ(hex.substr(0, 17), ":020000040001F9\r\n");

    // A FIFO that nobody reads: refused with one line, exit 1, and it stays a FIFO.
    ASSERT_EQ(::mkfifo((dir / "fifo.hex").c_str(), 0600), 0);
    // The FIFO has no reader; generate must refuse it with exit 1 and neither replace nor remove
    // it.
    EXPECT_EQ(Run("generate p.xml -o fifo.hex"), 1);
    EXPECT_TRUE(out.ends_with("Failed to write hex file:\r\n" + (dir / "fifo.hex").string() +
                              "\r\nit is a FIFO that no program reads; nothing was written\r\n"))
        << out;
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "fifo.hex").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A null device, where the test may make one, takes the bytes and stays a device.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        // mknod needs privilege, so this part runs only where it worked; the device must take the
        // output and stay a character device rather than become a regular file.
        EXPECT_EQ(Run("generate p.xml -o null"), 0) << out;
        ASSERT_EQ(::lstat((dir / "null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(CliHostile, SetRefusesAReadOnlyProjectAndLeavesItAsItWas) {
    const std::string before = ReadFile(dir / "p.xml");
    // Mode 0444 lets everyone read the file and no one write it, so set can load the project but
    // not save over it.
    ASSERT_EQ(::chmod((dir / "p.xml").c_str(), 0444), 0);
    EXPECT_EQ(Run("set p.xml --command 'KTP5281/Source PDO' --param 'Voltage (mV)' --value 9000"),
              1);
    EXPECT_TRUE(out.ends_with("Failed to save project to file:\r\n" + (dir / "p.xml").string() +
                              "\r\nthe file is read-only; it was not replaced\r\n"))
        << out;
    EXPECT_EQ(ReadFile(dir / "p.xml"), before);
}

TEST_F(CliHostile, TwoSetsAtOnceKeepBothEdits) {
    // Separate processes, as two users or scripts run them.
    for (int round = 0; round < 10; ++round) {
        // New values each round, for example 6300 and 1030 in round 3, so a value left from an
        // earlier round cannot pass.
        const std::string voltage = std::to_string(6000 + round * 100);
        const std::string current = std::to_string(1000 + round * 10);
        int status[2] = {-1, -1};
        std::thread first([&] {
            status[0] = RunCli(dir.path(),
                               "set p.xml --command 'KTP5281/Source PDO' --param 'Voltage (mV)' "
                               "--value " +
                                   voltage,
                               nullptr);
        });
        std::thread second([&] {
            status[1] = RunCli(dir.path(),
                               "set p.xml --command 'KTP5281/Source PDO' --param "
                               "'Max Current (mA)' --value " +
                                   current,
                               nullptr);
        });
        first.join();
        second.join();
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 0);
        // Both edits must be present afterwards; had either save overwritten the other's, one
        // value would be missing.
        EXPECT_EQ(Shown("Voltage (mV)"), voltage) << round;
        EXPECT_EQ(Shown("Max Current (mA)"), current) << round;
    }
}

TEST_F(CliHostile, SetWaitsForTheHolderOfTheProjectsLock) {
    FileLock held;
    FakeClock clock;
    std::string why;
    // The test holds the project's lock itself, and the set below starts while it is still held.
    ASSERT_TRUE(held.Acquire(dir / "p.xml", clock, 0, why)) << why;
    std::thread release([&] {
        // After 300 ms the lock is let go; set must wait for it and then succeed, not fail at
        // once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.Release();
    });
    const int status = RunCli(
        dir.path(), "set p.xml --command 'KTP5281/Source PDO' --param 'Voltage (mV)' --value 7000",
        nullptr, &err);
    release.join();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(Shown("Voltage (mV)"), "7000");
}

TEST_F(CliHostile, AHugeCountIsRefusedWithOneLine) {
    // Exit 2: the count is refused as a bad argument, with one line on the error output.
    EXPECT_EQ(Run("produce p.xml --serial-start SN1 --count 2000000000 --auto"), 2);
    EXPECT_EQ(err, "ktpcli: the count 2000000000 is above the limit of 100000 units a run\n");
}

TEST_F(CliHostile, AResultsRowThatDoesNotFitLeavesNoPartOfItself) {
    const fs::path csv = dir / "r.csv";
    UnitResult unit;
    unit.passed = true;
    std::string why;
    {
        ResultsFile results;
        ASSERT_TRUE(results.Open(csv, why)) << why;
        ASSERT_TRUE(results.Append("SN1", unit, why)) << why;
    }
    const std::string before = ReadFile(csv);
    // A full disk, as a file size limit makes one: the next row fits only in part.
    const pid_t child = ::fork();
    if (child == 0) {
        // Ten bytes above the current size is room for a piece of the SN2 row but not for all of
        // it.
        const rlimit limit{before.size() + 10, before.size() + 10};
        ResultsFile results;
        std::string error;
        // The child exits 0 only if the limit was set, the file opened, the append failed and its
        // error ends in File too large.
        const bool refused = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && results.Open(csv, error) &&
                             !results.Append("SN2", unit, error) &&
                             error.ends_with(": File too large");
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The piece of SN2 that fit must not stay behind: the file is byte for byte as it was.
    EXPECT_EQ(ReadFile(csv), before);
    // The next run's row stands on a line of its own.
    ResultsFile results;
    ASSERT_TRUE(results.Open(csv, why));
    ASSERT_TRUE(results.Append("SN3", unit, why));
    const auto rows = SplitLines(ReadFile(csv));
    // Three lines: the two the file already had and SN3's own, with no piece of SN2 joined to it.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[2].find(",SN3,passed,"), std::string::npos) << rows[2];
}

}  // namespace
}  // namespace ktp::test
