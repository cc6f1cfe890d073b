// SPDX-License-Identifier: Apache-2.0
// The one writer of files on disk. A file is replaced only by a complete new one: written to an
// exclusive temporary file beside it (never through a link that someone planted there), synced,
// renamed over the old one, and the folder synced. Only regular files are replaced that way; a
// character device or a FIFO is written directly, anything else (a folder, a socket, a block
// device) is refused, and so is a file the user may not write. The reasons are one line each,
// without a line end, for the caller's log line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ktp {

struct WriteOptions {
    // A link at the path is followed, so that a link the user made stays a link and its target
    // gets the new bytes. Off for the hand-off files of the working folder, which the tool alone
    // makes: a link found there is replaced by the file itself and nothing is written through it.
    bool followLinks = true;
    // Set to a line (without line end) when the write went a way the user should hear of: the
    // in-place rewrite in a folder that cannot be written, or a link replaced by a file.
    std::string* note = nullptr;
};

// Writes `bytes` to `path` as the header says. Returns false and the reason in `error` on
// failure; the old file is then unchanged. Also false when the folder cannot be synced after
// the rename: the new file is in place then, but may not survive a power cut.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr, const WriteOptions& options = {});

// The reasons the writer gives besides the system's own.
inline constexpr std::string_view kReadOnlyFileReason =
    "the file is read-only; it was not replaced";
inline constexpr std::string_view kNotAFileReason =
    "it is neither a regular file nor a device or FIFO; nothing was written";
inline constexpr std::string_view kFifoWithoutReaderReason =
    "it is a FIFO that no program reads; nothing was written";
inline constexpr std::string_view kInPlaceNote =
    "the folder cannot be written, so the file was rewritten in place";
inline constexpr std::string_view kLinkReplacedNote =
    "it was a symbolic link; the link was replaced by a file";

// The name of the writer's temporary file for `fileName` by the process `pid`, `unique` making
// it one of its kind: "<name>.tmp<pid>.<unique>", the name cut short so that the whole stays
// within the 255 bytes a file name may have.
std::string TemporaryName(std::string_view fileName, long pid, std::string_view unique);
// True when `entry` is a temporary name of `fileName` by that rule (or the older
// "<name>.tmp<pid>"); `pid` gets the process that made it.
bool IsTemporaryNameOf(std::string_view entry, std::string_view fileName, long* pid);

// Removes from `folder` the temporary files of `fileName` that writers left behind when they
// were killed: regular files of this user whose process is gone. Links and files of others are
// left alone. Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view fileName);

// A write beyond the file size limit (ulimit -f) ends the process by a signal without a word;
// ignored, the write fails with "File too large" and is reported like any other. The writer
// calls this itself; it is idempotent.
void IgnoreFileSizeSignal();

// Appends `line` to the file at `path` (made when missing) as one whole: a last row without
// its line end is ended first (kept, not cut), and when this append cannot be written
// completely the file is cut back to its size before it. The file is synced. A file that is
// not a regular file (a pipe, a device) is refused. False with the reason in `error`.
bool AppendWholeLine(const std::filesystem::path& path, std::string_view line, std::string& error);

}  // namespace ktp
