// SPDX-License-Identifier: Apache-2.0
// ktpcli set on a shipped project: the input's first three lines are the tree path, the
// parameter and the value (the path's first name chooses the chip model's project). What must
// hold: a refused set says why on standard error and leaves the project file as it was; an
// accepted one leaves a project that opens again and saves to the very same text.
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "cli/Cli.h"
#include "project/ProjectFile.h"

namespace {

constexpr std::array<std::string_view, 4> kModels = {"KTP5281", "KTP6190", "KTP5263", "KTP5265"};

// The shipped project of each model, read once.
const std::string& Shipped(size_t model) {
    static const auto texts = [] {
        std::array<std::string, kModels.size()> read;
        for (size_t i = 0; i < kModels.size(); ++i) {
            read[i] =
                ktp::fuzz::ReadText(ktp::fuzz::ShippedExample(std::string(kModels[i]) + ".xml"));
            if (read[i].empty())
                std::abort();  // the source tree's examples are missing
        }
        return read;
    }();
    return texts[model];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    ktp::fuzz::InstallShippedFiles();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 3> fields;
    size_t start = 0;
    for (std::string& field : fields) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (start <= text.size())
            field = text.substr(start, end - start);
        start = end + 1;
    }
    const auto& [path, param, value] = fields;
    size_t model = 0;
    for (size_t i = 0; i < kModels.size(); ++i) {
        if (path.starts_with(kModels[i]))
            model = i;
    }

    const fs::path& dir = ktp::fuzz::WorkDir();
    const std::string& original = Shipped(model);
    ktp::fuzz::WriteInput("p.xml", original);
    std::ostringstream out;
    std::ostringstream err;
    // Each value joined to its option, so that no input can become an option of its own (an
    // output file elsewhere, say).
    const int status =
        ktp::cli::Run({"set", "p.xml", "--command=" + path, "--param=" + param, "--value=" + value},
                      out, err, dir);
    if (status != ktp::cli::kOk) {
        KTP_FUZZ_CHECK(!err.str().empty());
        KTP_FUZZ_CHECK(ktp::fuzz::ReadText(dir / "p.xml") == original);
        return 0;
    }
    ktp::StringLog log;
    ktp::DataList page(log, dir);
    KTP_FUZZ_CHECK(ktp::OpenProject(page, dir / "p.xml"));
    KTP_FUZZ_CHECK(ktp::SaveProject(page, ktp::kSaveFile, dir / "again.xml"));
    KTP_FUZZ_CHECK(ktp::fuzz::ReadText(dir / "again.xml") == ktp::fuzz::ReadText(dir / "p.xml"));
    return 0;
}
