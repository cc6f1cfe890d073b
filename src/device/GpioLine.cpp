// SPDX-License-Identifier: Apache-2.0
#include "device/GpioLine.h"

#ifdef __linux__

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/Text.h"

#ifdef KTP_HAVE_LIBGPIOD
#include <gpiod.h>
#endif

namespace ktp {

namespace {

// Splits on spaces and tabs only, so leading, trailing and repeated blanks produce no empty words;
// "  gpiochip4\t3 " gives {"gpiochip4", "3"}, while a newline stays inside a word and makes the
// text fail to parse.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        // For the last word find_first_of returns npos; std::min clamps it to the text size so the
        // substring length is exact.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

#ifdef KTP_HAVE_LIBGPIOD

// What other programs see as the line's user (gpioinfo).
constexpr const char* kConsumer = "ktptool";

// Holds the chip and line handles for as long as the request lasts; copying is deleted so that
// only one object ever closes the chip.
class LibgpiodOutput : public GpioOutput {
  public:
    LibgpiodOutput(gpiod_chip* chip, gpiod_line* line) : chip_(chip), line_(line) {}
    // Closing the chip releases the line.
    ~LibgpiodOutput() override { gpiod_chip_close(chip_); }
    LibgpiodOutput(const LibgpiodOutput&) = delete;
    LibgpiodOutput& operator=(const LibgpiodOutput&) = delete;
    // libgpiod signals failure with a negative return and errno; that is turned into the negated
    // errno that GpioOutput::Set promises.
    int Set(int level) override { return gpiod_line_set_value(line_, level) < 0 ? -errno : 0; }

  private:
    gpiod_chip* chip_;
    gpiod_line* line_;
};

class LibgpiodOs : public GpioOs {
  public:
    std::unique_ptr<GpioOutput> RequestOutput(const GpioLineName& name, int& error) override {
        // errno is cleared first so that a failed open which sets no errno is reported as -ENOENT
        // rather than as a stale value.
        errno = 0;
        gpiod_chip* chip = gpiod_chip_open_lookup(name.chip.c_str());
        if (!chip) {
            error = errno ? -errno : -ENOENT;
            return nullptr;
        }
        // gpiod_chip_get_line answers EINVAL for an offset the chip does not have.
        gpiod_line* line = gpiod_chip_get_line(chip, name.offset);
        // Active-low goes to libgpiod as a request flag, so the library inverts the level given to
        // Set; the trailing 0 is the initial level.
        const int flags = name.activeLow ? GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW : 0;
        if (!line || gpiod_line_request_output_flags(line, kConsumer, flags, 0) < 0) {
            error = errno ? -errno : -EIO;
            // On this path no LibgpiodOutput owns the chip yet, so it is closed here.
            gpiod_chip_close(chip);
            return nullptr;
        }
        return std::make_unique<LibgpiodOutput>(chip, line);
    }
};

#endif

}  // namespace

std::optional<GpioLineName> ParseGpioLineName(std::string_view text) {
    const auto words = Words(text);
    // Only the two-word form (chip, offset) or the three-word form with the active-low keyword is
    // accepted.
    if (words.size() < 2 || words.size() > 3)
        return std::nullopt;
    const std::string_view offset = words[1];
    // A chip has at most a few hundred lines; four digits leave room without overflow.
    if (offset.empty() || offset.size() > 4 ||
        !std::all_of(offset.begin(), offset.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // The third word must match "active-low" exactly, case included.
    if (words.size() == 3 && words[2] != "active-low")
        return std::nullopt;
    // The offset has one to four digits, so it is at most 9999.
    return GpioLineName{std::string(words[0]), ReadDec(offset), words.size() == 3};
}

std::string GpioLineText(const GpioLineName& name) {
    // Inverse of ParseGpioLineName: {"gpiochip4", 3, true} gives "gpiochip4 3 active-low", which
    // parses back to the same value.
    return name.chip + " " + std::to_string(name.offset) + (name.activeLow ? " active-low" : "");
}

std::unique_ptr<GpioOs> MakeLinuxGpioOs() {
#ifdef KTP_HAVE_LIBGPIOD
    return std::make_unique<LibgpiodOs>();
#else
    // Callers must handle nullptr in builds without libgpiod.
    return nullptr;
#endif
}

}  // namespace ktp

#endif
