#include "project/EntryLine.h"

#include "base/Text.h"
#include "state/Tables.h"

namespace ktp {

std::vector<std::string> SplitEntryLine(std::string_view line) {
    std::string text = ReplaceAll(line, ", ", ",");
    for (std::string_view drop : {"{", "}", "\r\n", "\r", "\n"})
        text = RemoveAll(text, drop);
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            break;
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

const std::string& EntryField(const std::vector<std::string>& fields, size_t index) {
    return index < fields.size() ? fields[index] : EmptyText();
}

}  // namespace ktp
