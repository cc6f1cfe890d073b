// SPDX-License-Identifier: Apache-2.0
// Whole-process cost of `ktpcli generate` for a project that fills both customer areas,
// beside `ktpcli --version` of the same binary: generation should cost next to nothing
// beside starting the process (goal: a ratio of at most 1.3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A working folder with the small catalogue and a project of 50 one-record settings and a
// 126-character product string: Area 0 full, Area 1 filled to 58 of its 60 data rows.
fs::path MakeWorkFolder(const fs::path& parent) {
    const fs::path dir = parent / ("ktp-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Files");
    fs::copy_file(fs::path(KTP_SOURCE_DIR) / "tests/data/default_small.lst",
                  dir / "Files/default5281.lst", fs::copy_options::overwrite_existing);
    std::string commands, values;
    int row = 1;
    for (int i = 0; i < 50; ++i, ++row) {
        commands += "{Setting " + std::to_string(i) + ",0x07,0,0,0,0}\r\n";
        values += "{" + std::to_string(row) + ",8," + std::to_string(i % 4) + ",1,0,1,0,1,0,1}\r\n";
    }
    commands += "{Product String,0x41,0,0,0,0}\r\n";
    values += "{" + std::to_string(row) + ",1," + std::string(126, 'P') + "}\r\n";
    std::ofstream(dir / "project.xml", std::ios::binary)
        << "[PROJECT_LIST_START]\r\n{KTP5281, 1}\r\n[PROJECT_LIST_END]\r\n\r\n"
        << "[COMMAND_LIST_START]\r\n"
        << commands << "[COMMAND_LIST_END]\r\n\r\n"
        << "[DATA_VALUE_START]\r\n"
        << values << "[DATA_VALUE_END]\r\n";
    return dir;
}

// Runs ktpcli with `args` in `dir`, output to /dev/null; returns its exit status.
int RunKtpcli(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = KTPCLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct WorkFolderGuard {
    explicit WorkFolderGuard(const fs::path& parent) : dir(MakeWorkFolder(parent)) {}
    ~WorkFolderGuard() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// The temporary folder (a disk, where the output file's flush before its rename costs what
// the disk takes) and, where there is one, a memory file system (the process and generation
// alone).
const fs::path& WorkFolder(bool memory) {
    static const WorkFolderGuard disk(fs::temp_directory_path());
    static const WorkFolderGuard shm(fs::exists("/dev/shm") ? fs::path("/dev/shm")
                                                            : fs::temp_directory_path() / "shm");
    return memory ? shm.dir : disk.dir;
}

// Argument 0: the disk folder; 1: the memory folder.
void BM_KtpcliVersion(benchmark::State& state) {
    const fs::path& dir = WorkFolder(state.range(0) != 0);
    for (auto _ : state) {
        if (RunKtpcli(dir, {"--version"}) != 0)
            state.SkipWithError("ktpcli --version failed");
    }
}

void BM_KtpcliGenerateBothAreas(benchmark::State& state) {
    const fs::path& dir = WorkFolder(state.range(0) != 0);
    for (auto _ : state) {
        if (RunKtpcli(dir, {"generate", "project.xml", "-o", "out.hex"}) != 0) {
            state.SkipWithError("ktpcli generate failed");
        }
    }
}

// Both runs alternated, so that a machine whose load drifts affects them alike; the counters
// give the mean of each and their ratio (the goal is at most 1.3).
void BM_GenerateOverVersionRatio(benchmark::State& state) {
    const fs::path& dir = WorkFolder(state.range(0) != 0);
    using Clock = std::chrono::steady_clock;
    double versionSeconds = 0, generateSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int version = RunKtpcli(dir, {"--version"});
        const auto t1 = Clock::now();
        const int generate = RunKtpcli(dir, {"generate", "project.xml", "-o", "out.hex"});
        const auto t2 = Clock::now();
        if (version != 0 || generate != 0)
            state.SkipWithError("ktpcli failed");
        versionSeconds += std::chrono::duration<double>(t1 - t0).count();
        generateSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["version_ms"] = versionSeconds / n * 1e3;
    state.counters["generate_ms"] = generateSeconds / n * 1e3;
    state.counters["ratio"] = versionSeconds > 0 ? generateSeconds / versionSeconds : 0;
}

BENCHMARK(BM_KtpcliVersion)
    ->ArgName("memory")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KtpcliGenerateBothAreas)
    ->ArgName("memory")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_GenerateOverVersionRatio)
    ->ArgName("memory")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
