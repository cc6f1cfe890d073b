// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "project/RecentProjects.h"

namespace ktp {
namespace {

TEST(RecentProjectsTest, NewestFirstEachOnceAtMostFour) {
    std::vector<std::string> recent;
    // Each path goes to the front, and the oldest falls off past four.
    for (const char* path : {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml"})
        RememberProject(recent, path);
    EXPECT_EQ(recent, (std::vector<std::string>{"e.xml", "d.xml", "c.xml", "b.xml"}));
    // A path already present moves to the front rather than appearing twice.
    RememberProject(recent, "c.xml");
    EXPECT_EQ(recent, (std::vector<std::string>{"c.xml", "e.xml", "d.xml", "b.xml"}));
    // An empty path still leaves four entries.
    RememberProject(recent, "");
    EXPECT_EQ(recent.size(), 4u);
}

}  // namespace
}  // namespace ktp
