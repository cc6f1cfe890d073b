// SPDX-License-Identifier: Apache-2.0
// The JSON that `show --json` and `inspect --json` print for scripts: the same content as the
// text reports, as data.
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

// Two-space indented text ending in a line end. Texts of the tool are 8-bit Latin-1; they are
// written as UTF-8, so that every byte survives and the output stays valid JSON.
std::string DumpJson(const nlohmann::ordered_json& json);

}  // namespace ktp::cli
