// SPDX-License-Identifier: Apache-2.0
#include "config/ParameterLine.h"

#include "base/Text.h"
#include "state/Tables.h"

namespace ktp {

const std::string& ParameterFields::Field(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= fields.size())
        return EmptyText();
    return fields[static_cast<size_t>(i)];
}

ParameterFields SplitParameterLine(std::string_view line) {
    ParameterFields out;
    std::string rest = ReplaceAll(line, ", ", ",");
    std::string w = RemoveAll(rest, "{");
    // The line and W move on together; W is the line without "{", so both are cut at the
    // same comma count rather than the same position.
    std::string_view restView = rest;
    std::string_view wView = w;
    while (!restView.empty() && out.n < kTableRows - 1) {
        const size_t p = restView.find(',');
        if (p == std::string_view::npos)
            break;
        out.fields.push_back(RemoveAll(wView.substr(0, std::min(p, wView.size())), ","));
        restView = restView.substr(p + 1);
        wView = restView;
        ++out.n;
    }
    std::string last = RemoveAll(restView, "}");
    last = RemoveAll(last, "\r\n");
    last = RemoveAll(last, "\r");
    last = RemoveAll(last, "\n");
    out.fields.push_back(std::move(last));
    return out;
}

std::string DefaultOf(std::string_view line) {
    return SplitParameterLine(line).Field(3);
}

}  // namespace ktp
