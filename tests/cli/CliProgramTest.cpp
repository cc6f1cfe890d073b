// SPDX-License-Identifier: Apache-2.0
// The built ktpcli program end to end, and the help that every command has.
#include <sstream>

#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

// Every command, in the order the help lists them.
const std::vector<std::string> kCommandNames = {
    "new",         "show",        "check",       "set",        "add",      "remove", "generate",
    "export-text", "import-text", "vif",         "vif-import", "inspect",  "diff",   "program",
    "ocm-version", "read-crc",    "read-config", "produce",    "dump-regs"};

// The command names of the help's command list; fails when one has no description.
std::vector<std::string> ListedCommands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help.substr(help.find("Subcommands:\n") + 13));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name, description;
        words >> name;
        std::getline(words >> std::ws, description);
        EXPECT_FALSE(description.empty()) << line;
        names.push_back(name);
    }
    return names;
}

TEST(CliProgram, HelpListsEveryCommandWithADescription) {
    TempDir dir;
    std::string out, err;
    ASSERT_EQ(RunCli(dir.path(), "--help", &out, &err), 0) << err;
    EXPECT_EQ(ListedCommands(out), kCommandNames) << out;
    EXPECT_EQ(err, "");
    // Without arguments the help is printed too, but the command line was wrong.
    EXPECT_EQ(RunCli(dir.path(), "", &out), 2);
    EXPECT_EQ(ListedCommands(out), kCommandNames);
    EXPECT_EQ(RunCli(dir.path(), "--version", &out), 0);
    EXPECT_EQ(out, "ktpcli 0.1.0\n");
}

TEST(CliProgram, GeneratesWhatTheEntryGeneratesAndExitsWithItsStatus) {
    TempDir inProcess;
    TempDir dir;
    for (const auto* folder : {&inProcess, &dir})
        WriteFile(*folder / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
    ASSERT_EQ(RunInProcess(inProcess.path(), "new --model KTP5281 --all -o p.xml", nullptr), 0);
    ASSERT_EQ(RunInProcess(inProcess.path(), "generate p.xml -o out.hex", nullptr), 0);

    std::string out, err;
    ASSERT_EQ(RunCli(dir.path(), "new --model KTP5281 --all -o p.xml", &out, &err), 0) << err;
    ASSERT_EQ(RunCli(dir.path(), "generate p.xml -o out.hex", &out, &err), 0) << err;
    EXPECT_EQ(ReadFile(dir / "out.hex"), ReadFile(inProcess / "out.hex"));
    // The program prints its lines with LF; the files keep CR LF.
    EXPECT_TRUE(out.ends_with("Generated hex file to:\n" + (dir / "out.hex").string() + "\n"))
        << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_NE(ReadFile(dir / "out.hex").find("\r\n"), std::string::npos);

    EXPECT_EQ(RunCli(dir.path(), "show missing.xml", &out, &err), 1);
    EXPECT_EQ(err, "ktpcli: cannot read project file 'missing.xml'\n");
    EXPECT_EQ(RunCli(dir.path(), "generate p.xml", &out, &err), 2);
    EXPECT_EQ(out, "");
}

TEST_F(CliFixture, EveryCommandHasItsOwnHelp) {
    for (const std::string& name : kCommandNames) {
        EXPECT_EQ(Run(name + " --help"), 0) << name;
        EXPECT_NE(out.find("Usage: ktpcli " + name + " [OPTIONS]"), std::string::npos) << out;
        // Each states its exit statuses, in one scheme; diff keeps those of diff tools.
        const bool diff = name == "diff";
        EXPECT_NE(out.find(diff ? "0 no difference, 1 differences, 2 trouble"
                                : "2 the command line was wrong."),
                  std::string::npos)
            << out;
        EXPECT_EQ(err, "") << name;
    }
    // `help` is a word for --help, and nothing else runs when help is asked for.
    EXPECT_EQ(Run("help"), 0);
    EXPECT_EQ(ListedCommands(out), kCommandNames);
    EXPECT_EQ(Run("generate p.xml -o out.hex --help"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
}

}  // namespace
}  // namespace ktp::test
