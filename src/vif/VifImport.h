// SPDX-License-Identifier: Apache-2.0
// Making a project from a Vendor Info File: a new project for a chip model with every command
// of its default list, whose PDOs, identity, AMA or cable VDOs, SVIDs with the DisplayPort
// mode, and port roles and swaps are set from the VIF through the editor's own rules (so a value
// the model's catalogue refuses is refused here too). Every VIF field that does not reach the
// project is listed, one line each; none is cut to fit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "project/ChipModels.h"
#include "state/DataList.h"
#include "vif/VifXml.h"

namespace ktp {

// "VIF FILE refused: WHY" for a file that is not read at all; the page is left as it was.
inline constexpr const char* kVifRefusedFormat = "VIF %s refused: %s\r\n";
// One field (or list entry) of the VIF that the project does not take, and why.
inline constexpr const char* kVifNotTakenFormat = "VIF field not taken: %s: %s\r\n";
// The end of an import: the file and the model of the new project.
inline constexpr const char* kVifImportedFormat = "VIF %s imported into a new %s project\r\n";
// The window has no model to ask for: it names the one the VIF describes best.
// Facts of a VIF that contradict each other: one line each, with the choice made.
inline constexpr const char* kVifContradictionFormat = "VIF contradiction: %s, but %s: %s\r\n";
inline constexpr const char* kVifModelFormat = "VIF %s describes %s: imported for %s\r\n";

// The chip model number (see CurrentChip) that fits the VIF best: a cable plug for a cable, the
// adapter for an alternate mode adapter, the dual-role port for a source, else the sink port;
// the first of `models` of that kind (of the built-in models when none are given).
int SuggestModel(const VifElement& root);
int SuggestModel(const VifElement& root, const ModelRegistry& models);

// Replaces the project in `page` with one made from `root` for model `modelNumber`; `name`
// names the VIF in the log. Returns false, the page untouched, when the model's default list
// offers no command.
bool ImportVif(DataList& page, const VifElement& root, int modelNumber, std::string_view name);

// Reads the VIF file (at most kMaxVifBytes, safely; see ParseVifXml) and imports it for
// `modelNumber`, or for SuggestModel when none is given. A file that cannot be read or is no
// VIF is refused with one line and changes nothing.
bool ImportVifFile(DataList& page, const std::filesystem::path& path,
                   std::optional<int> modelNumber);

}  // namespace ktp
