// SPDX-License-Identifier: Apache-2.0
// Project files: save (file mode and list-only mode), open, and the command insertion that
// the reader and the Project dialog share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "project/ChipModels.h"
#include "state/DataList.h"

namespace ktp {

enum SaveMode { kSaveFile = 0, kSaveListOnly = 1 };

// Stores the six texts at the command counter and inserts the tree item by level: 0 below the
// root, 1 below the last level-0 command. Other levels get no item and no index. Returns false
// when the table is full (the command is refused with kTableFullMessage).
bool AddCommand(DataList& page, std::string_view name, std::string_view identifier,
                std::string_view subIndex, std::string_view level, std::string_view mask,
                std::string_view seed);

// File mode writes the project to `path` (an empty path is a cancelled dialog: nothing
// happens: kNothing without a line). Both modes rebuild CommandOrder. Succeeds when
// CommandOrder was built and, in file mode, the file written; kNothing for an empty tree,
// kWriteFailed for a file that could not be written.
Result SaveProject(DataList& page, SaveMode mode, const std::filesystem::path& path = {});

// Clears the page and rebuilds it from the project file at `path` (empty: cancelled, kNothing).
// Succeeds when the file was read. A file that cannot be read (kMissing, kUnreadable), is
// larger than kMaxProjectBytes, holds a NUL byte, is no project of a known chip model (no project
// entry and no command; an unknown model number; built-in models' name and number that disagree) or
// holds more records than the command table (kTooLarge, kNotValid) is refused with one log line,
// and the page stays as it was. The chip models are those of the page's data folder (ModelsOf); a
// model listed by name alone is known by its name, whatever number the file gives it.
// Lines may end in LF, CR LF, CR CR LF or CR alone, mixed in one file.
Result OpenProject(DataList& page, const std::filesystem::path& path);
// The same from the bytes of a project file; `name` stands for the file in the caption and the
// log. kNotValid when the bytes are refused.
Result ParseProject(DataList& page, std::string_view text, const std::filesystem::path& name);

// The refusals, each with the file's full path first.
inline constexpr const char* kNotAProjectFormat =
    "%s is not a project file (no project entry, no command); not opened";
inline constexpr const char* kUnknownModelFormat =
    "%s has the model number %s, which is no known chip model; not opened";
inline constexpr const char* kChipMismatchFormat =
    "%s names the chip %s but the model number %s of the %s; not opened";
// An unknown name beside the number of a model listed by name alone, whose number follows the
// lists present: the number alone names no model for sure.
inline constexpr const char* kUnknownChipFormat =
    "%s names the chip %s, which is no known chip model; not opened";
// A project entry whose name is no model name is opened as the model of its number.
inline constexpr const char* kChipNameRepairedFormat =
    "Chip name \"%s\" is no chip model, project opened as %s\r\n";
// A line that holds a section marker's name beside other text (a value edited in by hand): the
// reader would take it as the marker and read the rest of the file into the wrong section.
inline constexpr const char* kMarkerInEntryFormat =
    "%s holds the section marker %s inside the line \"%s\"; not opened";
inline constexpr const char* kTooManyRecordsFormat =
    "%s holds %d records, more than the %d of the command table; not opened";

// True when `path` is the file the page last opened or saved and it changed on disk since
// (another program wrote it): saving now would lose that change unless the user agrees.
bool ProjectChangedOnDisk(const DataList& page, const std::filesystem::path& path);
// The question the window asks then, and the log line when the user keeps the other change.
std::string ChangedOnDiskQuestion(const std::filesystem::path& path);
std::string ChangedOnDiskNotSavedLine(const std::filesystem::path& path);

// The three entry parsers of the reader; each takes one raw line of the file.
void ParseProjectEntry(DataList& page, const ModelRegistry& models, std::string_view line);
void ParseCommandEntry(DataList& page, const ModelRegistry& models, std::string_view line);
void ParseValueEntry(DataList& page, std::string_view line);

// The caption a file gives the Configuration tab: its name, at most 29 characters.
std::string CaptionOf(const std::filesystem::path& path);
// The Configuration tab's text: its caption, with " *" while the project has unsaved changes.
std::string TabText(const DataList& page);

// What the window asks before unsaved changes would be lost (answered Save, Discard or
// Cancel), and before Save As replaces a file.
std::string UnsavedQuestion(const DataList& page);
std::string ReplaceQuestion(const std::filesystem::path& path);

}  // namespace ktp
