// SPDX-License-Identifier: Apache-2.0
// The start-up handshake against a fake updater: a script started for real in the working
// folder, answering with the result files.
#include <gtest/gtest.h>

#include "UpdateRig.h"
#include "update/UpdateFiles.h"

namespace ktp {
namespace {

using Timer2 = FrameRequest::Timer2;
using test::ReadFile;
using test::WriteFile;

// Uses the real SpawnLauncher, so the fake updater script actually runs in the working folder and
// leaves its marker files (answered, launches.txt, ordered.lst) there.
struct SpawnRig : test::UpdateRig<SpawnLauncher> {
    void InstallUpdater(bool waitForGo = false) {
        test::InstallExecutable(At(kUpdaterName), test::FakeUpdaterScript(waitForGo));
    }
    // Answers are staged below answer/ rather than in the working folder itself, so the handshake
    // sees none of them until the fake updater has run.
    void Answer(std::string_view file, std::string_view text) {
        WriteFile(work / "answer" / file, text);
    }
    // Timer 1, then the fake updater's answer on disk.
    void StartAndWaitForAnswer() {
        const FrameRequest start = handshake.OnTimer(1);
        EXPECT_EQ(start.timer2, Timer2::Start);
        // A fatal assertion here ends only this helper, and the calling test goes on.
        ASSERT_TRUE(test::WaitForFile(At("answered")));
    }
};

const std::string kExeAnswer =
    "[Update_File_Start]\n*KTP52xx_6190_Family Custom_Configuration_Tool.exe,2.1\n"
    "[Update_File_End]\n";

TEST(HandshakeTest, EachAnswerOfTheUpdaterEndsThePollWithItsMessage) {
    struct Case {
        const char* file;
        std::string text;
        const char* message;
        bool dialog;
    };
    // Only a Final.lst that names the tool raises the dialog. A Final.lst that names only a list,
    // Error.lst and NoNeedUpdate.lst each end the poll with their own message.
    const Case cases[] = {
        {"Final.lst", kExeAnswer, "Got Update list ... \n", true},
        {"Final.lst", "[Update_File_Start]\n*default5281.lst,1\n[Update_File_End]\n",
         "Exist file no need update ...\n", false},
        {"Error.lst", "", "Network or list abnormal!\n", false},
        {"NoNeedUpdate.lst", "", "Ready ...\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.message);
        SpawnRig rig;
        rig.InstallUpdater();
        rig.Answer(c.file, c.text);
        rig.StartAndWaitForAnswer();
        EXPECT_EQ(ReadFile(rig.At("Update.ini")),
                  "Main_Exe: KTP52xx_6190_Family Custom_Configuration_Tool.exe\r\n"
                  "Remote_Folder: Caravel\r\n"
                  "Remote_IniFile: Update.list\r\n");
        // Timer 1 waited 100 ms in all on the rig's clock before it returned.
        EXPECT_EQ(rig.clock.totalMs, 100u);
        // Started once, without arguments, in the working folder.
        EXPECT_EQ(ReadFile(rig.At("launches.txt")),
                  "0 " + std::filesystem::canonical(rig.work).string() + "\n");

        const FrameRequest poll = rig.handshake.OnTimer(2);
        EXPECT_EQ(poll.timer2, Timer2::Stop);
        EXPECT_EQ(poll.showAutoUpdate, c.dialog);
        EXPECT_EQ(rig.Log(), c.message);
        // The answer file is deleted once it has been handled.
        EXPECT_FALSE(std::filesystem::exists(rig.At(c.file)));
        // Once Stop has been returned, further ticks leave the timer alone and log nothing.
        EXPECT_EQ(rig.handshake.OnTimer(2).timer2, Timer2::Unchanged);
        EXPECT_EQ(rig.log.Text(), "");
    }
}

TEST(HandshakeTest, AnAnswerIsReadUpToTheTenthTickAndLeftOnDiskAfterIt) {
    // Polls 1 to 10 look for answers. With answerTick 10, the tenth poll finds Final.lst. With 11,
    // ten polls come back Unchanged, and the eleventh reports the timeout even though all three
    // answers are on disk.
    for (int answerTick : {10, 11}) {
        SCOPED_TRACE(answerTick);
        SpawnRig rig;
        // With waitForGo, the fake updater holds its answers back until a go file appears, so the
        // test chooses the tick on which they arrive.
        rig.InstallUpdater(true);
        // Final.lst is taken first when all three answers are present.
        rig.Answer("Final.lst", kExeAnswer);
        rig.Answer("Error.lst", "");
        rig.Answer("NoNeedUpdate.lst", "");
        ASSERT_EQ(rig.handshake.OnTimer(1).timer2, Timer2::Start);
        for (int tick = 1; tick < answerTick; ++tick) {
            const FrameRequest poll = rig.handshake.OnTimer(2);
            EXPECT_EQ(poll.timer2, Timer2::Unchanged);
            // pollCount follows the tick and is reset to 0 once the poll stops.
            EXPECT_EQ(rig.handshake.pollCount, tick);
        }
        WriteFile(rig.At("go"), "");
        ASSERT_TRUE(test::WaitForFile(rig.At("answered")));
        const FrameRequest poll = rig.handshake.OnTimer(2);
        EXPECT_EQ(poll.timer2, Timer2::Stop);
        EXPECT_EQ(rig.handshake.pollCount, 0);
        if (answerTick == 10) {
            EXPECT_EQ(rig.Log(), "Got Update list ... \n");
            EXPECT_FALSE(std::filesystem::exists(rig.At("Final.lst")));
        } else {
            EXPECT_EQ(rig.Log(), "Update list check timout!\n");
            EXPECT_TRUE(std::filesystem::exists(rig.At("Final.lst")));
            EXPECT_TRUE(std::filesystem::exists(rig.At("NoNeedUpdate.lst")));
        }
        // Only Final.lst was handled: Error.lst stays either way.
        EXPECT_TRUE(std::filesystem::exists(rig.At("Error.lst")));
        // A tick that was already under way when the timer stopped is not a poll.
        EXPECT_EQ(rig.handshake.OnTimer(2).timer2, Timer2::Unchanged);
        EXPECT_EQ(rig.log.Text(), "");
    }
}

TEST(HandshakeTest, YesHandsTheOrderToASecondRunOfTheUpdater) {
    // Yes writes the order to Download.lst even when the updater has gone, and only then fails to
    // start it.
    for (bool updaterGone : {false, true}) {
        SCOPED_TRACE(updaterGone ? "updater gone" : "updater there");
        SpawnRig rig;
        rig.InstallUpdater();
        // In the order, the Update Folder line of Final.lst becomes Remote_Folder, Main_Exe is
        // left empty, and every line ends in CRLF.
        rig.Answer("Final.lst", "Update Folder: KTP\r\n" + kExeAnswer);
        rig.StartAndWaitForAnswer();
        ASSERT_TRUE(rig.handshake.OnTimer(2).showAutoUpdate);
        EXPECT_EQ(rig.Log(), "Got Update list ... \n");
        if (updaterGone)
            std::filesystem::remove(rig.At(kUpdaterName));
        EXPECT_EQ(rig.handshake.autoUpdate().Yes(), !updaterGone);
        const std::string order =
            "Remote_Folder: KTP\r\nMain_Exe: \r\n[Update_File_Start]\r\n"
            "*KTP52xx_6190_Family Custom_Configuration_Tool.exe,2.1\r\n[Update_File_End]\r\n";
        EXPECT_EQ(ReadFile(rig.At(kDownloadListName)), order);
        if (updaterGone) {
            // The failure carries the system's error text for the missing file.
            EXPECT_EQ(rig.Log(),
                      "KTPTool_Updater.exe could not be started: No such file or directory\n");
            continue;
        }
        // The second run leaves ordered.lst behind, holding the same order.
        ASSERT_TRUE(test::WaitForFile(rig.At("ordered.lst")));
        EXPECT_EQ(ReadFile(rig.At("ordered.lst")), order);
        // canonical() keeps the comparison valid when the temporary folder is reached through a
        // link.
        const std::string launch = "0 " + std::filesystem::canonical(rig.work).string() + "\n";
        // Both runs were started without arguments in the working folder.
        EXPECT_EQ(ReadFile(rig.At("launches.txt")), launch + launch);
        EXPECT_EQ(rig.log.Text(), "");
    }
}

TEST(HandshakeTest, WithoutAnUpdaterNothingRunsAndNothingIsLogged) {
    SpawnRig rig;
    EXPECT_EQ(rig.handshake.OnTimer(1).timer2, Timer2::Unchanged);
    EXPECT_EQ(rig.handshake.OnTimer(2).timer2, Timer2::Unchanged);
    EXPECT_FALSE(rig.handshake.updaterStarted);
    // Not even Update.ini is written when no updater is present, and the clock never slept.
    EXPECT_EQ(test::FileNames(rig.work), std::vector<std::string>{});
    EXPECT_EQ(rig.log.Text(), "");
    EXPECT_EQ(rig.clock.sleeps, 0u);
}

TEST(HandshakeTest, OtherTimersAndASecondTimerOneDoNothing) {
    test::UpdateRig<test::RecordingLauncher> rig;
    WriteFile(rig.At(kUpdaterName), "");
    // Timer 3 is ignored, and a second timer 1 neither restarts the wait nor launches again.
    EXPECT_EQ(rig.handshake.OnTimer(3).timer2, Timer2::Unchanged);
    EXPECT_EQ(rig.handshake.OnTimer(1).timer2, Timer2::Start);
    EXPECT_EQ(rig.handshake.OnTimer(1).timer2, Timer2::Unchanged);
    // The single launch is hidden and made in the working folder.
    EXPECT_EQ(rig.launcher.launches, std::vector<std::string>{"KTPTool_Updater.exe hidden"});
    EXPECT_EQ(rig.launcher.folders, std::vector<std::filesystem::path>{rig.work});
}

TEST(HandshakeTest, AnUpdaterThatCannotBeStartedIsReportedAndTheWaitGoesOn) {
    struct Case {
        const char* what;
        std::string text;
        bool executable;
        std::string reason;
    };
    // The launcher runs the file directly. A file without an interpreter line fails with ENOEXEC
    // instead of being run by a shell, so no launched file appears.
    const Case cases[] = {
        {"not executable", test::FakeUpdaterScript(), false, "Permission denied"},
        // Never handed to a shell.
        {"no interpreter line", "echo hi > launched\n", true, "Exec format error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnRig rig;
        if (c.executable)
            test::InstallExecutable(rig.At(kUpdaterName), c.text);
        else
            WriteFile(rig.At(kUpdaterName), c.text);
        // A failed start is logged, yet timer 2 still starts, so the wait runs out as if the
        // updater had never answered.
        EXPECT_EQ(rig.handshake.OnTimer(1).timer2, Timer2::Start);
        EXPECT_EQ(rig.Log(), "KTPTool_Updater.exe could not be started: " + c.reason + "\n");
        // Ten silent polls are made, then the eleventh stops with the timeout message.
        for (int tick = 0; tick < 10; ++tick)
            rig.handshake.OnTimer(2);
        EXPECT_EQ(rig.handshake.OnTimer(2).timer2, Timer2::Stop);
        EXPECT_EQ(rig.Log(), "Update list check timout!\n");
        EXPECT_FALSE(std::filesystem::exists(rig.At("launched")));
    }
}

TEST(HandshakeTest, ANewUpdaterReplacesTheOldOneBeforeTheLaunch) {
    SpawnRig rig;
    rig.InstallUpdater();
    // The new script also writes answered, so StartAndWaitForAnswer returns, and launches.txt then
    // shows that the new script ran.
    const std::string newUpdater = "#!/bin/sh\necho new > launches.txt\n: > answered\n";
    test::InstallExecutable(rig.At(kNewUpdaterName), newUpdater);
    rig.StartAndWaitForAnswer();
    EXPECT_EQ(ReadFile(rig.At(kUpdaterName)), newUpdater);
    EXPECT_EQ(ReadFile(rig.At("launches.txt")), "new\n");
    // NEW_KTPTool_Updater.exe is gone after the swap, and no temporary copy is left.
    EXPECT_EQ(test::FileNames(rig.work),
              (std::vector<std::string>{"KTPTool_Updater.exe", "Update.ini", "answered",
                                        "launches.txt"}));
    EXPECT_EQ(rig.log.Text(), "");
}

TEST(HandshakeTest, AFailedSwapLeavesBothFilesAndStartsTheOldUpdater) {
    const std::string newUpdater = "#!/bin/sh\necho new > launches.txt\n";
    struct Case {
        const char* what;
        // Puts NEW_KTPTool_Updater.exe, or what stands in its way, into the working folder.
        std::function<void(SpawnRig&)> prepare;
        const char* obstacle;
        const char* reason;
    };
    // A directory and a link are both refused as not being regular files. A directory named
    // KTPTool_Updater.exe.new with a file in it blocks the copy.
    const Case cases[] = {
        {"the new updater cannot be read",
         [](SpawnRig& rig) { std::filesystem::create_directories(rig.At(kNewUpdaterName)); },
         nullptr, "it is not a regular file"},
        {"the new updater is a link",
         [&](SpawnRig& rig) {
             // The link's target is a runnable script, yet the link itself is still refused.
             test::InstallExecutable(rig.scratch / "elsewhere", newUpdater);
             std::filesystem::create_symlink(rig.scratch / "elsewhere", rig.At(kNewUpdaterName));
         },
         nullptr, "it is not a regular file"},
        {"the copy cannot be made",
         [&](SpawnRig& rig) {
             test::InstallExecutable(rig.At(kNewUpdaterName), newUpdater);
             WriteFile(rig.At("KTPTool_Updater.exe.new/in-the-way"), "");
         },
         "KTPTool_Updater.exe.new", "copy to KTPTool_Updater.exe.new failed: Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnRig rig;
        rig.InstallUpdater();
        c.prepare(rig);
        rig.StartAndWaitForAnswer();
        // The old fake updater is unchanged, and NEW_KTPTool_Updater.exe is still there.
        EXPECT_EQ(ReadFile(rig.At(kUpdaterName)), test::FakeUpdaterScript());
        EXPECT_TRUE(std::filesystem::exists(rig.At(kNewUpdaterName)));
        if (c.obstacle) {
            EXPECT_EQ(ReadFile(rig.At(kNewUpdaterName)), newUpdater);
            // Neither the new file nor the blocking directory is cleaned up.
            EXPECT_TRUE(std::filesystem::exists(rig.At(c.obstacle) / "in-the-way"));
        }
        // The old script ran, as its launches.txt line shows in place of "new".
        EXPECT_EQ(ReadFile(rig.At("launches.txt")),
                  "0 " + std::filesystem::canonical(rig.work).string() + "\n");
        EXPECT_EQ(rig.Log(), std::string("NEW_KTPTool_Updater.exe could not replace "
                                         "KTPTool_Updater.exe: ") +
                                 c.reason + "\n");
    }
}

}  // namespace
}  // namespace ktp
