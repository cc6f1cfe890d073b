// SPDX-License-Identifier: Apache-2.0
// `diff` of two full two-area customer HEX files: both files read and decoded, every record
// paired and compared field by field. Measured twice: two equal files, and two files whose
// every setting word differs (the most lines diff can print).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/Log.h"
#include "base/TextFile.h"
#include "generate/CustomerDiff.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"
#include "project/ProjectFile.h"

namespace {

namespace fs = std::filesystem;

// The HEX text of a project of 50 one-record settings (each word from `seed`) and a
// 126-character product string: Area 0 full, Area 1 filled to 58 of its 60 data rows.
std::string FullHexText(const fs::path& dir, int seed) {
    std::string commands, values;
    int row = 1;
    for (int i = 0; i < 50; ++i, ++row) {
        commands += "{Setting " + std::to_string(i) + ",0x07,0,0,0,0}\r\n";
        values += "{" + std::to_string(row) + ",8," + std::to_string((i + seed) % 4) +
                  ",1,0,1,0,1,0," + std::to_string(seed % 2) + "}\r\n";
    }
    commands += "{Product String,0x41,0,0,0,0}\r\n";
    values += "{" + std::to_string(row) + ",1," + std::string(126, 'P') + "}\r\n";
    const fs::path project = dir / "project.xml";
    ktp::WriteFileAtomically(project,
                             "[PROJECT_LIST_START]\r\n{KTP5281, 1}\r\n[PROJECT_LIST_END]\r\n\r\n"
                             "[COMMAND_LIST_START]\r\n" +
                                 commands + "[COMMAND_LIST_END]\r\n\r\n[DATA_VALUE_START]\r\n" +
                                 values + "[DATA_VALUE_END]\r\n");
    ktp::StringLog log;
    ktp::DataList page(log, dir);
    if (!ktp::OpenProject(page, project) || !ktp::BuildCustomerData(page))
        return {};
    return ktp::HexFileText(page.hexLines);
}

void Diff(benchmark::State& state, int seedB) {
    const fs::path dir = fs::temp_directory_path() / ("ktp-diff-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "Files");
    fs::copy_file(fs::path(KTP_SOURCE_DIR) / "tests/data/default_small.lst",
                  dir / "Files/default5281.lst", fs::copy_options::overwrite_existing);
    const std::string a = FullHexText(dir, 0);
    const std::string b = FullHexText(dir, seedB);
    fs::remove_all(dir);
    const auto imageA = ktp::ReadCustomerHex(a);
    if (a.empty() || b.empty() || !imageA.AreaWritten(1)) {
        state.SkipWithError("the project did not fill both areas");
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        const auto diff = ktp::DiffCustomerImages(ktp::ReadCustomerHex(a), ktp::ReadCustomerHex(b));
        lines = diff.size();
        benchmark::DoNotOptimize(diff.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_DiffEqualFullFiles(benchmark::State& state) {
    Diff(state, 0);
}
void BM_DiffEveryRecordDiffers(benchmark::State& state) {
    Diff(state, 1);
}
BENCHMARK(BM_DiffEqualFullFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiffEveryRecordDiffers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
