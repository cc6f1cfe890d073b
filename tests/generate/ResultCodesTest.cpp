// SPDX-License-Identifier: Apache-2.0
// Operations that fail for more than one reason say which: a code, and the very text the log
// got for it.
#include <functional>

#include "GenerateFixture.h"
#include "base/InputLimits.h"
#include "config/Catalogue.h"
#include "generate/GenerateRun.h"
#include "generate/TextExchange.h"

namespace ktp::test {
namespace {

// One row of the parameterised suite: `what` labels the case in failure messages and in the
// generated test name, `run` performs one failing operation against the fixture, and `code` is the
// result code that operation must report.
struct ResultCase {
    const char* what;
    std::function<Result(ProjectPage&)> run;
    ResultCode code;
};

// The fixture is itself the ProjectPage handed to each case's `run`, so a case reaches page, dir,
// log and Add through that reference.
class ResultCodes : public GenerateFixture, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultCodes, NameTheCauseAndCarryTheLoggedText) {
    const Result result = GetParam().run(*this);
    // Comparing by name makes a mismatch print readable code names instead of bare enum values.
    EXPECT_EQ(ResultCodeName(result.code()), ResultCodeName(GetParam().code)) << GetParam().what;
    // Every case is a failure, so the Result must convert to false whatever its code.
    EXPECT_FALSE(result);
    // The text must be non-empty, because the next check is only meaningful if the log's opening
    // words carry the cause.
    EXPECT_FALSE(result.text().empty()) << GetParam().what;
    // The log tells it with these words; a run may end with its own last line behind them.
    EXPECT_EQ(Log().substr(0, result.text().size()), result.text()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Results, ResultCodes,
    ::testing::Values(
        ResultCase{"open a missing project",
                   [](ProjectPage& p) { return OpenProject(p.page, p.dir / "none.xml"); },
                   ResultCode::kMissing},
        ResultCase{"open a project that is too large",
                   [](ProjectPage& p) {
                       // One byte past kMaxProjectBytes trips the size limit; the content is only
                       // spaces, so nothing about it can be the cause.
                       WriteFile(p.dir / "big.xml", std::string(kMaxProjectBytes + 1, ' '));
                       return OpenProject(p.page, p.dir / "big.xml");
                   },
                   ResultCode::kTooLarge},
        ResultCase{"open a file that is no project",
                   [](ProjectPage& p) {
                       // The file opens and is small, so the refusal can only come from its
                       // content.
                       WriteFile(p.dir / "no.xml", "hello\r\n");
                       return OpenProject(p.page, p.dir / "no.xml");
                   },
                   ResultCode::kNotValid},
        ResultCase{"save a project into a folder's place",
                   [](ProjectPage& p) {
                       p.Add("0x07", "0", 0, {"1"});
                       // A directory at the target path makes the write fail even though the page
                       // has a record to save.
                       std::filesystem::create_directory(p.dir / "taken.xml");
                       return SaveProject(p.page, kSaveFile, p.dir / "taken.xml");
                   },
                   ResultCode::kWriteFailed},
        ResultCase{"save an empty tree",
                   [](ProjectPage& p) {
                       // A freshly built DataList has no entries, which yields kNothing rather
                       // than a write failure.
                       DataList empty(p.log, p.dir.path());
                       return SaveProject(empty, kSaveFile, p.dir / "empty.xml");
                   },
                   ResultCode::kNothing},
        ResultCase{"generate a value wider than its field",
                   [](ProjectPage& p) {
                       // 99 is wider than the field this record gives it, so generation is refused
                       // before anything is written.
                       p.Add("0x07", "0", 0, {"99"}, "Port");
                       return BuildCustomerData(p.page);
                   },
                   ResultCode::kRefused},
        ResultCase{"import text that is not rows",
                   [](ProjectPage& p) {
                       WriteFile(p.dir / "rows.txt", "not a row\n");
                       // The file exists but its single line is no row, which is kNotValid; a
                       // missing text file gives kNothing instead.
                       return ReadTextImport(p.page, p.dir / "rows.txt");
                   },
                   ResultCode::kNotValid},
        ResultCase{"import a missing text file",
                   [](ProjectPage& p) { return ReadTextImport(p.page, p.dir / "none.txt"); },
                   ResultCode::kNothing},
        ResultCase{"read a default list that is not there",
                   [](ProjectPage& p) {
                       std::string text;
                       // `text` is only an out-parameter here; the case checks just the result.
                       return ReadDefaultList(p.page, "none.lst", text);
                   },
                   ResultCode::kMissing}),
    [](const auto& testCase) { return ktp::test::CaseName(testCase.param.what); });

// A run that full areas stop names the room, not a refusal; the generator's final line stays
// in the log only.
TEST_F(ResultCodes, FullAreasAreNoRoom) {
    // 61 setting records are more than the customer areas hold, the same count as the import case
    // that ends in the no-room message.
    AddSettingRecords(61);
    const Result result = BuildCustomerData(page);
    EXPECT_EQ(result.code(), ResultCode::kNoRoom);
    // The result carries only the cause line; the generator's closing line follows it in the log
    // alone, as the next check shows.
    EXPECT_EQ(result.text(), "Customer size is not enough!\r\n");
    EXPECT_NE(Log().find(result.text() + "Generate failed!\r\n"), std::string::npos);
}

}  // namespace
}  // namespace ktp::test
