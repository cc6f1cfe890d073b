// SPDX-License-Identifier: Apache-2.0
#include "update/ProcessLauncher.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;
#endif

namespace ktp {

namespace {

#ifdef _WIN32

bool StartIn(const std::filesystem::path& folder, std::string_view program, bool shown,
             std::string& error) {
    const std::wstring path = (folder / program).wstring();
    // The command line names the program only: no arguments.
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(shown ? SW_SHOWNORMAL : SW_HIDE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.wstring().c_str(), &startup, &process)) {
        error = std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

#else

bool StartIn(const std::filesystem::path& folder, std::string_view program,
             bool /*shown: a process here has no window to hide*/, std::string& error) {
    const std::string path = (folder / program).string();
    std::string name(program);
    char* argv[] = {name.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int result = 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    // The updater finds Update.ini and Download.lst in its current folder; elsewhere it
    // inherits ours, which the programs keep as the working folder.
    result = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
#endif
    pid_t pid = 0;
    if (result == 0)
        result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = std::strerror(result);
        return false;
    }
    // Nobody waits for the updater, but its exit status must be collected, or it stays a
    // zombie for the life of the tool.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

#endif

}  // namespace

bool SpawnLauncher::Launch(const std::filesystem::path& workDir, std::string_view program,
                           bool shown, std::string& error) {
    // The full path: a name with a separator is never looked up in PATH, and it still names
    // the same file once the child runs in the working folder.
    std::error_code ec;
    const auto folder = std::filesystem::absolute(workDir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return StartIn(folder, program, shown, error);
}

}  // namespace ktp
