// SPDX-License-Identifier: Apache-2.0
// The files that diff compares, recognised by what they hold rather than by their names:
// a project, a customer HEX file or a text export. Each is read into the customer data it
// stands for. A further source (a chip read back) yields the same through SourceOfAreaBytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "generate/CustomerDiff.h"

namespace ktp {

enum class FileKind { kProject, kCustomerHex, kTextExport, kUnknown };

FileKind RecogniseFileKind(std::string_view content);

// Reads `file` (relative names from `workDir`) as the kind its content shows. Returns nothing
// after putting the reason into `why`: unreadable, of no known kind, a HEX file with damaged
// lines or without customer data, a project or text that does not generate. A project's
// default list comes from `dataDir`'s Files/ (the working folder's when empty).
std::optional<DiffSource> LoadDiffSource(const std::filesystem::path& file,
                                         const std::filesystem::path& workDir, std::string& why,
                                         const std::filesystem::path& dataDir = {});

}  // namespace ktp
