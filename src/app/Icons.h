// SPDX-License-Identifier: Apache-2.0
// The toolbar's and the window's icons, drawn here so that the tool needs no image files.
#pragma once

#include <QIcon>

namespace ktp::app {

enum class ToolIcon { kNew, kOpen, kSave, kGenerate, kAbout, kProgram };

QIcon DrawIcon(ToolIcon which);

}  // namespace ktp::app
