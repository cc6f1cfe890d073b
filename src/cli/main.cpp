// SPDX-License-Identifier: Apache-2.0
// ktpcli: the configuration tool without a window. The working folder is the current folder;
// the shipped data comes from its Files/ folder or else from the installed data folder.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/DataFolder.h"
#include "cli/Cli.h"

#ifndef KTP_DATA_FROM_BIN
#define KTP_DATA_FROM_BIN "../share/ktptool"
#endif

int main(int argc, char** argv) {
    std::error_code ec;
    const auto workDir = std::filesystem::current_path(ec);
    const auto installed =
        ktp::InstalledDataFolder(ktp::ProgramFile(argc > 0 ? argv[0] : nullptr), KTP_DATA_FROM_BIN);
    return ktp::cli::Run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                         std::cerr, workDir, ktp::ChooseDataFolder(workDir, installed));
}
