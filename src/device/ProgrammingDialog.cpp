// SPDX-License-Identifier: Apache-2.0
#include "device/ProgrammingDialog.h"

#include <algorithm>
#include <span>

#include "base/Crc32.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "device/ChipReadback.h"
#include "device/FlashUpdate.h"
#include "device/HexLoaders.h"
#include "device/ServiceOperations.h"

namespace ktp {

// The hex-file source starts with Start disabled until a file loads; the generated source enables
// Start.
void ProgrammingDialog::ShowSource(bool hexFile) {
    session_.UseHexFile = hexFile;
    startEnabled_ = !hexFile;
    fileControlsEnabled_ = hexFile;
}

void ProgrammingDialog::Open() {
    // The file edit belongs to this opening; a path from an earlier one is not offered again.
    fileText_.clear();
    // Without generated lines the dialog opens on the hex-file source.
    ShowSource(hexLines_.empty());
    if (!hexLines_.empty() && !generatedFrom_.empty())
        log_.Append(Format(kGeneratedFromFormat, generatedFrom_.c_str()));
    PrepareProgramming(log_, hexLines_, device_, session_);
}

void ProgrammingDialog::SelectSource(int index) {
    if (index == kHexFileSource) {
        ShowSource(true);
        portEnabled_ = true;
        log_.Append("Select Hex file ... \r\n");
        // The image is the chosen file's again (switching away loaded the generated data).
        if (!fileImage_.empty()) {
            std::copy(fileImage_.begin(), fileImage_.end(), device_.FlashImage.begin());
            device_.FlashStart = fileStart_;
            device_.FlashLength = static_cast<uint32_t>(fileImage_.size());
        }
    } else if (index == kGeneratedSource) {
        ShowSource(false);
        portEnabled_ = false;
        log_.Append("Select generate data ... \r\n");
        if (!generatedFrom_.empty())
            log_.Append(Format(kGeneratedFromFormat, generatedFrom_.c_str()));
        // A HEX file loaded meanwhile filled the image: Start would program it under this
        // source's name. The generated lines go back in, quietly (Open logged them).
        if (!hexLines_.empty()) {
            // The loader's lines go to this local log, not to the dialog's log.
            StringLog quiet;
            LoadGeneratedData(quiet, hexLines_, device_);
        }
    }
}

void ProgrammingDialog::SelectPort(int index) {
    if (index == 0 || index == 1)
        device_.SelectedPort = static_cast<uint32_t>(index);
}

void ProgrammingDialog::ReloadGenerated() {
    if (!hexLines_.empty())
        LoadGeneratedData(log_, hexLines_, device_);
    ShowSource(false);
}

bool ProgrammingDialog::ChooseFile(const std::filesystem::path& path) {
    // An empty path changes nothing and reports the current Start state.
    if (path.empty())
        return startEnabled_;
    fileText_ = path.string();
    switch (LoadHexFile(log_, workDir_, device_, session_, path)) {
        case HexFileLoad::Loaded:
            startEnabled_ = true;
            loadedFile_ = FullPath(workDir_ / path);
            // Kept so that switching back to the hex-file source can restore this image after the
            // generated data replaced it.
            fileImage_.assign(device_.FlashImage.begin(),
                              device_.FlashImage.begin() + device_.FlashLength);
            fileStart_ = device_.FlashStart;
            break;
        case HexFileLoad::CrcMismatch:
            // The image stays as it was, but Start is disabled so a mismatching file cannot be
            // programmed.
            startEnabled_ = false;
            break;
        case HexFileLoad::Cancelled:
        case HexFileLoad::Refused:
            break;  // the image and "Start" stay as they were
    }
    return startEnabled_;
}

bool ProgrammingDialog::PressStart() {
    if (session_.UseHexFile) {
        // A HexRecordCount of 0 means no record was read from any file.
        if (fileText_.empty() || session_.HexRecordCount == 0) {
            log_.Append("Pls. select correct Hex file!\r\n");
            return false;
        }
    } else if (hexLines_.empty()) {
        log_.Append("Pls. generate customer data first!\r\n");
        return false;
    }
    if (!device_.DriverPresent) {
        log_.Append("No Device available!\r\n");
        return false;
    }
    // The run, then on success what the chip now holds, both on the run's thread.
    const auto started =
        session_.run.Start([&session = session_, device = device_, job = MakeFlashJob(device_)](
                               LogSink& runLog, const ProgressReport& progress) {
            const bool programmed =
                static_cast<bool>(RunFlashUpdate(session, job, runLog, progress));
            if (programmed)
                LogProgrammedCrcs(runLog, device, session);
            return programmed;
        });
    if (started == FlashRun::StartResult::Busy)
        log_.Append("Flash update is running, pls. wait until it ends!\r\n");
    else if (started == FlashRun::StartResult::NoThread)
        log_.Append("Flash Update Fails!\r\n");
    // Cleared whatever the outcome, so another hex-file Start needs the file chosen again.
    fileText_.clear();
    return started == FlashRun::StartResult::Started;
}

std::string ProgrammingDialog::Description() const {
    std::string text;
    if (session_.UseHexFile) {
        if (loadedFile_.empty() || !startEnabled_)
            return "Start programs: nothing yet; choose a sound HEX file.\n";
        text = "Start programs: HEX file " + loadedFile_ + "\n";
    } else {
        if (hexLines_.empty())
            return "Start programs: nothing yet; generate the project's data first.\n";
        text = "Start programs: data generated from " +
               (generatedFrom_.empty() ? std::string("the project") : generatedFrom_);
        if (!generatedWhen_.empty())
            text += " at " + generatedWhen_;
        text += "\n";
        text += generatedSavedTo_.empty() ? "Never saved to a file.\n"
                                          : "Saved to " + generatedSavedTo_ + "\n";
        if (projectChanged_)
            text += "The open project has changed since.\n";
    }
    const std::span<const uint8_t> image(device_.FlashImage.data(), device_.FlashLength);
    // A customer image gets one CRC32 per area, taken over the bytes before kAreaCrcOffset; an
    // image two areas long lists Area 0 and Area 1.
    if (device_.FlashStart == kCustomerFlashAddress && device_.FlashLength >= kCustomerAreaSize) {
        for (uint32_t area = 0; area * kCustomerAreaSize < device_.FlashLength; ++area) {
            text += Format("%sArea %u CRC32 %.8x", area == 0 ? "" : ", ", area,
                           Crc32(image.subspan(area * kCustomerAreaSize, kAreaCrcOffset)));
        }
        text += "\n";
    } else if (device_.FlashLength > 4) {
        // A firmware image's CRC32 covers everything but its last 4 bytes.
        text += Format("Firmware image CRC32 %.8x\n", Crc32(image.first(device_.FlashLength - 4)));
    }
    return text;
}

bool LogProgrammedCrcs(LogSink& log, const DeviceState& device, DeviceSession& session) {
    // A firmware image is not read back; the result is false only when reading the customer areas
    // fails.
    if (device.FlashStart != kCustomerFlashAddress)
        return true;
    const auto areas = ReadCustomerAreas(log, session, static_cast<uint8_t>(device.SelectedPort),
                                         static_cast<uint8_t>(device.Slave_ID1()));
    if (!areas)
        return false;
    log.Append("The chip now holds:\r\n");
    CheckAreaCrcs(log, *areas);
    return true;
}

bool ProgrammingDialog::PressOcmVersion() {
    // A non-zero result from LogOcmVersion counts as success.
    return LogOcmVersion(log_, device_, session_, static_cast<uint8_t>(device_.SelectedPort),
                         static_cast<uint8_t>(device_.Slave_ID1())) != 0;
}

bool ProgrammingDialog::PressReadCustomerCrc() {
    return ReadCustomerCrc(log_, device_, session_, static_cast<uint8_t>(device_.SelectedPort),
                           static_cast<uint8_t>(device_.Slave_ID1()), false);
}

bool ProgrammingDialog::PressDumpRegisters() {
    return DumpNamed(log_, device_, session_, static_cast<uint8_t>(device_.SelectedPort),
                     static_cast<uint8_t>(device_.Slave_ID1()), fileText_);
}

}  // namespace ktp
