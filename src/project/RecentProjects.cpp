// SPDX-License-Identifier: Apache-2.0
#include "project/RecentProjects.h"

#include <algorithm>

namespace ktp {

void RememberProject(std::vector<std::string>& recent, const std::string& path) {
    if (path.empty())
        return;
    // Removing any earlier copy of the path first keeps each path once, so remembering a listed
    // path moves it to the front.
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
    // Trimming the tail drops the oldest entries.
    if (recent.size() > kRecentProjects)
        recent.resize(kRecentProjects);
}

}  // namespace ktp
