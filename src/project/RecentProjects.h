// SPDX-License-Identifier: Apache-2.0
// The File menu's list of recent projects: the newest first, each path once, at most four.
#pragma once

#include <string>
#include <vector>

namespace ktp {

inline constexpr size_t kRecentProjects = 4;

// Puts `path` at the front of `recent`, dropping an older entry of the same path and whatever
// falls beyond the fourth.
void RememberProject(std::vector<std::string>& recent, const std::string& path);

}  // namespace ktp
