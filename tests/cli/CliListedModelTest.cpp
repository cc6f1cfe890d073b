// SPDX-License-Identifier: Apache-2.0
// ktpcli with a data folder whose lists add a fifth model: --model takes it, and a model that
// is not there is refused with the names of the models that are.
#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

struct CliListedModelTest : CliFixture {
    CliListedModelTest() {
        std::filesystem::copy(SourceFile("Files"), dir / "Files",
                              std::filesystem::copy_options::recursive);
        const std::string list = ReadFile(SourceFile("Files/default5281.lst"));
        WriteFile(dir / "Files" / "default5299.lst",
                  "KTP5299: the adapter's list, added for a fifth model." +
                      list.substr(list.find("\r\n")));
    }
};

TEST_F(CliListedModelTest, TheListedModelIsMadeShownGeneratedAndImportedFor) {
    ASSERT_EQ(Run("new --model KTP5299 --all -o p.xml"), 0) << err;
    EXPECT_NE(ReadFile(dir / "p.xml").find("{KTP5299, 4}"), std::string::npos);
    ASSERT_EQ(Run("show p.xml"), 0) << err;
    EXPECT_EQ(out.substr(0, out.find("\n", out.find("\n") + 1) + 1),
              "Chip: KTP5299 (model number 4)\nKTP5299  [0]\n");
    ASSERT_EQ(Run("generate p.xml -o p.hex"), 0) << err;
    ASSERT_EQ(Run("vif p.xml -o p-vif.xml"), 0) << err;
    ASSERT_EQ(Run("vif-import p-vif.xml --model KTP5299 -o q.xml"), 0) << err;
    EXPECT_NE(out.find("VIF p-vif.xml imported into a new KTP5299 project"), std::string::npos)
        << out;
}

TEST_F(CliListedModelTest, AnUnknownModelIsRefusedWithTheListedNames) {
    // A list that names no model is said in the log, so that its author learns why.
    WriteFile(dir / "Files" / "default5300.lst", "KTP 5300: a blank in the name\r\n");
    for (const char* command :
         {"new --model KTP5300 --all -o p.xml", "vif-import p-vif.xml --model KTP5300 -o p.xml"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command), 1);
        EXPECT_EQ(out,
                  "Files/default5300.lst lists no chip model: its first line does not name one "
                  "(NAME: description)\r\n");
        EXPECT_EQ(err,
                  "ktpcli: unknown model 'KTP5300' (KTP6190, KTP5281, KTP5263, KTP5265 or "
                  "KTP5299)\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "p.xml"));
    }
}

}  // namespace
}  // namespace ktp::test
