// SPDX-License-Identifier: Apache-2.0
// ktpcli diff and the JSON of show and inspect, in process.
#include <nlohmann/json.hpp>

#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

struct CliDiff : CliFixture {
    CliDiff() {
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
        EXPECT_EQ(Run("new --model KTP5281 --all -o p.xml"), 0);
        EXPECT_EQ(Run("generate p.xml -o p.hex"), 0);
        EXPECT_EQ(Run("export-text p.xml -o p.txt"), 0);
    }
};

TEST_F(CliDiff, EqualSourcesOfEveryKindExitWithZero) {
    // Recognised by content: a project named .hex is still a project.
    std::filesystem::copy_file(dir / "p.xml", dir / "project.hex");
    for (const char* args : {"diff p.xml p.hex", "diff p.hex p.txt", "diff p.txt p.xml",
                             "diff project.hex p.xml", "diff p.hex p.hex"}) {
        EXPECT_EQ(Run(args), 0) << args << err;
        EXPECT_EQ(out, "") << args;
    }
}

TEST_F(CliDiff, DifferencesAreOneDecodedLineEach) {
    ASSERT_EQ(Run("set p.xml --command 'KTP5281/Vendor String' --param #0 --value XYZ -o q.xml"), 0)
        << err;
    EXPECT_EQ(Run("diff p.hex q.xml"), 1) << err;
    EXPECT_EQ(out,
              "0x40 Billboard vendor string: length 0x09 -> 0x0B\n"
              "0x40 Billboard vendor string: String descriptor: bLength: 8 -> 10\n"
              "0x40 Billboard vendor string: String descriptor: Text: \"AB\" -> \"XYZ\"\n" +
                  out.substr(out.find("Customer area")));
    EXPECT_EQ(Run("diff p.xml q.xml"), 1);
    EXPECT_NE(out.find("tree: KTP5281/Vendor String: Vendor: AB -> XYZ\n"), std::string::npos)
        << out;
}

TEST_F(CliDiff, FilesThatCannotBeComparedExitWithTwo) {
    WriteFile(dir / "firmware.hex", ":020000040000FA\r\n:0100000000FF\r\n:00000001FF\r\n");
    WriteFile(dir / "cut.hex", ":020000040001F9\r\n:10E0000009400803410042\r\n");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"diff p.xml Files/default5281.lst",
         "ktpcli: 'Files/default5281.lst' is not a project, a customer HEX file or a text "
         "export\n"},
        {"diff firmware.hex p.hex",
         "ktpcli: 'firmware.hex' is a HEX file without customer data (flash 0x1E000-0x1E7BF)\n"},
        {"diff p.hex cut.hex",
         "ktpcli: 'cut.hex' is a damaged HEX file: Line 2: byte count 16, data bytes present: 6 "
         "(truncated or too long)\n"},
        {"diff p.hex", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.args;
        if (c.message) {
            EXPECT_EQ(err, c.message) << c.args;
        }
    }
    EXPECT_EQ(Run("diff missing.xml p.hex"), 2);
    EXPECT_EQ(err,
              "ktpcli: cannot read '" + (dir / "missing.xml").string() + "' (file not found)\n");

    // A HEX file above the limit of its kind, though below a project's.
    WriteFile(dir / "big.hex", ReadFile(dir / "p.hex") + std::string(70000, '\n'));
    EXPECT_EQ(Run("diff big.hex p.hex"), 2);
    EXPECT_EQ(err, "ktpcli: File too large: " + (dir / "big.hex").string() + " has " +
                       std::to_string(ReadFile(dir / "p.hex").size() + 70000) +
                       " bytes, the limit is 65536 bytes\n");
}

TEST_F(CliDiff, JsonOfShowAndInspect) {
    ASSERT_EQ(Run("show --json p.xml"), 0) << err;
    const auto project = nlohmann::json::parse(out);
    EXPECT_EQ(project["chip"], "KTP5281");
    const auto& items = project["items"];
    ASSERT_EQ(items.size(), 5u) << out;
    EXPECT_EQ(items[2]["path"], "KTP5281/Source PDO/PDO2");
    EXPECT_EQ(items[2]["parameters"][7]["name"], "Voltage (mV)");
    EXPECT_EQ(items[2]["parameters"][7]["value"], 5000);
    EXPECT_EQ(items[2]["parameters"][7]["unit"], "mV");
    EXPECT_EQ(items[2]["parameters"][7]["help"], "0");  // the test list's help field

    ASSERT_EQ(Run("inspect --json p.hex"), 0) << err;
    const auto report = nlohmann::json::parse(out);
    EXPECT_EQ(report["sound"], true);
    const auto& records = report["areas"][0]["records"];
    const auto& vendor = records[records.size() - 1];
    EXPECT_EQ(vendor["identifier"], 0x40);
    EXPECT_EQ(vendor["address"], 0x1E000 + 0x20 * (records.size() - 1));
    EXPECT_EQ(vendor["objects"][0]["fields"][1]["text"], "\"AB\"");
    EXPECT_EQ(report["areas"][0]["crc32"]["match"], true);
    EXPECT_EQ(report["areas"][1]["present"], false);

    // Bytes of the 8-bit code page stay valid JSON.
    std::string hex = ReadFile(dir / "p.hex");
    WriteFile(dir / "cut.hex", hex.substr(0, hex.size() - 13) + ":01E7C000E950\r\n");
    EXPECT_EQ(Run("inspect --json cut.hex"), 1);
    EXPECT_EQ(nlohmann::json::parse(out)["sound"], false);
}

}  // namespace
}  // namespace ktp::test
