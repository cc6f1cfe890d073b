// SPDX-License-Identifier: Apache-2.0
// The JSON that `show --json`, `inspect --json` and `read-config --json` print for scripts: the
// same content as the text reports, as data (docs/json-output.md describes every key).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "generate/HexImage.h"
#include "state/DataList.h"

namespace ktp::cli {

// The project's chip and its tree in pre-order, each item with its path, record index,
// depth and parameter rows.
nlohmann::ordered_json ProjectJson(DataList& page);

// The file's problems, both areas with their CRC32s and every record decoded.
nlohmann::ordered_json InspectJson(const CustomerImage& image, const std::string& file, bool sound);

// What read-config read from the chip on `port`: InspectJson's object, its "file" the file
// written with -o (null when none), and the port.
nlohmann::ordered_json ReadConfigJson(const CustomerImage& image, const std::string& writtenFile,
                                      int port, bool sound);

// Two-space indented text ending in a line end. Texts of the tool are 8-bit Latin-1; they are
// written as UTF-8, so that every byte survives and the output stays valid JSON.
std::string DumpJson(const nlohmann::ordered_json& json);

}  // namespace ktp::cli
