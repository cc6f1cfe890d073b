// SPDX-License-Identifier: Apache-2.0
// Hostile and oversized inputs to the readers: a file of nothing but line ends given to
// inspect, a project of junk lines, both at the largest size the readers take and far above it.
// Time and memory grow linearly up to the limit; above it the file is refused unread, so its
// cost does not depend on its size. The "log bytes" counter is what the user would see printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/InputLimits.h"
#include "base/Log.h"
#include "base/TextFile.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "project/ProjectFile.h"

namespace {

namespace fs = std::filesystem;

// Counts what is logged without keeping it.
class CountingLog : public ktp::LogSink {
  public:
    void Append(std::string_view text) override { bytes += text.size(); }
    size_t bytes = 0;
};

// A folder of its own for the files of one benchmark, removed at the end.
struct BenchFolder {
    BenchFolder()
        : path(fs::temp_directory_path() / ("ktp-hostile-bench-" + std::to_string(getpid()))) {
        fs::create_directories(path / "Files");
    }
    ~BenchFolder() { fs::remove_all(path); }
    fs::path path;
};

std::string JunkProject(size_t bytes) {
    std::string text = "[PROJECT_LIST_START]\n{KTP6190, 0}\n[COMMAND_LIST_START]\n";
    while (text.size() + 5 <= bytes)
        text += "junk\n";
    return text;
}

// inspect of a text of line ends only, up to the largest customer HEX file taken.
void InspectNewlines(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), '\n');
    size_t printed = 0;
    for (auto _ : state) {
        bool sound = true;
        const std::string report = ktp::InspectReport(ktp::ReadCustomerHex(text), &sound);
        printed = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["log bytes"] = static_cast<double>(printed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(InspectNewlines)->RangeMultiplier(2)->Range(8 << 10, ktp::kMaxCustomerHexBytes);

// The 16 MB file of line ends that inspect is given: refused before it is read.
void InspectOversizedFile(benchmark::State& state) {
    BenchFolder folder;
    const fs::path file = folder.path / "newlines.hex";
    ktp::WriteFileAtomically(file, std::string(16u << 20, '\n'));
    for (auto _ : state) {
        const auto content = ktp::ReadFileWithin(file, ktp::kMaxCustomerHexBytes);
        benchmark::DoNotOptimize(content.why.data());
    }
}
BENCHMARK(InspectOversizedFile);

// A project of junk command lines, up to the largest project taken: 254 commands, then the
// table is full for every further line, which the log summarises.
void OpenJunkProject(benchmark::State& state) {
    BenchFolder folder;
    const std::string text = JunkProject(static_cast<size_t>(state.range(0)));
    CountingLog log;
    for (auto _ : state) {
        log.bytes = 0;
        ktp::DataList page(log, folder.path);
        benchmark::DoNotOptimize(ktp::ParseProject(page, text, "junk.xml"));
    }
    state.counters["log bytes"] = static_cast<double>(log.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(OpenJunkProject)->RangeMultiplier(2)->Range(128 << 10, ktp::kMaxProjectBytes);

// The 4 MB junk project: refused before it is read.
void OpenOversizedProject(benchmark::State& state) {
    BenchFolder folder;
    const fs::path file = folder.path / "junk.xml";
    ktp::WriteFileAtomically(file, JunkProject(4u << 20));
    CountingLog log;
    for (auto _ : state) {
        log.bytes = 0;
        ktp::DataList page(log, folder.path);
        benchmark::DoNotOptimize(ktp::OpenProject(page, file));
    }
    state.counters["log bytes"] = static_cast<double>(log.bytes);
}
BENCHMARK(OpenOversizedProject);

}  // namespace

BENCHMARK_MAIN();
