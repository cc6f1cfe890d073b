// SPDX-License-Identifier: Apache-2.0
#include "device/WindowsBackend.h"

#ifdef _WIN32

// windows.h first: the configuration manager's header builds on its types.
#include <windows.h>

#include <cfgmgr32.h>

#include <string>
#include <vector>

namespace ktp {

namespace {

// Character capacity of the interface list buffer; ListInterfaces gives up on any list whose
// reported size, terminators included, exceeds it.
constexpr ULONG kListBufferChars = 260;

// Packs the 16 GUID bytes in the order they are written as text: Data1, Data2 and Data3 are read
// most significant byte first and Data4 is copied as is, so bytes 00 11 22 33 44 55 66 77 give
// Data1 0x00112233, Data2 0x4455 and Data3 0x6677.
GUID ToWindowsGuid(const Guid& guid) {
    const auto& b = guid.bytes;
    GUID out{};
    out.Data1 = static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
                static_cast<unsigned long>(b[2]) << 8 | b[3];
    out.Data2 = static_cast<unsigned short>(b[4] << 8 | b[5]);
    out.Data3 = static_cast<unsigned short>(b[6] << 8 | b[7]);
    for (size_t i = 0; i < 8; ++i)
        out.Data4[i] = b[8 + i];
    return out;
}

// Owns one open device handle, sends every request through it and closes it when destroyed.
class WindowsDevice : public DriverDevice {
  public:
    explicit WindowsDevice(HANDLE handle) : handle_(handle) {}
    ~WindowsDevice() override { CloseHandle(handle_); }
    // A synchronous DeviceIoControl returns when the driver completes it, which a hung driver
    // never does.
    bool MayBlock() const override { return true; }
    // The input pointer loses its const only because DeviceIoControl takes a non-const input
    // buffer; an empty output span goes in as a null buffer of size zero.
    bool Request(uint32_t controlCode, std::span<const uint8_t> input,
                 std::span<uint8_t> output) override {
        DWORD returned = 0;
        // Only success or failure counts; the returned byte count is not evaluated.
        return DeviceIoControl(handle_, controlCode, const_cast<uint8_t*>(input.data()),
                               static_cast<DWORD>(input.size()),
                               output.empty() ? nullptr : output.data(),
                               static_cast<DWORD>(output.size()), &returned, nullptr) != 0;
    }

  private:
    HANDLE handle_;
};

class WindowsBackend : public DriverBackend {
  public:
    // The size query counts characters, including the list's final terminator;
    // CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES lists interfaces whether or not they are currently
    // active.
    std::optional<std::vector<std::string>> ListInterfaces(const Guid& guid) override {
        GUID classGuid = ToWindowsGuid(guid);
        ULONG size = 0;
        if (CM_Get_Device_Interface_List_SizeA(&size, &classGuid, nullptr,
                                               CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES) !=
            CR_SUCCESS) {
            return std::nullopt;
        }
        // The list buffer is fixed; the driver channel refuses a list longer than it holds.
        if (size > kListBufferChars)
            return std::nullopt;
        std::vector<char> list(kListBufferChars, '\0');
        if (CM_Get_Device_Interface_ListA(&classGuid, nullptr, list.data(), kListBufferChars,
                                          CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES) != CR_SUCCESS) {
            return std::nullopt;
        }
        std::vector<std::string> paths;
        // The buffer holds NUL-terminated paths ended by an empty one; the walk stops at that
        // empty string or at the buffer's end, so a list without interfaces (a lone NUL) yields an
        // empty vector rather than nullopt.
        for (size_t at = 0; at < list.size() && list[at] != '\0';) {
            std::string path(list.data() + at);
            at += path.size() + 1;
            paths.push_back(std::move(path));
        }
        return paths;
    }

    std::unique_ptr<DriverDevice> Open(const std::string& path) override {
        HANDLE handle =
            CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // A null handle counts as failure as well; on success the new device takes over the
        // handle.
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
            return nullptr;
        return std::make_unique<WindowsDevice>(handle);
    }
};

}  // namespace

std::unique_ptr<DriverBackend> MakeWindowsBackend() {
    return std::make_unique<WindowsBackend>();
}

}  // namespace ktp

#endif
