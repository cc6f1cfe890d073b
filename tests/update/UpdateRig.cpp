// SPDX-License-Identifier: Apache-2.0
#include "UpdateRig.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ktp::test {

// Records the program as "<program> shown" or "<program> hidden" together with its working folder,
// hands back failWith as the error, and succeeds only while failWith is empty; it starts nothing.
bool RecordingLauncher::Launch(const std::filesystem::path& workDir, std::string_view program,
                               bool shown, std::string& error) {
    launches.push_back(std::string(program) + (shown ? " shown" : " hidden"));
    folders.push_back(workDir);
    error = failWith;
    return failWith.empty();
}

std::string FakeUpdaterScript(bool waitForGo) {
    // "$#" is the argument count and "$(pwd)" the folder it runs in; appending keeps one line per
    // launch.
    std::string script = "#!/bin/sh\necho \"$# $(pwd)\" >> launches.txt\n";
    if (waitForGo)
        script += "i=0\nwhile [ ! -f go ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n";
    script +=
        "[ -f Download.lst ] && { cp Download.lst o.tmp && mv o.tmp ordered.lst; exit 0; }\n"
        "for f in answer/*; do [ -e \"$f\" ] && mv \"$f\" .; done\n"
        ": > answered\n";
    return script;
}

void InstallExecutable(const std::filesystem::path& path, std::string_view text) {
    WriteFile(path, text);
    // Adds owner execute permission so the shell can run the script.
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
}

bool WaitForFile(const std::filesystem::path& path) {
    // 1000 tries 10 ms apart, about ten seconds in all.
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes comparisons independent of the order in which the directory is listed.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ktp::test
