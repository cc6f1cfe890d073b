// SPDX-License-Identifier: Apache-2.0
#include "generate/DiffSources.h"

#include "base/InputLimits.h"
#include "base/Log.h"
#include "base/TextFile.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"
#include "generate/TextExchange.h"
#include "project/ProjectFile.h"

namespace ktp {

namespace {

// Turns a file into one side of a comparison: the kind is told from the content, and each kind is
// loaded into a DiffSource. A project is parsed and generated through a DataList page, and a text
// export is imported into the same page. Both are then read back from the generated HEX text, so
// every kind ends up as the same CustomerImage. A HEX file is read directly. Only a project gets a
// tree, and failures of generation or import take their reason from the page's log.
std::string_view FirstLine(std::string_view content) {
    size_t start = content.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    content.remove_prefix(start);
    return content.substr(0, content.find('\n'));
}

// The data the generator (or the import) left in HexLines, read back as a HEX file is.
CustomerImage ImageOfHexLines(const HexLines& lines) {
    return ReadCustomerHex(HexFileText(lines));
}

// The last line of a run's log, without its line end: the reason it stopped.
std::string LastLogLine(const std::string& log) {
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // With no line break left, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is kept; an empty log gives an empty line.
    return text.substr(text.find_last_of('\n') + 1);
}

}  // namespace

FileKind RecogniseFileKind(std::string_view content) {
    const std::string_view first = FirstLine(content);
    // The project marker is searched for anywhere and checked first, so it wins even over a first
    // line that starts with ':'.
    if (content.find("[PROJECT_LIST_START]") != std::string_view::npos)
        return FileKind::kProject;
    if (!first.empty() && first[0] == ':')
        return FileKind::kCustomerHex;
    // An exported row: bytes as hex digit pairs, "0x" prefixes, blanks and commas optional.
    const std::string row = CleanImportLine(first);
    // The first nonblank line, once cleaned, must be nothing but hex digits.
    if (!row.empty() && row.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
        return FileKind::kTextExport;
    return FileKind::kUnknown;
}

std::optional<DiffSource> LoadDiffSource(const std::filesystem::path& file,
                                         const std::filesystem::path& workDir, std::string& why,
                                         const std::filesystem::path& dataDir) {
    const std::filesystem::path path = workDir / file;
    // The largest kind, a project, bounds the read; the smaller kinds are held to their own
    // limit once recognised.
    const FileContent read = ReadFileWithin(path, kMaxProjectBytes);
    if (!read) {
        why = read.status == FileContent::kMissing
                  ? "cannot read '" + FullPath(path) + "' (" + std::string(kFileNotFound) + ")"
                  : read.why;
        return std::nullopt;
    }
    const std::string& content = read.bytes;
    const FileKind kind = RecogniseFileKind(content);
    // Only a recognised project may use the larger limit.
    if (kind != FileKind::kProject && content.size() > kMaxCustomerHexBytes) {
        why = FileTooLargeLine(path, content.size(), kMaxCustomerHexBytes);
        return std::nullopt;
    }
    const std::string name = "'" + file.string() + "'";
    StringLog log;
    // The data directory falls back to the working directory when none is given.
    DataList page(log, workDir, dataDir.empty() ? workDir : dataDir);
    DiffSource source;
    switch (kind) {
        case FileKind::kProject:
            source.kind = "project";
            if (!ParseProject(page, content, path)) {
                why = name + " looks like a project but cannot be read";
                return std::nullopt;
            }
            if (!BuildCustomerData(page)) {
                why = name + ": the project does not generate: " + LastLogLine(log.Text());
                return std::nullopt;
            }
            source.image = ImageOfHexLines(page.hexLines);
            source.tree = TreeEntriesOf(page);
            return source;
        case FileKind::kTextExport:
            source.kind = "text export";
            if (!ReadTextImportText(page, content, StaleChecksums::kKeep)) {
                why = name + ": the text export cannot be read: " + LastLogLine(log.Text());
                return std::nullopt;
            }
            source.image = ImageOfHexLines(page.hexLines);
            return source;
        case FileKind::kCustomerHex:
            source.kind = "customer HEX file";
            source.image = ReadCustomerHex(content);
            if (!source.image.problems.empty()) {
                why = name + " is a damaged HEX file: " + source.image.problems.front();
                return std::nullopt;
            }
            // A HEX file that reads cleanly but has both areas erased is rejected rather than
            // compared.
            if (!source.image.AreaWritten(0) && !source.image.AreaWritten(1)) {
                why = name + " is a HEX file without customer data (flash 0x1E000-0x1E7BF)";
                return std::nullopt;
            }
            return source;
        case FileKind::kUnknown:
            break;
    }
    why = name + " is not a project, a customer HEX file or a text export";
    return std::nullopt;
}

}  // namespace ktp
