// SPDX-License-Identifier: Apache-2.0
// ktpcli generate, export-text, import-text and inspect, in process.
#include <nlohmann/json.hpp>

#include "base/TextFile.h"
#include "cli/CliFixture.h"

namespace ktp::test {
namespace {

// What generate printed after the USB PD check's findings and summary.
std::string AfterUsbPdCheck(const std::string& out) {
    // Finds the summary line; when the output holds none, the whole output comes back unchanged.
    const size_t summary = out.find("USB PD check: ");
    // Skips past the newline that ends the summary line; should that line have no newline, find
    // gives npos, npos + 1 wraps to 0, and again the whole output is returned.
    return summary == std::string::npos ? out : out.substr(out.find('\n', summary) + 1);
}

// The small list's project holds a second 5 V PDO below the first.
const std::string kFindings =
    "Error pdo-duplicate: KTP5281/Source PDO/PDO2: offers the same fixed supply as KTP5281/Source "
    "PDO\r\nUSB PD check: 1 error, 0 warnings.\r\n";

// Each test here starts from p.xml, made by new from the small list, which is copied to
// Files/default5281.lst in the working folder before new runs.
struct CliGenerate : CliFixture {
    CliGenerate() {
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(DataFile("default_small.lst")));
        EXPECT_EQ(Run("new --model KTP5281 --all -o p.xml"), 0);
    }
};

TEST_F(CliGenerate, GenerateExportImportInspect) {
    ASSERT_EQ(Run("generate p.xml -o out.hex"), 0) << err;
    const std::string hex = ReadFile(dir / "out.hex");
    // The first 17 characters are the file's opening line with its CR LF; the log repeats the
    // file's lines from there on, less the file's last 13 characters.
    EXPECT_EQ(hex.substr(0, 17), ":020000040001F9\r\n");
    // The log shows the USB PD findings, the lines as the file holds them, then where the file
    // went.
    EXPECT_EQ(out, kFindings + hex.substr(17, hex.size() - 17 - 13) + "Generated hex file to:\r\n" +
                       (dir / "out.hex").string() + "\r\n");

    // Only the two closing lines with the path are looked for; the rest of export-text's log is
    // not compared.
    ASSERT_EQ(Run("export-text p.xml -o out.txt"), 0) << err;
    EXPECT_NE(out.find("Generated text file to:\r\n" + (dir / "out.txt").string() + "\r\n"),
              std::string::npos);
    // Importing the exported text must give back the very bytes generate wrote, so nothing is lost
    // on the way through the text form.
    ASSERT_EQ(Run("import-text out.txt -o back.hex"), 0) << err;
    EXPECT_EQ(ReadFile(dir / "back.hex"), hex);

    ASSERT_EQ(Run("inspect out.hex"), 0) << err;
    // The prefix is 6 characters for "File: ", then the path, then 1 for the newline; inspect's
    // report ends lines in LF, unlike generate's CR LF log.
    EXPECT_EQ(out.substr(0, 6 + (dir / "out.hex").string().size() + 1),
              "File: " + (dir / "out.hex").string() + "\n");
    // AB is the vendor string of the project's {4,1,AB} entry, the one the failure test lengthens.
    EXPECT_NE(out.find("Text = \"AB\""), std::string::npos) << out;
    EXPECT_NE(out.find(": match\n"), std::string::npos) << out;
}

TEST_F(CliGenerate, FailuresExitWithOneAndWriteNothing) {
    // A vendor string that does not fit its record.
    std::string project = ReadFile(dir / "p.xml");
    // The 13 letters are one over the 12 that the refusal names; 8 is the length of "{4,1,AB}".
    project.replace(project.find("{4,1,AB}"), 8, "{4,1,ABCDEFGHIJKLM}");
    WriteFile(dir / "long.xml", project);
    // The USB PD findings still come first, then the width refusal, and generate exits 1.
    EXPECT_EQ(Run("generate long.xml -o out.hex"), 1);
    EXPECT_EQ(out, kFindings +
                       "0x40 BillBoard Vendor string is longer than 12 characters, the string "
                       "does not fit!\r\nGenerate failed!\r\n");
    // The same entry stops export-text too; neither failed command may leave an output file
    // behind.
    EXPECT_EQ(Run("export-text long.xml -o out.txt"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));

    // A project that cannot be read is reported on the error output, not in the log.
    EXPECT_EQ(Run("generate missing.xml -o out.hex"), 1);
    EXPECT_NE(err.find("cannot read project file"), std::string::npos);

    // The uppercase X is character 0x58, so text written with a 0X prefix is refused at its first
    // line and no HEX file appears.
    WriteFile(dir / "bad.txt", "0X09 0X40\n");
    EXPECT_EQ(Run("import-text bad.txt -o out.hex"), 1);
    EXPECT_EQ(out,
              "Text line 1 holds the character 0x58, which is no hexadecimal digit, import "
              "stopped!\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));

    // The second line's count 0x10 claims 16 data bytes, but its 22 hex digits hold 11 bytes:
    // after 1 count, 2 address, 1 type and 1 checksum byte, only 6 are data; the file also has no
    // end-of-file line.
    WriteFile(dir / "cut.hex", ":020000040001F9\r\n:10E0000009400803410042\r\n");
    EXPECT_EQ(Run("inspect cut.hex"), 1);
    EXPECT_NE(out.find("Problem: Line 2: byte count 16, data bytes present: 6"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Problem: No end-of-file record\n"), std::string::npos);
    EXPECT_EQ(Run("inspect nothing.hex"), 1);
    EXPECT_NE(err.find("cannot read"), std::string::npos);
}

// The shipped KTP5281 example with one value entry replaced.
struct CliFieldWidths : CliFixture {
    CliFieldWidths() {
        // These cases run on the shipped list and example project, whose entries are the strings
        // the cases search for.
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(SourceFile("Files/default5281.lst")));
        example = ReadFile(SourceFile("examples/KTP5281.xml"));
    }
    // Each call starts again from the unchanged example, so a case changes one entry only and
    // never builds on the case before it.
    void WriteProject(const std::string& entry, const std::string& with) {
        std::string project = example;
        const size_t at = project.find(entry);
        ASSERT_NE(at, std::string::npos) << entry;
        project.replace(at, entry.size(), with);
        WriteFile(dir / "p.xml", project);
    }
    std::string example;
};

TEST_F(CliFieldWidths, AValueWiderThanItsFieldIsRefusedOneThatFitsIsEncoded) {
    const std::string pdo = "{2,9,0,0,0,0,1,0,0,5000,1500}";
    const std::string header = "{4,6,0,1,5,1,0,0x0000}";
    const std::string svid = "{9,1,0xFF01}";
    const std::string gpio = "{15,25,0,0x00,5,1,";
    const std::string startUpWrite = "{16,5,0,0x00,0x00,0,00}";
    struct Case {
        const char* what;
        // Refers to one of the strings declared above, which outlive the array.
        const std::string& entry;
        const char* with;
        const char* refusal;  // empty: generated
    };
    const Case cases[] = {
        // Above the catalogue's 51150 mV and 10230 mA, but inside the fields' ten bits.
        {"top of the range", pdo, "{2,9,0,0,0,0,1,0,0,51199,10239}", ""},
        {"one over", pdo, "{2,9,0,0,0,0,1,0,0,51200,1500}",
         "PDO1 (0x01): Voltage (mV) 51200 does not fit its field, range 0 to 51199!\r\n"},
        {"supply type 99", pdo, "{2,9,99,0,0,0,1,0,0,5000,1500}",
         "PDO1 (0x01): Supply Type 99 does not fit its field, range 0 to 3!\r\n"},
        {"supply type 3", pdo, "{2,9,3,0,0,0,1,0,0,5000,1500}", ""},
        {"hexadecimal field", header, "{4,6,0,1,5,1,0,0x10000}",
         "ID Header VDO (0x02): USB Vendor ID 0x10000 does not fit its field, range 0x0 to "
         "0xFFFF!\r\n"},
        {"number above 32 bits", pdo, "{2,9,0,0,0,0,1,0,0,5000,99999999999}",
         "PDO1 (0x01): Operational Current (mA) 99999999999 does not fit its field, range 0 to "
         "10239!\r\n"},
        // The SVID and the record bytes are low halves and low bytes: refused, not cut.
        {"SVID 0xFFFF", svid, "{9,1,0xFFFF}", ""},
        {"SVID 0x1FF01", svid, "{9,1,0x1FF01}",
         "SVID0 (0x03): SVID 0x1FF01 does not fit its field, range 0x0 to 0xFFFF!\r\n"},
        {"GPIO byte", gpio, "{15,25,0,0x100,5,1,",
         "GPIO Configuration (0x50): Entry 1 GPIO Pin 0x100 does not fit its field, range 0x0 "
         "to 0xFF!\r\n"},
        {"GPIO byte past the entry count", gpio, "{15,25,0,0x00,5,1,0x100,", ""},
        {"I2C address", startUpWrite, "{16,5,0,0x1FF,0x00,0,00}",
         "I2C Start-up Write (0xFD): I2C Address 0x1FF does not fit its field, range 0x0 to "
         "0xFF!\r\n"},
        {"data bytes in either case", startUpWrite, "{16,5,0,0x50,0x00,2,a1B2}", ""},
        {"data that is not hexadecimal", startUpWrite, "{16,5,0,0x50,0x00,1,0x12}",
         "I2C Start-up Write (0xFD): Data 0x12 is not hexadecimal digits, two per byte!\r\n"},
        {"text past the byte count", startUpWrite, "{16,5,0,0x50,0x00,0,12 junk}", ""},
    };
    // A refused value must leave the older out.hex as it was; a value that fits must replace it
    // with a file that inspect accepts.
    for (const Case& c : cases) {
        WriteProject(c.entry, c.with);
        // The placeholder lets both outcomes be told apart: replaced on success, untouched on
        // refusal.
        WriteFile(dir / "out.hex", "old");
        const std::string refusal = c.refusal;
        EXPECT_EQ(Run("generate p.xml -o out.hex"), refusal.empty() ? 0 : 1) << c.what;
        if (refusal.empty()) {
            EXPECT_NE(ReadFile(dir / "out.hex"), "old") << c.what;
            ASSERT_EQ(Run("inspect out.hex"), 0) << c.what << out;
        } else {
            // Whatever the USB PD check printed is cut off first, so only the refusal and the
            // closing failure line are compared.
            EXPECT_EQ(AfterUsbPdCheck(out), refusal + "Generate failed!\r\n") << c.what;
            EXPECT_EQ(ReadFile(dir / "out.hex"), "old") << c.what;
        }
    }
    // The top of the range reads back as written.
    WriteProject(pdo, "{2,9,0,0,0,0,1,0,0,51199,10239}");
    ASSERT_EQ(Run("generate p.xml -o out.hex"), 0);
    ASSERT_EQ(Run("inspect out.hex"), 0);
    // 51199 mV is stored as 51199 / 50 = 1023 steps, the top of ten bits, and reads back as 1023 ×
    // 50 = 51150 mV, printed 51.15 V; 51200 would need 1024 steps, which is why it is refused.
    EXPECT_NE(out.find("51.15 V"), std::string::npos) << out;
}

// Each line lacks an output, the value of -o or an input, names two inputs or carries an unknown
// option; each must exit 2 with a ktpcli: line.
TEST_F(CliGenerate, WrongCommandLinesExitWithTwo) {
    for (const char* args :
         {"generate p.xml", "generate -o out.hex", "export-text p.xml -o", "import-text -o out.hex",
          "inspect", "inspect a.hex b.hex", "generate p.xml -o out.hex --bogus"}) {
        EXPECT_EQ(Run(args), 2) << args;
        EXPECT_NE(err.find("ktpcli: "), std::string::npos) << args;
    }
}

TEST_F(CliGenerate, CheckReportsTheRulesAndStrictGenerateRefusesErrors) {
    // The small list's project: its second PDO repeats the first.
    ASSERT_EQ(Run("check p.xml"), 1);
    // check ends its lines in LF, whereas generate's log of the same finding ends them in CR LF.
    EXPECT_EQ(out,
              "Error pdo-duplicate: KTP5281/Source PDO/PDO2: offers the same fixed supply as "
              "KTP5281/Source PDO\nUSB PD check: 1 error, 0 warnings.\n");
    ASSERT_EQ(Run("check p.xml --json"), 1);
    const auto json = nlohmann::json::parse(out);
    EXPECT_EQ(json["errors"], 1);
    EXPECT_EQ(json["warnings"], 0);
    ASSERT_EQ(json["findings"].size(), 1u);
    EXPECT_EQ(json["findings"][0]["rule"], "pdo-duplicate");
    EXPECT_EQ(json["findings"][0]["severity"], "error");
    EXPECT_EQ(json["findings"][0]["command"], "KTP5281/Source PDO/PDO2");
    // The finding is about the PDO2 command as a whole, so it names no parameter.
    EXPECT_EQ(json["findings"][0]["parameter"], "");

    // --strict writes nothing and leaves an older file alone; without it the data is written.
    WriteFile(dir / "out.hex", "old");
    // With --strict the one error is enough to refuse, and the older file must be neither replaced
    // nor cut.
    EXPECT_EQ(Run("generate p.xml -o out.hex --strict"), 1);
    EXPECT_EQ(err,
              "ktpcli: the project breaks 1 USB PD rule(s) (errors of check); --strict writes "
              "nothing\n");
    EXPECT_EQ(ReadFile(dir / "out.hex"), "old");
    // Without --strict, the same error does not stop generate.
    EXPECT_EQ(Run("generate p.xml -o out.hex"), 0);
    EXPECT_NE(ReadFile(dir / "out.hex"), "old");

    // A project that breaks no rule passes, strict or not.
    std::string project = ReadFile(dir / "p.xml");
    const size_t second = project.find("{PDO2,");
    ASSERT_NE(second, std::string::npos);
    // Erases from "{PDO2," through its newline, leaving one PDO, so the duplicate rule has nothing
    // to find.
    project.erase(second, project.find('\n', second) + 1 - second);
    WriteFile(dir / "one.xml", project);
    EXPECT_EQ(Run("check one.xml"), 0) << out;
    EXPECT_EQ(Run("generate one.xml -o one.hex --strict"), 0) << out << err;

    // A customer HEX file is checked by its records; one that inspect refuses is not checked.
    EXPECT_EQ(Run("check one.hex"), 0) << out << err;
    // out.hex holds the duplicate PDOs, so check finds the same rule in its records; 0x1E000 is
    // the area address that inspect's JSON gives as 122880.
    EXPECT_EQ(Run("check out.hex"), 1);
    EXPECT_NE(out.find("Error pdo-duplicate: Source power data objects at 0x1E000/PDO 2: offers "
                       "the same fixed supply as Source power data objects at 0x1E000/PDO 1\n"),
              std::string::npos)
        << out;
    std::string damaged = ReadFile(dir / "out.hex");
    // Flips the lowest bit of one character in the line that begins :10E000; check then refuses
    // the file as unsound, with 3 problems, and does not check its records.
    damaged[damaged.find(":10E000") + 12] ^= 1;
    WriteFile(dir / "damaged.hex", damaged);
    EXPECT_EQ(Run("check damaged.hex"), 1);
    EXPECT_EQ(err, "ktpcli: '" + FullPath(dir / "damaged.hex") +
                       "': not a sound customer HEX file (3 problem(s); inspect lists them)\n");

    // Nothing to read: one line and 1; no project named: 2.
    EXPECT_EQ(Run("check missing.xml"), 1);
    EXPECT_EQ(err, "ktpcli: cannot read project file 'missing.xml'\n");
    // Two mebibytes of one letter: refused for its size, exit 1.
    WriteFile(dir / "big.xml", std::string(2 * 1024 * 1024, 'a'));
    EXPECT_EQ(Run("check big.xml"), 1);
    EXPECT_NE(out.find("File too large"), std::string::npos) << out;
    // check with no project named is a usage error, exit 2, unlike the unreadable files above.
    EXPECT_EQ(Run("check"), 2);
}

}  // namespace
}  // namespace ktp::test
