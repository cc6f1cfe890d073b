// SPDX-License-Identifier: Apache-2.0
// A new updater delivered by the updater itself takes the old one's place at the next start.
#pragma once

#include <filesystem>
#include <string>

namespace ktp {

// Copies NEW_KTPTool_Updater.exe beside KTPTool_Updater.exe, flushes the copy to disk and
// renames it over the old file, then deletes NEW_KTPTool_Updater.exe. A failed step leaves
// both files as they were and returns false with the reason in `error`.
bool SwapInNewUpdater(const std::filesystem::path& workDir, std::string& error);

}  // namespace ktp
