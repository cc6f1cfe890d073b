// SPDX-License-Identifier: Apache-2.0
// The Auto Update dialog without its window: the files it offers, the text of its list box and
// what "Yes" does. The dialog is opened by the poll step of the handshake, at most once a run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Log.h"
#include "update/ProcessLauncher.h"

namespace ktp {

class AutoUpdate {
  public:
    AutoUpdate(LogSink& log, std::filesystem::path workDir, Clock& clock, ProcessLauncher& launcher)
        : log_(log), workDir_(std::move(workDir)), clock_(clock), launcher_(launcher) {}

    // The dialog opens (run by the poll step before it asks for the dialog): takes the entries of
    // Final.lst that concern this installation (every entry but list files missing from
    // `localListNames`) and deletes Final.lst. False when Final.lst is missing: the dialog closes
    // at once.
    bool Initialise(const std::vector<std::string>& localListNames);
    // The text of list box 1004: the file name of each entry that has one, each followed by
    // "\r\n".
    const std::string& FileListText() const { return fileListText_; }
    // "Yes": writes Download.lst, starts the updater shown and returns true when the main
    // window is to be closed so that the updater can replace the tool's files. The button is
    // then disabled (yesEnabled). When the order cannot be written or the updater cannot be
    // started, the log says why and the tool stays open.
    bool Yes();

    std::string updateFolder;
    std::string mainExe;
    std::vector<std::string> updateEntries;
    bool yesEnabled = true;

  private:
    LogSink& log_;
    std::filesystem::path workDir_;
    Clock& clock_;
    ProcessLauncher& launcher_;
    std::string fileListText_;
};

}  // namespace ktp
