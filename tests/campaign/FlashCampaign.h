// SPDX-License-Identifier: Apache-2.0
// Programming runs on two simulated chips over a faulty link, on a virtual clock: every run is
// derived from its index, so that any run of a campaign replays alone. After each run the
// chips are examined directly, without the link: a success must be the image, the running
// firmware bank must be whole, the marker must point at a whole image, the other port's chip
// must be untouched, and no run may hang. Some runs lose the chip's power at one request: an
// erase or program the flash was busy with then is taken as done, as not done and as half
// done, and each way the chip must still start a whole image.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace ktp::campaign {

struct RunCase {
    uint64_t index = 0;
    bool firmware = false;
    bool slow = false;  // the flash's maximum datasheet times
    uint8_t port = 0;
    bool runningB = false;  // the bank the chip runs before the run
    int kind = 0;           // one fault kind alone, or every kind (kFaultKindNames.size())
    uint32_t rate = 0;      // faults per 1000 requests
    uint64_t seed = 0;
    uint64_t cutAt = 0;  // the request at which the power goes, 0 for none
    std::string Describe() const;
};

// The run of a campaign's `index`: fault kinds, rates, profiles, ports and running banks in
// turn, about one run in four a firmware image.
RunCase CaseOf(uint64_t index);

struct RunOutcome {
    bool succeeded = false;          // the run reported success
    bool falseSuccess = false;       // ... over a flash that does not hold the image
    bool runningBankHarmed = false;  // the bank the chip ran before the run changed
    bool bricked = false;            // the marker points at a bank without a whole image
    bool otherPortTouched = false;
    bool reportMismatch = false;  // the result and the log's result line disagree
    bool hung = false;            // still going after half an hour of virtual time
    bool cut = false;             // the power went during the run
    bool unbootableCut = false;   // ... and left a chip that starts no whole image
    uint64_t virtualUs = 0;
    uint64_t faults = 0;
    uint64_t requests = 0;
    std::string log;
    std::string harm;  // where the flash changed where it must not have
    bool Sound() const {
        return !falseSuccess && !runningBankHarmed && !bricked && !otherPortTouched &&
               !reportMismatch && !hung && !unbootableCut;
    }
};

RunOutcome Run(const RunCase& run);

struct Totals {
    uint64_t runs = 0;
    uint64_t firmwareRuns = 0;
    uint64_t succeeded = 0;
    uint64_t falseSuccesses = 0;
    uint64_t runningBankHarmed = 0;
    uint64_t bricked = 0;
    uint64_t otherPortTouched = 0;
    uint64_t reportMismatches = 0;
    uint64_t faults = 0;
    uint64_t requests = 0;
    uint64_t hangs = 0;
    uint64_t cuts = 0;
    uint64_t unbootableCuts = 0;
    uint64_t longestUs = 0;  // of virtual time
    // Runs and successes by fault rate.
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> byRate;
    void Add(const RunOutcome& outcome, const RunCase& run);
    void Merge(const Totals& other);
    bool Sound() const {
        return falseSuccesses == 0 && runningBankHarmed == 0 && bricked == 0 &&
               otherPortTouched == 0 && reportMismatches == 0 && hangs == 0 && unbootableCuts == 0;
    }
    std::string Report() const;
};

}  // namespace ktp::campaign
