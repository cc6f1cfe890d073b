// SPDX-License-Identifier: Apache-2.0
// The largest file of each kind that the readers take. Each is far above any real file of its
// kind, so that no genuine file is refused, while a wrong or hostile file (gigabytes of line
// ends, junk) is refused before it is read and costs nothing.
#pragma once

#include <cstddef>

namespace ktp {

// Customer HEX files and their text exports: two full customer areas are under 10 KB.
inline constexpr size_t kMaxCustomerHexBytes = 64u * 1024;
// Firmware HEX files: one bank's image is under 200 KB as HEX text.
inline constexpr size_t kMaxFirmwareHexBytes = 512u * 1024;
// Project files and default lists: a project with every command, or the largest shipped
// list, is a few tens of kilobytes.
inline constexpr size_t kMaxProjectBytes = 1024u * 1024;

}  // namespace ktp
