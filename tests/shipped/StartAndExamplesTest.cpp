// SPDX-License-Identifier: Apache-2.0
// The start document and the example projects that come with the tool.
#include <gtest/gtest.h>

#include <vector>

#include "ShippedData.h"

namespace ktp::test {
namespace {

// The element names of a document in order of opening, or an error text when an element is
// closed that is not the innermost open one. Enough to catch markup that a strict XHTML viewer
// would refuse; attributes are skipped.
std::string CheckTagBalance(const std::string& doc) {
    std::vector<std::string> open;
    size_t pos = 0;
    while ((pos = doc.find('<', pos)) != std::string::npos) {
        const size_t end = doc.find('>', pos);
        if (end == std::string::npos)
            return "unterminated tag";
        const std::string tag = doc.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!')
            continue;
        if (tag.back() == '/')
            continue;
        const bool closing = tag[0] == '/';
        const std::string body = closing ? tag.substr(1) : tag;
        const std::string name = body.substr(0, body.find_first_of(" \t\r\n"));
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
        } else {
            open.pop_back();
        }
    }
    return open.empty() ? "" : "<" + open.back() + "> is never closed";
}

TEST(StartDocumentTest, IsBalancedXhtmlThatWalksThroughTheMainSteps) {
    const std::string doc = ReadFile(SourceFile("Files/Start.xml"));
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(doc.rfind("<?xml", 0), 0u);
    EXPECT_NE(doc.find("<html xmlns=\"http://www.w3.org/1999/xhtml\""), std::string::npos);
    EXPECT_EQ(CheckTagBalance(doc), "");
    // The menu texts as the menus show them, every model, and the log lines it explains.
    for (const char* text :
         {"New Project", "Genarate Hex", "FW programming", "Save Project", "Generate failed!",
          "No data files avalaible!", "Flash Update Succeeded!"}) {
        EXPECT_NE(doc.find(text), std::string::npos) << text;
    }
    for (const Model& model : kModels)
        EXPECT_NE(doc.find(model.name), std::string::npos);
}

class ExampleProjectTestPerModel : public ::testing::TestWithParam<Model> {};

TEST_P(ExampleProjectTestPerModel, EachIsWhatNewWithAllCommandsMakesFromTheShippedLists) {
    const Model& model = GetParam();
    ShippedPage fixture;
    std::string out;
    const std::string name = std::string(model.name) + ".xml";
    ASSERT_EQ(RunCli(fixture.dir.path(),
                     "new --model " + std::string(model.name) + " --all -o " + name, &out),
              0);
    const std::string example = ReadFile(SourceFile("examples/" + name));
    ASSERT_FALSE(example.empty());
    EXPECT_EQ(ReadFile(fixture.dir / name), example) << "regenerate examples/ (see README)";
}

INSTANTIATE_TEST_SUITE_P(Models, ExampleProjectTestPerModel, ::testing::ValuesIn(kModels),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ktp::test
