// SPDX-License-Identifier: Apache-2.0
#include "base/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "base/Text.h"

namespace ktp {

// Only the bytes are kept. The status and the reason in `why` are dropped, so a caller cannot tell
// a missing file from an oversized one.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, size_t maxBytes) {
    FileContent content = ReadFileWithin(path, maxBytes);
    if (!content)
        return std::nullopt;
    return std::move(content.bytes);
}

std::string FileTooLargeLine(const std::filesystem::path& path, uintmax_t size, size_t limit) {
    // %ju takes a uintmax_t, which is the type `size` already has.
    return Format(kFileTooLargeFormat, FullPath(path).c_str(), size, limit);
}

std::string NulByteLine(std::string_view text, const std::string& name) {
    const size_t at = text.find('\0');
    if (at == std::string_view::npos)
        return {};
    const auto line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    return Format(kNulByteFormat, line, name.c_str());
}

FileContent ReadFileWithin(const std::filesystem::path& path, size_t maxBytes) {
    FileContent content;
#ifdef _WIN32
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        content.why = kFileNotFound;
        return content;
    }
    // From here on, every early return reports kUnreadable unless it sets something else. Only a
    // path that does not exist keeps the initial kMissing.
    content.status = FileContent::kUnreadable;
    if (!std::filesystem::is_regular_file(status)) {
        content.why = "cannot read " + FullPath(path) + ": not a file";
        return content;
    }
    // If file_size fails, ec stays set and the size test is skipped. The `ec || !in` test below
    // then refuses the file with the system's reason.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) {
        content.status = FileContent::kTooLarge;
        content.why = FileTooLargeLine(path, size, maxBytes);
        return content;
    }
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        content.why = "cannot read " + FullPath(path) + ": " + std::strerror(errno);
        return content;
    }
    content.bytes.resize(static_cast<size_t>(size));
    in.read(content.bytes.data(), static_cast<std::streamsize>(content.bytes.size()));
    // gcount trims the buffer to the bytes actually delivered, in case the file shrank after its
    // size was taken.
    content.bytes.resize(static_cast<size_t>(in.gcount()));
    content.status = FileContent::kRead;
    return content;
#else
    // Opened without waiting, then looked at: a FIFO or a device put in a file's place is
    // refused without a read that would never end, and the size is that of what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing. Any other open failure, such as a permission error, is
        // reported as unreadable.
        if (errno == ENOENT) {
            content.why = kFileNotFound;
        } else {
            content.status = FileContent::kUnreadable;
            content.why = "cannot read " + FullPath(path) + ": " + std::strerror(errno);
        }
        return content;
    }
    content.status = FileContent::kUnreadable;
    struct stat st {};
    // fstat looks at the descriptor that was opened, so the checks apply to exactly the file that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        content.why = "cannot read " + FullPath(path) + ": not a file";
    } else if (static_cast<uintmax_t>(st.st_size) > maxBytes) {
        content.status = FileContent::kTooLarge;
        content.why = FileTooLargeLine(path, static_cast<uintmax_t>(st.st_size), maxBytes);
    } else {
        content.bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // The loop reads until the buffer is full. EINTR retries the read. End of file or any
        // other error stops the loop with what was read so far, and the result is still kRead.
        while (done < content.bytes.size()) {
            const ssize_t n = ::read(fd, content.bytes.data() + done, content.bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        content.bytes.resize(done);
        content.status = FileContent::kRead;
    }
    ::close(fd);
    // Every outcome other than kRead leaves `bytes` empty.
    if (content.status != FileContent::kRead)
        content.bytes.clear();
    return content;
#endif
}

std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path,
                                                  size_t maxBytes, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    std::error_code ec;
    // The size test only serves to set *tooLarge. A path that is not a regular file skips it, and
    // ReadFileBytes then refuses that path.
    if (std::filesystem::is_regular_file(path, ec)) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > maxBytes) {
            if (tooLarge)
                *tooLarge = true;
            return std::nullopt;
        }
    }
    const auto bytes = ReadFileBytes(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    return SplitLines(*bytes);
}

std::string ToTextMode(std::string_view text) {
    std::string out;
    // One extra byte is reserved per 16 as a guess at the number of LFs. More LFs just make the
    // string grow.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR already before the LF is not looked at, so "a\r\n" becomes "a\r\r\n".
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::filesystem::path InWorkDir(const std::filesystem::path& workDir, std::string_view name) {
    std::string relative(name);
    for (char& c : relative) {
        // "Files\x.lst" becomes workDir/"Files/x.lst". By the rules of operator/ in
        // std::filesystem, an absolute name replaces workDir entirely.
        if (c == '\\')
            c = '/';
    }
    return workDir / relative;
}

std::string FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    // lexically_normal removes "." and ".." segments without touching the disk, so symbolic links
    // stay as they are written.
    return (ec ? path : absolute.lexically_normal()).string();
}

}  // namespace ktp
