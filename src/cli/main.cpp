// ktpcli: the configuration tool without a window. The working folder is the current folder.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"

int main(int argc, char** argv) {
    std::error_code ec;
    const auto workDir = std::filesystem::current_path(ec);
    return ktp::cli::Run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                         std::cerr, workDir);
}
