// SPDX-License-Identifier: Apache-2.0
#include "update/AutoUpdate.h"

#include <algorithm>

#include "base/Text.h"
#include "base/TextFile.h"
#include "update/UpdateFiles.h"

namespace ktp {

bool AutoUpdate::Initialise(const std::vector<std::string>& localListNames) {
    const auto finalList = workDir_ / kFinalListName;
    std::error_code ec;
    if (!std::filesystem::exists(finalList, ec))
        return false;
    // Quiet: UpdateNeeded has just read the same file and reported what was wrong with it.
    const auto list = ReadUpdateList(finalList, nullptr);
    std::filesystem::remove(finalList, ec);
    if (list) {
        updateFolder = list->updateFolder;
        mainExe = list->mainExe;
        for (const std::string& entry : list->entries) {
            if (Contains(entry, ".lst")) {
                const auto name = EntryFileName(entry);
                // A list file is fetched only when the installation has it, in the same case.
                if (!name || std::find(localListNames.begin(), localListNames.end(), *name) ==
                                 localListNames.end()) {
                    continue;
                }
            }
            updateEntries.push_back(entry);
        }
    }
    for (const std::string& entry : updateEntries) {
        if (const auto name = EntryFileName(entry))
            fileListText_ += std::string(*name) + "\r\n";
    }
    return true;
}

bool AutoUpdate::Yes() {
    if (!yesEnabled)
        return false;
    yesEnabled = false;
    std::string error;
    std::string note;
    // A hand-off file is the tool's own: a link planted in its place is not written through.
    if (!WriteTextFile(workDir_ / kDownloadListName,
                       DownloadListText(updateFolder, mainExe, updateEntries), &error,
                       {.followLinks = false, .note = &note})) {
        log_.Append(
            Format("%s could not be written: %s\n", kDownloadListName.data(), error.c_str()));
        return false;
    }
    if (!note.empty())
        log_.Append(Format("%s: %s\n", kDownloadListName.data(), note.c_str()));
    if (const std::string problem = UpdaterLinkProblem(workDir_); !problem.empty()) {
        log_.Append(problem);
        return false;
    }
    // Gives the file system a moment before the updater looks for the order.
    clock_.SleepMs(500);
    if (!launcher_.Launch(workDir_, kUpdaterName, true, error)) {
        log_.Append(Format("%s could not be started: %s\n", kUpdaterName.data(), error.c_str()));
        return false;
    }
    return true;
}

}  // namespace ktp
