// SPDX-License-Identifier: Apache-2.0
#include "base/DataFolder.h"

#include <system_error>

#include "base/TextFile.h"

namespace ktp {

namespace {

bool HoldsFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    // The empty check matters: an empty folder joined with Files would name the Files folder of
    // the current folder.
    return !folder.empty() && std::filesystem::is_directory(folder / "Files", ec);
}

}  // namespace

std::filesystem::path ProgramFile(const char* argv0) {
    std::error_code ec;
#ifdef __linux__
    if (auto self = std::filesystem::read_symlink("/proc/self/exe", ec); !ec)
        return self;
#endif
    if (argv0 == nullptr || *argv0 == '\0')
        return {};
    auto absolute = std::filesystem::absolute(argv0, ec);
    // When absolute fails, argv0 is returned as given rather than an empty path.
    return ec ? std::filesystem::path(argv0) : absolute;
}

std::filesystem::path InstalledDataFolder(const std::filesystem::path& program,
                                          const std::filesystem::path& fromProgramFolder) {
    if (program.empty())
        return {};
    // For example, /usr/bin/ktptool with ../share/ktptool gives /usr/bin/../share/ktptool, which
    // is normalised to /usr/share/ktptool.
    return (program.parent_path() / fromProgramFolder).lexically_normal();
}

DataFolder ChooseDataFolder(const std::filesystem::path& workDir,
                            const std::filesystem::path& installed) {
    if (HoldsFiles(workDir))
        return {workDir, ""};
    if (HoldsFiles(installed))
        return {installed, ""};
    std::string missing = "no data files: the working folder " + FullPath(workDir);
    if (installed.empty())
        missing += " holds no Files folder";
    else
        missing +=
            " and the installed data folder " + FullPath(installed) + " hold no Files folder";
    // The working folder is still returned together with the message, so later reads report their
    // own missing files.
    return {workDir, missing};
}

}  // namespace ktp
