// SPDX-License-Identifier: Apache-2.0
// A text file for import: read and appended to the customer areas, then written as HEX. What
// must hold: an import that is read is written, and the HEX file reads back with no problem and
// with every area matching its CRC32.
#include "FuzzSupport.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"
#include "generate/HexWriter.h"
#include "generate/TextExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ktp::StringLog log;
    ktp::DataList page(log, ktp::fuzz::WorkDir());
    if (!ktp::ReadTextImportText(page, std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const auto hex = ktp::fuzz::WorkDir() / "import.hex";
    KTP_FUZZ_CHECK(ktp::WriteHexFile(page, hex));
    const ktp::CustomerImage image = ktp::ReadCustomerHex(ktp::fuzz::ReadText(hex));
    KTP_FUZZ_CHECK(image.problems.empty());
    for (const ktp::DecodedArea& area : ktp::DecodeCustomerImage(image))
        KTP_FUZZ_CHECK(!area.present || area.crcOk());
    return 0;
}
