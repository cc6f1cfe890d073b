// SPDX-License-Identifier: Apache-2.0
#include "device/ProgrammingDialog.h"

#include "base/Text.h"
#include "device/FlashUpdate.h"
#include "device/HexLoaders.h"
#include "device/ServiceOperations.h"

namespace ktp {

void ProgrammingDialog::ShowSource(bool hexFile) {
    session_.UseHexFile = hexFile;
    startEnabled_ = !hexFile;
    fileControlsEnabled_ = hexFile;
}

void ProgrammingDialog::Open() {
    // The file edit belongs to this opening; a path from an earlier one is not offered again.
    fileText_.clear();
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
    } else if (index == kGeneratedSource) {
        ShowSource(false);
        portEnabled_ = false;
        log_.Append("Select generate data ... \r\n");
        if (!generatedFrom_.empty())
            log_.Append(Format(kGeneratedFromFormat, generatedFrom_.c_str()));
    }
}

void ProgrammingDialog::SelectPort(int index) {
    if (index == 0 || index == 1)
        device_.SelectedPort = static_cast<uint32_t>(index);
}

bool ProgrammingDialog::ChooseFile(const std::filesystem::path& path) {
    if (path.empty())
        return startEnabled_;
    fileText_ = path.string();
    switch (LoadHexFile(log_, workDir_, device_, session_, path)) {
        case HexFileLoad::Loaded:
            startEnabled_ = true;
            break;
        case HexFileLoad::CrcMismatch:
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
        if (fileText_.empty() || session_.HexRecordCount == 0) {
            log_.Append("Pls. select correct Hex file!\r\n");
            return false;
        }
    } else if (hexLines_.empty()) {
        log_.Append("Pls. generate customer data first!\r\n");
        return false;
    }
    const bool started = StartFlashUpdate(log_, device_, session_);
    fileText_.clear();
    return started;
}

bool ProgrammingDialog::PressOcmVersion() {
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
