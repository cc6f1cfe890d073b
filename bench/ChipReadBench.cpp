// SPDX-License-Identifier: Apache-2.0
// read-config and produce on the chip simulator of examples/Device.ini, with the simulator's
// typical flash times on the real clock.
//   BM_ReadCustomerAreas: both areas read back page by page.
//   BM_ReadConfig: the same plus the CRC check, the HEX lines and inspect's decoding.
//   BM_ProduceUnit: one produce unit (serial, generate, program, read back), with the
//   programming alone and the overhead beside it as counters.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/Clock.h"
#include "base/Log.h"
#include "device/ChipReadback.h"
#include "device/DeviceConfig.h"
#include "device/ServiceOperations.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"
#include "production/Production.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace {

using namespace ktp;
namespace fs = std::filesystem;

class NullLog : public LogSink {
  public:
    void Append(std::string_view) override {}
};

// A working folder with Device.ini (flash in memory) and the default lists, an opened driver
// and a programmed chip holding examples/KTP5281.xml's customer data.
struct Bench {
    Bench()
        : dir(fs::temp_directory_path() / ("ktp-chip-bench-" + std::to_string(getpid()))),
          page(log, MakeDir(dir)),
          session(clock) {
        LoadDeviceConfig(page.log, page.workDir, page.device, session);
        if (!OpenProject(page, fs::path(KTP_SOURCE_DIR) / "examples" / "KTP5281.xml"))
            throw std::runtime_error("examples/KTP5281.xml does not open");
    }
    ~Bench() {
        CloseDeviceConfig(page.device, session);
        std::error_code error;
        fs::remove_all(dir, error);
    }
    static fs::path MakeDir(const fs::path& dir) {
        fs::create_directories(dir);
        fs::copy(fs::path(KTP_SOURCE_DIR) / "Files", dir / "Files",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Device.ini without SimFlashFile: the flash lives in memory, no file is written back.
        std::ifstream example(fs::path(KTP_SOURCE_DIR) / "examples" / "Device.ini");
        std::ofstream ini(dir / "Device.ini", std::ios::binary);
        for (std::string line; std::getline(example, line);) {
            if (!line.starts_with("SimFlashFile"))
                ini << line << "\n";
        }
        return dir;
    }

    fs::path dir;
    NullLog log;
    SystemClock clock;
    DataList page;
    DeviceSession session;
};

void BM_ReadCustomerAreas(benchmark::State& state) {
    Bench bench;
    ProduceUnit(bench.page, bench.session, "SN0001");
    for (auto _ : state) {
        auto areas = ReadCustomerAreas(bench.log, bench.session, 0, 1);
        if (!areas)
            state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(areas);
    }
}
BENCHMARK(BM_ReadCustomerAreas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadConfig(benchmark::State& state) {
    Bench bench;
    ProduceUnit(bench.page, bench.session, "SN0001");
    for (auto _ : state) {
        const auto areas = ReadCustomerAreas(bench.log, bench.session, 0, 1);
        if (!areas) {
            state.SkipWithError("the read failed");
            break;
        }
        CheckAreaCrcs(bench.log, *areas);
        const std::string text = HexFileText(HexLinesOfAreaBytes(*areas));
        benchmark::DoNotOptimize(InspectReport(ReadCustomerHex(text)));
    }
}
BENCHMARK(BM_ReadConfig)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProduceUnit(benchmark::State& state) {
    Bench bench;
    double seconds = 0;
    double programSeconds = 0;
    int units = 0;
    for (auto _ : state) {
        const UnitResult unit =
            ProduceUnit(bench.page, bench.session, "SN" + std::to_string(1000 + units));
        if (!unit.passed) {
            state.SkipWithError("a unit failed");
            break;
        }
        seconds += unit.seconds;
        programSeconds += unit.programSeconds;
        ++units;
    }
    if (units > 0) {
        state.counters["program_ms"] = 1000 * programSeconds / units;
        state.counters["overhead_pct"] = 100 * (seconds - programSeconds) / programSeconds;
    }
}
BENCHMARK(BM_ProduceUnit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
