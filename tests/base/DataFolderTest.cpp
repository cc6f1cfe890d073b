// SPDX-License-Identifier: Apache-2.0
// Where the shipped data is read from: the working folder's Files/ first, then the installed
// data folder beside the program.
#include <gtest/gtest.h>

#include "base/DataFolder.h"
#include "base/TextFile.h"
#include "support/TestSupport.h"

namespace ktp::test {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, WorkingFolderFirstThenInstalledThenTheReason) {
    TempDir work, installed;
    // Neither holds Files/ (a file of that name is no data folder): the working folder, and why.
    WriteFile(installed / "Files", "not a folder");
    DataFolder chosen = ChooseDataFolder(work.path(), installed.path());
    EXPECT_EQ(chosen.folder, work.path());
    EXPECT_EQ(chosen.missing, "no data files: the working folder " + FullPath(work.path()) +
                                  " and the installed data folder " + FullPath(installed.path()) +
                                  " hold no Files folder");
    chosen = ChooseDataFolder(work.path(), {});
    EXPECT_EQ(chosen.folder, work.path());
    EXPECT_EQ(chosen.missing, "no data files: the working folder " + FullPath(work.path()) +
                                  " holds no Files folder");

    // The installed folder once it holds Files/, even an empty one.
    fs::remove(installed / "Files");
    fs::create_directory(installed / "Files");
    chosen = ChooseDataFolder(work.path(), installed.path());
    EXPECT_EQ(chosen.folder, installed.path());
    EXPECT_EQ(chosen.missing, "");

    // The working folder's Files/ wins, whatever it holds.
    fs::create_directory(work / "Files");
    chosen = ChooseDataFolder(work.path(), installed.path());
    EXPECT_EQ(chosen.folder, work.path());
    EXPECT_EQ(chosen.missing, "");
}

TEST(DataFolder, InstalledDataLiesBesideTheProgramsFolder) {
    const struct {
        fs::path program, fromProgramFolder, expected;
    } cases[] = {
        {"/usr/bin/ktpcli", "../share/ktptool", "/usr/share/ktptool"},
        {"/tmp/unpacked/usr/bin/ktptool", "../share/ktptool", "/tmp/unpacked/usr/share/ktptool"},
        {"/opt/ktp/bin/ktpcli", "../data/ktptool", "/opt/ktp/data/ktptool"},
        {"", "../share/ktptool", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstalledDataFolder(c.program, c.fromProgramFolder), c.expected) << c.program;
}

TEST(DataFolder, ProgramFileIsThisProgram) {
    const fs::path self = ProgramFile("ignored");
    EXPECT_TRUE(self.is_absolute()) << self;
    EXPECT_EQ(self.filename(), "ktp_base_tests");
}

}  // namespace
}  // namespace ktp::test
