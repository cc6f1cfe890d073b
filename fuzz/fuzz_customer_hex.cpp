// SPDX-License-Identifier: Apache-2.0
// A customer HEX file as `ktpcli inspect` reads it: parsed, decoded, reported. What must hold:
// a file reported sound had no problem and every area it holds matches its CRC32.
#include <string_view>

#include "FuzzSupport.h"
#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ktp::CustomerImage image = ktp::ReadCustomerHex(text);
    bool sound = false;
    ktp::InspectReport(image, &sound);
    if (sound) {
        KTP_FUZZ_CHECK(image.problems.empty());
        for (const ktp::DecodedArea& area : ktp::DecodeCustomerImage(image))
            KTP_FUZZ_CHECK(!area.present || area.crcOk());
    }
    return 0;
}
