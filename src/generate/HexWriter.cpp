#include "generate/HexWriter.h"

#include "base/Text.h"
#include "base/TextFile.h"

namespace ktp {

std::string HexFileText(const HexLines& lines) {
    std::string text;
    text.reserve((lines.size() + 2) * 45);
    text.append(kExtendedAddressLine).append("\n");
    for (const std::string& line : lines)
        text.append(ToUpper(line)).append("\n");
    text.append(kEndOfFileLine).append("\n");
    return text;
}

bool WriteHexFile(DataList& page, const std::filesystem::path& path) {
    if (path.empty())
        return false;
    for (std::string& line : page.hexLines)
        line = ToUpper(line);
    std::string error;
    if (!WriteTextFile(path, HexFileText(page.hexLines), &error)) {
        page.AppendLog("Failed to write hex file:\r\n" + FullPath(path) + "\r\n" + error + "\r\n");
        return false;
    }
    page.AppendLog("Generated hex file to:\r\n" + FullPath(path) + "\r\n");
    return true;
}

}  // namespace ktp
