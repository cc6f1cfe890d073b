// SPDX-License-Identifier: Apache-2.0
// What an operation that can fail for more than one reason gives back: a code that a caller, a
// script (`--json`) or a test can tell apart, and the text the log showed for it. The log stays
// the user's record; the result only names what happened.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace ktp {

enum class ResultCode {
    kOk,
    kNothing,       // nothing to work on: no command, no data, no file chosen
    kMissing,       // the file does not exist
    kUnreadable,    // the file exists and cannot be read
    kTooLarge,      // larger than such a file can be
    kNotValid,      // the content is not what it must be: refused, nothing taken
    kWriteFailed,   // the file could not be written; the old one stays
    kNoRoom,        // the data do not fit their table or area
    kRefused,       // a value that its field or record cannot hold
    kNoDevice,      // no device or driver to work with
    kBusy,          // another run drives the device
    kDeviceFailed,  // the device or its driver did not do what was asked
};

// "ok", "nothing", "missing", "unreadable", "too-large", "not-valid", "write-failed",
// "no-room", "refused", "no-device", "busy", "device-failed": the names scripts read.
std::string_view ResultCodeName(ResultCode code);

class Result {
  public:
    Result() = default;
    Result(ResultCode code, std::string text) : code_(code), text_(std::move(text)) {}

    // Callers that only ask whether it worked keep reading it as a bool.
    operator bool() const {
        return code_ == ResultCode::kOk;
    }  // NOLINT(google-explicit-constructor)
    ResultCode code() const { return code_; }
    // The text logged for the failure, line ends included; empty for success and for a
    // failure that logs nothing (a dialog cancelled).
    const std::string& text() const { return text_; }

  private:
    ResultCode code_ = ResultCode::kOk;
    std::string text_;
};

}  // namespace ktp
