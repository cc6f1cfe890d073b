// SPDX-License-Identifier: Apache-2.0
// The FW Programming dialog without its window: what each control does and the state the
// window shows (source, port, file edit, whether Start and the file controls are enabled, the
// run's progress). The window binds its controls to these calls, which keep the dialog's state
// and call the device operations that the command line calls directly. Process-wide state
// stays in DeviceSession.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Log.h"
#include "device/DeviceSession.h"
#include "state/DeviceState.h"

namespace ktp {

class ProgrammingDialog {
  public:
    static constexpr int kGeneratedSource = 0;  // "Using generate data"
    static constexpr int kHexFileSource = 1;    // "Using Hex File"
    static constexpr const char* kGeneratedFromFormat = "Using generate data of %s\r\n";

    // What the dialog uses of the page: its log, working folder, device state and generated
    // lines, and the process's device session.
    ProgrammingDialog(LogSink& log, std::filesystem::path workDir, DeviceState& device,
                      const std::vector<std::string>& hexLines, DeviceSession& session)
        : log_(log),
          workDir_(std::move(workDir)),
          device_(device),
          hexLines_(hexLines),
          session_(session) {}

    // Logged when Start is answered No at the question whether to generate again.
    static constexpr const char* kProgramCancelledLineText =
        "Program cancelled: the data to program are older than the project.\r\n";
    // The generated lines changed (a new run before Start): they become the image again.
    void ReloadGenerated();

    // What the generated lines were made from ("project KTP6190.xml"), named in the log and
    // the file box whenever they are the source. Set before Open.
    void SetGeneratedFrom(std::string what) { generatedFrom_ = std::move(what); }
    const std::string& generatedFrom() const { return generatedFrom_; }
    // When they were made, the file they were written to (empty: never saved) and whether the
    // open project has changed since; set before Open, and again when it may have changed.
    void SetGeneratedOrigin(std::string when, std::string savedTo, bool projectChanged) {
        generatedWhen_ = std::move(when);
        generatedSavedTo_ = std::move(savedTo);
        projectChanged_ = projectChanged;
    }
    // What Start will program, as the dialog shows it: its source (the generated data with
    // when they were made and whether they were saved and the project changed since, or the
    // HEX file), and the CRC32 of each area of the image. Lines end in "\n".
    std::string Description() const;

    // Opening: the source follows the generated lines (loaded when there are any), then the
    // OCM start-up.
    void Open();
    // Combo 1012.
    void SelectSource(int index);
    // Combo 1014: SelectedPort.
    void SelectPort(int index);
    // "...": the chosen file (empty when the file dialog was cancelled); true when "Start" is
    // enabled afterwards.
    bool ChooseFile(const std::filesystem::path& path);
    // What the user typed into edit 1004 (the index that "Dump Registers" reads).
    void SetFileText(std::string text) { fileText_ = std::move(text); }
    // "Start": true when a run was started. The window offers it only while startEnabled().
    bool PressStart();
    // "Clear": empties the log.
    void PressClear() { log_.Clear(); }
    // "OCM version": true when the version could be read.
    bool PressOcmVersion();
    // "Read Customer CRC32": false without a driver.
    bool PressReadCustomerCrc();
    // "Dump Registers" with the text of edit 1004: "0" .. "3" or "customer". False when the
    // text is neither or there is no driver.
    bool PressDumpRegisters();

    int source() const { return session_.UseHexFile ? kHexFileSource : kGeneratedSource; }
    int port() const { return static_cast<int>(device_.SelectedPort); }
    const std::string& fileText() const { return fileText_; }
    bool startEnabled() const { return startEnabled_; }
    // Edit 1004, "..." and the bank box 1013.
    bool fileControlsEnabled() const { return fileControlsEnabled_; }
    bool portEnabled() const { return portEnabled_; }
    // The run started by "Start": its phase and percentage, its lines to pump into the log.
    FlashProgress Progress() const { return session_.run.Progress(); }
    size_t PumpRunLog() { return session_.run.Pump(log_); }
    // Pumps until the run ends; true when it succeeded.
    bool WaitForRun() { return session_.run.Wait(log_); }

  private:
    void ShowSource(bool hexFile);

    LogSink& log_;
    std::filesystem::path workDir_;
    DeviceState& device_;
    const std::vector<std::string>& hexLines_;
    DeviceSession& session_;
    std::string fileText_;
    std::string generatedFrom_;
    std::string generatedWhen_;
    std::string generatedSavedTo_;
    bool projectChanged_ = false;
    // The HEX file whose image was loaded, and that image, put back when its source is chosen
    // again: the one image buffer serves both sources, and Start programs what it holds.
    std::string loadedFile_;
    std::vector<uint8_t> fileImage_;
    uint32_t fileStart_ = 0;
    bool startEnabled_ = false;
    bool fileControlsEnabled_ = false;
    bool portEnabled_ = true;
};

// After a run that succeeded: the CRC32 of each customer area as the chip now holds it, read
// back, so that it can be compared with the file's. Logs "The chip now holds:" and a line per
// area; false when the areas cannot be read. A firmware image is not read back here.
bool LogProgrammedCrcs(LogSink& log, const DeviceState& device, DeviceSession& session);

inline constexpr const char* kProgramCancelledLine = ProgrammingDialog::kProgramCancelledLineText;

}  // namespace ktp
