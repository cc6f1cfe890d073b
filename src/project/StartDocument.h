// SPDX-License-Identifier: Apache-2.0
// What the Start page may load: Files/Start.xml of the working folder and the files it names,
// only regular files inside Files/, each of a bounded size, the document of a bounded nesting
// depth. Anything else is refused quietly and the page shows without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {

// The shipped document is a few kilobytes and its pictures are small; these are far above.
inline constexpr size_t kMaxStartDocumentBytes = 512u * 1024;
inline constexpr size_t kMaxStartResourceBytes = 4u << 20;
// The text browser lays out nested tables in time that grows steeply with their depth; a
// readable page nests a dozen elements deep.
inline constexpr int kMaxStartDocumentDepth = 64;

// All pictures of the page together, as decoded pixels: a small picture file can decode to
// gigabytes (a 91 KB PNG of 5600 x 5600 pixels is 125 MB, and may be named many times).
inline constexpr uint64_t kMaxStartPicturePixels = 16u << 20;  // 64 MB of 32-bit pixels

// What the pictures of one showing of the page have taken: a picture is decoded only when its
// pixels fit in what is left.
class PictureBudget {
  public:
    // True (and counted) when a picture of `width` x `height` pixels still fits.
    bool Take(uint64_t width, uint64_t height);
    void Reset() { used_ = 0; }

  private:
    uint64_t used_ = 0;
};

// The bytes of `file` for the Start page of `workDir`, or nothing when it is refused: not a
// regular file, not inside Files/ (also through a link), larger than its limit, or, for a
// `document`, nested deeper than kMaxStartDocumentDepth.
std::optional<std::string> ReadStartFile(const std::filesystem::path& workDir,
                                         const std::filesystem::path& file, bool document);

// The deepest nesting of elements in `markup`, counted up to `stopAt` (the count stops there):
// end tags close, empty-element tags and the void elements of HTML open nothing; comments,
// declarations and processing instructions are skipped.
int MarkupDepth(std::string_view markup, int stopAt);

}  // namespace ktp
