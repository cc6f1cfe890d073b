// A customer HEX file as `ktpcli inspect` reads it: parsed, decoded, reported.
#include <string_view>

#include "generate/DecodeRecords.h"
#include "generate/HexImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ktp::CustomerImage image = ktp::ReadCustomerHex(text);
    bool sound = false;
    ktp::InspectReport(image, &sound);
    return 0;
}
