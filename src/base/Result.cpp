// SPDX-License-Identifier: Apache-2.0
#include "base/Result.h"

namespace ktp {

// Each enumerator has its own case, so the switch ends without a result only for a value outside
// the enum, for example one cast from an integer.
std::string_view ResultCodeName(ResultCode code) {
    switch (code) {
        case ResultCode::kOk:
            return "ok";
        case ResultCode::kNothing:
            return "nothing";
        case ResultCode::kMissing:
            return "missing";
        case ResultCode::kUnreadable:
            return "unreadable";
        case ResultCode::kTooLarge:
            return "too-large";
        case ResultCode::kNotValid:
            return "not-valid";
        case ResultCode::kWriteFailed:
            return "write-failed";
        case ResultCode::kNoRoom:
            return "no-room";
        case ResultCode::kRefused:
            return "refused";
        case ResultCode::kNoDevice:
            return "no-device";
        case ResultCode::kBusy:
            return "busy";
        case ResultCode::kDeviceFailed:
            return "device-failed";
    }
    // That value gets "unknown" rather than one of the names scripts compare against.
    return "unknown";
}

}  // namespace ktp
