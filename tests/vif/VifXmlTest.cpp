// SPDX-License-Identifier: Apache-2.0
// The VIF's XML: what the writer makes reads back the same, texts are escaped and UTF-8, and
// the reader refuses what is not a VIF, and hostile XML, quickly and with a reason.
#include <gtest/gtest.h>

#include "vif/VifXml.h"

namespace ktp::test {
namespace {

constexpr const char* kHead = "<?xml version=\"1.0\"?>\n";

std::string Vif(const std::string& inside) {
    return std::string(kHead) + "<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\">" +
           inside + "</vif:VIF>";
}

TEST(VifXmlTest, WrittenDocumentsReadBackWithTheirNamespaceAndEscapedTexts) {
    VifElement root{"VIF", std::nullopt, {}, {}};
    root.Add("Vendor_Name", std::nullopt, "A&B <\"Tools\"> 'Ltd'");
    // A Latin-1 byte (not UTF-8) becomes its character; a control character a space.
    root.Add("Model_Part_Number", std::nullopt,
             std::string("M\xFC"
                         "ller\x01X"));
    VifElement& component = root.Add("Component");
    component.Add("PID_SOP", "24976", "6190");
    component.Add("Num_Src_PDOs", "1");

    const std::string xml = WriteVifXml(root);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(xml.find("<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\">"),
              std::string::npos);
    EXPECT_NE(xml.find("<vif:Vendor_Name>A&amp;B &lt;\"Tools\"&gt; 'Ltd'</vif:Vendor_Name>"),
              std::string::npos);
    EXPECT_NE(xml.find("<vif:PID_SOP value=\"24976\">6190</vif:PID_SOP>"), std::string::npos);

    const VifParse parsed = ParseVifXml(xml);
    ASSERT_TRUE(parsed.root) << parsed.why;
    EXPECT_EQ(parsed.root->name, "VIF");
    EXPECT_EQ(parsed.root->Child("Vendor_Name")->text, "A&B <\"Tools\"> 'Ltd'");
    EXPECT_EQ(parsed.root->Child("Model_Part_Number")->text, "M\xC3\xBCller X");
    const VifElement* pid = parsed.root->Child("Component")->Child("PID_SOP");
    ASSERT_NE(pid, nullptr);
    EXPECT_EQ(pid->value, "24976");
    EXPECT_EQ(pid->text, "6190");
}

TEST(VifXmlTest, TheNamespaceDecidesWhatIsVifNotThePrefix) {
    // Another prefix or the default namespace is the same VIF; another namespace's elements
    // (an optional content block) are no VIF fields.
    const VifParse other =
        ParseVifXml(std::string(kHead) +
                    "<usb:VIF xmlns:usb=\"http://usb.org/VendorInfoFile.xsd\" xmlns:opt=\"urn:x\">"
                    "<usb:TID>7</usb:TID><opt:Extra>1</opt:Extra></usb:VIF>");
    ASSERT_TRUE(other.root) << other.why;
    EXPECT_EQ(other.root->Child("TID")->text, "7");
    EXPECT_EQ(other.root->children.size(), 1u);
    const VifParse plain =
        ParseVifXml("<VIF xmlns=\"http://usb.org/VendorInfoFile.xsd\"><TID>8</TID></VIF>");
    ASSERT_TRUE(plain.root) << plain.why;
    EXPECT_EQ(plain.root->Child("TID")->text, "8");
}

struct Refusal {
    const char* what;
    std::string bytes;
    const char* why;
};

TEST(VifXmlTest, WhatIsNotAVifIsRefusedWithItsReason) {
    const Refusal cases[] = {
        {"not XML", "Vendor_Name=ACME\n", "it is not XML (No document element found at byte 17)"},
        {"cut short", Vif("<vif:TID>1</vif:TID").substr(0, 90),
         "it is not XML (Start-end tags mismatch at byte 89)"},
        {"wrong root",
         std::string(kHead) + "<project xmlns=\"http://usb.org/VendorInfoFile.xsd\"/>",
         "its root element is <project>, not VIF in the namespace "
         "http://usb.org/VendorInfoFile.xsd"},
        {"wrong namespace", "<vif:VIF xmlns:vif=\"http://example.com/vif\"/>",
         "its root element is <vif:VIF>, not VIF in the namespace "
         "http://usb.org/VendorInfoFile.xsd"},
        {"no namespace", "<VIF/>",
         "its root element is <VIF>, not VIF in the namespace http://usb.org/VendorInfoFile.xsd"},
        {"over 1 MB", std::string(1024 * 1024 + 1, ' '),
         "it has 1048577 bytes, more than the 1048576 a VIF may have"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const VifParse parsed = ParseVifXml(c.bytes);
        EXPECT_FALSE(parsed.root);
        EXPECT_EQ(parsed.why, c.why);
    }
}

// Each is refused before the parser could expand an entity, open a file or recurse.
TEST(VifXmlTest, HostileXmlIsRefusedAndReadsNothingOutside) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">\n";
    }
    laughs +=
        "]>\n<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\">"
        "<vif:TID>&lol9;</vif:TID></vif:VIF>";
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE vif [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
        "<vif:VIF xmlns:vif=\"http://usb.org/VendorInfoFile.xsd\"><vif:TID>&x;</vif:TID>"
        "</vif:VIF>";
    std::string nested;
    for (int i = 0; i < 10000; ++i)
        nested += "<vif:Component>";
    for (int i = 0; i < 10000; ++i)
        nested += "</vif:Component>";
    std::string wide;
    for (int i = 0; i < 20001; ++i)
        wide += "<vif:TID/>";
    const Refusal cases[] = {
        {"billion laughs", laughs, "it holds a document type declaration (entities are not read)"},
        {"external entity", external,
         "it holds a document type declaration (entities are not read)"},
        {"lower-case declaration", "<!doctype x><vif:VIF/>",
         "it holds a document type declaration (entities are not read)"},
        {"10,000 nested elements", Vif(nested), "its elements nest deeper than 32 levels"},
        {"20,001 elements", Vif(wide), "it holds more than 20000 elements"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const VifParse parsed = ParseVifXml(c.bytes);
        EXPECT_FALSE(parsed.root);
        EXPECT_EQ(parsed.why, c.why);
    }
    // An undeclared entity reference is left as text, never looked up.
    const VifParse undeclared = ParseVifXml(Vif("<vif:TID>&x;</vif:TID>"));
    ASSERT_TRUE(undeclared.root) << undeclared.why;
    EXPECT_EQ(undeclared.root->Child("TID")->text, "&x;");
}

}  // namespace
}  // namespace ktp::test
