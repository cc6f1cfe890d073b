// SPDX-License-Identifier: Apache-2.0
// Where the programs find their shipped data: the folder holding Files/ (the default lists and
// Start.xml). The working folder's Files/ comes first, as it always has; an installed program
// then falls back on the data folder installed beside it.
#pragma once

#include <filesystem>
#include <string>

namespace ktp {

// The running program's own file: what /proc/self/exe links to where there is one, else
// `argv0` made absolute. Empty when neither gives a name.
std::filesystem::path ProgramFile(const char* argv0);

// The installed data folder of `program`: `fromProgramFolder` (the way from the folder the
// programs are installed in to the data, "../share/ktptool" under any prefix) taken from the
// program's folder, so that a package unpacked anywhere finds its own data. Empty when
// `program` is empty.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& program,
                                          const std::filesystem::path& fromProgramFolder);

struct DataFolder {
    std::filesystem::path folder;  // the folder whose Files/ the programs read
    std::string missing;           // empty, or why neither folder offers a Files/ folder
};

// The working folder when it holds a Files/ folder, else the installed data folder when that
// does. With neither, the working folder (its lists are then reported missing, as they always
// were) and the reason, for the error output. The whole Files/ folder is taken from one place:
// lists of different installations are never mixed.
DataFolder ChooseDataFolder(const std::filesystem::path& workDir,
                            const std::filesystem::path& installed);

}  // namespace ktp
