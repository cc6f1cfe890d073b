// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// The fields of an entry line of a project file or a default list's command section: braces
// and line ends go, the text is split at every comma and the spaces after each comma go (empty
// fields count; the text after the last comma is the last field). Dropping every space after a
// comma, not one, keeps a value read with leading spaces (",  x", or ",\r x") from losing one
// more at each save and reopening.
std::vector<std::string> SplitEntryLine(std::string_view line);

// The field, or an empty text when the line has fewer fields.
const std::string& EntryField(const std::vector<std::string>& fields, size_t index);

}  // namespace ktp
