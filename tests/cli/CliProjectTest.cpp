// SPDX-License-Identifier: Apache-2.0
// ktpcli new and show, in process.
#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

struct CliProjectTest : CliFixture {
    CliProjectTest() {
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
    }
};

TEST_F(CliProjectTest, NewThenShow) {
    ASSERT_EQ(Run("new --model KTP5281 --commands 'Discover SVID,Source PDO' -o p.xml"), 0) << err;
    EXPECT_EQ(out, "Save project to file:\r\n" + (dir / "p.xml").string() + "\r\n");
    const std::string project = ReadFile(dir / "p.xml");
    EXPECT_NE(project.find("{Discover SVID,0x03,0,0,1,SVID0}\r\r\n{Source PDO,0x00,1,0,0,0}\r\r\n"
                           "{PDO2,0x00,1,1,0,0}\r\r\n"),
              std::string::npos)
        << project;

    ASSERT_EQ(Run("show p.xml"), 0) << err;
    EXPECT_EQ(out,
              "Chip: KTP5281 (model number 1)\n"
              "KTP5281  [0]\n"
              "  Discover SVID  [1]\n"
              "      Count = 0\n"
              "  Source PDO  [2]\n"
              "      Supply Type = Fixed\n"
              "      Dual-Role Power = No\n"
              "      USB Suspend = No\n"
              "      Unconstrained Power = No\n"
              "      USB Communications = No\n"
              "      Dual-Role Data = No\n"
              "      Peak Current = 0\n"
              "      Voltage (mV) = 5000\n"
              "      Max Current (mA) = 3000\n"
              "    PDO2  [3]\n"
              "        Supply Type = Fixed\n"
              "        Dual-Role Power = No\n"
              "        USB Suspend = No\n"
              "        Unconstrained Power = No\n"
              "        USB Communications = No\n"
              "        Dual-Role Data = No\n"
              "        Peak Current = 0\n"
              "        Voltage (mV) = 5000\n"
              "        Max Current (mA) = 3000\n");
}

TEST_F(CliProjectTest, OptionsTakeTheirValueAfterABlankOrAnEqualsSign) {
    ASSERT_EQ(Run("new --model KTP5281 --commands 'Discover SVID,Source PDO' -o a.xml"), 0) << err;
    ASSERT_EQ(Run("new --model=KTP5281 --commands='Discover SVID,Source PDO' -o b.xml"), 0) << err;
    EXPECT_EQ(ReadFile(dir / "b.xml"), ReadFile(dir / "a.xml"));
}

TEST_F(CliProjectTest, BadArgumentsFailWithAClearMessage) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"new --model KTP9999 --all -o p.xml", 1, "unknown model 'KTP9999'"},
        {"new --model KTP5281 --commands 'Source PDO,Nope' -o p.xml", 1,
         "'Nope' is not a supported command of KTP5281"},
        {"new --model KTP5281 -o p.xml", 2, "usage: ktpcli new"},
        {"new --model", 2, "--model: 1 required MODEL missing"},
        {"new --model=KTP5281 --all", 2, "-o is required"},
        {"new --model KTP5281 --all -o ''", 2, "-o: a file name is needed"},
        {"show missing.xml", 1, "cannot read project file 'missing.xml'"},
        {"show", 2, "PROJECT.xml is required"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"--frobnicate", 2, "unknown command '--frobnicate'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        EXPECT_EQ(out, "") << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "p.xml"));
}

TEST_F(CliProjectTest, NewSaysWhyItFailedOnStandardError) {
    EXPECT_EQ(Run("new --model KTP5263 --all -o p.xml"), 1);
    EXPECT_EQ(out, "No data files avalaible!\r\n");
    EXPECT_EQ(err,
              "ktpcli: the default list of KTP5263 (Files/default5263.lst) offers no command; "
              "see the log\n");

    EXPECT_EQ(Run("new --model KTP5281 --all -o no/p.xml"), 1);
    EXPECT_EQ(out.substr(0, 31), "Failed to save project to file:");
    EXPECT_EQ(err, "ktpcli: cannot write '" + (dir / "no" / "p.xml").string() + "'\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "p.xml"));
}

}  // namespace
}  // namespace ktp::test
