// SPDX-License-Identifier: Apache-2.0
#include "config/PageLayout.h"

#include <algorithm>

namespace ktp {

namespace {

Rect At(int left, int top, int width, int height) {
    // Only the sizes are clamped; left and top may still be negative on a tiny page.
    return {left, top, std::max(width, 0), std::max(height, 0)};
}

}  // namespace

PageLayout Layout(int cx, int cy) {
    // t is a third of the width and h is two thirds of the height, with the division done first.
    // For example, cy=100 gives h=66, and cx=900 gives t=300, a tree 296 wide and a parameter list
    // at x=300 that is 580 wide.
    const int t = cx / 3;
    const int h = (cy / 3) * 2;
    PageLayout layout;
    auto& c = layout.controls;
    c[kTreeControl] = At(0, 50, t - 4, h - 50);
    c[kParameterList] = At(t, 50, 2 * t - 20, h - 50);
    c[kLogBox] = At(0, h + 40, cx - 20, cy - h - 40);
    c[kAddButton] = At(t - 260, 16, 80, 30);
    c[kRemoveButton] = At(t - 160, 16, 80, 30);
    c[kCommandListGroup] = At(0, 0, t - 4, h);
    c[kUnusedAddButton] = At(cx - 260, 16, 80, 30);
    c[kUnusedRemoveButton] = At(cx - 160, 16, 80, 30);
    c[kContentGroup] = At(t, 0, 2 * t - 20, h);
    c[kClearButton] = At(cx - 100, h + 5, 80, 30);
    // Half the list width minus 2, so a 580 list gives columns of 288.
    layout.columnWidth = std::max(c[kParameterList].width / 2 - 2, 0);
    return layout;
}

ViewLayout LayoutView(int cx, int cy) {
    ViewLayout layout;
    layout.tabControl = At(20, 20, cx - 40, cy - 40);
    layout.page = At(50, 50, cx - 100, cy - 100);
    return layout;
}

Rect LayoutStartPage(int cx, int cy) {
    return At(10, 20, cx - 30, cy - 40);
}

}  // namespace ktp
