// SPDX-License-Identifier: Apache-2.0
// Comparing two sets of customer data: what tells them apart, one line per difference,
// decoded record by record and field by field as inspect decodes them. Projects are compared
// by their generated data and by their tree.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "generate/HexImage.h"
#include "state/DataList.h"

namespace ktp {

// One tree item of a project: its path from the root and its parameter rows as shown.
struct TreeEntry {
    std::string path;
    std::vector<ListRow> rows;
};

// What one side of a comparison holds: the customer data of both areas, and the tree when it
// came from a project.
struct DiffSource {
    std::string kind;  // "project", "customer HEX file", "text export"
    CustomerImage image;
    std::optional<std::vector<TreeEntry>> tree;
};

// The line of a project whose tree is reordered but generates the same bytes.
inline constexpr std::string_view kSameDataDifferentOrder = "same data, different order";

// The tree of an open project, in pre-order, each item with its parameter rows.
std::vector<TreeEntry> TreeEntriesOf(const DataList& page);

// Both areas as a source that read them whole, as a chip read-back gives them: an area is
// present unless it is erased (all 0xFF).
DiffSource SourceOfAreaBytes(std::string kind, std::span<const uint8_t, kCustomerImageBytes> bytes);

// Every difference between the customer data of `a` and `b`; empty when they are equal.
std::vector<std::string> DiffCustomerImages(const CustomerImage& a, const CustomerImage& b);
// Every difference between two trees: items by path, parameters by name.
std::vector<std::string> DiffTrees(const std::vector<TreeEntry>& a,
                                   const std::vector<TreeEntry>& b);
// The whole comparison: the data, then, when both sides are projects, the trees; a tree that
// differs only in order is one line.
std::vector<std::string> DiffSources(const DiffSource& a, const DiffSource& b);

}  // namespace ktp
