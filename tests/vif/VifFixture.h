// SPDX-License-Identifier: Apache-2.0
// A working folder holding the shipped default lists, and a page on it with its log captured,
// for the VIF tests.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"
#include "support/TestSupport.h"
#include "vif/VifExport.h"
#include "vif/VifFields.h"

namespace ktp::test {

inline constexpr const char* kExampleModels[] = {"KTP6190", "KTP5281", "KTP5263", "KTP5265"};

struct VifFixture : ::testing::Test {
    VifFixture() : page(log, dir.path()) {
        std::filesystem::copy(SourceFile("Files"), dir / "Files",
                              std::filesystem::copy_options::recursive);
    }
    // Opens examples/<model>.xml into `page`, the log emptied afterwards.
    void OpenExample(const std::string& model) {
        ASSERT_TRUE(OpenProject(page, SourceFile("examples/" + model + ".xml")));
        log.Take();
    }

    TempDir dir;
    StringLog log;
    DataList page;
};

// A component field of the table by its element and command.
inline const VifField& ComponentField(std::string_view element, int identifier, int subIndex) {
    for (const VifField& field : VifComponentFields()) {
        if (field.element == element && field.identifier == identifier &&
            field.subIndex == subIndex)
            return field;
    }
    ADD_FAILURE() << "no field " << element;
    return VifComponentFields().front();
}

}  // namespace ktp::test
