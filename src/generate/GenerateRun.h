// SPDX-License-Identifier: Apache-2.0
// The generate run: every command of the project with values goes to its encoder, the
// records fill the customer areas, and the lines go to a HEX file (run mode 0) or a text
// file (run mode 1).
#pragma once

#include <filesystem>

#include "state/DataList.h"

namespace ktp {

enum RunMode { kRunHex = 0, kRunText = 1 };

inline constexpr std::string_view kGenerateFailedMessage = "Generate failed!\r\n";

// Builds HexLines from the project and logs them; nothing is written. Returns false after
// logging why when the run stopped; HexLines is then empty.
bool BuildCustomerData(DataList& page);

// The whole run: BuildCustomerData, then WriteHexFile (mode 0) or ExportText (mode 1) to
// `output`. An empty `output` is a cancelled file dialog: no file, no message, HexLines kept.
// Returns true when the file was written.
bool GenerateCustomerData(DataList& page, int runMode, const std::filesystem::path& output);

}  // namespace ktp
