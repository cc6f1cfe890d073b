// SPDX-License-Identifier: Apache-2.0
// ktpcli never loses data silently: a project that does not read whole is refused with one
// line, exit 1 and nothing written; a file that is no project is no project; a command never
// writes over its own input; memory running out is said.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

namespace fs = std::filesystem;

struct CliInputLoss : CliFixture {
    CliInputLoss() {
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
        EXPECT_EQ(Run("new --model KTP5281 --all -o p.xml"), 0) << err;
        project = ReadFile(dir / "p.xml");
    }
    std::string project;
};

// Lines ending partly in LF and partly in CR once showed empty values, and set saved the loss.
TEST_F(CliInputLoss, AProjectOfMixedLineEndsReadsWholeAndSetKeepsEveryValue) {
    const std::string lf = ReplaceAll(project, "\r\r\n", "\n");
    const std::string cr = ReplaceAll(project, "\r\r\n", "\r");
    const size_t half = lf.find("[DATA_VALUE_START]");
    ASSERT_NE(half, std::string::npos);
    WriteFile(dir / "mixed.xml", lf.substr(0, half) + cr.substr(cr.find("[DATA_VALUE_START]")));
    ASSERT_EQ(Run("show mixed.xml"), 0) << err;
    EXPECT_NE(out.find("Voltage (mV) = 5000"), std::string::npos) << out;
    ASSERT_EQ(
        Run("set mixed.xml --command 'KTP5281/Source PDO' --param 'Voltage (mV)' --value 9000"), 0)
        << out << err;
    EXPECT_EQ(Run("show mixed.xml"), 0);
    // The value set, and those of the other PDO kept.
    EXPECT_NE(out.find("Voltage (mV) = 9000"), std::string::npos) << out;
    EXPECT_NE(out.find("Voltage (mV) = 5000"), std::string::npos) << out;
    EXPECT_NE(out.find("Max Current (mA) = 3000"), std::string::npos) << out;
}

// More records than the command table holds: set, add and remove once logged "Command table is
// full", then saved the cut project (99 KB to 14.8 KB) with exit 0.
TEST_F(CliInputLoss, AProjectTooLargeForTheTableIsNeverSavedCutShort) {
    std::string big = project.substr(0, project.find("[COMMAND_LIST_END]"));
    for (int i = 0; i < 300; ++i)
        big += "{Vendor String,0x40,0,0,0,0}\r\r\n";
    big += project.substr(project.find("[COMMAND_LIST_END]"));
    WriteFile(dir / "big.xml", big);
    for (const std::string command :
         {"set big.xml --command 'KTP5281/Source PDO' --param 'Voltage (mV)' --value 9000",
          "add big.xml --command 'KTP5281/Discover SVID'",
          "remove big.xml --command 'KTP5281/Source PDO/PDO2'", "show big.xml", "check big.xml",
          "generate big.xml -o big.hex"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), 1);
        EXPECT_NE(out.find("big.xml holds 305 records, more than the 255 of the command table; "
                           "not opened"),
                  std::string::npos)
            << out;
        EXPECT_EQ(ReadFile(dir / "big.xml"), big);
    }
    EXPECT_FALSE(fs::exists(dir / "big.hex"));
}

TEST_F(CliInputLoss, AFileThatIsNoProjectOfAKnownModelExitsOne) {
    WriteFile(dir / "empty.xml", "");
    WriteFile(dir / "garbage.xml", "garbage");
    WriteFile(dir / "vif.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VIF xmlns=\"http://usb.org/VIF\">"
              "<VIF_Specification>3.0</VIF_Specification></VIF>\n");
    WriteFile(dir / "mismatch.xml", ReplaceAll(project, "{KTP5281, 1}", "{KTP5281, 0}"));
    for (const std::string file :
         {"empty.xml", "garbage.xml", "vif.xml", "/proc/self/status", "mismatch.xml"}) {
        for (const std::string command : {"show ", "check ", "generate -o out.hex "}) {
            const std::string line = command.rfind("generate", 0) == 0
                                         ? "generate " + file + " -o out.hex"
                                         : command + file;
            SCOPED_TRACE(line);
            EXPECT_EQ(Run(line), 1);
            EXPECT_EQ(out.find("no findings"), std::string::npos) << out;
            EXPECT_NE(out.find("not opened"), std::string::npos) << out;
            EXPECT_FALSE(fs::exists(dir / "out.hex"));
        }
    }
    // inspect takes a HEX file: an empty one or one of garbage holds no customer data.
    for (const std::string file : {"empty.xml", "garbage.xml", "/proc/self/status"}) {
        EXPECT_EQ(Run("inspect " + file), 1) << file << out;
    }
}

TEST_F(CliInputLoss, NoCommandWritesOverItsOwnInput) {
    ASSERT_EQ(Run("export-text p.xml -o p.txt"), 0) << err;
    const std::string text = ReadFile(dir / "p.txt");
    fs::create_symlink(dir / "p.xml", dir / "link.xml");
    for (const std::string command :
         {"generate p.xml -o p.xml", "generate p.xml -o ./p.xml", "generate p.xml -o link.xml",
          "export-text p.xml -o p.xml", "vif p.xml -o p.xml", "import-text p.txt -o p.txt"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), 1);
        EXPECT_NE(err.find("names a file the command reads; nothing written"), std::string::npos)
            << err;
        EXPECT_EQ(ReadFile(dir / "p.xml"), project);
        EXPECT_EQ(ReadFile(dir / "p.txt"), text);
    }
}

// Memory running out once ended the program with an uncaught std::bad_alloc.
TEST_F(CliInputLoss, RunningOutOfMemorySaysSoAndExitsOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address space limit does not work under the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "an address space limit does not work under a sanitizer";
#endif
#endif
    // Nearly a megabyte of values, which the command has to hold.
    std::string many = project.substr(0, project.find("[DATA_VALUE_END]"));
    for (int row = 1; row <= 4; ++row) {
        many += "{" + std::to_string(row) + ",250";
        for (int i = 0; i < 250; ++i)
            many += "," + std::string(900, '7');
        many += "}\r\r\n";
    }
    many += project.substr(project.find("[DATA_VALUE_END]"));
    WriteFile(dir / "many.xml", many);
    const pid_t child = ::fork();
    if (child == 0) {
        // The address space is filled up to a limit, then a little is given back: what is left
        // is enough to start, not to read the project.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize());
        const rlimit limit{now + (64u << 20), now + (64u << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(10);
        std::vector<std::unique_ptr<char[]>> hog;
        hog.reserve(4096);
        try {
            while (hog.size() < hog.capacity()) {
                hog.emplace_back(new char[64 * 1024]);
                hog.back()[0] = 1;
            }
        } catch (const std::bad_alloc&) {
        }
        for (int i = 0; i < 4 && !hog.empty(); ++i)
            hog.pop_back();
        std::string childOut;
        std::string childErr;
        const int status = RunInProcess(dir.path(), "show many.xml", &childOut, &childErr);
        ::_exit(status == 1 && childErr.find("Out of memory") != std::string::npos ? 0 : 20);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ktp::test
