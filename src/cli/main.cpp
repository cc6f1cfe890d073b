// SPDX-License-Identifier: Apache-2.0
// ktpcli: the configuration tool without a window. The working folder is the current folder;
// the shipped data comes from its Files/ folder or else from the installed data folder.
#include <filesystem>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "base/DataFolder.h"
#include "base/Log.h"
#include "cli/Cli.h"

#ifndef KTP_DATA_FROM_BIN
#define KTP_DATA_FROM_BIN "../share/ktptool"
#endif

namespace {

// The log texts end their lines with CR LF, as the window's log and the files keep them; a
// terminal and the tools a pipe feeds on Linux expect LF, so standard output drops the CR of
// each CR LF. A CR alone passes unchanged.
class LineFeedOutput : public std::streambuf {
  public:
    explicit LineFeedOutput(std::streambuf* target) : target_(target) {}
    ~LineFeedOutput() override {
        if (heldReturn_)
            target_->sputc('\r');
        target_->pubsync();
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        if (heldReturn_ && ch != '\n' &&
            traits_type::eq_int_type(target_->sputc('\r'), traits_type::eof())) {
            return traits_type::eof();
        }
        heldReturn_ = ch == '\r';
        if (heldReturn_)
            return c;
        return target_->sputc(ch);
    }
    int sync() override { return target_->pubsync(); }

  private:
    std::streambuf* target_;
    bool heldReturn_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const auto workDir = std::filesystem::current_path(ec);
#ifdef _WIN32
    std::ostream& out = std::cout;
#else
    LineFeedOutput lineFeeds(std::cout.rdbuf());
    std::ostream out(&lineFeeds);
#endif
    try {
        const auto installed = ktp::InstalledDataFolder(
            ktp::ProgramFile(argc > 0 ? argv[0] : nullptr), KTP_DATA_FROM_BIN);
        return ktp::cli::Run(std::vector<std::string>(argv + 1, argv + argc), std::cin, out,
                             std::cerr, workDir, ktp::ChooseDataFolder(workDir, installed));
    } catch (const std::bad_alloc&) {
        // Before or after a command (the help, the command line): the commands catch their own.
        std::cerr << "ktpcli: " << ktp::kOutOfMemoryLine.substr(0, ktp::kOutOfMemoryLine.size() - 2)
                  << "\n";
        return 1;
    }
}
