// SPDX-License-Identifier: Apache-2.0
// The JSON that `show --json`, `inspect --json` and `read-config --json` print for scripts: the
// same content as the text reports, as data (docs/json-output.md describes every key).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "generate/HexImage.h"
#include "state/DataList.h"

namespace ktp::cli {

// The project's chip and its tree in pre-order, each item with its path, record index,
// depth and parameter rows.
nlohmann::ordered_json ProjectJson(const DataList& page);

// The label of an option field, as `show` prints it: by identifier, sub-index, ValueTable slot
// and value; nullopt for a field that is no option.
using OptionLabels = std::function<std::optional<std::string>(uint32_t identifier, int subIndex,
                                                              int slot, uint32_t value)>;
// The labels of the shipped default lists (below the data folder), the first list that holds
// the block; none when no list can be read.
OptionLabels ShippedOptionLabels(const std::filesystem::path& workDir,
                                 const std::filesystem::path& dataDir);

// What a --json command prints when it cannot read its input: {"error": {"code": "missing",
// "message": "..."}}, the message the result's logged text (line ends as "\n", none at the end)
// or `otherwise` when it logged none.
nlohmann::ordered_json ErrorJson(const Result& result, const std::string& otherwise);

// The file's problems, both areas with their CRC32s and every record decoded.
nlohmann::ordered_json InspectJson(const CustomerImage& image, const std::string& file, bool sound,
                                   const OptionLabels& labels = {});

// What read-config read from the chip on `port`: InspectJson's object, its "file" the file
// written with -o (null when none), and the port.
nlohmann::ordered_json ReadConfigJson(const CustomerImage& image, const std::string& writtenFile,
                                      int port, bool sound, const OptionLabels& labels = {});

// Two-space indented text ending in a line end. Texts of the tool are 8-bit Latin-1; they are
// written as UTF-8, so that every byte survives and the output stays valid JSON.
std::string DumpJson(const nlohmann::ordered_json& json);

}  // namespace ktp::cli
