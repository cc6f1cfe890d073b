// SPDX-License-Identifier: Apache-2.0
#include "project/StartDocument.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "base/TextFile.h"

namespace ktp {

namespace {

// Elements of HTML that never hold content and need no end tag.
constexpr std::array<std::string_view, 14> kVoidElements = {
    "area",  "base", "br",   "col",   "embed",  "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr"};

bool IsVoidElement(std::string_view markup, size_t nameStart) {
    size_t end = nameStart;
    while (end < markup.size() && std::isalnum(static_cast<unsigned char>(markup[end])))
        ++end;
    std::string name(markup.substr(nameStart, end - nameStart));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kVoidElements.begin(), kVoidElements.end(), name) != kVoidElements.end();
}

bool Inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const auto relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

int MarkupDepth(std::string_view markup, int stopAt) {
    int depth = 0;
    int deepest = 0;
    size_t at = 0;
    while ((at = markup.find('<', at)) != std::string_view::npos && deepest < stopAt) {
        const std::string_view rest = markup.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            const size_t end = markup.find("-->", at + 4);
            at = end == std::string_view::npos ? markup.size() : end + 3;
            continue;
        }
        const size_t close = markup.find('>', at);
        if (close == std::string_view::npos)
            break;
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        if (kind == '/') {
            depth = std::max(0, depth - 1);
        } else if (kind != '!' && kind != '?' && markup[close - 1] != '/' &&
                   !IsVoidElement(markup, at + 1)) {
            deepest = std::max(deepest, ++depth);
        }
        at = close + 1;
    }
    return deepest;
}

bool PictureBudget::Take(uint64_t width, uint64_t height) {
    // Each side alone is bounded first, so that the product cannot overflow.
    if (width > kMaxStartPicturePixels || height > kMaxStartPicturePixels)
        return false;
    const uint64_t pixels = width * height;
    if (pixels > kMaxStartPicturePixels - used_)
        return false;
    used_ += pixels;
    return true;
}

std::optional<std::string> ReadStartFile(const std::filesystem::path& workDir,
                                         const std::filesystem::path& file, bool document) {
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(workDir / "Files", ec);
    if (ec)
        return std::nullopt;
    // The file the name leads to, links followed, must lie in Files/.
    const auto real = std::filesystem::weakly_canonical(file, ec);
    if (ec || !Inside(folder, real))
        return std::nullopt;
    // Opened without waiting and looked at before it is read: only a regular file of a
    // bounded size is read, never a FIFO or a device.
    FileContent content =
        ReadFileWithin(real, document ? kMaxStartDocumentBytes : kMaxStartResourceBytes);
    if (!content)
        return std::nullopt;
    if (document && MarkupDepth(content.bytes, kMaxStartDocumentDepth + 1) > kMaxStartDocumentDepth)
        return std::nullopt;
    return std::move(content.bytes);
}

}  // namespace ktp
