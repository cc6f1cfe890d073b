// SPDX-License-Identifier: Apache-2.0
// ktpcli read-config, diff chip and produce, in process, against the simulator of
// examples/Device.ini.
#include <sstream>

#include "base/Text.h"
#include "cli/Cli.h"
#include "cli/CliFixture.h"
#include "production/Production.h"

namespace ktp::test {
namespace {

// The customer areas within the simulator's flash file, as Areas cuts them out.
constexpr size_t kAreasAt = 0x1E000;
constexpr size_t kAreasSize = 0x7C0;

// getline yields no final empty part, so "a,b," gives only a and b.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// The fields of a CSV row, an empty last one included.
std::vector<std::string> Fields(const std::string& row) {
    // With a comma appended, "x,y," gives x, y and an empty last field, and "" gives one empty
    // field.
    return Split(row + ",", ',');
}

// The file's lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
    // At most one \r is dropped from each line's end.
    auto lines = Split(text, '\n');
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return lines;
}

// Each test gets its own folder holding the example Device.ini, the line list file and the example
// XML, with the XML generated into p.hex.
struct ChipCli : CliFixture {
    ChipCli() {
        WriteFile(dir / "Device.ini", ReadFile(SourceFile("examples/Device.ini")));
        WriteFile(dir / "Files" / "default5281.lst", ReadFile(SourceFile("Files/default5281.lst")));
        WriteFile(dir / "p.xml", ReadFile(SourceFile("examples/KTP5281.xml")));
        EXPECT_EQ(Run("generate p.xml -o p.hex"), 0) << err;
    }
    void AddToDeviceIni(const std::string& lines) {
        WriteFile(dir / "Device.ini", ReadFile(dir / "Device.ini") + lines);
    }
    // SimFlash.bin holds the simulator's flash. ProduceRefusesBeforeProgrammingAnything takes its
    // absence to mean that nothing reached the chip.
    std::string Flash() { return ReadFile(dir / "SimFlash.bin"); }
    std::string Areas() { return Flash().substr(kAreasAt, kAreasSize); }
    // Works like Run, but feeds the given text as standard input to commands that prompt.
    int RunWithInput(const std::string& commandLine, const std::string& input) {
        std::istringstream in(input);
        std::ostringstream outStream;
        std::ostringstream errStream;
        const int status = cli::Run(SplitWords(commandLine), in, outStream, errStream, dir.path());
        out = outStream.str();
        err = errStream.str();
        return status;
    }
};

// Reading back a programmed chip gives a file equal to the generated one byte for byte. Without
// -o, read-config prints "Chip: port 0" followed by the same decoding inspect gives, and writes no
// customer.hex.
TEST_F(ChipCli, ReadConfigWritesWhatTheGeneratorWrote) {
    ASSERT_EQ(Run("program p.hex"), 0) << out << err;
    ASSERT_EQ(Run("read-config -o back.hex --port 0"), 0) << out << err;
    EXPECT_EQ(ReadFile(dir / "back.hex"), ReadFile(dir / "p.hex"));
    EXPECT_NE(out.find("Area 0 CRC32 = "), std::string::npos) << out;
    EXPECT_NE(out.find("Area 1 is empty.\r\n"), std::string::npos) << out;
    // The decoding is inspect's.
    ASSERT_EQ(Run("inspect p.hex"), 0);
    // Everything after inspect's first line is what read-config's output must end with.
    const std::string inspected = out.substr(out.find('\n') + 1);
    ASSERT_EQ(Run("read-config"), 0);
    EXPECT_TRUE(out.ends_with("Chip: port 0\n" + inspected)) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "customer.hex"));
}

TEST_F(ChipCli, ReadConfigKeepsAnAreaThatFailsItsCrc) {
    ASSERT_EQ(Run("program p.hex"), 0) << out << err;
    std::string flash = Flash();
    // Flipping one bit in area 0 breaks its CRC32. read-config then returns 1 but still writes the
    // bytes exactly as it read them.
    flash[kAreasAt + 5] = static_cast<char>(flash[kAreasAt + 5] ^ 0x10);
    WriteFile(dir / "SimFlash.bin", flash);
    EXPECT_EQ(Run("read-config -o back.hex"), 1);
    EXPECT_NE(out.find("Area 0 fails its CRC32: stored "), std::string::npos) << out;
    EXPECT_EQ(err, "ktpcli: the chip's customer data fails its CRC32 (kept as read)\n");
    // The damaged byte is in the file as the chip holds it.
    const std::string back = ReadFile(dir / "back.hex");
    const std::string generated = ReadFile(dir / "p.hex");
    ASSERT_EQ(back.size(), generated.size());
    EXPECT_NE(back, generated);
    EXPECT_EQ(back.substr(17 + 45), generated.substr(17 + 45));  // only the first data line
}

// A rate of 1000 per 1000 with kind fail makes every request fail. The old back.hex stays
// untouched, and diff returns 2 rather than the 1 it gives for differences, since the chip gave
// nothing to compare.
TEST_F(ChipCli, AChipThatDoesNotAnswerGivesNoBytes) {
    AddToDeviceIni("SimFaultRate: 1000\r\nSimFaultKinds: fail\r\n");
    WriteFile(dir / "back.hex", "old");
    EXPECT_EQ(Run("read-config -o back.hex"), 1);  // failed, as every device command fails
    EXPECT_NE(out.find("Read flash page at 1e000 failed.\r\n"), std::string::npos) << out;
    EXPECT_EQ(err, "ktpcli: the chip did not answer; its customer areas were not read\n");
    EXPECT_EQ(ReadFile(dir / "back.hex"), "old");
    EXPECT_EQ(Run("diff chip p.hex"), 2);
    EXPECT_EQ(err, "ktpcli: the chip did not answer; its customer areas were not read\n");
    // read-crc logs no CRC32 for bytes it never read.
    Run("read-crc");
    EXPECT_NE(out.find("Read flash page at 1e000 failed.\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("CRC32 ="), std::string::npos) << out;
}

// diff takes "chip" on either side. No "->" in the output means no differences. After the serial
// string is changed in the XML, diff returns 1 and shows the new value.
TEST_F(ChipCli, DiffComparesTheChipWithAFile) {
    ASSERT_EQ(Run("program p.hex"), 0) << out << err;
    ASSERT_EQ(Run("diff chip p.xml"), 0) << out << err;
    EXPECT_EQ(out.find("->"), std::string::npos) << out;
    ASSERT_EQ(Run("set p.xml --command 'KTP5281/Billboard Serial String' --param #0 --value "
                  "AB12"),
              0)
        << err;
    EXPECT_EQ(Run("diff p.xml chip --port 0"), 1) << out << err;
    EXPECT_NE(out.find("AB12"), std::string::npos) << out;
}

// The serial string as the generator puts it into the chip: a descriptor of 16-bit units.
std::string Descriptor(const std::string& serial) {
    std::string bytes;
    for (char c : serial)
        bytes += std::string{c, '\0'};
    return bytes;
}

// Counting from SN0098 keeps four digits, so the third unit is SN0100, the serial the chip holds
// last. The rows follow the existing line. Each has nine fields: the serial in 1, the result in 2,
// fields 3 and 4 equal to fields 5 and 6 on a pass, and an empty field 8.
TEST_F(ChipCli, ProduceProgramsEachSerialAndAppendsItsRow) {
    WriteFile(dir / "r.csv", "earlier,row\n");
    ASSERT_EQ(Run("produce p.xml --serial-start SN0098 --count 3 --auto --results r.csv"), 0)
        << out << err;
    EXPECT_NE(out.find("Unit SN0100: passed\nPassed 3, failed 0, total 3\nTime per unit "),
              std::string::npos)
        << out;
    EXPECT_NE(Areas().find(Descriptor("SN0100")), std::string::npos);
    const auto rows = SplitLines(ReadFile(dir / "r.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "earlier,row");
    for (int unit = 0; unit < 3; ++unit) {
        const auto fields = Fields(rows[static_cast<size_t>(unit) + 1]);
        ASSERT_EQ(fields.size(), 9u);
        EXPECT_EQ(fields[1], Format("SN%04d", 98 + unit));
        EXPECT_EQ(fields[2], "passed");
        EXPECT_EQ(fields[3] + fields[4], fields[5] + fields[6]);
        EXPECT_EQ(fields[8], "");  // no failure
    }

    // A serial the file holds already is said before it is programmed again.
    ASSERT_EQ(Run("produce p.xml --serial-start SN0100 --count 2 --auto --results r.csv"), 0)
        << out << err;
    // The second produce starts at SN0100, which the file already holds as passed, so a notice
    // comes before it is programmed. SN0101, not yet in the file, gets no notice.
    EXPECT_NE(out.find("Serial SN0100 is in the results file already (passed): it is "
                       "programmed again.\nUnit SN0100 ...\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Serial SN0101 is in"), std::string::npos) << out;
}

// A results file whose header lacks the failure column keeps its own column count: new rows get
// eight fields.
TEST_F(ChipCli, ProduceKeepsTheColumnsOfAnOlderResultsFile) {
    WriteFile(dir / "r.csv", std::string(kResultsHeaderWithoutFailure) + "\n");
    ASSERT_EQ(Run("produce p.xml --serial-start SN1 --count 1 --auto --results r.csv"), 0) << err;
    const auto rows = SplitLines(ReadFile(dir / "r.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Fields(rows[1]).size(), 8u);
}

// Faults come at 20 per 1000 with a fixed seed. The empty line in serials.txt gives no serial, so
// six rows follow the header, and --keep-going carries on after a failed unit.
TEST_F(ChipCli, ProduceNeverPassesAUnitWhoseReadBackDiffers) {
    AddToDeviceIni("SimFaultRate: 20\r\nSimFaultSeed: 7\r\n");
    WriteFile(dir / "serials.txt", "A1\r\nA2\n\nA3\nA4\nA5\nA6\n");
    const int status =
        Run("produce p.xml --serials serials.txt --auto --keep-going --results "
            "r.csv");
    const auto rows = SplitLines(ReadFile(dir / "r.csv"));
    ASSERT_EQ(rows.size(), 7u) << out;
    EXPECT_EQ(rows[0], std::string(kResultsHeader));
    int failed = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto fields = Fields(rows[i]);
        ASSERT_EQ(fields.size(), 9u) << rows[i];
        EXPECT_EQ(fields[1], "A" + std::to_string(i));
        const bool equal = fields[3] + fields[4] == fields[5] + fields[6];
        EXPECT_EQ(fields[2] == "passed", equal) << rows[i];
        // A failed unit says why: its programming failed, its read-back failed or differs.
        EXPECT_EQ(fields[8].empty(), fields[2] == "passed") << rows[i];
        failed += fields[2] == "failed";
    }
    // Which units the faults break depends on the timing of the run; whatever they break, a
    // unit is reported as passed only when its read-back equals the generated data.
    EXPECT_EQ(status, failed > 0 ? 1 : 0);
    EXPECT_NE(out.find(Format("Passed %d, failed %d, total 6", 6 - failed, failed)),
              std::string::npos)
        << out;
}

// Each bad input is refused before any unit: a serial of 13 characters, a count that outgrows the
// digits (X99 then X100), a first serial without trailing digits, and a results path that is a
// directory.
TEST_F(ChipCli, ProduceRefusesBeforeProgrammingAnything) {
    WriteFile(dir / "serials.txt", "OK1\nTHIRTEENCHARS\n");
    std::filesystem::create_directory(dir / "results");
    const struct {
        const char* args;
        const char* error;
    } cases[] = {
        {"produce p.xml --serials serials.txt --auto",
         "ktpcli: serial 'THIRTEENCHARS' refused: longer than 12 characters\n"},
        {"produce p.xml --serial-start X99 --count 2 --auto",
         "ktpcli: 2 serials from 'X99' do not fit in 2 digits\n"},
        {"produce p.xml --serial-start X --count 2 --auto",
         "ktpcli: the first serial 'X' does not end in digits\n"},
        {"produce p.xml --serial-start X1 --count 2 --results results --auto", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Run(c.args), 0) << c.args;
        if (c.error)
            EXPECT_EQ(err, c.error) << c.args;
        else
            EXPECT_TRUE(err.ends_with("; no unit was programmed\n")) << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "SimFlash.bin")) << c.args;
    }
}

// The input "\n" starts unit 1 and "q" stops at unit 2's prompt. The status is 1 with no failure
// because two serials were not run.
TEST_F(ChipCli, ProduceWaitsForEnterAndStopsAtTheFirstFailure) {
    ASSERT_EQ(RunWithInput("produce p.xml --serial-start 1 --count 3", "\nq\n"), 1) << err;
    // The first prompt comes before anything is generated or programmed.
    const auto prompt =
        out.find("Unit 1 of 3, serial 1: connect it and press Enter (q to stop) Unit 1 ...\r\n");
    ASSERT_NE(prompt, std::string::npos) << out;
    // The prompt comes before the ":10E000" text in the output, so nothing is generated before
    // Enter.
    EXPECT_LT(prompt, out.find(":10E000")) << out;
    EXPECT_NE(out.find("Unit 1: passed\nUnit 2 of 3, serial 2: connect it and press Enter (q to "
                       "stop) \nPassed 1"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Passed 1, failed 0, total 1 (2 of 3 serials not run)\n"),
              std::string::npos);

    // With every request failing under --auto, produce stops after the first failed unit, leaving
    // the other two not run.
    AddToDeviceIni("SimFaultRate: 1000\r\nSimFaultKinds: fail\r\n");
    EXPECT_EQ(Run("produce p.xml --serial-start 1 --count 3 --auto"), 1);
    EXPECT_NE(out.find("Unit 1: FAILED\nPassed 0, failed 1, total 1 (2 of 3 serials not run)\n"),
              std::string::npos)
        << out;
}

// CountSerials counts up only the trailing run of digits and keeps its width: SN0098 goes to
// SN0100, and A9B09 to A9B10 leaves the earlier 9 alone. SN9 with a count of 2 would need 10 and
// is refused, and a count of 0 gives nullopt.
TEST(ProduceSerials, CountUpKeepingTheWidth) {
    std::string why;
    EXPECT_EQ(CountSerials("SN0098", 3, why),
              (std::vector<std::string>{"SN0098", "SN0099", "SN0100"}));
    EXPECT_EQ(CountSerials("7", 3, why), (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(CountSerials("A9B09", 2, why), (std::vector<std::string>{"A9B09", "A9B10"}));
    EXPECT_EQ(CountSerials("SN9", 2, why), std::nullopt);
    EXPECT_EQ(CountSerials("SN1", 0, why), std::nullopt);
    // SerialsOfText drops empty lines, line ends and trailing spaces, but keeps leading spaces, as
    // in " b".
    EXPECT_EQ(SerialsOfText("a \r\n\n b\nc"), (std::vector<std::string>{"a", " b", "c"}));
}

}  // namespace
}  // namespace ktp::test
