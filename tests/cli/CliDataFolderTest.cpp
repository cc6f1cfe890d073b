// SPDX-License-Identifier: Apache-2.0
// ktpcli with the shipped data in a folder of its own, as an installed ktpcli finds it: the lists
// come from there, every other file from the working folder; without data the log says so and
// the error output says why.
#include <sstream>

#include "cli/Cli.h"
#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

struct CliDataFolder : ::testing::Test {
    int Run(const std::string& commandLine, const DataFolder& data) {
        std::istringstream in;
        std::ostringstream outStream, errStream;
        const int status =
            cli::Run(SplitWords(commandLine), in, outStream, errStream, work.path(), data);
        out = outStream.str();
        err = errStream.str();
        return status;
    }

    TempDir work;
    TempDir installed;
    std::string out;
    std::string err;
};

TEST_F(CliDataFolder, ListsFromTheDataFolderFilesFromTheWorkingFolder) {
    WriteFile(installed / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
    const DataFolder data{installed.path(), ""};
    ASSERT_EQ(Run("new --model KTP5281 --all -o p.xml", data), 0) << out << err;
    ASSERT_EQ(Run("generate p.xml -o out.hex", data), 0) << out << err;
    ASSERT_EQ(Run("diff p.xml out.hex", data), 0) << out << err;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(std::filesystem::exists(work / "p.xml"));
    EXPECT_TRUE(std::filesystem::exists(work / "out.hex"));
    EXPECT_FALSE(std::filesystem::exists(installed / "p.xml"));

    // The same project read with the lists of the working folder: they are the same bytes.
    WriteFile(work / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
    const std::string hex = ReadFile(work / "out.hex");
    ASSERT_EQ(RunInProcess(work.path(), "generate p.xml -o again.hex", &out), 0) << out;
    EXPECT_EQ(ReadFile(work / "again.hex"), hex);
}

TEST_F(CliDataFolder, WithoutDataTheLogLineAndOnceTheReason) {
    const DataFolder none{work.path(), "no data files: the reason"};
    EXPECT_EQ(Run("new --model KTP6190 --all -o p.xml", none), 1);
    EXPECT_EQ(out, "No data files avalaible!\r\n");
    EXPECT_EQ(err,
              "ktpcli: no data files: the reason\n"
              "ktpcli: the default list of KTP6190 (Files/default6190.lst) offers no command; "
              "see the log\n");

    // Commands that need no data do not mention it.
    EXPECT_EQ(Run("inspect missing.hex", none), 1);
    EXPECT_EQ(err.find("no data files"), std::string::npos) << err;
}

}  // namespace
}  // namespace ktp::test
