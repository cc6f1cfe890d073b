// SPDX-License-Identifier: Apache-2.0
// `ktpcli inspect` of the HEX file that a shipped project generates decodes every record back
// to the catalogue defaults: every field of every word, SVID, string, triplet and byte string.
#include <gtest/gtest.h>

#include <optional>

#include "ShippedData.h"
#include "base/Text.h"
#include "config/ParameterLine.h"
#include "config/ParameterList.h"
#include "generate/GenerateRun.h"

namespace ktp::test {
namespace {

// Checks that `ktpcli inspect` decodes the HEX a shipped project generates back to the project's
// own values. GenerateAndInspect writes the HEX, runs the CLI and parses its text into
// ReportRecord and ReportObject through ParseReport. ExpectReportHoldsTheProject then walks the
// tree's top commands in the generator's order, skipping the commands that write no record, and
// pairs each with the next parsed record. ReportNumber and FieldAtBit turn a field's text back
// into a number, which is compared with the value column filled by the matching encoder slot.
struct ReportObject {
    std::string title;
    std::vector<std::pair<std::string, std::string>> fields;  // name, value
};
struct ReportRecord {
    // The -1 is only a default; ParseReport sets the identifier from the record line when it
    // creates the record.
    int identifier = -1;
    std::vector<ReportObject> objects;
};

// The records of an inspect report: a record line at two blanks, an object title at four, a
// field "name = value" at six.
std::vector<ReportRecord> ParseReport(const std::string& report) {
    std::vector<ReportRecord> records;
    size_t start = 0;
    while (start < report.size()) {
        // A report whose last line has no newline still yields that line, because end falls back
        // to the report's size.
        size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        if (line.rfind("  0x", 0) == 0) {
            const size_t at = line.find("identifier 0x");
            // "identifier " is 11 characters, so the four characters read are "0x" and two hex
            // digits, such as "0x41".
            records.push_back({static_cast<int>(ReadHex(line.substr(at + 11, 4))), {}});
        } else if (line.rfind("      ", 0) == 0 && !records.empty() &&
                   !records.back().objects.empty()) {
            const size_t eq = line.find(" = ");
            records.back().objects.back().fields.emplace_back(line.substr(6, eq - 6),
                                                              line.substr(eq + 3));
        } else if (line.rfind("    ", 0) == 0 && !records.empty()) {
            // A title before any record line is dropped.
            records.back().objects.push_back({line.substr(4), {}});
        }
    }
    return records;
}

// A field value as a number: "5.00 V" in milli-units, "0x1F" in hexadecimal, else decimal.
uint32_t ReportNumber(const std::string& value) {
    // "5.00 V" gives 5 * 1000 + 0 * 10 = 5000, and "0.90 A" gives 0 + 90 * 10 = 900; only two
    // decimals are read.
    const size_t dot = value.find('.');
    if (dot != std::string::npos)
        return ReadDec(value.substr(0, dot)) * 1000 + ReadDec(value.substr(dot + 1, 2)) * 10;
    // "0x1F" is read in base 16 as 31, and "12" in base 10 as 12.
    return ReadUnsigned(value, value.rfind("0x", 0) == 0 ? 16 : 10);
}

// The field of an object whose bit range starts at `shift`.
std::optional<std::string> FieldAtBit(const ReportObject& object, int shift) {
    for (const auto& [name, value] : object.fields) {
        const size_t open = name.rfind("(bit");
        if (open == std::string::npos)
            continue;
        // For "Pin Assignment C (bit 10)" the range is "10" and the low bit is 10; for "(bit
        // 15-8)" the part after the dash gives 8.
        const size_t digits = name.find(' ', open) + 1;
        const std::string range = name.substr(digits, name.find(')', digits) - digits);
        const size_t dash = range.find('-');
        const int low =
            static_cast<int>(ReadDec(dash == std::string::npos ? range : range.substr(dash + 1)));
        // The first field whose low bit matches wins.
        if (low == shift)
            return value;
    }
    return std::nullopt;
}

// Checks that a word object holds the values of record r in the fields its encoder fills.
void ExpectWordHoldsValues(const DataList& page, int r, const ReportObject& object) {
    const CommandRecord& record = page.commands.Get(r);
    SCOPED_TRACE(record.name() + ": " + object.title);
    // The layout lists the slots that the encoder packs for this identifier and sub-index; slot k
    // reads value column k + 2.
    const auto layout = EncoderLayout(RecordIdentifier(record), RecordSubIndex(record));
    ASSERT_TRUE(layout.has_value());
    for (size_t k = 0; k < layout->size(); ++k) {
        const SlotField& slot = (*layout)[k];
        const std::string& value = page.values.Get(r, static_cast<int>(k) + 2);
        const auto shown = FieldAtBit(object, slot.shift);
        ASSERT_TRUE(shown.has_value()) << "no field at bit " << slot.shift;
        // Each slot says whether its column holds hex or decimal text, so the expected number is
        // parsed the same way the encoder parses it.
        const uint32_t expected = slot.read == SlotField::kHex ? ReadHex(value) : ReadDec(value);
        EXPECT_EQ(ReportNumber(*shown), expected) << "bit " << slot.shift;
    }
    // A field named "Other bits" would mean the decoder found bits that no named field covers.
    for (const auto& field : object.fields)
        EXPECT_NE(field.first, "Other bits");
}

std::string FieldNamed(const ReportRecord& record, const std::string& name) {
    for (const auto& object : record.objects) {
        for (const auto& [field, value] : object.fields) {
            if (field == name)
                return value;
        }
    }
    // The "(missing)" text makes a failed lookup show up in the EXPECT_EQ message instead of
    // matching an empty value.
    return "(missing)";
}

// Compares the report with what every command of the tree holds, record by record.
void ExpectReportHoldsTheProject(const DataList& page, const std::vector<ReportRecord>& report) {
    // The index of the next unmatched report record; it advances only for commands that write a
    // record.
    size_t next = 0;
    for (ItemId item : page.tree.Children(page.rootItem)) {
        const int r = page.tree.Data(item);
        const int id = RecordIdentifier(page.commands.Get(r));
        const auto& children = page.tree.Children(item);
        const bool group = id <= 0x03 || id == 0x0B || id == 0x0C;
        // A group with no children writes nothing, as in the generator's expected records.
        if (group && children.empty())
            continue;
        if (id == 0x08 || id == 0x0D) {
            // An all-zero capability word writes no record.
            bool zero = true;
            // Column 1 holds the word count, and the words start at column 2.
            for (int k = 2; k < static_cast<int>(ReadDec(page.values.Get(r, 1))) + 2; ++k) {
                zero = zero && ReadDec(page.values.Get(r, k)) == 0;
            }
            if (zero)
                continue;
        }
        SCOPED_TRACE(page.commands.Get(r).name());
        // Running out of report records before the tree ends means the generator wrote too few.
        ASSERT_LT(next, report.size());
        const ReportRecord& shown = report[next++];
        ASSERT_EQ(shown.identifier, id);
        auto value = [&](int slot) { return page.values.Get(r, slot); };
        switch (id) {
            case 0x00:
            case 0x01:
            case 0x02:
            case 0x0B:
            case 0x0C:
                // Each child of a group writes one word, decoded as one object, in the same order.
                ASSERT_EQ(shown.objects.size(), children.size());
                for (size_t j = 0; j < children.size(); ++j) {
                    ExpectWordHoldsValues(page, page.tree.Data(children[j]), shown.objects[j]);
                }
                break;
            case 0x03: {
                // The SVIDs share one object, with two per word: three SVIDs give four fields, the
                // last one being the padding.
                ASSERT_EQ(shown.objects.size(), 1u);
                // An odd list's padding is shown as a possible SVID 0x0000 after the list.
                ASSERT_EQ(shown.objects[0].fields.size(), children.size() + children.size() % 2);
                for (size_t j = 0; j < children.size(); ++j) {
                    EXPECT_EQ(ReportNumber(shown.objects[0].fields[j].second),
                              ReadHex(page.values.Get(page.tree.Data(children[j]), 2)));
                }
                break;
            }
            case 0x07:
            case 0x08:
            case 0x0D:
                ASSERT_EQ(shown.objects.size(), 1u);
                ExpectWordHoldsValues(page, r, shown.objects[0]);
                break;
            case 0x40:
            case 0x41:
            case 0x42:
                EXPECT_EQ(FieldNamed(shown, "Text"), "\"" + value(2) + "\"");
                break;
            case 0x50: {
                // Column 2 holds n, and n + 1 triplets follow from column 3; with n = 1 they are
                // columns 3–5 and 6–8.
                const uint32_t n = ReadDec(value(2));
                ASSERT_EQ(shown.objects.size(), 1u);
                ASSERT_EQ(shown.objects[0].fields.size(), n + 1);
                for (uint32_t t = 0; t <= n; ++t) {
                    const int s = 3 + 3 * static_cast<int>(t);
                    // Only the low byte of each hex value is written, so it is masked before being
                    // formatted.
                    EXPECT_EQ(shown.objects[0].fields[t].second,
                              Format("%02X %02X %02X", ReadHex(value(s)) & 0xFF,
                                     ReadHex(value(s + 1)) & 0xFF, ReadHex(value(s + 2)) & 0xFF));
                }
                break;
            }
            case 0xFD: {
                // Column 5 holds the count minus one: a value of 2 gives 3 data bytes.
                const uint32_t m = ReadDec(value(5)) + 1;
                EXPECT_EQ(FieldNamed(shown, "Marker"), "0x01");
                EXPECT_EQ(FieldNamed(shown, "Byte 1"), Format("0x%02X", ReadHex(value(3)) & 0xFF));
                EXPECT_EQ(FieldNamed(shown, "Byte 2"), Format("0x%02X", ReadHex(value(4)) & 0xFF));
                EXPECT_EQ(FieldNamed(shown, "Count"), std::to_string(m));
                std::string data;
                // Column 6 is read two hex digits at a time, and missing pairs show as 00, so "AB"
                // with m = 3 gives "AB 00 00".
                for (uint32_t b = 0; b < m; ++b) {
                    const std::string pair =
                        value(6).substr(std::min<size_t>(2 * b, value(6).size()), 2);
                    data += Format(data.empty() ? "%02X" : " %02X",
                                   pair.size() == 2 ? ReadHex(pair) : 0u);
                }
                EXPECT_EQ(FieldNamed(shown, "Data"), data);
                break;
            }
            default:
                ADD_FAILURE() << "unexpected command " << id;
        }
    }
    // Records left over after the walk were written by no command.
    EXPECT_EQ(next, report.size()) << "records that no command wrote";
}

// Generates the page's project and returns the parsed `ktpcli inspect` report of the file.
std::vector<ReportRecord> GenerateAndInspect(ShippedPage& fixture) {
    // If generation fails, the log is reported and an empty report is returned, which makes either
    // caller's checks fail.
    if (!GenerateCustomerData(fixture.page, kRunHex, fixture.dir / "out.hex")) {
        ADD_FAILURE() << fixture.log.Text();
        return {};
    }
    std::string out;
    EXPECT_EQ(RunCli(fixture.dir.path(), "inspect out.hex", &out), 0) << out;
    // The report must name Customer area 0 at its start address and contain a ": match" line
    // before its records are trusted.
    EXPECT_NE(out.find("Customer area 0 at 0x1E000"), std::string::npos);
    EXPECT_NE(out.find(": match\n"), std::string::npos) << out;
    return ParseReport(out);
}

class InspectShippedTestPerModel : public ::testing::TestWithParam<Model> {};

TEST_P(InspectShippedTestPerModel, EveryModelsRecordsDecodeBackToTheDefaults) {
    const Model& model = GetParam();
    ShippedPage fixture;
    ASSERT_TRUE(CreateWithAllCommands(fixture.page, model.number));
    const auto report = GenerateAndInspect(fixture);
    // An empty report means generation or parsing failed, and checking it record by record would
    // say nothing more.
    ASSERT_FALSE(report.empty());
    ExpectReportHoldsTheProject(fixture.page, report);
}

TEST_P(InspectShippedTestPerModel, EveryVdoChoiceDecodesBackToItsDefaults) {
    const Model& model = GetParam();
    ShippedPage fixture;
    DataList& page = fixture.page;
    ASSERT_TRUE(CreateWithAllCommands(page, model.number));
    // Only choices with a non-negative fourth argument are inspected; in the generate test, these
    // are the choices whose identity record is 17 bytes long instead of 13.
    ForEachProductTypeChoice(page, [&](int, int, int, int r) {
        if (r >= 0)
            ExpectReportHoldsTheProject(page, GenerateAndInspect(fixture));
    });
}

// Each instance is named after its model, so a failure names the chip.
INSTANTIATE_TEST_SUITE_P(Models, InspectShippedTestPerModel, ::testing::ValuesIn(kModels),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ktp::test
