// SPDX-License-Identifier: Apache-2.0
// ktpcli vif and vif-import, in process: the options and vif.ini, and bad input that fails with
// one line and writes nothing.
#include "cli/CliFixture.h"
#include "vif/VifSettings.h"

namespace ktp::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own copies of the Files directory and the KTP6190 example in the fixture's
// directory, so the commands below can name them by relative path and write their output next to
// them.
struct CliVifTest : CliFixture {
    CliVifTest() {
        fs::copy(SourceFile("Files"), dir / "Files", fs::copy_options::recursive);
        fs::copy(SourceFile("examples/KTP6190.xml"), dir / "KTP6190.xml");
    }
};

TEST_F(CliVifTest, OptionsAndVifIniFillTheVifAndItImportsBack) {
    // Every field no project holds said too, so that nothing is guessed.
    std::string ini = "Model_Part_Number = Board 7\nTID = 99\nVendor_Name = Ini\n";
    // Each VIF setting is given its fallback value in vif.ini, so no field is left for the command
    // to fill on its own; the three lines before the loop give the values the test checks later.
    for (const VifSetting& setting : VifSettings())
        ini += std::string(setting.element) + " = " + std::to_string(setting.fallback) + "\n";
    WriteFile(dir / "vif.ini", ini);
    // vif.ini says Vendor_Name = Ini, but the written file must hold ACME Tools, so an option on
    // the command line wins over the same field in vif.ini.
    ASSERT_EQ(Run("vif KTP6190.xml -o port.xml --vendor-name 'ACME Tools' --product-revision B "
                  "--certification-type 1"),
              0)
        << err;
    // Standard output is a single line, ended with CR LF rather than a bare LF.
    EXPECT_EQ(out, "VIF written to: " + (dir / "port.xml").string() + "\r\n");
    const std::string xml = ReadFile(dir / "port.xml");
    for (const char* line :
         {"<vif:Vendor_Name>ACME Tools</vif:Vendor_Name>",
          "<vif:Model_Part_Number>Board 7</vif:Model_Part_Number>",
          "<vif:Product_Revision>B</vif:Product_Revision>", "<vif:TID>99</vif:TID>",
          "<vif:Certification_Type value=\"1\">Reference Platform</vif:Certification_Type>"}) {
        // The offending line is streamed with a failure, so the message names the element that is
        // missing.
        EXPECT_NE(xml.find(line), std::string::npos) << line;
    }

    // The written VIF is imported back into a new KTP6190 project; comparing the show output of
    // both projects below checks that the round trip keeps everything show prints.
    ASSERT_EQ(Run("vif-import port.xml --model KTP6190 -o back.xml"), 0) << err;
    EXPECT_NE(out.find("VIF port.xml imported into a new KTP6190 project\r\n"), std::string::npos);
    ASSERT_EQ(Run("show KTP6190.xml"), 0);
    const std::string original = out;
    ASSERT_EQ(Run("show back.xml"), 0);
    EXPECT_EQ(out, original);
}

TEST_F(CliVifTest, BadInputFailsWithOneLineAndWritesNothing) {
    // Name = value text has no document element, so the XML parser stops at its end, byte 19.
    WriteFile(dir / "text.xml", "Vendor_Name = ACME\n");
    // Each reference to b expands into ten copies of a; the import must refuse the file because it
    // has a document type declaration, before any entity is read.
    WriteFile(dir / "laughs.xml",
              "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
              "<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\">&b;</vif:VIF>");
    // The file is 1024 * 1024 + 1 = 1048577 bytes, one byte over the size limit.
    WriteFile(dir / "big.xml", std::string(1024 * 1024 + 1, '\n'));
    // One command line with its expected exit status and the exact standard output and standard
    // error it must produce.
    struct Case {
        const char* args;
        int status;
        const char* out;
        const char* err;
    };
    // A bad option value exits with 2, every other failure with 1; vif-import writes its reason to
    // standard output with CR LF and a one-line pointer to the log on standard error.
    const Case cases[] = {
        {"vif missing.xml -o new.xml", 1, "", "ktpcli: cannot read project file 'missing.xml'\n"},
        {"vif KTP6190.xml -o new.xml --certification-type 9", 2, "",
         "ktpcli: Certification_Type takes 0 (End Product), 1 (Reference Platform) or 2 "
         "(Silicon), not '9'\n"},
        {"vif-import missing.xml --model KTP6190 -o new.xml", 1,
         "VIF missing.xml refused: file not found\r\n",
         "ktpcli: 'missing.xml' was not imported; see the log\n"},
        {"vif-import text.xml --model KTP6190 -o new.xml", 1,
         "VIF text.xml refused: it is not XML (No document element found at byte 19)\r\n",
         "ktpcli: 'text.xml' was not imported; see the log\n"},
        {"vif-import laughs.xml --model KTP6190 -o new.xml", 1,
         "VIF laughs.xml refused: it holds a document type declaration (entities are not "
         "read)\r\n",
         "ktpcli: 'laughs.xml' was not imported; see the log\n"},
        {"vif-import big.xml --model KTP6190 -o new.xml", 1,
         "VIF big.xml refused: it is larger than 1048576 bytes\r\n",
         "ktpcli: 'big.xml' was not imported; see the log\n"},
        {"vif-import KTP6190.xml --model KTP9999 -o new.xml", 1, "",
         "ktpcli: unknown model 'KTP9999' (KTP6190, KTP5281, KTP5263 or KTP5265)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        // None of the failing commands may leave new.xml behind, not even a partial file.
        EXPECT_FALSE(fs::exists(dir / "new.xml"));
    }
}

}  // namespace
}  // namespace ktp::test
