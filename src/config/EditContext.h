// What a click on a parameter row records for the commit handlers that follow it.
#pragma once

#include <cstdint>
#include <string>

namespace ktp {

struct EditContext {
    int editedCommand = 0;
    int editedRow = 0;
    bool optionFlag = false;
    uint32_t inputKind = 0;
    int32_t minimum = 0;
    uint32_t maximum = 0;
    std::string parameterName;
    std::string CurrentValueText;
};

}  // namespace ktp
