#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktp {

// The fields of an entry line of a project file or a default list's command section: ", "
// becomes ",", braces and line ends go, and the text is split at every comma (empty fields
// count; the text after the last comma is the last field).
std::vector<std::string> SplitEntryLine(std::string_view line);

// The field, or an empty text when the line has fewer fields.
const std::string& EntryField(const std::vector<std::string>& fields, size_t index);

}  // namespace ktp
