// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "config/PageLayout.h"

namespace ktp {
namespace {

TEST(PageLayout, PlacesEveryControlOfA900By600Page) {
    const PageLayout layout = Layout(900, 600);
    const std::map<int, Rect> expected = {
        {kTreeControl, {0, 50, 296, 350}},     {kParameterList, {300, 50, 580, 350}},
        {kLogBox, {0, 440, 880, 160}},         {kAddButton, {40, 16, 80, 30}},
        {kRemoveButton, {140, 16, 80, 30}},    {kCommandListGroup, {0, 0, 296, 400}},
        {kUnusedAddButton, {640, 16, 80, 30}}, {kUnusedRemoveButton, {740, 16, 80, 30}},
        {kContentGroup, {300, 0, 580, 400}},   {kClearButton, {800, 405, 80, 30}},
    };
    EXPECT_EQ(layout.controls, expected);
    EXPECT_EQ(layout.columnWidth, 288);
}

TEST(PageLayout, RoundsTowardsZeroAndNeverGivesNegativeSizes) {
    // 901 / 3 = 300 and (601 / 3) * 2 = 400: the extra pixel changes only the right edge.
    const PageLayout odd = Layout(901, 601);
    EXPECT_EQ(odd.controls.at(kTreeControl), (Rect{0, 50, 296, 350}));
    EXPECT_EQ(odd.controls.at(kLogBox), (Rect{0, 440, 881, 161}));

    const PageLayout tiny = Layout(30, 30);
    EXPECT_EQ(tiny.controls.at(kTreeControl), (Rect{0, 50, 6, 0}));
    EXPECT_EQ(tiny.controls.at(kParameterList), (Rect{10, 50, 0, 0}));
    EXPECT_EQ(tiny.controls.at(kAddButton), (Rect{-250, 16, 80, 30}));
    EXPECT_EQ(tiny.columnWidth, 0);
}

TEST(PageLayout, ViewAndStartPageInsetTheirChildren) {
    const ViewLayout view = LayoutView(300, 200);
    EXPECT_EQ(view.tabControl, (Rect{20, 20, 260, 160}));
    EXPECT_EQ(view.page, (Rect{50, 50, 200, 100}));
    EXPECT_EQ(LayoutStartPage(600, 400), (Rect{10, 20, 570, 360}));

    EXPECT_EQ(LayoutView(0, 0).tabControl, (Rect{20, 20, 0, 0}));
    EXPECT_EQ(LayoutView(0, 0).page, (Rect{50, 50, 0, 0}));
    EXPECT_EQ(LayoutStartPage(5, 5), (Rect{10, 20, 0, 0}));
}

}  // namespace
}  // namespace ktp
