// SPDX-License-Identifier: Apache-2.0
#include "update/UpdateHandshake.h"

#include <algorithm>

#include "base/Text.h"
#include "base/TextFile.h"
#include "update/UpdateFiles.h"
#include "update/UpdaterSwap.h"

namespace ktp {

namespace {

constexpr int kAnswerTicks = 10;

bool Exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void Delete(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

FrameRequest UpdateHandshake::OnTimer(int timerId) {
    if (timerId == 1)
        return StartStep();
    if (timerId == 2)
        return PollStep();
    return {};
}

FrameRequest UpdateHandshake::StartStep() {
    if (startStepDone_)
        return {};
    startStepDone_ = true;
    std::string error;
    if (Exists(workDir_ / kNewUpdaterName) && !SwapInNewUpdater(workDir_, error)) {
        log_.Append(Format("%s could not replace %s: %s\n", kNewUpdaterName.data(),
                           kUpdaterName.data(), error.c_str()));
    }
    if (!Exists(workDir_ / kUpdaterName))
        return {};
    pollCount = 0;
    updaterStarted = true;
    polling_ = true;
    std::string note;
    // A hand-off file is the tool's own: a link planted in its place is not written through.
    if (!WriteTextFile(workDir_ / kUpdateIniName, kUpdateIniText, &error,
                       {.followLinks = false, .note = &note})) {
        log_.Append(Format("%s could not be written: %s\n", kUpdateIniName.data(), error.c_str()));
    } else if (!note.empty()) {
        log_.Append(Format("%s: %s\n", kUpdateIniName.data(), note.c_str()));
    }
    // The front end starts timer 2 when this returns, after the launch rather than before the
    // pause: the first poll comes a full second after the launch, which only gives the updater
    // more time.
    clock_.SleepMs(100);
    if (const std::string problem = UpdaterLinkProblem(workDir_); !problem.empty()) {
        log_.Append(problem);
    } else if (!launcher_.Launch(workDir_, kUpdaterName, false, error)) {
        log_.Append(Format("%s could not be started: %s\n", kUpdaterName.data(), error.c_str()));
    }
    FrameRequest request;
    request.timer2 = FrameRequest::Timer2::Start;
    return request;
}

FrameRequest UpdateHandshake::StopPolling() {
    pollCount = 0;
    polling_ = false;
    FrameRequest request;
    request.timer2 = FrameRequest::Timer2::Stop;
    return request;
}

FrameRequest UpdateHandshake::PollStep() {
    if (!updaterStarted || !polling_)
        return {};
    // The time-out comes first: an answer that turns up in the eleventh second stays unread.
    if (++pollCount > kAnswerTicks) {
        auto request = StopPolling();
        log_.Append("Update list check timout!\n");
        return request;
    }
    if (Exists(workDir_ / kFinalListName)) {
        auto request = StopPolling();
        if (UpdateNeeded()) {
            log_.Append("Got Update list ... \n");
            request.showAutoUpdate = autoUpdate_.Initialise(localListNames);
        } else {
            log_.Append("Exist file no need update ...\n");
        }
        return request;
    }
    if (Exists(workDir_ / kErrorListName)) {
        Delete(workDir_ / kErrorListName);
        auto request = StopPolling();
        log_.Append("Network or list abnormal!\n");
        return request;
    }
    if (Exists(workDir_ / kNoNeedUpdateListName)) {
        Delete(workDir_ / kNoNeedUpdateListName);
        auto request = StopPolling();
        log_.Append("Ready ...\n");
        return request;
    }
    return {};
}

bool UpdateHandshake::UpdateNeeded() {
    localListNames = FindLocalListNames(workDir_);
    const auto finalList = workDir_ / kFinalListName;
    if (Exists(finalList)) {
        if (const auto list = ReadUpdateList(finalList, &log_)) {
            const bool needed =
                std::any_of(list->entries.begin(), list->entries.end(), [&](const auto& entry) {
                    if (Contains(entry, ".exe"))
                        return true;
                    const auto name = EntryFileName(entry);
                    return Contains(entry, ".lst") && name &&
                           std::find(localListNames.begin(), localListNames.end(), *name) !=
                               localListNames.end();
                });
            if (needed)
                return true;
        }
    }
    Delete(finalList);
    return false;
}

}  // namespace ktp
