// SPDX-License-Identifier: Apache-2.0
#include "project/EntryLine.h"

#include <algorithm>

#include "base/Text.h"
#include "state/Tables.h"

namespace ktp {

// Clamping to the text's size matters when only spaces follow the last comma: find_first_not_of
// then gives npos, and the clamp makes the final field empty. For example, "a, " splits into "a"
// and "".
std::vector<std::string> SplitEntryLine(std::string_view line) {
    std::string text(line);
    for (std::string_view drop : {"{", "}", "\r\n", "\r", "\n"})
        text = RemoveAll(text, drop);
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            break;
        fields.push_back(text.substr(start, comma - start));
        start = std::min(text.find_first_not_of(' ', comma + 1), text.size());
    }
    // An empty line still yields one empty field.
    fields.push_back(text.substr(start));
    return fields;
}

const std::string& EntryField(const std::vector<std::string>& fields, size_t index) {
    return index < fields.size() ? fields[index] : EmptyText();
}

}  // namespace ktp
