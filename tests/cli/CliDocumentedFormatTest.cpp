// SPDX-License-Identifier: Apache-2.0
// docs/customer-data-format.md: its worked example is what new, generate and export-text write
// today, and its field tables are the ones the encoders and inspect use.
#include "cli/CliFixture.h"
#include "generate/WordLayouts.h"

namespace ktp::test {
namespace {

std::string Document() {
    return ReadFile(std::filesystem::path(KTP_SOURCE_DIR) / "docs/customer-data-format.md");
}

// The code block after "<!-- example: NAME -->".
std::string ExampleBlock(const std::string& doc, const std::string& name) {
    const std::string marker = "<!-- example: " + name + " -->\n```\n";
    const size_t start = doc.find(marker);
    if (start == std::string::npos)
        return "(no block " + name + ")";
    const size_t body = start + marker.size();
    return doc.substr(body, doc.find("```", body) - body);
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST_F(CliFixture, TheDocumentedExampleIsWhatTheGeneratorWrites) {
    std::filesystem::copy(std::filesystem::path(KTP_SOURCE_DIR) / "Files", dir / "Files");
    const std::string doc = Document();
    const size_t command = doc.find("ktpcli new ");
    ASSERT_NE(command, std::string::npos);
    std::string newLine = doc.substr(command + 7, doc.find('\n', command) - command - 7);
    std::replace(newLine.begin(), newLine.end(), '"', '\'');
    ASSERT_EQ(Run(newLine), 0) << err;
    EXPECT_EQ(WithoutCr(ReadFile(dir / "example.xml")), ExampleBlock(doc, "project"));
    ASSERT_EQ(Run("export-text example.xml -o example.txt"), 0) << err;
    EXPECT_EQ(WithoutCr(ReadFile(dir / "example.txt")), ExampleBlock(doc, "text"));
    ASSERT_EQ(Run("generate example.xml -o example.hex"), 0) << err;
    EXPECT_EQ(WithoutCr(ReadFile(dir / "example.hex")), ExampleBlock(doc, "hex"));
}

TEST(DocumentedFormat, FieldTablesAreTheEncodersTables) {
    std::vector<const WordLayout*> layouts;
    for (uint32_t sub : {1u, 2u, 3u}) {
        layouts.push_back(PdoLayout(0x00, sub));
        layouts.push_back(PdoLayout(0x01, sub));
    }
    for (uint32_t id : {0x02u, 0x0Cu}) {
        for (uint32_t sub = 1; sub <= 7; ++sub)
            layouts.push_back(VdoLayout(id, sub));
    }
    layouts.push_back(SettingLayout(0x07));
    layouts.push_back(SettingLayout(0x08));
    const std::string doc = Document();
    for (const WordLayout* layout : layouts) {
        std::string table = "#### " + std::string(layout->name) +
                            "\n\n| Bits | Field | Unit or form |\n|---|---|---|\n";
        for (const WordField& field : layout->fields) {
            const int high = field.shift + field.width - 1;
            const std::string bits = high == field.shift
                                         ? std::to_string(high)
                                         : std::to_string(high) + "-" + std::to_string(field.shift);
            std::string unit = field.base == FieldBase::kHex ? "hex" : "";
            if (!field.unitName.empty())
                unit = std::to_string(field.unit) + " " + std::string(field.unitName);
            table += "| " + bits + " | " + std::string(field.name) + " | " + unit + " |\n";
        }
        EXPECT_NE(doc.find(table), std::string::npos) << table;
    }
}

}  // namespace
}  // namespace ktp::test
