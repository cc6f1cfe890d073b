// SPDX-License-Identifier: Apache-2.0
// The field conversions against the published meanings: units of 50 mV, 10 mA and 250 mW,
// identifiers as decimal values, the VIF's enumerations, and the inverted flags.
#include <gtest/gtest.h>

#include <array>

#include "vif/VifFields.h"
#include "vif/VifFixture.h"

namespace ktp::test {
namespace {

const VifField& PdoField(int identifier, int subIndex, std::string_view element) {
    for (const VifField& field : VifPdoFields(identifier, subIndex)) {
        if (field.element == element)
            return field;
    }
    ADD_FAILURE() << "no PDO field " << element;
    return VifPdoFields(0x00, 1).front();
}

struct Conversion {
    const char* what;
    const VifField& field;
    const char* stored;  // as the project stores it
    const char* value;   // the VIF's value attribute
    const char* text;    // the VIF's readable text
};

TEST(VifFieldsTest, ProjectValuesBecomeTheVifsUnitsAndEnumerationsAndComeBack) {
    const Conversion cases[] = {
        {"5 V in 50 mV", PdoField(0x00, 1, "Src_PDO_Voltage"), "5000", "100", "5000 mV"},
        {"20 V maximum of a battery", PdoField(0x00, 2, "Src_PDO_Max_Voltage"), "20000", "400",
         "20000 mV"},
        {"3 A in 10 mA", PdoField(0x00, 1, "Src_PDO_Max_Current"), "3000", "300", "3000 mA"},
        {"1.5 A sink current", PdoField(0x01, 1, "Snk_PDO_Op_Current"), "1500", "150", "1500 mA"},
        {"60 W in 250 mW", PdoField(0x01, 2, "Snk_PDO_Op_Power"), "60000", "240", "60000 mW"},
        {"peak current 100%", PdoField(0x00, 1, "Src_PDO_Peak_Current"), "0", "0", "100% IOC"},
        {"sink role", ComponentField("PD_Port_Type", 0x07, 0), "0", "0", "Consumer Only"},
        {"source role", ComponentField("PD_Port_Type", 0x07, 0), "1", "3", "Provider Only"},
        {"dual role", ComponentField("PD_Port_Type", 0x07, 0), "2", "4", "DRP"},
        {"sink state machine", ComponentField("Type_C_State_Machine", 0x07, 0), "0", "1", "SNK"},
        {"source state machine", ComponentField("Type_C_State_Machine", 0x07, 0), "1", "0", "SRC"},
        {"vendor ID as decimal", ComponentField("USB_VID_SOP", 0x02, 1), "0x1D5C", "7516", "1D5C"},
        {"XID as decimal", ComponentField("XID_SOP", 0x02, 2), "0x00001234", "4660", "00001234"},
        {"bcdDevice", ComponentField("bcdDevice_SOP", 0x02, 3), "0x0100", "256", "0100"},
        {"AMA product type", ComponentField("Product_Type_UFP_SOP", 0x02, 1), "5", "5",
         "Alternate Mode Adapter (AMA)"},
        {"AMC product type", ComponentField("Product_Type_DFP_SOP", 0x02, 1), "4", "4",
         "Alternate Mode Controller (AMC)"},
        {"VBUS required is bit 3 set", ComponentField("AMA_VBUS_Reqd", 0x02, 4), "1", "true",
         "YES"},
        {"VBUS not required", ComponentField("AMA_VBUS_Reqd", 0x02, 4), "0", "false", "NO"},
        {"VCONN power 1.5 W", ComponentField("AMA_VCONN_Power", 0x02, 4), "1", "1", "1.5W"},
        {"AMA billboard only", ComponentField("AMA_Superspeed_Support", 0x02, 4), "3", "3",
         "USB 2.0 billboard only"},
        {"USB Suspend Supported set: may not be cleared",
         ComponentField("USB_Suspend_May_Be_Cleared", 0x00, 1), "1", "false", "NO"},
        {"fast role swap 1.5 A",
         ComponentField("FR_Swap_Reqd_Type_C_Current_As_Initial_Source", 0x01, 1), "2", "2",
         "1.5A @ 5V"},
        {"SBUs supported is the bit's 0", ComponentField("SBU_Supported", 0x0B, 6), "0", "true",
         "YES"},
        {"cable latency about 1 m", ComponentField("Cable_Latency", 0x0B, 5), "1", "1",
         "<10ns (~1m)"},
        {"cable 5 A", ComponentField("Cable_VBUS_Current", 0x0B, 5), "2", "2", "5A"},
        {"captive plug", ComponentField("Type_C_To_Type_C_Capt_Vdm_V2", 0x0B, 5), "3", "3",
         "Captive"},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.what);
        const auto vif = ToVif(c.field, c.stored);
        ASSERT_TRUE(vif);
        EXPECT_EQ(vif->value, c.value);
        EXPECT_EQ(vif->text, c.text);
        EXPECT_TRUE(vif->exactly);
        std::string why;
        EXPECT_EQ(FromVif(c.field, c.value, c.stored, why), c.stored);
        EXPECT_EQ(why, "");
    }
}

TEST(VifFieldsTest, WhatTheVifCannotHoldIsSaidNotCut) {
    // 5010 mV is no whole number of 50 mV: the value is marked inexact, not passed as exact.
    const auto voltage = ToVif(PdoField(0x00, 1, "Src_PDO_Voltage"), "5010");
    ASSERT_TRUE(voltage);
    EXPECT_EQ(voltage->value, "100");
    EXPECT_FALSE(voltage->exactly);
    // A PD 2.0 cable type in a port's UFP product type has no VIF value.
    EXPECT_FALSE(ToVif(ComponentField("Product_Type_UFP_SOP", 0x02, 1), "4"));
    EXPECT_FALSE(ToVif(ComponentField("Data_Capable_As_USB_Host_SOP", 0x02, 1), "2"));
}

struct BadValue {
    const VifField& field;
    const char* value;
    const char* why;
};

TEST(VifFieldsTest, VifValuesTheProjectCannotTakeAreRefusedWithTheReason) {
    const BadValue cases[] = {
        {PdoField(0x00, 1, "Src_PDO_Voltage"), "1O0", "not a decimal number"},
        {PdoField(0x00, 1, "Src_PDO_Voltage"), "-100", "not a decimal number"},
        {PdoField(0x00, 1, "Src_PDO_Voltage"), "", "not a decimal number"},
        {PdoField(0x00, 1, "Src_PDO_Voltage"), "4294967296", "not a decimal number"},
        {PdoField(0x00, 1, "Src_PDO_Voltage"), "100000000", "too large"},
        {ComponentField("PD_Port_Type", 0x07, 0), "1", "not a value of this field"},
        {ComponentField("AMA_VCONN_Power", 0x02, 4), "7", "not a value of this field"},
        {ComponentField("AMA_VCONN_Reqd", 0x02, 4), "YES", "not true or false"},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(std::string(c.field.element) + " = " + c.value);
        std::string why;
        EXPECT_FALSE(FromVif(c.field, c.value, "0", why));
        EXPECT_EQ(why, c.why);
    }
    // A new hexadecimal text keeps the stored text's width.
    std::string why;
    EXPECT_EQ(FromVif(ComponentField("USB_VID_SOP", 0x02, 1), "255", "0x0000", why), "0x00FF");
    EXPECT_EQ(FromVif(ComponentField("AMA_HW_Vers", 0x02, 4), "10", "0x1", why), "0xA");
}

TEST(VifFieldsTest, DisplayPortModeRowsAreTheDiscoverModesVdoBits) {
    // The KTP6190 example: DFP_D and UFP_D, DP v1.3, receptacle, DFP_D C D E, UFP_D C D.
    const std::array<uint32_t, kDisplayPortModeRows> example = {3, 1, 0, 1, 0, 0, 0, 1,
                                                                1, 1, 0, 0, 0, 1, 1, 0};
    int tooWide = -1;
    EXPECT_EQ(DisplayPortModeVdo(example, tooWide), 0x000C1C47u);

    // A published DisplayPort adapter's mode: UFP_D, DP v1.3, receptacle, UFP_D C and D.
    std::array<uint32_t, kDisplayPortModeRows> rows{};
    uint32_t unheld = 0;
    DisplayPortModeRows(0x000C0045, rows, unheld);
    const std::array<uint32_t, kDisplayPortModeRows> adapter = {1, 1, 0, 1, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 1, 1, 0};
    EXPECT_EQ(rows, adapter);
    EXPECT_EQ(unheld, 0u);
    DisplayPortModeRows(0xFF000030, rows, unheld);
    EXPECT_EQ(unheld, 0xFF000030u);  // reserved bits and signalling the rows do not hold

    auto wide = example;
    wide[0] = 4;
    EXPECT_FALSE(DisplayPortModeVdo(wide, tooWide));
    EXPECT_EQ(tooWide, 0);
}

}  // namespace
}  // namespace ktp::test
