// SPDX-License-Identifier: Apache-2.0
// Small projects built straight into a page, for the generate tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"
#include "support/TestSupport.h"

namespace ktp::test {

// A page with a root item and helpers that add commands with their values.
struct ProjectPage {
    ProjectPage() {
        page.rootItem = page.tree.InsertLast(kNoItem, "KTP5281", page.commandCounter++);
    }

    // Adds a command (level 0 below the root, level 1 below the last level-0 command) with
    // the given values in slots 2 and up; returns its record index.
    int Add(const std::string& identifier, const std::string& subIndex, int level,
            std::vector<std::string> values, const std::string& name = "Command") {
        const int index = page.commandCounter;
        AddCommand(page, name, identifier, subIndex, std::to_string(level), "0", "0");
        page.values.Set(index, 1, std::to_string(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            page.values.Set(index, static_cast<int>(i) + 2, values[i]);
        }
        return index;
    }

    // A group: a level-0 command without values (so that it neither writes nor marks the
    // last item) and `children` level-1 siblings with the given values.
    void AddGroup(const std::string& identifier, const std::string& subIndex, int children,
                  const std::vector<std::string>& values) {
        Add(identifier, subIndex, 0, {});
        for (int i = 0; i < children; ++i)
            Add(identifier, subIndex, 1, values);
    }

    // n two-row records of their own (identifier 0x07).
    void AddSettingRecords(int n) {
        for (int i = 0; i < n; ++i)
            Add("0x07", "0", 0, {std::to_string(i % 4)});
    }

    std::string Log() { return log.Take(); }

    TempDir dir;
    StringLog log;
    DataList page{log, dir.path()};
};

struct GenerateFixture : ::testing::Test, ProjectPage {};

// The bytes of the data part of a HEX line.
inline std::vector<uint8_t> LineBytes(const std::string& line) {
    std::vector<uint8_t> bytes;
    for (size_t i = 9; i + 2 <= 41 && i + 2 <= line.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The 32 bytes of the record that starts at HexLines line `first`.
inline std::vector<uint8_t> RecordAt(const HexLines& lines, size_t first) {
    auto bytes = LineBytes(lines.at(first));
    const auto second = LineBytes(lines.at(first + 1));
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values, size_t padTo = 32) {
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    while (bytes.size() < padTo)
        bytes.push_back(0xFF);
    return bytes;
}

inline const std::string kArea0Trailer =
    ":10E3C000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5D\n"
    ":10E3D000FFFFFFFFFFFFFFFFFFFFFFFF034222439F\n";

}  // namespace ktp::test
