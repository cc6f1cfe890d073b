// SPDX-License-Identifier: Apache-2.0
// The updater is started and left to run; once it ends, nothing of it stays behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "UpdateRig.h"
#include "update/ProcessLauncher.h"

namespace ktp {
namespace {

// The processes whose parent is this one, zombies included (a zombie is a child until its
// parent collects its exit status).
int ChildProcesses() {
    int children = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, the last ')' ends it.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        children += parent == self ? 1 : 0;
    }
    return children;
}

TEST(SpawnLauncher, AnUpdaterThatEndsLeavesNoZombie) {
    test::TempDir dir;
    test::InstallExecutable(dir / "KTPTool_Updater.exe", "#!/bin/sh\nexit 0\n");
    SpawnLauncher launcher;
    for (int run = 0; run < 3; ++run) {
        std::string error;
        ASSERT_TRUE(launcher.Launch(dir.path(), "KTPTool_Updater.exe", false, error)) << error;
    }
    // Each ends at once; its exit status is collected without the tool waiting for it.
    int left = ChildProcesses();
    for (int wait = 0; wait < 500 && left > 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = ChildProcesses();
    }
    EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace ktp
