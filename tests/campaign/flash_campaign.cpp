// SPDX-License-Identifier: Apache-2.0
// The long fault campaign: `flash_campaign RUNS [FIRST] [THREADS]` runs RUNS runs from index
// FIRST on, prints the totals and every unsound run, and exits 1 when there was one.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "campaign/FlashCampaign.h"

// With --show INDEX, one run is replayed alone and its description, harm and log are printed,
// exiting 0 when it is sound. Otherwise RUNS runs starting at FIRST are shared among worker
// threads.
int main(int argc, char** argv) {
    using namespace ktp::campaign;
    if (argc < 2) {
        std::fprintf(stderr, "usage: flash_campaign RUNS [FIRST] [THREADS] | --show INDEX\n");
        return 2;
    }
    if (std::string(argv[1]) == "--show" && argc > 2) {
        const RunCase run = CaseOf(std::strtoull(argv[2], nullptr, 10));
        const RunOutcome outcome = Run(run);
        std::printf("%s\n%s\n%s\n", run.Describe().c_str(), outcome.harm.c_str(),
                    outcome.log.c_str());
        return outcome.Sound() ? 0 : 1;
    }
    // strtoull gives 0 for text that is not a number, so an unreadable RUNS runs nothing and
    // reports empty totals.
    const uint64_t runs = std::strtoull(argv[1], nullptr, 10);
    const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    // hardware_concurrency may return 0, hence the max with 1.
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                      : std::max(1u, std::thread::hardware_concurrency());
    Totals totals;
    std::mutex mutex;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Totals mine;
            // Thread t takes the indexes t, t+threads, t+2*threads and so on; with 4 threads,
            // thread 1 runs 1, 5, 9. Each index below RUNS is run by exactly one thread.
            for (uint64_t i = t; i < runs; i += threads) {
                const RunCase run = CaseOf(first + i);
                const RunOutcome outcome = Run(run);
                mine.Add(outcome, run);
                // The lock keeps the lines of different threads from interleaving.
                if (!outcome.Sound()) {
                    const std::lock_guard lock(mutex);
                    std::printf("UNSOUND %s\n%s\n", run.Describe().c_str(), outcome.harm.c_str());
                }
                // i / threads is this thread's run count minus one, so at 9999 it reports 10000
                // runs, then again every further 10000.
                if ((i / threads) % 10000 == 9999) {
                    const std::lock_guard lock(mutex);
                    std::fprintf(stderr, "thread %u: %llu runs\n", t,
                                 static_cast<unsigned long long>(i / threads + 1));
                }
            }
            // Each thread totals its runs privately and merges them once under the lock.
            const std::lock_guard lock(mutex);
            totals.Merge(mine);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::printf("%s\n", totals.Report().c_str());
    return totals.Sound() ? 0 : 1;
}
