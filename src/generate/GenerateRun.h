// SPDX-License-Identifier: Apache-2.0
// The generate run: every command of the project with values goes to its encoder, the
// records fill the customer areas, and the lines go to a HEX file (run mode 0) or a text
// file (run mode 1).
#pragma once

#include <filesystem>
#include <string>

#include "state/DataList.h"

namespace ktp {

enum RunMode { kRunHex = 0, kRunText = 1 };

inline constexpr std::string_view kGenerateFailedMessage = "Generate failed!\r\n";

// Builds HexLines from the project and logs them; nothing is written. When the run stopped it
// logged why, HexLines is empty and the result says it: kNothing for an empty tree, kRefused
// for a value or record the generator cannot write, kNoRoom for full areas.
Result BuildCustomerData(DataList& page);

// The whole run: BuildCustomerData, then WriteHexFile (mode 0) or ExportText (mode 1) to
// `output`. An empty `output` is a cancelled file dialog: no file, no message, HexLines kept.
// Succeeds when the file was written.
Result GenerateCustomerData(DataList& page, int runMode, const std::filesystem::path& output);

// The local time as HexLines' generation time shows it: "2026-12-17 19:30:12".
std::string LocalTimeNow();

// Before Start programs HexLines generated from the project. True when the open project differs
// from the state they were generated from; the question then asked (Yes generates again
// first, No programs nothing).
bool ProjectChangedSinceGenerated(const DataList& page);
std::string RegenerateQuestion(const DataList& page);
// Logs the USB PD findings of the project state HexLines were generated from and returns the
// question to ask when they hold errors; empty when there is nothing to ask (also for lines
// that came from a text import, which carry no project).
std::string GeneratedDataQuestion(DataList& page);

// Before Start programs a customer HEX file loaded into the page's device image: logs the USB
// PD findings of its records (parameters named by the open project's lists) and returns the
// question to ask when they hold errors; empty when there is nothing to ask (a firmware image
// carries no customer records).
std::string HexFileDataQuestion(DataList& page);
// Logged when the user answers No to it.
inline constexpr const char* kHexFileRulesCancelledLine =
    "Program cancelled: the HEX file's data break USB PD rules.\r\n";

}  // namespace ktp
