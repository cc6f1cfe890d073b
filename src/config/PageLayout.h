// SPDX-License-Identifier: Apache-2.0
// Where the controls of the Configuration page go for a given client size. A pure function:
// the GUI applies the rectangles to the widgets named by their control ids.
#pragma once

#include <map>

namespace ktp {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Control ids of the Configuration page.
enum ControlId {
    kTreeControl = 1010,
    kParameterList = 1011,
    kValueEditBox = 1004,
    kOptionBox = 1012,
    kLogBox = 1013,
    kAddButton = 1014,
    kRemoveButton = 1015,
    kCommandListGroup = 1016,
    kUnusedAddButton = 1017,
    kUnusedRemoveButton = 1018,
    kContentGroup = 1019,
    kClearButton = 1020,
};

struct PageLayout {
    std::map<int, Rect> controls;  // by control id; the two in-place editors are not placed here
    int columnWidth = 0;           // each of the two columns of the parameter list
};

// The layout for a client area of cx × cy. Before applying it the GUI moves the focus to the
// parameter list, which commits an open value editor. Widths and heights that the formulas make
// negative on a very small page are given as 0.
PageLayout Layout(int cx, int cy);

// The view around the pages, for a client area of cx × cy: the tab control inset by 20 on every
// side, and each page at (50, 50) in the tab control's coordinates, 100 narrower and lower
// than the client area. Negative sizes are given as 0.
struct ViewLayout {
    Rect tabControl;
    Rect page;  // in the tab control's coordinates
};
ViewLayout LayoutView(int cx, int cy);

// The Start page's document view for a page of cx × cy.
Rect LayoutStartPage(int cx, int cy);

}  // namespace ktp
