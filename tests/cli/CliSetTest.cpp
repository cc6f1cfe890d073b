// SPDX-License-Identifier: Apache-2.0
// ktpcli set, in process, on a project made from the editor test catalogue.
#include "cli/CliFixture.h"
#include "config/EditorFixture.h"
#include "project/ProjectFile.h"

namespace ktp::test {
namespace {

struct SetProject : EditorPage {
    SetProject() {
        EXPECT_TRUE(SaveProject(page, kSaveFile, dir / "p.xml"));
        original = ReadFile(dir / "p.xml");
        log.Take();
    }
    int Set(const std::string& args) {
        out.clear();
        err.clear();
        return RunInProcess(dir.path(), "set " + args, &out, &err);
    }
    std::string Saved(const char* file) const {
        return "Save project to file:\r\n" + (dir / file).string() + "\r\n";
    }
    // The "Value" text of `parameter` of the item at `path`, in the saved project `file`.
    std::string ValueIn(const char* file, const char* path, const std::string& parameter) {
        EXPECT_TRUE(OpenProject(page, dir / file));
        Select(path);
        for (const ListRow& row : page.listRows) {
            if (row.parameter == parameter)
                return row.value;
        }
        return "<no row>";
    }
    std::string original;
    std::string out;
    std::string err;
};

struct SetCase {
    const char* command;
    const char* param;
    const char* value;
    int status;
    const char* log;     // before the save line
    const char* stored;  // the row's text afterwards (when the status is 0)
};

TEST(SetCommand, TypesTheValueKeyByKeyAndSavesOnlyWhatTheWindowWouldStore) {
    const SetCase cases[] = {
        {"KTP6190/Limits", "Percent", "75", 0, "Percent: range 1 to 100\r\n", "75"},
        {"KTP6190/Limits", "Percent", "150", 1,
         "Percent: range 1 to 100\r\nPercent: Max. input data is 100\r\n", nullptr},
        // A key the field does not take refuses the value rather than storing "73".
        {"KTP6190/Limits", "Percent", "7a3", 1,
         "Percent: range 1 to 100\r\nPercent: only the digits 0-9 can be typed here\r\n", nullptr},
        // An empty value deletes the old text; the commit tests it as 0.
        {"KTP6190/Limits", "Percent", "", 1,
         "Percent: range 1 to 100\r\nPercent: Min. input data is 1\r\n", nullptr},
        // Typing "05" leaves "0" in the box before the second key: below the minimum.
        {"KTP6190/Limits", "Percent", "05", 1,
         "Percent: range 1 to 100\r\nInput data must great than 0x1\r\n", nullptr},
        // Capitals are typed as with Caps Lock and stored as given.
        {"KTP6190/Limits", "Byte", "0xFF", 0, "Byte: Range 0x00 to 0xFF\r\n", "0xFF"},
        {"KTP6190/Limits", "Byte", "0x100", 1,
         "Byte: Range 0x00 to 0xFF\r\nByte: Max. input data is 255\r\n", nullptr},
        {"KTP6190/Limits", "Word", "0x80000000", 1,
         "Word: Range 0x0 to 0xFFFFFFFF\r\nWord: Min. input data is 0\r\n", nullptr},
        {"KTP6190/Limits", "Speed", "Turbo", 0, "", "Turbo"},
        {"KTP6190/Limits", "Speed", "0", 0, "", "Slow"},
        {"KTP6190/Limits", "Speed", "Fast", 0, "", "Fast"},  // already stored: no change
        {"KTP6190/Limits", "Speed", "Warp", 1, "", nullptr},
        {"KTP6190/Vendor String", "Vendor", "My Vendor Inc.!", 0,
         "Vendor: Length small than 0x20\r\n", "My Vendor Inc.!"},
        // The command line is UTF-8; the project holds Latin-1, as the window enters it.
        {"KTP6190/Vendor String", "Vendor", "Caf\xc3\xa9", 0, "Vendor: Length small than 0x20\r\n",
         "Caf\xe9"},
        {"KTP6190/Vendor String", "Vendor", "5 \xe2\x82\xac", 1,
         "Character U+20AC refused: only Latin-1 characters can be entered\r\n", nullptr},
        {"KTP6190/Vendor String", "Vendor", "0123456789012345678901234567890123", 1,
         "Vendor: Length small than 0x20\r\nLength must small than 32\r\n", nullptr},
        // The project file's separators cannot be typed: the value would reopen cut.
        {"KTP6190/Vendor String", "Vendor", "ACME, Inc.", 1,
         "Vendor: Length small than 0x20\r\nVendor: a value cannot hold ',', '{', '}' or a line "
         "end\r\n",
         nullptr},
        {"KTP6190/Vendor String", "Vendor", "{x}", 1,
         "Vendor: Length small than 0x20\r\nVendor: a value cannot hold ',', '{', '}' or a line "
         "end\r\n",
         nullptr},
        {"KTP6190/Vendor String", "Vendor", " ACME", 1,
         "Vendor: Length small than 0x20\r\nVendor: a value cannot begin with a space\r\n",
         nullptr},
        // A name that holds "/" is matched whole.
        {"KTP6190/Rx/Tx", "Direction", "3", 0, "Direction: range 0 to 3\r\n", "3"},
        {"KTP6190/Discover Identity/ID Header", "Vendor ID", "1d5c", 0,
         "Vendor ID: Range 0x0000 to 0xFFFF\r\n", "1d5c"},
        {"KTP6190/No Such", "Percent", "5", 1, "", nullptr},
        {"KTP6190/Limits", "No Such", "5", 1, "", nullptr},
    };
    for (const SetCase& c : cases) {
        SetProject f;
        const std::string args = std::string("p.xml --command '") + c.command + "' --param '" +
                                 c.param + "' --value '" + c.value + "' -o out.xml";
        EXPECT_EQ(f.Set(args), c.status) << args << "\n" << f.err;
        if (c.status == 0) {
            EXPECT_EQ(f.out, c.log + f.Saved("out.xml")) << args;
            EXPECT_EQ(f.ValueIn("out.xml", c.command, c.param), c.stored) << args;
        } else {
            EXPECT_EQ(f.out, c.log) << args;
            EXPECT_FALSE(std::filesystem::exists(f.dir / "out.xml")) << args;
            EXPECT_FALSE(f.err.empty()) << args;
        }
        EXPECT_EQ(ReadFile(f.dir / "p.xml"), f.original) << args;
    }
}

TEST(SetCommand, SavesInPlaceAndNamesItemsByRecordIndex) {
    SetProject f;
    const int limits = f.page.tree.Data(f.Item("KTP6190/Limits"));
    EXPECT_EQ(f.Set("p.xml --command '#" + std::to_string(limits) + "' --param '#1' --value 0x20"),
              0)
        << f.err;
    EXPECT_EQ(f.out, "Byte: Range 0x00 to 0xFF\r\n" + f.Saved("p.xml"));
    EXPECT_EQ(f.ValueIn("p.xml", "KTP6190/Limits", "Byte"), "0x20");
}

TEST(SetCommand, OptionChoicesReshapeTheTreeOrAreRefused) {
    SetProject f;
    const char* header = "--command 'KTP6190/Discover Identity/ID Header' ";
    EXPECT_EQ(f.Set(std::string("p.xml ") + header + "--param 'DFP Product Type' --value AMC"), 0)
        << f.err;
    EXPECT_EQ(f.out, "DFP Product type change.\r\n" + f.Saved("p.xml"));
    EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), "ID Header,Cert Stat,Product");
    EXPECT_TRUE(OpenProject(f.page, f.dir / "p.xml"));
    EXPECT_EQ(f.ChildNames("KTP6190/Discover Identity"), "ID Header,Cert Stat,Product,AMC VDO");

    const std::string saved = ReadFile(f.dir / "p.xml");
    EXPECT_EQ(f.Set(std::string("p.xml ") + header + "--param 'UFP Product Type' --value 5"), 1);
    EXPECT_EQ(f.out, "DFP already selected one VDO, pls. unselect it first\r\n");
    EXPECT_EQ(ReadFile(f.dir / "p.xml"), saved);

    // The box opens on the stored choice, so the default can be chosen back, and choosing the
    // stored entry again changes nothing and leaves the file as it is.
    EXPECT_EQ(f.Set(std::string("p.xml ") + header + "--param 'DFP Product Type' --value 0"), 0);
    EXPECT_EQ(f.out, "DFP Product type change.\r\n" + f.Saved("p.xml"));
    const std::string back = ReadFile(f.dir / "p.xml");
    EXPECT_EQ(f.Set(std::string("p.xml ") + header + "--param 'DFP Product Type' --value 0"), 0);
    EXPECT_EQ(f.out, "");
    EXPECT_NE(f.err.find("nothing changed"), std::string::npos) << f.err;
    EXPECT_EQ(ReadFile(f.dir / "p.xml"), back);
}

TEST(SetCommand, AWrongCommandLineIsAUsageError) {
    SetProject f;
    EXPECT_EQ(f.Set("p.xml --command KTP6190/Limits --param Percent"), 2);
    EXPECT_EQ(f.Set("--command KTP6190/Limits --param Percent --value 5"), 2);
    EXPECT_EQ(f.Set("p.xml --command KTP6190/Limits --param Percent --value 5 --bogus"), 2);
    EXPECT_EQ(f.Set("missing.xml --command KTP6190/Limits --param Percent --value 5"), 1);
    EXPECT_EQ(ReadFile(f.dir / "p.xml"), f.original);
}

}  // namespace
}  // namespace ktp::test
