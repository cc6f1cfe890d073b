// SPDX-License-Identifier: Apache-2.0
#include "device/RegisterOperation.h"

#include <atomic>
#include <cstring>
#include <system_error>

#include "base/Text.h"
#include "device/DriverCallThread.h"
#include "state/DeviceState.h"

namespace ktp {

namespace {

// The configuration manager's list buffer holds 260 characters; a longer list is refused.
constexpr size_t kMaxInterfaceListChars = 250;

// Handle values handed out for opened interfaces: never 0, never the not-found code, never -1.
uint32_t NextHandleValue() {
    static std::atomic<uint32_t> next{0x100};
    uint32_t value = next += 4;
    if (value == kNotFound || value == 0xFFFFFFFFu || value == 0)
        value = 0x104;
    return value;
}

std::string DeadlineText(std::chrono::milliseconds deadline) {
    const auto ms = static_cast<long long>(deadline.count());
    return ms % 1000 == 0 ? Format("%lld s", ms / 1000) : Format("%lld ms", ms);
}

}  // namespace

CRegisterOperation::CRegisterOperation() = default;

// The call thread is joined when idle, or left to its hung request.
CRegisterOperation::~CRegisterOperation() = default;

void CRegisterOperation::SetRequestDeadline(std::chrono::milliseconds deadline) {
    std::lock_guard lock(mutex_);
    deadline_ = deadline;
}

uint32_t CRegisterOperation::FindDevice(DriverBackend& backend, const Guid& guid) {
    const auto paths = backend.ListInterfaces(guid);
    if (!paths)
        return kNotFound;
    size_t chars = 1;  // the list ends in an extra NUL
    for (const std::string& path : *paths)
        chars += path.size() + 1;
    if (chars > kMaxInterfaceListChars)
        return kNotFound;
    const std::string first = paths->empty() ? std::string() : paths->front();
    std::lock_guard lock(mutex_);
    if (device_)
        return kNotFound;
    if (first.empty())
        return kNotFound;
    device_ = backend.Open(first);
    if (!device_)
        return kNotFound;
    if (device_->MayBlock()) {
        try {
            caller_ = std::make_unique<DriverCallThread>(device_);
        } catch (const std::system_error&) {
            // No thread to spare: the device still works, its requests only go unbounded.
        }
    }
    handleValue_ = NextHandleValue();
    return handleValue_;
}

void CRegisterOperation::CloseDevice() {
    std::lock_guard lock(mutex_);
    caller_.reset();
    device_.reset();
    lost_ = false;
    handleValue_ = 0;
}

bool CRegisterOperation::IsOpen() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

uint8_t CRegisterOperation::ReadBlock(uint8_t port, uint8_t slave, uint8_t reg,
                                      std::span<uint8_t> destination) {
    std::lock_guard lock(mutex_);
    if (!device_) {
        NoteLost();
        return kNoDevice;
    }
    // The layout carries at most 255 bytes; a larger transfer cannot be asked for.
    if (destination.size() > kMaxTransfer)
        return kReadFailed;
    const uint16_t count = static_cast<uint16_t>(destination.size());
    ++requests_;
    const RequestBuffer input = BuildRegisterRequest(port, slave, reg, {}, count);
    RequestBuffer output{};
    if (!Send(ReadCode, input, output))
        return kReadFailed;
    if (count > 0)
        std::memcpy(destination.data(), output.data() + kRequestHeader, count);
    return kReadDone;
}

uint8_t CRegisterOperation::ReadByte(uint8_t port, uint8_t slave, uint8_t reg) {
    uint8_t value = 0;
    const uint8_t result = ReadBlock(port, slave, reg, std::span<uint8_t>(&value, 1));
    return result == kReadDone ? value : result;
}

int CRegisterOperation::WriteBlock(uint8_t port, uint8_t slave, uint8_t reg,
                                   std::span<const uint8_t> source) {
    std::lock_guard lock(mutex_);
    if (!device_) {
        NoteLost();
        return kWriteNoDevice;
    }
    if (source.size() > kMaxTransfer)
        return kWriteFailed;
    ++requests_;
    const RequestBuffer input =
        BuildRegisterRequest(port, slave, reg, source, static_cast<uint16_t>(source.size()));
    return Send(WriteCode, input, {}) ? kWriteDone : kWriteFailed;
}

int CRegisterOperation::WriteByte(uint8_t port, uint8_t slave, uint8_t reg, uint8_t value) {
    return WriteBlock(port, slave, reg, std::span<const uint8_t>(&value, 1));
}

int CRegisterOperation::SetTestLine(uint8_t byte0, uint8_t byte1) {
    std::lock_guard lock(mutex_);
    if (!device_) {
        NoteLost();
        return kWriteNoDevice;
    }
    const uint8_t input[2] = {byte0, byte1};
    return Send(kTestLineCode, input, {}) ? kWriteDone : kWriteFailed;
}

bool CRegisterOperation::Send(uint32_t controlCode, std::span<const uint8_t> input,
                              std::span<uint8_t> output) {
    if (!caller_)
        return device_->Request(controlCode, input, output);
    switch (caller_->Request(controlCode, input, output, deadline_)) {
        case DriverCallThread::Outcome::Done:
            return true;
        case DriverCallThread::Outcome::Failed:
            return false;
        case DriverCallThread::Outcome::TimedOut:
            break;
    }
    // A driver that does not return has lost its device (a bridge pulled or hung): waiting
    // on would hold the run, and everyone queued behind it, for good. The channel lets the
    // call and its device go; what was asked of the chip so far counts as not done.
    notes_.push_back(
        Format("No answer from the driver within %s: the device is treated as gone, "
               "pls. check it and restart the tool.\r\n",
               DeadlineText(deadline_).c_str()));
    caller_.reset();
    device_.reset();
    handleValue_ = 0;
    lost_ = true;
    return false;
}

void CRegisterOperation::NoteLost() {
    // A later run would otherwise fail without a word on why; the run that lost the device
    // has its line already.
    if (lost_ && notes_.empty()) {
        notes_.emplace_back(
            "The driver stopped answering before, the device is gone: pls. restart the tool.\r\n");
    }
}

size_t CRegisterOperation::MaxWrite(uint8_t port) const {
    std::lock_guard lock(mutex_);
    return device_ ? device_->MaxWrite(port) : kMaxTransfer;
}

uint64_t CRegisterOperation::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool CRegisterOperation::HasTestLine() const {
    std::lock_guard lock(mutex_);
    return !device_ || device_->HasTestLine();
}

std::string CRegisterOperation::SaveState() {
    std::lock_guard lock(mutex_);
    return device_ ? device_->SaveState() : std::string();
}

std::vector<std::string> CRegisterOperation::TakeNotes() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> notes = device_ ? device_->TakeNotes() : std::vector<std::string>{};
    notes.insert(notes.end(), notes_.begin(), notes_.end());
    notes_.clear();
    return notes;
}

}  // namespace ktp
