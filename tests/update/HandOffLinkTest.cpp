// SPDX-License-Identifier: Apache-2.0
// Links planted in the working folder: the hand-off files are never written through one, and an
// updater that is a link out of the folder is not started.
#include <gtest/gtest.h>

#include "UpdateRig.h"
#include "update/UpdateFiles.h"

namespace ktp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// A Final.lst answer that names the tool with a version. The poll of timer 2 answers it by raising
// the auto-update dialog.
const std::string kToolAnswer =
    "[Update_File_Start]\n*KTP52xx_6190_Family Custom_Configuration_Tool.exe,2.1\n"
    "[Update_File_End]\n";

struct LinkRig : test::UpdateRig<test::RecordingLauncher> {
    // The link target sits in scratch, outside the working folder. Its content is checked at the
    // end to show that no write went through a link.
    LinkRig() { WriteFile(scratch / "victim", "precious"); }
};

TEST(HandOffLinkTest, AHandOffFileThatIsALinkIsReplacedAndItsTargetKept) {
    LinkRig rig;
    // Timer 1 launches only when an updater file is present; here that file is empty.
    WriteFile(rig.At(kUpdaterName), "");
    fs::create_symlink(rig.scratch / "victim", rig.At(kUpdateIniName));
    fs::create_symlink(rig.scratch / "victim", rig.At(kDownloadListName));
    rig.handshake.OnTimer(1);
    EXPECT_EQ(rig.Log(), "Update.ini: it was a symbolic link; the link was replaced by a file\n");
    EXPECT_FALSE(fs::is_symlink(rig.At(kUpdateIniName)));
    EXPECT_EQ(ReadFile(rig.At(kUpdateIniName)),
              "Main_Exe: KTP52xx_6190_Family Custom_Configuration_Tool.exe\r\n"
              "Remote_Folder: Caravel\r\nRemote_IniFile: Update.list\r\n");

    WriteFile(rig.At(kFinalListName), kToolAnswer);
    ASSERT_TRUE(rig.handshake.OnTimer(2).showAutoUpdate);
    // Drains the poll's message, so the next check sees only what Yes logs.
    rig.Log();
    EXPECT_TRUE(rig.handshake.autoUpdate().Yes());
    EXPECT_EQ(rig.Log(), "Download.lst: it was a symbolic link; the link was replaced by a file\n");
    EXPECT_FALSE(fs::is_symlink(rig.At(kDownloadListName)));
    EXPECT_EQ(ReadFile(rig.scratch / "victim"), "precious");
    // One launch is hidden, made at timer 1, and one is shown, made by Yes.
    EXPECT_EQ(rig.launcher.launches, (std::vector<std::string>{"KTPTool_Updater.exe hidden",
                                                               "KTPTool_Updater.exe shown"}));
}

TEST(HandOffLinkTest, AnUpdaterThatIsALinkOutOfTheWorkingFolderIsNotStarted) {
    const std::string refused =
        "KTPTool_Updater.exe is a link that leads out of the working folder; it is not started\n";
    struct Case {
        const char* what;
        std::function<void(LinkRig&)> make;
        bool started;
    };
    // A relative link is read from the link's own folder, so ../victim also leads out. A link into
    // bin/ stays inside the folder and is started.
    const Case cases[] = {
        {"a link out",
         [](LinkRig& rig) { fs::create_symlink(rig.scratch / "victim", rig.At(kUpdaterName)); },
         false},
        {"a relative link up",
         [](LinkRig& rig) { fs::create_symlink("../victim", rig.At(kUpdaterName)); }, false},
        {"a link to a file of the folder",
         [](LinkRig& rig) {
             WriteFile(rig.At("bin/updater"), "");
             fs::create_symlink("bin/updater", rig.At(kUpdaterName));
         },
         true},
        {"a plain file", [](LinkRig& rig) { WriteFile(rig.At(kUpdaterName), ""); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkRig rig;
        c.make(rig);
        rig.handshake.OnTimer(1);
        // Started means exactly one recorded launch, made at timer 1.
        EXPECT_EQ(rig.launcher.launches.size(), c.started ? 1u : 0u);
        EXPECT_EQ(rig.Log(), c.started ? "" : refused);
        if (!c.started)
            continue;
        // The download run is refused alike once the updater has become a link out.
        WriteFile(rig.At(kFinalListName), kToolAnswer);
        ASSERT_TRUE(rig.handshake.OnTimer(2).showAutoUpdate);
        rig.Log();
        // The updater is swapped for a link out only after the poll, so the check has to be made
        // again when Yes launches.
        fs::remove(rig.At(kUpdaterName));
        fs::create_symlink(rig.scratch / "victim", rig.At(kUpdaterName));
        EXPECT_FALSE(rig.handshake.autoUpdate().Yes());
        EXPECT_EQ(rig.Log(), refused);
        // Still only the launch of timer 1.
        EXPECT_EQ(rig.launcher.launches.size(), 1u);
    }
}

}  // namespace
}  // namespace ktp
