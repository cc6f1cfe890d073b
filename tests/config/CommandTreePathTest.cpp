// SPDX-License-Identifier: Apache-2.0
// Tree paths: how `ktpcli set` and the tests name a tree item.
#include <gtest/gtest.h>

#include "state/CommandTree.h"

namespace ktp {
namespace {

TEST(CommandTreePath, JoinsNamesFromTheTopAndMatchesWholePaths) {
    CommandTree tree;
    const ItemId root = tree.InsertLast(kNoItem, "KTP5281", 0);
    const ItemId slashed = tree.InsertLast(root, "Rx/Tx", 1);
    const ItemId first = tree.InsertLast(root, "Source PDO", 2);
    const ItemId pdo2 = tree.InsertLast(first, "PDO2", 3);
    const ItemId second = tree.InsertLast(root, "Source PDO", 4);

    EXPECT_EQ(ItemPath(tree, root), "KTP5281");
    EXPECT_EQ(ItemPath(tree, pdo2), "KTP5281/Source PDO/PDO2");
    EXPECT_EQ(ItemPath(tree, slashed), "KTP5281/Rx/Tx");

    using Items = std::vector<ItemId>;
    EXPECT_EQ(FindItems(tree, "KTP5281/Rx/Tx"), Items{slashed});
    EXPECT_EQ(FindItems(tree, "KTP5281/Source PDO"), (Items{first, second}));
    EXPECT_EQ(FindItems(tree, "KTP5281/Source PDO/PDO2"), Items{pdo2});
    // A path is never split, and it starts at the top-level item.
    for (const char* path : {"KTP5281/Rx", "Rx/Tx", "Source PDO/PDO2", "KTP5281/", ""})
        EXPECT_EQ(FindItems(tree, path), Items{}) << path;

    tree.Delete(first);
    EXPECT_EQ(FindItems(tree, "KTP5281/Source PDO"), Items{second});
    EXPECT_EQ(FindItems(tree, "KTP5281/Source PDO/PDO2"), Items{});
}

}  // namespace
}  // namespace ktp
