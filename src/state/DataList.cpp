// SPDX-License-Identifier: Apache-2.0
#include "state/DataList.h"

#include "base/TextFile.h"

namespace ktp {

// Path resolves against the working folder and DataPath against the data folder. They differ only
// when the three-argument constructor was used.
std::filesystem::path DataList::Path(std::string_view relativeName) const {
    return InWorkDir(workDir, relativeName);
}

std::filesystem::path DataList::DataPath(std::string_view relativeName) const {
    return InWorkDir(dataDir, relativeName);
}

}  // namespace ktp
