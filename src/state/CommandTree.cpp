// SPDX-License-Identifier: Apache-2.0
#include "state/CommandTree.h"

#include <algorithm>

#include "state/Tables.h"

namespace ktp {

// An id is base_ plus its slot in nodes_. Suppose base_ is 10 and there are 3 slots: only ids 10
// to 12 can resolve. Ids from before a Clear fall below base_ and give nullptr. A deleted item
// keeps its slot with alive false, so its id also gives nullptr.
const CommandTree::Node* CommandTree::NodeOf(ItemId item) const {
    if (item < base_ || static_cast<size_t>(item - base_) >= nodes_.size())
        return nullptr;
    const Node& node = nodes_[static_cast<size_t>(item - base_)];
    return node.alive ? &node : nullptr;
}

CommandTree::Node* CommandTree::NodeOf(ItemId item) {
    // Calling the const lookup is sound here because this object is not const.
    return const_cast<Node*>(static_cast<const CommandTree*>(this)->NodeOf(item));
}

bool CommandTree::Valid(ItemId item) const {
    return NodeOf(item) != nullptr;
}

std::vector<ItemId>& CommandTree::SiblingsOf(ItemId item) {
    const ItemId parent = Parent(item);
    // The caller must pass a live item. A top-level item's sibling list is roots_ itself.
    return parent == kNoItem ? roots_ : NodeOf(parent)->children;
}

ItemId CommandTree::InsertLast(ItemId parent, std::string text, int data) {
    if (parent != kNoItem && !Valid(parent))
        return kNoItem;
    // Ids come from the slot count, and slots are never removed except by Clear, so no id is
    // handed out twice.
    const auto id = base_ + static_cast<ItemId>(nodes_.size());
    // The new item's row is the child count before it is appended. The kInserting notice below
    // therefore names the place it is about to take.
    const int row = static_cast<int>(Children(parent).size());
    Notify(TreeChange::Kind::kInserting, kNoItem, parent, row);
    Node node;
    node.text = std::move(text);
    node.data = data;
    node.parent = parent;
    node.alive = true;
    nodes_.push_back(std::move(node));
    (parent == kNoItem ? roots_ : NodeOf(parent)->children).push_back(id);
    ++liveCount_;
    ++revision_;
    Notify(TreeChange::Kind::kInserted, id, parent, row);
    return id;
}

void CommandTree::Delete(ItemId item) {
    if (!Valid(item))
        return;
    // The subtree must be collected before any node is marked dead, because Children of a dead
    // node returns nothing.
    const std::vector<ItemId> doomed = PreOrder(item);
    const bool selectionInside = std::find(doomed.begin(), doomed.end(), selected_) != doomed.end();
    // The successor is looked up while the item is still in its parent's list, since the sibling
    // lookups search that list.
    ItemId successor = NextSibling(item);
    if (successor == kNoItem)
        successor = PrevSibling(item);
    if (successor == kNoItem)
        successor = Parent(item);

    const ItemId parent = Parent(item);
    const int row = RowOf(item);
    Notify(TreeChange::Kind::kRemoving, item, parent, row);
    auto& siblings = SiblingsOf(item);
    // Only the top item is unlinked from its parent. Its descendants hang off it and are retired
    // by the loop below.
    siblings.erase(std::find(siblings.begin(), siblings.end(), item));
    for (ItemId id : doomed) {
        Node& node = *NodeOf(id);
        // The slot stays in nodes_ so that ids keep their meaning. Its text and children are
        // emptied to release them.
        node.alive = false;
        node.children.clear();
        node.text.clear();
        --liveCount_;
    }
    if (selectionInside)
        selected_ = successor;
    ++revision_;
    Notify(TreeChange::Kind::kRemoved, item, parent, row);
    if (selectionInside)
        Notify(TreeChange::Kind::kSelected, selected_);
}

void CommandTree::Clear() {
    Notify(TreeChange::Kind::kClearing, kNoItem);
    // Moving the base past every slot keeps old handles invalid. With base_ 0 and 5 slots, the
    // next item gets id 5.
    base_ += static_cast<ItemId>(nodes_.size());
    nodes_.clear();
    roots_.clear();
    selected_ = kNoItem;
    liveCount_ = 0;
    ++revision_;
    Notify(TreeChange::Kind::kCleared, kNoItem);
}

void CommandTree::Replace(const CommandTree& other) {
    Notify(TreeChange::Kind::kClearing, kNoItem);
    // Copying the base and slots as they are makes other's ids name the same items here. The
    // listener is left untouched.
    base_ = other.base_;
    nodes_ = other.nodes_;
    roots_ = other.roots_;
    selected_ = other.selected_;
    liveCount_ = other.liveCount_;
    ++revision_;
    Notify(TreeChange::Kind::kCleared, kNoItem);
    // Expansion is replayed after kCleared, so a view that rebuilt itself can expand the same
    // items again.
    for (ItemId item : AllItems()) {
        if (Expanded(item))
            Notify(TreeChange::Kind::kExpanded, item);
    }
    Notify(TreeChange::Kind::kSelected, selected_);
}

ItemId CommandTree::Parent(ItemId item) const {
    const Node* node = NodeOf(item);
    return node ? node->parent : kNoItem;
}

const std::vector<ItemId>& CommandTree::Children(ItemId item) const {
    static const std::vector<ItemId> none;
    // A dead or unknown item gets the shared empty vector, so the returned reference is always
    // valid.
    if (item == kNoItem)
        return roots_;
    const Node* node = NodeOf(item);
    return node ? node->children : none;
}

ItemId CommandTree::NextSibling(ItemId item) const {
    if (!Valid(item))
        return kNoItem;
    const auto& siblings = Children(Parent(item));
    const auto it = std::find(siblings.begin(), siblings.end(), item);
    return (it == siblings.end() || it + 1 == siblings.end()) ? kNoItem : *(it + 1);
}

int CommandTree::RowOf(ItemId item) const {
    const auto& siblings = Children(Parent(item));
    // An item missing from its siblings would give the list size. Delete only calls this on a live
    // item.
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), item) - siblings.begin());
}

ItemId CommandTree::PrevSibling(ItemId item) const {
    if (!Valid(item))
        return kNoItem;
    const auto& siblings = Children(Parent(item));
    const auto it = std::find(siblings.begin(), siblings.end(), item);
    return (it == siblings.end() || it == siblings.begin()) ? kNoItem : *(it - 1);
}

ItemId CommandTree::FirstChild(ItemId item) const {
    const auto& children = Children(item);
    // Unlike Children, kNoItem gives kNoItem here, so HasChildren(kNoItem) is false. Top-level
    // items come from FirstRoot.
    return (item == kNoItem || children.empty()) ? kNoItem : children.front();
}

ItemId CommandTree::FirstRoot() const {
    return roots_.empty() ? kNoItem : roots_.front();
}

const std::string& CommandTree::Text(ItemId item) const {
    const Node* node = NodeOf(item);
    return node ? node->text : EmptyText();
}

void CommandTree::SetText(ItemId item, std::string text) {
    if (Node* node = NodeOf(item)) {
        node->text = std::move(text);
        ++revision_;
        Notify(TreeChange::Kind::kRenamed, item);
    }
}

int CommandTree::Data(ItemId item) const {
    const Node* node = NodeOf(item);
    // An unknown item gives 0, which cannot be told apart from an item whose datum is 0.
    return node ? node->data : 0;
}

bool CommandTree::Expanded(ItemId item) const {
    const Node* node = NodeOf(item);
    return node && node->expanded;
}

void CommandTree::Expand(ItemId item) {
    // The revision and the notice change only when the item was not already expanded.
    if (Node* node = NodeOf(item); node && !node->expanded) {
        node->expanded = true;
        ++revision_;
        Notify(TreeChange::Kind::kExpanded, item);
    }
}

std::vector<ItemId> CommandTree::PreOrder(ItemId item) const {
    std::vector<ItemId> out;
    if (!Valid(item))
        return out;
    // This uses an explicit stack, not recursion. Children are pushed in reverse so the first
    // child is popped first. For A with children B and C, the order is A, then B with its subtree,
    // then C.
    std::vector<ItemId> stack{item};
    while (!stack.empty()) {
        const ItemId id = stack.back();
        stack.pop_back();
        out.push_back(id);
        const auto& children = Children(id);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

std::vector<ItemId> CommandTree::AllItems() const {
    std::vector<ItemId> out;
    for (ItemId root : roots_) {
        const auto sub = PreOrder(root);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

int CommandTree::Depth(ItemId item) const {
    int depth = 0;
    // A top-level item has depth 0.
    for (ItemId p = Parent(item); p != kNoItem; p = Parent(p))
        ++depth;
    return depth;
}

bool CommandTree::Select(ItemId item) {
    // kNoItem is accepted and clears the selection. Reselecting the current item sends no notice.
    if (item != kNoItem && !Valid(item))
        return false;
    if (item == selected_)
        return false;
    selected_ = item;
    ++revision_;
    Notify(TreeChange::Kind::kSelected, item);
    return true;
}

std::string ItemPath(const CommandTree& tree, ItemId item) {
    std::string path = tree.Text(item);
    // Each step up prefixes a name. For "Chip" with child "Cmd", the path is "Chip/Cmd"; an
    // unknown item gives an empty path.
    for (ItemId p = tree.Parent(item); p != kNoItem; p = tree.Parent(p))
        path = tree.Text(p) + "/" + path;
    return path;
}

std::vector<ItemId> FindItems(const CommandTree& tree, std::string_view path) {
    std::vector<ItemId> matches;
    for (ItemId item : tree.AllItems()) {
        // Every item's full path is built and compared whole, so names containing "/" never split
        // a path.
        if (ItemPath(tree, item) == path)
            matches.push_back(item);
    }
    return matches;
}

}  // namespace ktp
