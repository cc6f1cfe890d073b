// SPDX-License-Identifier: Apache-2.0
// What a window learns from a run: a call after every handed-over line and one at the end,
// the progress as each line arrives, and the progress in words.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/Log.h"
#include "device/FlashRun.h"

namespace ktp {
namespace {

TEST(FlashRun, ProgressMatchesEachLineAndTheEndIsPosted) {
    FlashRun run;
    std::atomic<int> posted = 0;
    run.SetOnPosted([&] { ++posted; });
    // The percentage the owner sees when it appends each line.
    struct SeeingLog : LogSink {
        FlashRun* run = nullptr;
        std::vector<int> seen;
        void Append(std::string_view) override { seen.push_back(run->Progress().percent); }
    } log;
    log.run = &run;
    ASSERT_EQ(run.Start([](LogSink& lines, const ProgressReport& progress) {
        for (int percent : {0, 50, 100}) {
            progress({FlashPhase::Programming, percent});
            lines.Append(std::to_string(percent) + "%\r\n");
        }
        return true;
    }),
              FlashRun::StartResult::Started);
    EXPECT_TRUE(run.Wait(log));
    EXPECT_EQ(log.seen, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(posted, 4);
    EXPECT_EQ(run.Progress().phase, FlashPhase::Succeeded);
}

TEST(FlashRun, ProgressInWords) {
    const struct {
        FlashProgress progress;
        const char* text;
    } cases[] = {
        {{FlashPhase::Idle, 0}, ""},
        {{FlashPhase::Erasing, 0}, "Erasing 0%"},
        {{FlashPhase::Programming, 42}, "Programming and verifying 42%"},
        {{FlashPhase::Switching, 100}, "Switching bank 100%"},
        {{FlashPhase::ReadingBack, 40}, "Reading back 40%"},
        {{FlashPhase::Succeeded, 100}, "Flash update succeeded"},
        {{FlashPhase::Failed, 25}, "Flash update failed at 25%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlashProgressText(c.progress), c.text);
}

}  // namespace
}  // namespace ktp
