// SPDX-License-Identifier: Apache-2.0
// Loading the catalogue and filling records with its defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/DataList.h"

namespace ktp {

// Reads the segment data section of "Files/" + fileName into the SubBlockTable. The table is
// never emptied and the block parser state carries over from the previous load. The result is
// ReadDefaultList's.
Result LoadSegmentData(DataList& page, std::string_view fileName);
// The same from the bytes of a default list.
void ParseSegmentData(DataList& page, std::string_view text);

// The bytes of "Files/" + fileName (below the page's data folder) for the readers of a default
// list, in `text`; a log line and kMissing (kNoDataFilesMessage), kTooLarge (larger than
// kMaxProjectBytes), kUnreadable or kNotValid (a NUL byte) when there are none.
Result ReadDefaultList(DataList& page, std::string_view fileName, std::string& text);
inline constexpr std::string_view kNoDataFilesMessage = "No data files avalaible!\r\n";

// Rewrites ValueTable row r from the defaults of the block that record r names.
void FillDefaults(DataList& page, int r);

// Fills the row of the record at the command counter and advances the counter.
void AddDefaultsForNewRecord(DataList& page);

// Records are handed out from index 0 up; the root takes one, so a tree holds at most 254
// commands. Every place that adds a record asks this first and refuses with kTableFullMessage.
bool CommandTableFull(const DataList& page);
inline constexpr std::string_view kTableFullMessage =
    "Command table is full (255 records), command not added!\r\n";

}  // namespace ktp
