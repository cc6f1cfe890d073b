// SPDX-License-Identifier: Apache-2.0
// The README's command-line examples run as they stand: every ```sh block, in order, in one
// folder holding the repository's Files/ and examples/, with the built ktpcli on the path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/TestSupport.h"

namespace ktp::test {
namespace {

// The shell blocks of a Markdown text, in order, joined into one script.
std::string ShellBlocks(const std::string& markdown) {
    std::istringstream lines(markdown);
    std::string line;
    std::string script;
    bool inShell = false;
    bool inOther = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("```")) {
            if (inShell || inOther) {
                inShell = inOther = false;
            } else {
                inShell = line == "```sh";
                inOther = !inShell;
            }
            continue;
        }
        if (inShell)
            script += line + "\n";
    }
    return script;
}

TEST(ReadmeExamples, EveryShellExampleRunsAgainstTheShippedFiles) {
    const std::string script = ShellBlocks(ReadFile(SourceFile("README.md")));
    // The examples cover every part of the command line the README describes.
    for (const char* command :
         {"ktpcli new", "ktpcli set", "ktpcli add", "ktpcli remove", "ktpcli generate",
          "ktpcli import-text", "ktpcli diff", "ktpcli program", "ktpcli read-config",
          "ktpcli produce", "ktpcli vif", "ktpcli vif-import"}) {
        EXPECT_NE(script.find(command), std::string::npos) << command;
    }
    TempDir dir;
    namespace fs = std::filesystem;
    fs::copy(SourceFile("Files"), dir / "Files", fs::copy_options::recursive);
    fs::copy(SourceFile("examples"), dir / "examples", fs::copy_options::recursive);
    WriteFile(dir / "examples.sh", "set -euo pipefail\n" + script);
    const std::string bin = fs::path(KTPCLI_PATH).parent_path().string();
    const std::string command = "cd '" + dir.path().string() + "' && PATH='" + bin +
                                "':\"$PATH\" bash examples.sh >out.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << ReadFile(dir / "out.txt");
    // The steps reached the end: the last example rewrote the example projects.
    EXPECT_EQ(ReadFile(dir / "examples" / "KTP5281.xml"),
              ReadFile(SourceFile("examples/KTP5281.xml")));
}

}  // namespace
}  // namespace ktp::test
