#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace ktp {
namespace {

struct CliProjectTest : ::testing::Test {
    CliProjectTest() {
        test::WriteFile(dir / "Files" / "default5281.lst",
                        test::ReadFile(test::DataFile("default_small.lst")));
    }
    test::TempDir dir;
};

TEST_F(CliProjectTest, NewThenShow) {
    std::string out;
    ASSERT_EQ(
        test::RunCli(dir.path(),
                     "new --model KTP5281 --commands 'Discover SVID,Source PDO' -o p.xml", &out),
        0);
    EXPECT_EQ(out, "Save project to file:\r\n" + (dir / "p.xml").string() + "\r\n");
    const std::string project = test::ReadFile(dir / "p.xml");
    EXPECT_NE(project.find("{Discover SVID,0x03,0,0,1,SVID0}\r\r\n{Source PDO,0x00,1,0,0,0}\r\r\n"
                           "{PDO2,0x00,1,1,0,0}\r\r\n"),
              std::string::npos)
        << project;

    ASSERT_EQ(test::RunCli(dir.path(), "show p.xml", &out), 0);
    EXPECT_EQ(out,
              "Chip: KTP5281 (model number 1)\n"
              "KTP5281  [0]\n"
              "  Discover SVID  [1]\n"
              "      Count = 0\n"
              "  Source PDO  [2]\n"
              "      Supply Type = Fixed\n"
              "      Voltage (mV) = 5000\n"
              "      Max Current (mA) = 3000\n"
              "    PDO2  [3]\n"
              "        Supply Type = Fixed\n"
              "        Voltage (mV) = 5000\n"
              "        Max Current (mA) = 3000\n");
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
        {"new --model", 2, "option --model needs a value"},
        {"show missing.xml", 1, "cannot read project file 'missing.xml'"},
        {"show", 2, "usage: ktpcli show"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(test::RunCli(dir.path(), c.args, &out, &err), c.status) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        EXPECT_EQ(out, "") << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "p.xml"));
}

}  // namespace
}  // namespace ktp
