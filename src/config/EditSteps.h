// SPDX-License-Identifier: Apache-2.0
// Undo and redo of the editor's edits. The editing operations (a typed value, an option, Add,
// Remove) each hold an EditStep while they run, so that every way of editing, the window's and
// the command line's, records its steps in the project's history.
#pragma once

#include <string>

#include "state/DataList.h"

namespace ktp {

// While alive, marks one edit; when it ends having changed the project, the history gets a
// step that undoes it. An edit that was refused, or that stored what was already there, leaves
// no step.
class EditStep {
  public:
    EditStep(DataList& page, std::string label);
    ~EditStep();
    EditStep(const EditStep&) = delete;
    EditStep& operator=(const EditStep&) = delete;

  private:
    DataList& page_;
    bool outermost_;
    std::string label_;
    std::string keyBefore_;
    ProjectContent before_;
};

// Undoes (redoes) the last edit: the project content, tree and selection come back as they
// were, the parameter list shows the selected command again and any open editor closes.
// Returns false, doing nothing, when there is no step.
bool Undo(DataList& page);
bool Redo(DataList& page);

}  // namespace ktp
