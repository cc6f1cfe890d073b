// SPDX-License-Identifier: Apache-2.0
#include "device/RegisterOperation.h"

#include <atomic>
#include <cstring>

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

}  // namespace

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
    handleValue_ = NextHandleValue();
    return handleValue_;
}

void CRegisterOperation::CloseDevice() {
    std::lock_guard lock(mutex_);
    device_.reset();
    handleValue_ = 0;
}

bool CRegisterOperation::IsOpen() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

uint8_t CRegisterOperation::ReadBlock(uint8_t port, uint8_t slave, uint8_t reg,
                                      std::span<uint8_t> destination) {
    std::lock_guard lock(mutex_);
    if (!device_)
        return kNoDevice;
    // The layout carries at most 255 bytes; a larger transfer cannot be asked for.
    if (destination.size() > kMaxTransfer)
        return kReadFailed;
    const uint16_t count = static_cast<uint16_t>(destination.size());
    ++requests_;
    const RequestBuffer input = BuildRegisterRequest(port, slave, reg, {}, count);
    RequestBuffer output{};
    if (!device_->Request(ReadCode, input, output))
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
    if (!device_)
        return kWriteNoDevice;
    if (source.size() > kMaxTransfer)
        return kWriteFailed;
    ++requests_;
    const RequestBuffer input =
        BuildRegisterRequest(port, slave, reg, source, static_cast<uint16_t>(source.size()));
    return device_->Request(WriteCode, input, {}) ? kWriteDone : kWriteFailed;
}

int CRegisterOperation::WriteByte(uint8_t port, uint8_t slave, uint8_t reg, uint8_t value) {
    return WriteBlock(port, slave, reg, std::span<const uint8_t>(&value, 1));
}

int CRegisterOperation::SetTestLine(uint8_t byte0, uint8_t byte1) {
    std::lock_guard lock(mutex_);
    if (!device_)
        return kWriteNoDevice;
    const uint8_t input[2] = {byte0, byte1};
    return device_->Request(kTestLineCode, input, {}) ? kWriteDone : kWriteFailed;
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
    return device_ ? device_->TakeNotes() : std::vector<std::string>{};
}

}  // namespace ktp
