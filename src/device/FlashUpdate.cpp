#include "device/FlashUpdate.h"

#include <algorithm>
#include <array>
#include <exception>

#include "base/Text.h"

namespace ktp {

namespace {

constexpr int kMaxRewrites = 2;

}  // namespace

std::optional<uint32_t> FlashUpdater::EraseInactiveBank() {
    const std::optional<bool> first = eeprom_.ReadBankMarkerChecked(port_, slave_);
    clock_.SleepMs(3);
    const std::optional<bool> marker = eeprom_.ReadBankMarkerChecked(port_, slave_);
    if (!rememberedBankB_) {
        // A marker page that could not be read would count as bank A: with bank B running, its
        // image would be erased and rewritten while the marker still points at it, and a run
        // that then fails leaves the chip without a working bank. Nothing is erased then, nor
        // when the two reads disagree (one of them was corrupted on the way).
        if (!first || !marker || *first != *marker) {
            log_.Append("Bank marker read failed, firmware not updated!\r\n");
            return std::nullopt;
        }
        rememberedBankB_ = *marker;
    }
    const bool bankB = *rememberedBankB_;
    if (!bankB) {
        log_.Append("Current bank is A\r\n");
        // Bank B is written to 0x0FC00 .. 0x1DBFF, so its erase must reach sector 0x1D000 as
        // well: without it the last 0xC00 bytes land on whatever an earlier bank B image
        // left there, and NOR programming cannot turn its zeros back into ones.
        for (uint32_t sector = 0x0F000; sector <= 0x1D000; sector += kSectorSize) {
            eeprom_.EraseSector(port_, slave_, sector);
        }
        log_.Append("Bank B erase done...\r\n");
        return kBankBTarget;
    }
    log_.Append("Current bank is B\r\n");
    for (uint32_t sector = 0x00000; sector <= 0x0D000; sector += kSectorSize) {
        eeprom_.EraseSector(port_, slave_, sector);
    }
    log_.Append("Bank A erase done...\r\n");
    return 0;
}

void FlashUpdater::EraseCustomerArea(uint8_t port, uint8_t slave) {
    std::array<uint8_t, kFlashPage> page{};
    eeprom_.ReadFlashPage(port, slave, kCustomerFlashAddress, page);
    eeprom_.EraseSector(port, slave, kCustomerFlashAddress);
    page.fill(0);
    eeprom_.ReadFlashPage(port, slave, kCustomerFlashAddress, page);
    if (!AllErased(page)) {
        log_.Append("Erase flash!\r\n");
        eeprom_.EraseSector(port, slave, kCustomerFlashAddress);
    }
    page.fill(0);
    eeprom_.ReadFlashPage(port, slave, kCustomerFlashAddress, page);
}

bool FlashUpdater::ReadBack(uint32_t address, const Page& expected, Page& out) {
    // The chip's read buffer still holds the page read before. When that page had the same
    // bytes (a run of erased pages), a read command lost on the way would verify this one
    // over whatever the flash holds: a verified page with other bytes is read first, and must
    // read as such.
    if (lastVerified_ && lastVerified_->second == expected && decoy_) {
        Page decoy;
        decoy.fill(0xFF);
        if (!eeprom_.ReadFlashPage(port_, slave_, decoy_->first, decoy) || decoy != decoy_->second)
            return false;
    }
    return eeprom_.ReadFlashPage(port_, slave_, address, out);
}

bool FlashUpdater::MarkerShows(int bank) {
    // Read twice, and as the whole page that SetBankMarker leaves: all 0xFF for bank 0, the
    // first byte programmed for bank 1. A read that failed, or one corrupted bit on the way,
    // is no switch.
    for (int read = 0; read < 2; ++read) {
        const auto page = eeprom_.ReadMarkerPage(port_, slave_);
        if (!page || ((*page)[0] != 0xFF) != (bank == 1) ||
            !AllErased(std::span<const uint8_t>(*page).subspan(1))) {
            return false;
        }
    }
    return true;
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

void FlashUpdater::Report(FlashPhase phase, int percent) const {
    if (progress_)
        progress_({phase, percent});
}

int FlashUpdater::UpdateFlash(uint32_t start, uint32_t size, std::span<const uint8_t> data) {
    Report(FlashPhase::Erasing, 0);
    if (verified_)
        *verified_ = {port_, slave_, {}};
    uint32_t target = 0;
    if (size == kFirmwareImageSize && data.size() >= size) {
        const auto bankTarget = EraseInactiveBank();
        if (!bankTarget)
            return kUpdateRefused;
        target = *bankTarget;
    } else if (start != kCustomerFlashAddress || size > data.size() ||
               kCustomerFlashAddress + size > kFlashSize) {
        // Beyond the image buffer or the end of the flash nothing can be programmed.
        log_.Append("Address or length abnorml for update!\r\n");
        return kUpdateRefused;
    } else {
        // The customer sector is erased on the chip this run programs (not on port 0 and
        // slave 0x01 whatever was chosen: that erased another chip's customer data and left
        // the chosen one unerased).
        EraseCustomerArea(port_, slave_);
        log_.Append("Customer area erase done...\r\n");
        target = kCustomerFlashAddress;
    }
    log_.Append(Format("Port: %d, Slave : %x, Start address: %x, size = %x\r\n", port_, slave_,
                       target, size));
    log_.Append("Starting FW update ...\r\n");
    log_.Append("0%\r\n");
    Report(FlashPhase::Programming, 0);
    uint64_t lastPercent = 0;
    lastVerified_.reset();
    decoy_.reset();
    for (uint32_t done = 0; done < size; done += kFlashPage) {
        const uint32_t address = target + done;
        std::array<uint8_t, kFlashPage> page;
        page.fill(0xFF);
        const uint32_t count = std::min<uint32_t>(kFlashPage, size - done);
        std::copy_n(data.begin() + done, count, page.begin());
        if (!AllErased(page))
            eeprom_.WriteFlashPage(port_, slave_, address, page);
        std::array<uint8_t, kFlashPage> readBack;
        readBack.fill(0xFF);
        // A read-back that did not happen verifies nothing: the preset 0xFF would pass a page
        // of 0xFF over a sector whose erase never took.
        bool read = ReadBack(address, page, readBack);
        int rewrites = 0;
        while (!read || readBack != page) {
            log_.Append(Format("Data verify failed! Address: 0x%.2x, retry ...\r\n", address));
            if (rewrites == kMaxRewrites) {
                LogFailureDump(page, readBack);
                return kUpdateVerifyFailed;
            }
            eeprom_.WriteFlashPage(port_, slave_, address, page);
            ++rewrites;
            readBack.fill(0xFF);
            read = ReadBack(address, page, readBack);
        }
        // Every erase of the run comes before its first page, and each later program goes to
        // an address read back from the address registers first: nothing the run does after
        // this verification changes the page again (the bank marker lies outside every image).
        if (verified_)
            verified_->pages[address] = readBack;
        if (lastVerified_ && lastVerified_->second != page)
            decoy_ = lastVerified_;
        lastVerified_ = {address, page};
        const uint64_t percent = uint64_t{done} * 100 / size;
        // Reported before the line is logged: a window showing the progress as each line
        // arrives then shows the same percentage as the line.
        if (percent != lastPercent) {
            Report(FlashPhase::Programming, static_cast<int>(percent));
            log_.Append(Format("%d%%\r\n", static_cast<int>(percent)));
            lastPercent = percent;
        }
    }
    Report(FlashPhase::Programming, 100);
    log_.Append("100%\r\n");
    if (size == kFirmwareImageSize) {
        Report(FlashPhase::Switching, 100);
        log_.Append("OCM FW ...\r\n");
        const int bank = target == 0 ? 0 : 1;
        // The switch is read back like every page: a marker that did not take would leave the
        // chip starting the old bank after a run that said it succeeded.
        bool switched = false;
        for (int attempt = 0; attempt <= kMaxRewrites && !switched; ++attempt) {
            eeprom_.SetBankMarker(port_, slave_, bank);
            switched = MarkerShows(bank);
        }
        if (!switched) {
            // Which bank the chip starts is not known now: the next update reads the marker.
            rememberedBankB_.reset();
            log_.Append("Bank marker verify failed!\r\n");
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

bool RunFlashUpdate(DeviceSession& session, const FlashJob& job, LogSink& log,
                    const ProgressReport& progress) {
    CEEpromUpdate eeprom(session.channel, session.clock);
    FlashUpdater updater(eeprom, session.clock, log, session.rememberedBankB, job.port, job.slave);
    updater.SetProgressReport(progress);
    updater.SetVerifiedPages(&session.verified);
    const int result = updater.UpdateFlash(job.start, job.length, job.image);
    LogDeviceNotes(session.channel, log);
    // A chip whose programming cannot be kept (the simulator's flash file could not be
    // written) holds nothing after the run: the run fails with the reason.
    const std::string unsaved = session.channel.SaveState();
    if (!unsaved.empty())
        log.Append(unsaved);
    if (result != kUpdateDone || !unsaved.empty()) {
        log.Append("Program Failed, pls. try again!\r\n");
        return false;
    }
    log.Append("Flash Update Succeeded!\r\n");
    log.Append("Run Test_R ...\r\n");
    GiveTestPulse(session.channel, session.clock, log);
    log.Append("Update finish ...\r\n");
    return true;
}

bool StartFlashUpdate(LogSink& log, const DeviceState& device, DeviceSession& session) {
    if (!device.DriverPresent) {
        log.Append("No Device available!\r\n");
        return false;
    }
    const auto started = session.run.Start(
        [&session, job = MakeFlashJob(device)](LogSink& runLog, const ProgressReport& progress) {
            return RunFlashUpdate(session, job, runLog, progress);
        });
    // Two runs would drive the same chip from two threads; the second one is refused.
    if (started == FlashRun::StartResult::Busy) {
        log.Append("Flash update is running, pls. wait until it ends!\r\n");
    } else if (started == FlashRun::StartResult::NoThread) {
        log.Append("Flash Update Fails!\r\n");
    }
    return started == FlashRun::StartResult::Started;
}

bool WaitFlashUpdate(DeviceSession& session, LogSink& log) {
    return session.run.Wait(log);
}

}  // namespace ktp
