// SPDX-License-Identifier: Apache-2.0
// The command tree tells its one listener about every change, inserts and removals before and
// after, so that an item model can follow it without a reset.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "state/CommandTree.h"

namespace ktp {
namespace {

// Records each change as text, with what the tree looked like at that moment.
struct Recorder {
    // The listener lambda captures this, so the Recorder must not be copied or moved while the
    // tree can still call it.
    explicit Recorder(CommandTree& t) : tree(t) {
        tree.SetListener([this](const TreeChange& change) { Record(change); });
    }
    void Record(const TreeChange& c) {
        using K = TreeChange::Kind;
        // The count is read when the event arrives, so each before/after pair shows the size on
        // both sides: "inserting" sees the old count and "inserted" sees the new one.
        const std::string count = " count " + std::to_string(tree.Count());
        switch (c.kind) {
            case K::kInserting:
                events.push_back("inserting under " + Name(c.parent) + " at " +
                                 std::to_string(c.row) + count);
                break;
            case K::kInserted:
                events.push_back("inserted " + Name(c.item) + " at " + std::to_string(c.row) +
                                 count);
                break;
            case K::kRemoving:
                events.push_back("removing " + Name(c.item) + " at " + std::to_string(c.row) +
                                 " of " + Name(c.parent) + count);
                break;
            case K::kRemoved:
                events.push_back("removed at " + std::to_string(c.row) + " of " + Name(c.parent) +
                                 count);
                break;
            case K::kRenamed:
                events.push_back("renamed " + Name(c.item));
                break;
            case K::kExpanded:
                events.push_back("expanded " + Name(c.item));
                break;
            case K::kSelected:
                events.push_back("selected " + Name(c.item));
                break;
            case K::kClearing:
                events.push_back("clearing" + count);
                break;
            case K::kCleared:
                events.push_back("cleared" + count);
                break;
        }
    }
    // kNoItem stands for the top of the tree; an item that is no longer valid prints "?", so an
    // event naming a removed item shows up in the text.
    std::string Name(ItemId item) const {
        return item == kNoItem ? "top" : (tree.Valid(item) ? tree.Text(item) : "?");
    }
    // Returns the events recorded so far and empties the list, so each check sees only the changes
    // made since the last Take.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    CommandTree& tree;
    std::vector<std::string> events;
};

TEST(CommandTreeChangeTest, InsertsAndRemovalsAreAnnouncedBeforeAndAfter) {
    CommandTree tree;
    Recorder recorder(tree);
    const ItemId root = tree.InsertLast(kNoItem, "KTP5281", 0);
    const ItemId svids = tree.InsertLast(root, "SVIDs", 1);
    const ItemId svid0 = tree.InsertLast(svids, "SVID0", 2);
    tree.InsertLast(svids, "SVID1", 3);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{
                                   "inserting under top at 0 count 0",
                                   "inserted KTP5281 at 0 count 1",
                                   "inserting under KTP5281 at 0 count 1",
                                   "inserted SVIDs at 0 count 2",
                                   "inserting under SVIDs at 0 count 2",
                                   "inserted SVID0 at 0 count 3",
                                   "inserting under SVIDs at 1 count 3",
                                   "inserted SVID1 at 1 count 4",
                               }));

    // Removing the selected item: the selection moves on after the removal is complete.
    tree.Select(svid0);
    // SVID0 is selected when it is deleted: the removal comes first, with the count going from 4
    // to 3, and only then is the selection moved to SVID1.
    tree.Delete(svid0);
    tree.SetText(tree.FirstChild(svids), "SVID0");
    tree.Expand(svids);
    // This call and the Select below make no change, so they add no event to the expected list.
    tree.Expand(svids);                   // already expanded: no change, no news
    tree.Select(tree.FirstChild(svids));  // already selected
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{
                                   "selected SVID0",
                                   "removing SVID0 at 0 of SVIDs count 4",
                                   "removed at 0 of SVIDs count 3",
                                   "selected SVID1",
                                   "renamed SVID0",
                                   "expanded SVIDs",
                               }));

    // A subtree goes in one removal; a selection outside it stays and is not announced.
    tree.Delete(svids);
    // The subtree is already gone, so this second Delete announces nothing.
    tree.Delete(svids);  // gone already
    // The delete of svids removes it and SVID1 in a single removal, from 3 items down to 1; the
    // selection was inside that subtree, so it moves to KTP5281. Clear then reports the one item
    // left before and none after.
    tree.Clear();
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{
                                   "removing SVIDs at 0 of KTP5281 count 3",
                                   "removed at 0 of KTP5281 count 1",
                                   "selected KTP5281",
                                   "clearing count 1",
                                   "cleared count 0",
                               }));
}

TEST(CommandTreeChangeTest, ChangesOutsideTheTreeAreNotAnnounced) {
    CommandTree tree;
    Recorder recorder(tree);
    // 12345 names no item, so the insert, rename and select are all ignored without any event.
    tree.InsertLast(12345, "orphan", 1);  // no such parent
    tree.SetText(12345, "x");
    tree.Select(12345);
    EXPECT_TRUE(recorder.Take().empty());
    // An empty function removes the listener; later changes still happen but nothing is recorded.
    tree.SetListener({});
    tree.InsertLast(kNoItem, "quiet", 0);
    EXPECT_TRUE(recorder.Take().empty());
}

}  // namespace
}  // namespace ktp
