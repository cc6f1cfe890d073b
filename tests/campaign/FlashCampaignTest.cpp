// SPDX-License-Identifier: Apache-2.0
// The fault campaign of CI: runs across every fault kind, both timing profiles, both ports and
// both running banks, in shards. Not one run may report a success over a wrong flash, harm
// the running bank, leave the chip without a whole image to start or touch the other port.
#include <gtest/gtest.h>

#include "campaign/FlashCampaign.h"

namespace ktp::campaign {
namespace {

constexpr uint64_t kRunsPerShard = 2500;

class CampaignShard : public ::testing::TestWithParam<uint64_t> {};

TEST_P(CampaignShard, NoFalseSuccessNoHarmedBankNoBrick) {
    Totals totals;
    for (uint64_t i = 0; i < kRunsPerShard; ++i) {
        const RunCase run = CaseOf(GetParam() * kRunsPerShard + i);
        const RunOutcome outcome = campaign::Run(run);
        totals.Add(outcome, run);
        EXPECT_TRUE(outcome.Sound()) << run.Describe() << "\n" << outcome.log;
    }
    // Both outcomes occur, and the faults were there.
    EXPECT_GT(totals.succeeded, totals.runs / 4) << totals.Report();
    EXPECT_LT(totals.succeeded, totals.runs) << totals.Report();
    EXPECT_GT(totals.faults, totals.runs) << totals.Report();
    std::printf("%s\n", totals.Report().c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, CampaignShard, ::testing::Range<uint64_t>(0, 8));

}  // namespace
}  // namespace ktp::campaign
