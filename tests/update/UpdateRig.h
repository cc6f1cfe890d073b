// SPDX-License-Identifier: Apache-2.0
// The update tests' fixture: a working folder inside a scratch folder (so that a write outside
// it shows), a captured log, a clock that does not sleep, and the handshake on top, with either
// a recording launcher or the real one and a fake updater script.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "base/Log.h"
#include "support/TestSupport.h"
#include "update/ProcessLauncher.h"
#include "update/UpdateHandshake.h"

namespace ktp::test {

// Records each launch as "<program> shown" or "<program> hidden" and starts nothing;
// `failWith` makes the launch fail with that reason.
class RecordingLauncher : public ProcessLauncher {
  public:
    bool Launch(const std::filesystem::path& workDir, std::string_view program, bool shown,
                std::string& error) override;
    std::vector<std::string> launches;
    std::vector<std::filesystem::path> folders;
    std::string failWith;
};

// A fake updater: a shell script that appends "<argument count> <current folder>" to
// launches.txt; then, given a download order, copies Download.lst to ordered.lst, and else
// moves every file of answer/ into its folder and creates answered. With `waitForGo` it first waits
// (a few seconds at most) until the file go exists.
std::string FakeUpdaterScript(bool waitForGo = false);
void InstallExecutable(const std::filesystem::path& path, std::string_view text);

// Waits up to ten seconds for a file that another process creates.
bool WaitForFile(const std::filesystem::path& path);

std::vector<std::string> FileNames(const std::filesystem::path& folder);

template <class Launcher>
struct UpdateRig {
    UpdateRig() { std::filesystem::create_directories(work); }
    std::filesystem::path At(std::string_view name) const { return work / name; }
    // Files/<name> of the installation; a name ending in '/' is made a folder.
    void AddLocal(const std::string& name) {
        if (name.back() == '/')
            std::filesystem::create_directories(work / "Files" / name);
        else
            WriteFile(work / "Files" / name, "");
    }
    std::string Log() { return log.Take(); }

    TempDir scratch;
    std::filesystem::path work = scratch.path() / "work";
    StringLog log;
    FakeClock clock;
    Launcher launcher;
    UpdateHandshake handshake{log, work, clock, launcher};
};

}  // namespace ktp::test
