// SPDX-License-Identifier: Apache-2.0
// A GPIO output line, for the test line (Test_R) that a plain I2C adapter does not have: a GPIO
// of the USB bridge itself (hid-cp2112 and hid-mcp2221 register their pins as a gpiochip) or of
// the host. The calls sit behind this small interface so that tests replay them; the real one
// uses libgpiod's v1 interface (Debian 12 ships 1.6).
#pragma once

#ifdef __linux__

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ktp {

// Where the line is: a chip as libgpiod looks it up (a name such as gpiochip4, a path, a label
// such as cp2112_gpio, or a number), the line's offset on it, and whether level 1 drives the
// pin low.
struct GpioLineName {
    std::string chip;
    unsigned offset = 0;
    bool activeLow = false;
    bool operator==(const GpioLineName&) const = default;
};

// "CHIP OFFSET" or "CHIP OFFSET active-low", separated by blanks; nullopt for anything else.
std::optional<GpioLineName> ParseGpioLineName(std::string_view text);

// The line as the log names it: "gpiochip4 3".
std::string GpioLineText(const GpioLineName& name);

class GpioOutput {
  public:
    virtual ~GpioOutput() = default;  // releases the line
    // Drives the line to `level` (1 or 0, before the active-low inversion): 0 when done, the
    // negated error number otherwise.
    virtual int Set(int level) = 0;
};

class GpioOs {
  public:
    virtual ~GpioOs() = default;
    // Requests the line as an output at level 0, held until the result is destroyed; nullptr
    // and the negated error number in `error` when that fails.
    virtual std::unique_ptr<GpioOutput> RequestOutput(const GpioLineName& name, int& error) = 0;
};

// The libgpiod interface; nullptr in a build without libgpiod.
std::unique_ptr<GpioOs> MakeLinuxGpioOs();

}  // namespace ktp

#endif
