// SPDX-License-Identifier: Apache-2.0
// Which answers offer an update, what the Auto Update dialog shows and what "Yes" orders.
#include <gtest/gtest.h>

#include <random>

#include "UpdateRig.h"
#include "update/UpdateFiles.h"

namespace ktp {
namespace {

using test::ReadFile;
using test::WriteFile;

// Section markers around the entries; the "lines outside the section" case shows each is
// recognised anywhere within its line, so text before or after a marker on the same line does not
// stop it.
const std::string kStart = "[Update_File_Start]\n";
const std::string kEnd = "[Update_File_End]\n";
// An entry is a star, a file name, a comma and a version; the dialog shows only the name between
// the star and the comma.
const std::string kTool = "*KTP52xx_6190_Family Custom_Configuration_Tool.exe,2.1";
// The two closing log lines of an answer; the space before the newline in kGotList belongs to the
// expected text.
const std::string kNoUpdate = "Exist file no need update ...\n";
const std::string kGotList = "Got Update list ... \n";

// An installation with two list files, a folder and a file that only look like list files,
// whose handshake has started the (recorded) updater.
struct ListRig : test::UpdateRig<test::RecordingLauncher> {
    // The updater file only sits in the working folder: the recording launcher never runs it.
    ListRig() {
        WriteFile(At(kUpdaterName), "");
        // "Dir.lst/" becomes a folder and ".lst" a file with a bare extension; the cases expect
        // localListNames to hold only Custom.LST and default5281.lst, so neither of those two
        // counts as a local list.
        for (const char* name : {"default5281.lst", "Custom.LST", "Dir.lst/", ".lst"})
            AddLocal(name);
        // This tick makes the first launch, recorded as "KTPTool_Updater.exe hidden"; every
        // expected launch list below begins with it.
        handshake.OnTimer(1);
    }
    // Puts the updater's answer where it is expected and fires timer 2, which reads it; the
    // returned request tells whether the Auto Update dialog is to show.
    FrameRequest Answer(const std::string& finalList) {
        WriteFile(At(kFinalListName), finalList);
        return handshake.OnTimer(2);
    }
};

// The expected Download.lst: two header lines, then the section, each line ending in CR LF
// whatever the answer used; with no header lines in the answer, folder and mainExe are empty and
// give "Remote_Folder: \r\n".
std::string DownloadList(const std::string& folder, const std::string& mainExe,
                         const std::vector<std::string>& entries) {
    std::string text =
        "Remote_Folder: " + folder + "\r\nMain_Exe: " + mainExe + "\r\n[Update_File_Start]\r\n";
    for (const std::string& entry : entries)
        text += entry + "\r\n";
    return text + "[Update_File_End]\r\n";
}

TEST(UpdateListTest, AnUpdateIsOfferedForExecutablesAndLocalListFilesOnly) {
    // For a case that offers nothing, shown, ordered, folder and mainExe stay defaulted, because
    // the loop skips the dialog checks.
    struct Case {
        const char* what;
        std::string finalList;
        bool offered;
        std::string shown = {};  // list box 1004
        std::vector<std::string> ordered = {};
        std::string folder = "";
        std::string mainExe = "";
    };
    // Matching is by exact letter case: Custom.LST exists locally, yet "*Custom.LST,1" offers
    // nothing, and neither does "*Default5281.lst,1".
    const Case cases[] = {
        {"the tool's executable alone",
         kStart + kTool + "\n" + kEnd,
         true,
         "KTP52xx_6190_Family Custom_Configuration_Tool.exe\r\n",
         {kTool}},
        {"an executable and two list files, one of them local",
         kStart + kTool + "\n*default5281.lst,3\n*default6190.lst,3\n" + kEnd,
         true,
         "KTP52xx_6190_Family Custom_Configuration_Tool.exe\r\ndefault5281.lst\r\n",
         {kTool, "*default5281.lst,3"}},
        {"a local list file",
         kStart + "*default5281.lst,3\n" + kEnd,
         true,
         "default5281.lst\r\n",
         {"*default5281.lst,3"}},
        {"a list file the installation lacks", kStart + "*default6190.lst,1\n" + kEnd, false},
        {"a list name that differs in letter case", kStart + "*Default5281.lst,1\n" + kEnd, false},
        {"an upper-case extension makes no list entry", kStart + "*Custom.LST,1\n" + kEnd, false},
        {"a folder and a bare extension are no local lists",
         kStart + "*Dir.lst,1\n*.lst,1\n" + kEnd, false},
        {"other files alone", kStart + "*readme.txt,1\n" + kEnd, false},
        {"other files ride along with an executable",
         kStart + "*readme.txt,1\n" + kTool + "\n" + kEnd,
         true,
         "readme.txt\r\nKTP52xx_6190_Family Custom_Configuration_Tool.exe\r\n",
         {"*readme.txt,1", kTool}},
        // Without a comma an entry names the file that is all of it: shown, and a list file
        // only when the installation has it (such an executable was once ordered unseen).
        {"entries without a comma",
         kStart + "*KTPTool_Updater.exe\n*default5281.lst\n*default6190.lst\n" + kEnd,
         true,
         "KTPTool_Updater.exe\r\ndefault5281.lst\r\n",
         {"*KTPTool_Updater.exe", "*default5281.lst"}},
        {"lines outside the section, markers anywhere in their line",
         "*a.exe,1\nx[Update_File_Start]\n\n*default5281.lst,1\n[Update_File_End]x\n*b.exe,1\n",
         true,
         "default5281.lst\r\n",
         {"*default5281.lst,1"}},
        {"CR LF line ends and the header lines",
         "Update Folder: KTP/2.1\r\nMain Exe: Main Exe: Tool.exe\r\n[Update_File_Start]\r\n" +
             kTool + "\r\n[Update_File_End]\r\n",
         true,
         "KTP52xx_6190_Family Custom_Configuration_Tool.exe\r\n",
         {kTool},
         "KTP/2.1",
         "Tool.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case, so files and log lines of one case cannot reach the next.
        ListRig rig;
        const FrameRequest poll = rig.Answer(c.finalList);
        EXPECT_EQ(poll.showAutoUpdate, c.offered);
        // Log() takes the captured text, so each call holds only what was logged since the
        // previous one; here that is exactly one closing line.
        EXPECT_EQ(rig.Log(), c.offered ? kGotList : kNoUpdate);
        // The answer file is removed after reading, whether or not an update is offered.
        EXPECT_FALSE(std::filesystem::exists(rig.At(kFinalListName)));
        EXPECT_EQ(rig.handshake.localListNames,
                  (std::vector<std::string>{"Custom.LST", "default5281.lst"}));
        if (!c.offered)
            continue;
        AutoUpdate& dialog = rig.handshake.autoUpdate();
        // Names without star and version, one per line ending in CR LF, in the order of the list.
        EXPECT_EQ(dialog.FileListText(), c.shown);
        // Yes writes Download.lst in the working folder and then launches the updater shown.
        EXPECT_TRUE(dialog.Yes());
        EXPECT_EQ(ReadFile(rig.At(kDownloadListName)),
                  DownloadList(c.folder, c.mainExe, c.ordered));
        // One launch from timer 1, hidden; one from Yes, shown.
        EXPECT_EQ(rig.launcher.launches, (std::vector<std::string>{"KTPTool_Updater.exe hidden",
                                                                   "KTPTool_Updater.exe shown"}));
        // The fake clock only adds up the waits it is asked for: 100 ms plus 500 ms over the whole
        // flow, with no real sleeping.
        EXPECT_EQ(rig.clock.totalMs, 100u + 500u);
        // Log() above has already taken everything, so this checks that nothing was logged after
        // it.
        EXPECT_EQ(rig.log.Text(), "");
    }
}

TEST(UpdateListTest, YesOrdersOnceAndKeepsTheToolOpenWhenTheOrderCannotBeCarriedOut) {
    ListRig rig;
    ASSERT_TRUE(rig.Answer(kStart + kTool + "\n" + kEnd).showAutoUpdate);
    rig.Log();
    AutoUpdate& dialog = rig.handshake.autoUpdate();
    // From here each Launch returns false and hands back this reason.
    rig.launcher.failWith = "No such file or directory";
    EXPECT_FALSE(dialog.Yes());
    EXPECT_EQ(rig.Log(), "KTPTool_Updater.exe could not be started: No such file or directory\n");
    // A failed Yes disables the button, so the dialog cannot order a second time.
    EXPECT_FALSE(dialog.yesEnabled);
    // Launch count stays at 2: timer 1's hidden launch and the one failed shown launch; the second
    // press launches nothing.
    EXPECT_FALSE(dialog.Yes());
    EXPECT_EQ(rig.launcher.launches.size(), 2u);
    EXPECT_EQ(rig.log.Text(), "");

    ListRig blocked;
    // A folder with content stands where Download.lst has to be written.
    std::filesystem::create_directories(blocked.At(kDownloadListName) / "in-the-way");
    ASSERT_TRUE(blocked.Answer(kStart + kTool + "\n" + kEnd).showAutoUpdate);
    blocked.Log();
    EXPECT_FALSE(blocked.handshake.autoUpdate().Yes());
    const std::string log = blocked.Log();
    // The reason after the colon is the system's error text for writing over a folder.
    EXPECT_EQ(log, "Download.lst could not be written: Is a directory\n");
    // Only timer 1's launch: when the order cannot be written, the updater is not started.
    EXPECT_EQ(blocked.launcher.launches.size(), 1u);
}

TEST(UpdateListTest, TheDialogClosesAtOnceWhenTheAnswerIsGone) {
    ListRig rig;
    // Timer 2 never ran, so there is no answer; Initialise returns false, the dialog closes at
    // once and lists nothing.
    EXPECT_FALSE(rig.handshake.autoUpdate().Initialise({"default5281.lst"}));
    EXPECT_EQ(rig.handshake.autoUpdate().FileListText(), "");
}

TEST(UpdateListTest, AnAnswerThatIsNoFileIsReportedAndNotOffered) {
    ListRig rig;
    // A folder in place of the answer file makes reading it fail.
    std::filesystem::create_directories(rig.At(kFinalListName));
    const FrameRequest poll = rig.handshake.OnTimer(2);
    // A failed read stops timer 2 rather than leaving it polling.
    EXPECT_EQ(poll.timer2, FrameRequest::Timer2::Stop);
    EXPECT_FALSE(poll.showAutoUpdate);
    EXPECT_EQ(rig.Log(), "Update list cannot be read.\n" + kNoUpdate);
}

// Answers that are not what the updater writes: cut or refused, with a log line, and nothing
// written but the order in the working folder.
TEST(UpdateListTest, BadAnswersAreCutOrRefusedAndNothingLeavesTheWorkingFolder) {
    // A fixed seed gives the same bytes each run; each 32-bit draw is cut to one char by the cast.
    std::mt19937 random(1234);
    std::string binary(64 * 1024, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    std::string huge = kStart;
    // The loop ends at the first size above kMaxUpdateListBytes, which the expected message gives
    // as 1048576.
    while (huge.size() <= kMaxUpdateListBytes)
        huge += kTool + "\n";
    std::string many = kStart;
    std::vector<std::string> first30;
    // 40 entries against a cap of 30: f0 to f29 are expected in the order, and f30 to f39 are
    // dropped.
    for (int i = 0; i < 40; ++i) {
        const std::string entry = "*f" + std::to_string(i) + ".exe,1";
        many += entry + "\n";
        if (i < 30)
            first30.push_back(entry);
    }
    // "*d.exe," is 7 bytes, so the entry is exactly kMaxUpdateListLine bytes (4096 in the
    // messages); it passes even with CR LF after it, so a line at the limit is accepted.
    const std::string longest = "*d.exe," + std::string(kMaxUpdateListLine - 7, 'x');

    struct Case {
        const char* what;
        std::string finalList;
        std::string problems;
        // Doubles as the switch: empty means no update is offered.
        std::vector<std::string> ordered = {};  // empty: no update offered
    };
    const Case cases[] = {
        {"huge", huge, "Update list is larger than 1048576 bytes, ignored.\n"},
        {"binary", binary,
         "Update list line 1 holds control characters; the rest of the list is ignored.\n"},
        {"binary after an entry",
         kStart + "*a.exe,1\n\x01\x02junk\0x\n*b.exe,1\n" + kEnd,
         "Update list line 3 holds control characters; the rest of the list is ignored.\n",
         {"*a.exe,1"}},
        {"no section end",
         kStart + "*a.exe,1\n*default5281.lst,2\n",
         "Update list has no [Update_File_End] line; its entries run to the end of the file.\n",
         {"*a.exe,1", "*default5281.lst,2"}},
        {"over 30 entries", many + kEnd,
         "Update list holds more than 30 entries; the rest are ignored.\n", first30},
        {"a line over 4 KB",
         kStart + "*a.exe,1\n*b.exe," + std::string(5000, 'x') + "\n" + kEnd,
         "Update list line 3 is longer than 4096 bytes; the rest of the list is ignored.\n",
         {"*a.exe,1"}},
        {"a line of exactly 4 KB", kStart + longest + "\r\n" + kEnd, "", {longest}},
        {"file names that are paths",
         kStart + "*../x.lst,1\n*/etc/x,1\n*..\\x.lst,1\n*sub\\x.exe,1\n*C:x.exe,1\n*..,1\n" +
             kTool + "\n" + kEnd,
         "Update list line 2 names a path, refused: ../x.lst\n"
         "Update list line 3 names a path, refused: /etc/x\n"
         "Update list line 4 names a path, refused: ..\\x.lst\n"
         "Update list line 5 names a path, refused: sub\\x.exe\n"
         "Update list line 6 names a path, refused: C:x.exe\n"
         "Update list line 7 names a path, refused: ..\n",
         {kTool}},
        // An entry without a comma once skipped the check and reached Download.lst as it was.
        {"paths without a comma",
         kStart + "*../../etc/cron.d/evil.exe\n*/usr/local/bin/x.exe\n*C:\\Windows\\x.exe\n" +
             kTool + "\n" + kEnd,
         "Update list line 2 names a path, refused: ../../etc/cron.d/evil.exe\n"
         "Update list line 3 names a path, refused: /usr/local/bin/x.exe\n"
         "Update list line 4 names a path, refused: C:\\Windows\\x.exe\n",
         {kTool}},
        {"only paths", kStart + "*../KTPTool_Updater.exe,1\n" + kEnd,
         "Update list line 2 names a path, refused: ../KTPTool_Updater.exe\n"},
        {"an update folder that leads up",
         "Update Folder: ../../../../etc\n" + kStart + kTool + "\n" + kEnd,
         "Update list line 1 names a folder outside the update folder, refused: "
         "../../../../etc\n"},
        {"an update folder from the root", "Update Folder: /etc\n" + kStart + kTool + "\n" + kEnd,
         "Update list line 1 names a folder outside the update folder, refused: /etc\n"},
        {"an update folder with a drive",
         kStart + kTool + "\n" + kEnd + "Update Folder: C:\\Windows\n",
         "Update list line 4 names a folder outside the update folder, refused: C:\\Windows\n"},
        {"a main program that is a path",
         "Main Exe: ../../usr/bin/evil\n" + kStart + kTool + "\n" + kEnd,
         "Update list line 1 names a path as the main program, refused: ../../usr/bin/evil\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListRig rig;
        const bool offered = !c.ordered.empty();
        EXPECT_EQ(rig.Answer(c.finalList).showAutoUpdate, offered);
        // Each problem line comes before the answer's closing line.
        EXPECT_EQ(rig.Log(), c.problems + (offered ? kGotList : kNoUpdate));
        if (offered) {
            EXPECT_TRUE(rig.handshake.autoUpdate().Yes());
            EXPECT_EQ(ReadFile(rig.At(kDownloadListName)), DownloadList("", "", c.ordered));
        }
        EXPECT_EQ(rig.log.Text(), "");
        // The scratch folder holds only the working folder, so nothing was written beside it.
        EXPECT_EQ(test::FileNames(rig.scratch.path()), std::vector<std::string>{"work"});
        // Files and the updater come from the rig and Update.ini appears in every case;
        // Download.lst is there only when Yes was pressed.
        std::vector<std::string> written{"Files", "KTPTool_Updater.exe", "Update.ini"};
        if (offered)
            written.insert(written.begin(), "Download.lst");
        EXPECT_EQ(test::FileNames(rig.work), written);
    }
}

}  // namespace
}  // namespace ktp
