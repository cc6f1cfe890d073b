// SPDX-License-Identifier: Apache-2.0
#include "device/FlashUpdate.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>

#include "base/Text.h"

namespace ktp {

namespace {

constexpr int kMaxRewrites = 2;
// Times a sector may be erased again to mend pages that keep failing: enough for pages spoilt
// by corrupted transfers, few enough that a worn chip fails in reasonable time.
constexpr int kMaxMends = 2;
// Marker reads that must agree before a bank is erased: a read that the controller sends to
// another page of the erased marker sector looks like the bank A marker, so a few such reads
// could still agree by chance on a bad link.
constexpr int kMarkerReads = 8;
// Tries of a bank switch; switching back to the bank the chip runs, after the new one could
// not be mended, is the last thing between a failed run and a chip that does not start.
constexpr int kSwitchAttempts = 3;
constexpr int kSwitchBackAttempts = 8;
// A page read again after a mismatch is accepted when this many proven reads in a row show it,
// out of at most kConfirmReads: a read sent to another page can only pass for it by chance,
// and not several times over.
constexpr int kAgreeingReads = 3;
constexpr int kConfirmReads = 8;
// Passes over pages read while a controller reset went by unnoticed.
constexpr int kReadBackRounds = 4;

FlashPage Erased() {
    return FilledPage(0xFF);
}

}  // namespace

void FlashUpdater::Report(FlashPhase phase, int percent) const {
    if (progress_)
        progress_({phase, percent});
}

std::optional<bool> FlashUpdater::ReadMarker() {
    Page page;
    if (!sequencer_.ReadUnknownPage(kBankMarkerPage, page))
        return std::nullopt;
    if (!AllErased(std::span<const uint8_t>(page).subspan(1)))
        return std::nullopt;  // no page SetBankMarker leaves
    return page[0] != 0xFF;
}

std::optional<bool> FlashUpdater::ProvenMarker() {
    if (!sequencer_.EnsureWriteDisabled())
        return std::nullopt;
    // A read that is no marker page (a corrupted transfer) is read again; two marker pages
    // that disagree end it.
    std::optional<bool> agreed;
    int agreeing = 0;
    for (int read = 0; read < 2 * kMarkerReads && agreeing < kMarkerReads; ++read) {
        const auto bankB = ReadMarker();
        if (!bankB)
            continue;
        if (agreed && *agreed != *bankB)
            return std::nullopt;
        agreed = bankB;
        ++agreeing;
    }
    return agreeing == kMarkerReads ? agreed : std::nullopt;
}

std::optional<bool> FlashUpdater::ProveRunningBank() {
    if (!sequencer_.EnableFlashAccess())
        return std::nullopt;
    return ProvenMarker();
}

bool FlashUpdater::EraseProven(uint32_t sector) {
    for (int attempt = 0; attempt <= kMaxRewrites; ++attempt) {
        if (sequencer_.EraseSector(sector))
            return true;
    }
    log_.Append(Format("Sector erase at %x failed.\r\n", sector));
    return false;
}

bool FlashUpdater::EraseCustomerArea() {
    if (!EraseProven(kCustomerFlashAddress))
        return false;
    Page first;
    if (!sequencer_.ReadPage(kCustomerFlashAddress, first, Erased()) || !AllErased(first)) {
        log_.Append("Erase flash!\r\n");
        return EraseProven(kCustomerFlashAddress);
    }
    return true;
}

bool FlashUpdater::EraseTarget(const Image& image, bool firmware) {
    // Bank B is written to 0x0FC00 .. 0x1DBFF, so its erase reaches sector 0x1D000 as well:
    // without it the last 0xC00 bytes would land on what an earlier image left there.
    const bool bankA = image.target == 0;
    const uint32_t first = !firmware ? kCustomerFlashAddress : bankA ? 0x00000 : 0x0F000;
    const uint32_t last = bankA ? 0x0D000 : 0x1D000;
    if (!sequencer_.ClearProtection(first)) {
        log_.Append("Flash preparation failed, nothing erased.\r\n");
        return false;
    }
    if (!firmware) {
        if (!EraseCustomerArea())
            return false;
        log_.Append("Customer area erase done...\r\n");
        return true;
    }
    for (uint32_t sector = first; sector <= last; sector += kSectorSize) {
        if (!EraseProven(sector))
            return false;
    }
    log_.Append(bankA ? "Bank A erase done...\r\n" : "Bank B erase done...\r\n");
    return true;
}

bool FlashUpdater::ProgramVerified(const Image& image, size_t index) {
    const uint32_t address = image.PageAddress(index);
    const Page& page = image.pages[index];
    // Programming only clears bits: a page of 0xFF that reads otherwise is read again, and
    // mended only by erasing its sector.
    const bool erased = AllErased(page);
    if (!erased && sequencer_.ProgramPage(address, page) && index + 1 < image.pages.size())
        sequencer_.PreloadPage(image.pages[index + 1]);
    // A read-back that did not happen verifies nothing: the preset 0xFF would pass a page of
    // 0xFF over a sector whose erase never took.
    Page readBack = Erased();
    bool read = sequencer_.ReadPage(address, readBack, page);
    for (int rewrites = 0; !read || readBack != page; ++rewrites) {
        log_.Append(Format("Data verify failed! Address: 0x%.2x, retry ...\r\n", address));
        if (rewrites == kMaxRewrites) {
            lastRead_ = readBack;
            return false;
        }
        if (!erased)
            sequencer_.ProgramPage(address, page);
        readBack.fill(0xFF);
        read = sequencer_.ReadPage(address, readBack, page, AddressProof::Twice);
    }
    return true;
}

bool FlashUpdater::MendSector(const Image& image, uint32_t sector) {
    // NOR programming only clears bits: a page spoilt by a corrupted transfer is mended only
    // by erasing its sector again.
    for (;;) {
        if (mends_[sector] == kMaxMends)
            return false;
        ++mends_[sector];
        log_.Append(Format("Erasing sector 0x%x again and programming its pages ...\r\n", sector));
        if (!EraseProven(sector))
            return false;
        bool whole = true;
        for (size_t index = 0; index < image.pages.size() && whole; ++index) {
            if (SectorOf(image.PageAddress(index)) != sector)
                continue;
            whole = ProgramVerified(image, index);
            if (!whole && mends_[sector] == kMaxMends)
                LogFailureDump(image.pages[index], lastRead_);
        }
        if (whole)
            return true;
    }
}

bool FlashUpdater::ProgramImage(const Image& image) {
    // A page that keeps failing does not stop the run: its sector is erased again once every
    // page has been written, and its pages are programmed then, so the rest of the sector is
    // skipped now.
    std::vector<uint32_t> spoilt;
    for (size_t index = 0; index < image.pages.size(); ++index) {
        const uint32_t address = image.PageAddress(index);
        if (!ProgramVerified(image, index)) {
            const uint32_t sector = SectorOf(address);
            log_.Append(Format("Page 0x%x still differs: sector 0x%x will be erased again.\r\n",
                               address, sector));
            spoilt.push_back(sector);
            while (index + 1 < image.pages.size() &&
                   SectorOf(image.PageAddress(index + 1)) == sector) {
                ++index;
            }
            continue;
        }
        const uint64_t percent = uint64_t{address - image.target} * 100 / image.size;
        // Reported before the line is logged: a window showing the progress as each line
        // arrives then shows the same percentage as the line.
        if (percent > lastPercent_) {
            Report(FlashPhase::Programming, static_cast<int>(percent));
            log_.Append(Format("%d%%\r\n", static_cast<int>(percent)));
            lastPercent_ = percent;
        }
    }
    return std::all_of(spoilt.begin(), spoilt.end(),
                       [&](uint32_t sector) { return MendSector(image, sector); });
}

bool FlashUpdater::PageReadsBack(const Image& image, size_t index) {
    const uint32_t address = image.PageAddress(index);
    const Page& page = image.pages[index];
    // The bytes of a page found nowhere else in the image prove its address, one read of the
    // registers that of a repeated or erased page.
    const AddressProof proof = image.unique[index] ? AddressProof::Content : AddressProof::Once;
    Page readBack = Erased();
    if (sequencer_.ReadPage(address, readBack, page, proof) && readBack == page)
        return true;
    // A corrupted transfer is read again, not written again; the first read may have gone to
    // another page, so each read now proves its address twice.
    int agreeing = 0;
    for (int read = 0; read < kConfirmReads && agreeing < kAgreeingReads; ++read) {
        readBack.fill(0xFF);
        const bool same =
            sequencer_.ReadPage(address, readBack, page, AddressProof::Twice) && readBack == page;
        agreeing = same ? agreeing + 1 : 0;
    }
    return agreeing == kAgreeingReads;
}

std::optional<std::vector<uint32_t>> FlashUpdater::ReadBackImage(const Image& image) {
    const FlashSequencer::SafetyScope safety(sequencer_);
    // No write enable may be left over from a program that did not take: a corrupted read
    // command could then erase.
    if (!sequencer_.EnsureWriteDisabled()) {
        log_.Append("Read back not possible: the flash stays write enabled.\r\n");
        return std::nullopt;
    }
    std::vector<uint32_t> differing;
    std::vector<size_t> pending(image.pages.size());
    for (size_t index = 0; index < pending.size(); ++index)
        pending[index] = index;
    for (int round = 0; !pending.empty(); ++round) {
        if (round == kReadBackRounds) {
            log_.Append("Read back not possible: the chip keeps resetting.\r\n");
            return std::nullopt;
        }
        // Each page that matched, with the generation of reads it matched in.
        std::vector<std::pair<size_t, uint64_t>> matched;
        for (size_t index : pending) {
            Report(FlashPhase::ReadingBack, static_cast<int>(index * 100 / image.pages.size()));
            if (PageReadsBack(image, index)) {
                matched.emplace_back(index, sequencer_.Generation());
                continue;
            }
            const uint32_t address = image.PageAddress(index);
            log_.Append(Format("Read back: page 0x%x differs from the image.\r\n", address));
            const uint32_t sector = SectorOf(address);
            if (std::find(differing.begin(), differing.end(), sector) == differing.end())
                differing.push_back(sector);
        }
        // A page read in an earlier generation may have been read after a reset, one byte
        // long: it is read again.
        sequencer_.ConfirmNoReset();
        pending.clear();
        for (const auto& [index, generation] : matched) {
            if (generation != sequencer_.Generation())
                pending.push_back(index);
        }
    }
    std::sort(differing.begin(), differing.end());
    return differing;
}

bool FlashUpdater::SwitchBank(int bank, int attempts) {
    Page marker = Erased();
    if (bank == 1)
        marker[0] = 0x00;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!EraseProven(kBankMarkerSector))
            continue;
        // A bank 0 marker is the erased page itself: nothing to program.
        if (bank == 1)
            sequencer_.ProgramPage(kBankMarkerPage, marker);
        // Read as the whole page that the switch leaves, by proven reads that all agree.
        if (ProvenMarker() == (bank == 1))
            return true;
    }
    return false;
}

void FlashUpdater::SwitchBack(int written) {
    // The written bank cannot be trusted: the chip goes back to the one it runs.
    const int running = 1 - written;
    log_.Append(Format("Switching back to bank %d ...\r\n", running));
    if (SwitchBank(running, kSwitchBackAttempts)) {
        rememberedBankB_ = running == 1;
        return;
    }
    // Which bank the chip starts is not known now: the next update reads the marker.
    rememberedBankB_.reset();
    log_.Append("Bank marker verify failed!\r\n");
}

void FlashUpdater::LogFailureDump(std::span<const uint8_t> written, std::span<const uint8_t> read) {
    log_.Append("Write: ");
    for (uint8_t b : written)
        log_.Append(Format("%.2x ", b));
    log_.Append("\r\n");
    log_.Append("Read : ");
    for (uint8_t b : read)
        log_.Append(Format("%.2x ", b));
    log_.Append("\r\n");
}

int FlashUpdater::UpdateFlash(uint32_t start, uint32_t size, std::span<const uint8_t> data) {
    Report(FlashPhase::Erasing, 0);
    const bool firmware = size == kFirmwareImageSize && data.size() >= size;
    if (!firmware && (start != kCustomerFlashAddress || size > data.size() ||
                      kCustomerFlashAddress + size > kFlashSize)) {
        // Beyond the image buffer or the end of the flash nothing can be programmed.
        log_.Append("Address or length abnorml for update!\r\n");
        return kUpdateRefused;
    }
    Image image;
    image.size = size;
    image.target = kCustomerFlashAddress;
    std::optional<bool> runningB;
    if (firmware) {
        // Nothing is erased unless the running bank is proven: a marker misread would have the
        // running image erased and the chip left without one that starts.
        runningB = rememberedBankB_ ? rememberedBankB_ : ProveRunningBank();
        if (!runningB) {
            log_.Append("Bank marker read failed, firmware not updated!\r\n");
            return kUpdateRefused;
        }
        rememberedBankB_ = runningB;
        log_.Append(*runningB ? "Current bank is B\r\n" : "Current bank is A\r\n");
        image.target = *runningB ? 0 : kBankBTarget;
    }
    std::map<Page, int> copies;
    for (uint32_t done = 0; done < size; done += kFlashPage) {
        Page page = Erased();
        std::copy_n(data.begin() + done, std::min<uint32_t>(kFlashPage, size - done), page.begin());
        image.pages.push_back(page);
        ++copies[page];
    }
    for (const Page& page : image.pages)
        image.unique.push_back(copies[page] == 1 && !AllErased(page));
    if (!EraseTarget(image, firmware))
        return kUpdateFailed;
    log_.Append(Format("Port: %d, Slave : %x, Start address: %x, size = %x\r\n", port_, slave_,
                       image.target, size));
    log_.Append("Starting FW update ...\r\n");
    log_.Append("0%\r\n");
    Report(FlashPhase::Programming, 0);
    mends_.clear();
    lastPercent_ = 0;
    if (!ProgramImage(image))
        return kUpdateVerifyFailed;
    Report(FlashPhase::Programming, 100);
    log_.Append("100%\r\n");
    // Success only over the whole image as the chip holds it after its last erase and
    // program, read back and mended before the marker names the new bank: a cut while a
    // sector of the new bank is mended then leaves the chip on the bank it ran.
    for (;;) {
        const auto differing = ReadBackImage(image);
        if (differing && differing->empty()) {
            Report(FlashPhase::ReadingBack, 100);
            break;
        }
        const bool repaired =
            differing && std::all_of(differing->begin(), differing->end(),
                                     [&](uint32_t sector) { return MendSector(image, sector); });
        if (!repaired)
            return kUpdateVerifyFailed;
    }
    log_.Append(
        Format("Read back %zu pages after the last write: all match.\r\n", image.pages.size()));
    if (firmware) {
        const int bank = image.target == 0 ? 0 : 1;
        Report(FlashPhase::Switching, 100);
        log_.Append("OCM FW ...\r\n");
        // Only the marker sector is written from here on, and only the marker is checked.
        if (!SwitchBank(bank, kSwitchAttempts)) {
            log_.Append("Bank marker verify failed!\r\n");
            SwitchBack(bank);
            return kUpdateVerifyFailed;
        }
        // The bank now running is the one just written: a second update in this run of the
        // program must go to the other one, not erase the running image.
        rememberedBankB_ = bank == 1;
        log_.Append(bank == 0 ? "Switch ponit to bank 0 ...\r\n"
                              : "Switch ponit to bank 1 ...\r\n");
    }
    return kUpdateDone;
}

FlashJob MakeFlashJob(const DeviceState& device) {
    FlashJob job;
    job.image.assign(device.FlashImage.begin(), device.FlashImage.end());
    job.start = device.FlashStart;
    job.length = device.FlashLength;
    job.port = static_cast<uint8_t>(device.SelectedPort);
    job.slave = static_cast<uint8_t>(device.Slave_ID1());
    return job;
}

Result RunFlashUpdate(DeviceSession& session, const FlashJob& job, LogSink& log,
                      const ProgressReport& progress) {
    FlashUpdater updater(session.channel, session.clock, log, session.rememberedBankB, job.port,
                         job.slave, session.nowUs);
    updater.SetProgressReport(progress);
    const int result = updater.UpdateFlash(job.start, job.length, job.image);
    session.lastRunRequests = updater.Counts();
    LogDeviceNotes(session.channel, log);
    // A chip whose programming cannot be kept (the simulator's flash file could not be
    // written) holds nothing after the run: the run fails with the reason.
    const std::string unsaved = session.channel.SaveState();
    if (!unsaved.empty())
        log.Append(unsaved);
    if (result != kUpdateDone || !unsaved.empty()) {
        const std::string failed = "Program Failed, pls. try again!\r\n";
        log.Append(failed);
        return {unsaved.empty() ? ResultCode::kDeviceFailed : ResultCode::kWriteFailed,
                unsaved + failed};
    }
    log.Append("Flash Update Succeeded!\r\n");
    log.Append("Run Test_R ...\r\n");
    GiveTestPulse(session.channel, session.clock, log);
    log.Append("Update finish ...\r\n");
    return {};
}

Result StartFlashUpdate(LogSink& log, const DeviceState& device, DeviceSession& session) {
    if (!device.DriverPresent) {
        log.Append("No Device available!\r\n");
        return {ResultCode::kNoDevice, "No Device available!\r\n"};
    }
    const auto started = session.run.Start(
        [&session, job = MakeFlashJob(device)](LogSink& runLog, const ProgressReport& progress) {
            return static_cast<bool>(RunFlashUpdate(session, job, runLog, progress));
        });
    // Two runs would drive the same chip from two threads; the second one is refused.
    if (started == FlashRun::StartResult::Busy) {
        const std::string busy = "Flash update is running, pls. wait until it ends!\r\n";
        log.Append(busy);
        return {ResultCode::kBusy, busy};
    }
    if (started == FlashRun::StartResult::NoThread) {
        log.Append("Flash Update Fails!\r\n");
        return {ResultCode::kDeviceFailed, "Flash Update Fails!\r\n"};
    }
    return {};
}

bool WaitFlashUpdate(DeviceSession& session, LogSink& log) {
    return session.run.Wait(log);
}

}  // namespace ktp
