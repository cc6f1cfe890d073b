// SPDX-License-Identifier: Apache-2.0
// A text file for import: read and appended to the customer areas, then written as HEX. What
// must hold: an import that is read brought every line of the file as a row (whatever its line
// ends), is written, and the HEX file reads back with no problem and with every area matching
// its CRC32.
#include "FuzzSupport.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"
#include "generate/TextExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ktp::ReadTextImportText(page, text))
        return 0;
    // Lines end in LF, CR LF or CR alone; blank lines after the last row are no rows.
    size_t lines = 0;
    size_t rowsSoFar = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        ++lines;
        if (!ktp::CleanImportLine(text.substr(start, end - start)).empty())
            rowsSoFar = lines;
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    size_t dataRows = 0;
    for (const std::string& line : page.hexLines)
        dataRows += ktp::TextLineOf(line).empty() ? 0 : 1;
    KTP_FUZZ_CHECK(dataRows == rowsSoFar);
    const auto hex = ktp::fuzz::WorkDir() / "import.hex";
    KTP_FUZZ_CHECK(ktp::WriteHexFile(page, hex));
    const ktp::CustomerImage image = ktp::ReadCustomerHex(ktp::fuzz::ReadText(hex));
    KTP_FUZZ_CHECK(image.problems.empty());
    for (const ktp::DecodedArea& area : ktp::DecodeCustomerImage(image))
        KTP_FUZZ_CHECK(!area.present || area.crcOk());
    return 0;
}
