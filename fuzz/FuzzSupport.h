// SPDX-License-Identifier: Apache-2.0
// What every fuzz target shares: a sandbox folder of its own and checks that stop the run.
//
// The sandbox is a fresh folder below $TMPDIR (or /tmp), made before the first input runs
// (FuzzSupport defines LLVMFuzzerInitialize, so a target must not); the process works inside
// it (its current directory), so relative paths land there, and it is removed when the
// process exits normally, as libFuzzer does after its last run. A crash leaves it behind for
// inspection; scripts/fuzz-run.sh points TMPDIR into the build tree. Paths on the command line
// stay relative to where the run started, but with -fork the target itself must be named by an
// absolute path, as the scripts do: the children start from the sandbox.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ktp::fuzz {

// The sandbox folder of this process.
const std::filesystem::path& WorkDir();
// Writes the input to `name` below the sandbox.
std::filesystem::path WriteInput(std::string_view name, const uint8_t* data, size_t size);
std::filesystem::path WriteInput(std::string_view name, std::string_view text);
// The whole file, empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Copies the shipped default lists (Files/) of the source tree into the sandbox, once.
void InstallShippedFiles();
// A project shipped in examples/, e.g. "KTP5281.xml".
std::filesystem::path ShippedExample(std::string_view name);

// How often the project file's section markers (PROJECT_LIST_START, ...) occur in `text`. The
// reader finds a marker anywhere in a line, so a name or value holding one does not read back
// as it was saved; the targets leave such projects out of their round-trip checks.
size_t SectionMarkers(std::string_view text);

// The most log text a reader may write per byte of input (beyond a fixed allowance): one line
// of a few dozen bytes for an input line of two or three bytes, and no more.
inline constexpr size_t kLogBytesPerInputByte = 64;

// A broken invariant: the reason on standard error, then abort, which libFuzzer reports as a
// crash with the input that caused it.
[[noreturn]] void Violated(const char* file, int line, const char* what);

}  // namespace ktp::fuzz

#define KTP_FUZZ_CHECK(condition)                                  \
    do {                                                           \
        if (!(condition))                                          \
            ::ktp::fuzz::Violated(__FILE__, __LINE__, #condition); \
    } while (false)
