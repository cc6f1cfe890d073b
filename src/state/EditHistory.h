// SPDX-License-Identifier: Apache-2.0
// The edit history: every edit of a project (a value, an option, Add, Remove, a reshape by a
// product type or a count) is one step that can be undone and redone, and the project knows
// whether it differs from what was last saved or opened. A step keeps the project content from
// before the edit; undoing puts it back, so a step undoes itself exactly, whatever the edit did
// to the tree and the tables.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "state/CommandTree.h"
#include "state/Tables.h"

namespace ktp {

class DataList;

// The part of the editor state that a project file holds and that edits change.
struct ProjectContent {
    std::string chipName;
    int chipNumber = 0;
    CommandTable commands;
    ValueTable values;
    CommandTree tree;  // without the view's listener
    int commandCounter = 0;
    ItemId rootItem = kNoItem;
    ItemId lastGroupItem = kNoItem;
};

ProjectContent CaptureContent(const DataList& page);
// Puts `content` back; the tree's view hears a clear and the restored items, expansion and
// selection.
void RestoreContent(DataList& page, const ProjectContent& content);
// A text that is equal for two states exactly when a saved project file of them would be: the
// chip, and each tree item in order with its record and values.
std::string ContentKey(const DataList& page);

class EditHistory {
  public:
    // Steps kept; the oldest goes first when more are made.
    static constexpr size_t kMaxSteps = 100;

    struct Step {
        std::string label;  // what the edit did, for the log and the menu
        ProjectContent content;
    };

    // A new project state that no step leads back from: a project opened (`saved`: it is what
    // its file holds) or created (not saved anywhere yet).
    void Reset(const DataList& page, bool saved);
    // The project was written to its file as it is now.
    void MarkSaved(const DataList& page);
    bool Dirty(const DataList& page) const;

    // An edit changed the project from `before`: a step that undoes it; the redo steps go.
    void Record(std::string label, ProjectContent before);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    const std::string& UndoLabel() const;
    const std::string& RedoLabel() const;
    // The step to undo (redo), handing it over with the content of now for the way back.
    // Only called when CanUndo (CanRedo).
    Step TakeUndo(ProjectContent now);
    Step TakeRedo(ProjectContent now);

    // Edits inside an edit (a product type choice that adds a VDO item) are part of the outer
    // one: only the outermost records a step.
    int depth = 0;

  private:
    std::deque<Step> undo_;
    std::deque<Step> redo_;
    std::string savedKey_;
    bool everSaved_ = false;
};

}  // namespace ktp
