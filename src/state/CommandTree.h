// SPDX-License-Identifier: Apache-2.0
// The command tree: items with a text, an item datum (a CommandTable index) and children, with
// the operations that a tree control offers. It is the single source of truth for the shape
// of the project; front ends show it and never keep a copy of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

using ItemId = int;
inline constexpr ItemId kNoItem = -1;

// A change of the tree as a view hears it. Insertions and removals are announced before and
// after, so that an item model can bracket them with its begin and end calls and keep its
// expansion and scroll position; a clear is announced the same way.
struct TreeChange {
    enum class Kind {
        kInserting,  // `parent`, `row`: the new item's place; it does not exist yet
        kInserted,   // `item` exists now
        kRemoving,   // `item` (with everything below it) at `row` of `parent`, still there
        kRemoved,    // it is gone
        kRenamed,    // `item` has a new text
        kExpanded,   // `item` was expanded
        kSelected,   // `item` (kNoItem: none) is the selection now
        kClearing,
        kCleared,
    };
    Kind kind;
    ItemId item = -1;
    ItemId parent = -1;
    int row = -1;
};

class CommandTree {
  public:
    // Inserts an item as the last child of `parent` (kNoItem: as the last top-level item).
    ItemId InsertLast(ItemId parent, std::string text, int data);
    // Deletes the item and everything below it. When the selection was inside, the selection
    // moves to the next sibling, else the previous sibling, else the parent (or nothing).
    void Delete(ItemId item);
    void Clear();
    // Becomes a copy of `other`'s items, expansion and selection, keeping its own listener,
    // which hears a clear, then each expanded item and the selection. Handles of `other` are
    // handles of this tree afterwards.
    void Replace(const CommandTree& other);

    bool Valid(ItemId item) const;
    ItemId Parent(ItemId item) const;
    ItemId NextSibling(ItemId item) const;
    ItemId PrevSibling(ItemId item) const;
    ItemId FirstChild(ItemId item) const;
    bool HasChildren(ItemId item) const { return FirstChild(item) != kNoItem; }
    // Children of `item`, in order; kNoItem gives the top-level items.
    const std::vector<ItemId>& Children(ItemId item) const;
    ItemId FirstRoot() const;

    const std::string& Text(ItemId item) const;
    void SetText(ItemId item, std::string text);
    int Data(ItemId item) const;
    bool Expanded(ItemId item) const;
    void Expand(ItemId item);

    // Every item below and including `item`, depth-first, each before its children.
    std::vector<ItemId> PreOrder(ItemId item) const;
    // Every item of the tree, top-level items in order, each with its subtree.
    std::vector<ItemId> AllItems() const;
    // Number of items, top-level items included.
    int Count() const { return liveCount_; }
    int Depth(ItemId item) const;

    ItemId Selected() const { return selected_; }
    // Sets the selection; returns true when it changed.
    bool Select(ItemId item);

    // Goes up by one at every change of shape, text or selection, so that a view knows when
    // to refresh.
    uint64_t Revision() const { return revision_; }

    // The one listener that hears every change (a second call replaces it; empty: none).
    void SetListener(std::function<void(const TreeChange&)> listener) {
        listener_ = std::move(listener);
    }

  private:
    void Notify(TreeChange::Kind kind, ItemId item, ItemId parent = -1, int row = -1) const {
        if (listener_)
            listener_(TreeChange{kind, item, parent, row});
    }
    int RowOf(ItemId item) const;
    struct Node {
        std::string text;
        int data = 0;
        ItemId parent = kNoItem;
        std::vector<ItemId> children;
        bool alive = false;
        bool expanded = false;
    };
    const Node* NodeOf(ItemId item) const;
    Node* NodeOf(ItemId item);
    std::vector<ItemId>& SiblingsOf(ItemId item);

    // Item ids stay unique for the life of the tree: a Clear moves the base on, so that a handle
    // kept from before the clear can never name a new item.
    ItemId base_ = 0;
    std::vector<Node> nodes_;
    std::vector<ItemId> roots_;
    ItemId selected_ = kNoItem;
    int liveCount_ = 0;
    uint64_t revision_ = 0;
    std::function<void(const TreeChange&)> listener_;
};

// Tree paths: the item names from the top-level item down, joined with "/". A name that holds
// "/" itself is kept as it is, so a path is compared whole and never split.
std::string ItemPath(const CommandTree& tree, ItemId item);
// Every item whose path is `path`, in tree order; a command added twice gives two.
std::vector<ItemId> FindItems(const CommandTree& tree, std::string_view path);

}  // namespace ktp
