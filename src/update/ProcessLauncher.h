// SPDX-License-Identifier: Apache-2.0
// Starting the updater program: by its file name in the working folder, without arguments,
// without a shell or a search of PATH, and without waiting for it. Behind an interface so that
// the handshake can be tested with a recorder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ktp {

class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts `program`, a file of `workDir`, in that folder and returns at once. `shown`: a
    // window of its own (the download) or hidden (the start-up check). False with the reason in
    // `error` when it could not be started.
    virtual bool Launch(const std::filesystem::path& workDir, std::string_view program, bool shown,
                        std::string& error) = 0;
};

// posix_spawn, or CreateProcess on Windows, on the program's full path.
class SpawnLauncher : public ProcessLauncher {
  public:
    bool Launch(const std::filesystem::path& workDir, std::string_view program, bool shown,
                std::string& error) override;
};

}  // namespace ktp
