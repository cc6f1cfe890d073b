// SPDX-License-Identifier: Apache-2.0
#include "vif/VifSettings.h"

#include <algorithm>

namespace ktp {

namespace {

// Each choice table pairs a value with its text. In every table here, both numbers of an entry are
// equal, and the values run from 0 upward with no gap. The BC_1_2_Support row in kSettings carries
// 0 and 3, which are the first and last values of this table, so the two must change together.
constexpr VifChoice kBc12Support[] = {
    {0, 0, "None"}, {1, 1, "Portable Device"}, {2, 2, "Charging Port"}, {3, 3, "Both"}};
// This table has four values, 0 to 3, matching the 0 and 3 of the Power_Interruption_Available
// row, which applies to sources only. The long last text is split into two adjacent literals,
// which the compiler joins into one string.
constexpr VifChoice kPowerInterruption[] = {{0, 0, "No Interruption Possible"},
                                            {1, 1, "Interruption Due To VBUS Overload"},
                                            {2, 2, "Interruption Due To Power Budget"},
                                            {3, 3,
                                             "Interruption Due To VBUS Overload And Power "
                                             "Budget"}};
// This table has three values, 0 to 2. Only Type_C_Power_Source uses it, and its row carries 0 and
// 2.
constexpr VifChoice kPowerSource[] = {
    {0, 0, "Externally Powered"}, {1, 1, "UFP-powered"}, {2, 2, "Both"}};
// Host_Speed and Device_Speed both use this table, and both rows carry 0 and 4. Adding, removing
// or reordering an entry here changes the text of both settings at once.
constexpr VifChoice kUsbSpeed[] = {{0, 0, "USB 2"},
                                   {1, 1, "USB 3.2 Gen 1x1"},
                                   {2, 2, "USB 3.2 Gen 2x1"},
                                   {3, 3, "USB 3.2 Gen 1x2"},
                                   {4, 4, "USB 3.2 Gen 2x2"}};
// This table has two values, 0 and 1, matching the Port_Source_Power_Type row, which applies to
// sources only.
constexpr VifChoice kSourcePowerType[] = {{0, 0, "Assured"}, {1, 1, "Shared"}};

using R = VifRole;
// A port is taken to be a plain, externally powered product port without batteries, BC 1.2,
// debug accessory modes or optional PD messages; each such guess is named when written.
constexpr VifSetting kSettings[] = {
    {"Port_Battery_Powered", R::kPort, true, 0, 1},
    {"BC_1_2_Support", R::kPort, false, 0, 3, kBc12Support},
    {"PD_Spec_Revision_Minor", R::kPort, false, 0, 9},
    {"PD_Spec_Version_Major", R::kPort, false, 1, 9},
    {"PD_Spec_Version_Minor", R::kPort, false, 0, 9},
    {"SOP_PP_Capable", R::kPort, true, 0, 1},
    {"SOP_P_Debug_Capable", R::kPort, true, 0, 1},
    {"SOP_PP_Debug_Capable", R::kPort, true, 0, 1},
    {"Manufacturer_Info_Supported_Port", R::kPort, true, 0, 1},
    {"Attempts_Discov_SOP", R::kPort, true, 1, 1},
    {"Power_Interruption_Available", R::kSource, false, 0, 3, kPowerInterruption},
    {"Data_Reset_Supported", R::kPort, true, 0, 1},
    {"Chunking_Implemented_SOP", R::kPort, true, 1, 1},
    {"Unchunked_Extended_Messages_Supported", R::kPort, true, 0, 1},
    {"Security_Msgs_Supported_SOP", R::kPort, true, 0, 1},
    {"Num_Fixed_Batteries", R::kPort, false, 0, 4},
    {"Num_Swappable_Battery_Slots", R::kPort, false, 0, 4},
    {"Type_C_Supports_VCONN_Powered_Accessory", R::kPort, true, 0, 1},
    {"Type_C_Is_VCONN_Powered_Accessory", R::kPort, true, 0, 1},
    {"Type_C_Is_Debug_Target_SRC", R::kSource, true, 0, 1},
    {"Type_C_Is_Debug_Target_SNK", R::kSink, true, 0, 1},
    {"Captive_Cable", R::kPort, true, 0, 1},
    {"Type_C_Port_On_Hub", R::kPort, true, 0, 1},
    {"Type_C_Power_Source", R::kPort, false, 0, 2, kPowerSource},
    {"Host_Speed", R::kHost, false, 0, 4, kUsbSpeed},
    {"Host_Contains_Captive_Retimer", R::kHost, true, 0, 1},
    {"Host_Is_Embedded", R::kHost, true, 0, 1},
    {"Device_Speed", R::kDevice, false, 0, 4, kUsbSpeed},
    {"Device_Contains_Captive_Retimer", R::kDevice, true, 0, 1},
    {"Sends_Pings", R::kSource, true, 0, 1},
    {"Requests_PR_Swap_As_Src", R::kDualRole, true, 0, 1},
    {"Requests_PR_Swap_As_Snk", R::kDualRole, true, 0, 1},
    {"FR_Swap_Supported_As_Initial_Sink", R::kDualRole, true, 0, 1},
    {"Master_Port", R::kPort, true, 0, 1},
    {"PD_OC_Protection", R::kSource, true, 0, 1},
    {"No_USB_Suspend_May_Be_Set", R::kSink, true, 0, 1},
    {"GiveBack_May_Be_Set", R::kSink, true, 0, 1},
    {"Product_Total_Source_Power_mW", R::kSource, false, 0, 0xFFFFFFFF},
    {"Port_Source_Power_Type", R::kSource, false, 0, 1, kSourcePowerType},
    {"Manufacturer_Info_Supported", R::kCable, true, 0, 1},
    {"Chunking_Implemented", R::kCable, true, 1, 1},
    {"Security_Msgs_Supported", R::kCable, true, 0, 1},
};

// The component's fields as the VIF editor orders them.
constexpr std::string_view kOrder[] = {
    "Port_Label",
    "Connector_Type",
    "USB4_Supported",
    "USB_PD_Support",
    "PD_Port_Type",
    "Type_C_State_Machine",
    "Port_Battery_Powered",
    "BC_1_2_Support",
    "PD_Spec_Revision_Major",
    "PD_Spec_Revision_Minor",
    "PD_Spec_Version_Major",
    "PD_Spec_Version_Minor",
    "PD_Specification_Revision",
    "SOP_Capable",
    "SOP_P_Capable",
    "SOP_PP_Capable",
    "SOP_P_Debug_Capable",
    "SOP_PP_Debug_Capable",
    "Manufacturer_Info_Supported_Port",
    "Manufacturer_Info_VID_Port",
    "Manufacturer_Info_PID_Port",
    "USB_Comms_Capable",
    "DR_Swap_To_DFP_Supported",
    "DR_Swap_To_UFP_Supported",
    "Unconstrained_Power",
    "VCONN_Swap_To_On_Supported",
    "VCONN_Swap_To_Off_Supported",
    "Responds_To_Discov_SOP_UFP",
    "Responds_To_Discov_SOP_DFP",
    "Attempts_Discov_SOP",
    "Power_Interruption_Available",
    "Data_Reset_Supported",
    "Enter_USB_Supported",
    "Chunking_Implemented_SOP",
    "Unchunked_Extended_Messages_Supported",
    "Security_Msgs_Supported_SOP",
    "Num_Fixed_Batteries",
    "Num_Swappable_Battery_Slots",
    "ID_Header_Connector_Type_SOP",
    "Type_C_Can_Act_As_Host",
    "Type_C_Can_Act_As_Device",
    "Type_C_Implements_Try_SRC",
    "Type_C_Implements_Try_SNK",
    "Type_C_Supports_Audio_Accessory",
    "Type_C_Supports_VCONN_Powered_Accessory",
    "Type_C_Is_VCONN_Powered_Accessory",
    "Type_C_Is_Debug_Target_SRC",
    "Type_C_Is_Debug_Target_SNK",
    "Captive_Cable",
    "Captive_Cable_Is_eMarked",
    "RP_Value",
    "Type_C_Port_On_Hub",
    "Type_C_Power_Source",
    "Type_C_Sources_VCONN",
    "Type_C_Is_Alt_Mode_Controller",
    "Type_C_Is_Alt_Mode_Adapter",
    "Host_Supports_USB_Data",
    "Host_Speed",
    "Host_Contains_Captive_Retimer",
    "Host_Truncates_DP_For_tDHPResponse",
    "Host_Is_Embedded",
    "Host_Suspend_Supported",
    "Is_DFP_On_Hub",
    "Hub_Port_Number",
    "Device_Supports_USB_Data",
    "Device_Speed",
    "Device_Contains_Captive_Retimer",
    "Device_Truncates_DP_For_tDHPResponse",
    "BC_1_2_Charging_Port_Type",
    "PD_Power_As_Source",
    "EPR_Supported_As_Src",
    "USB_Suspend_May_Be_Cleared",
    "Sends_Pings",
    "Accepts_PR_Swap_As_Src",
    "Accepts_PR_Swap_As_Snk",
    "Requests_PR_Swap_As_Src",
    "Requests_PR_Swap_As_Snk",
    "FR_Swap_Supported_As_Initial_Sink",
    "FR_Swap_Type_C_Current_Capability_As_Initial_Sink",
    "FR_Swap_Reqd_Type_C_Current_As_Initial_Source",
    "Master_Port",
    "Num_Src_PDOs",
    "SrcPdoList",
    "PD_OC_Protection",
    "PD_OCP_Method",
    "PD_Power_As_Sink",
    "EPR_Supported_As_Snk",
    "No_USB_Suspend_May_Be_Set",
    "GiveBack_May_Be_Set",
    "Higher_Capability_Set",
    "Num_Snk_PDOs",
    "SnkPdoList",
    "XID_SOP",
    "Data_Capable_As_USB_Host_SOP",
    "Data_Capable_As_USB_Device_SOP",
    "Product_Type_UFP_SOP",
    "Product_Type_DFP_SOP",
    "DFP_VDO_Port_Number",
    "Modal_Operation_Supported_SOP",
    "USB_VID_SOP",
    "PID_SOP",
    "bcdDevice_SOP",
    "SVID_Fixed_SOP",
    "Num_SVIDs_Min_SOP",
    "Num_SVIDs_Max_SOP",
    "SOPSVIDList",
    "AMA_HW_Vers",
    "AMA_FW_Vers",
    "AMA_VCONN_Reqd",
    "AMA_VCONN_Power",
    "AMA_VBUS_Reqd",
    "AMA_Superspeed_Support",
    "Product_Total_Source_Power_mW",
    "Port_Source_Power_Type",
    "Port_Source_Power_Gang",
    "Port_Source_Power_Gang_Max_Power",
    "XID",
    "Data_Capable_As_USB_Host",
    "Data_Capable_As_USB_Device",
    "Product_Type",
    "Modal_Operation_Supported",
    "USB_VID",
    "PID",
    "bcdDevice",
    "Cable_HW_Vers",
    "Cable_FW_Vers",
    "Type_C_To_Type_A_B_C",
    "Type_C_To_Type_C_Capt_Vdm_V2",
    "EPR_Mode_Capable",
    "Cable_Latency",
    "Cable_Termination_Type",
    "VBUS_Through_Cable",
    "Cable_VBUS_Current",
    "Cable_Superspeed_Support",
    "Cable_USB_Highest_Speed",
    "Max_VBUS_Voltage_Vdm_V2",
    "Manufacturer_Info_Supported",
    "Manufacturer_Info_VID",
    "Manufacturer_Info_PID",
    "Chunking_Implemented",
    "Security_Msgs_Supported",
    "ID_Header_Connector_Type",
    "SVID_Fixed",
    "Cable_Num_SVIDs_Min",
    "Cable_Num_SVIDs_Max",
    "CableSVIDList",
    "SBU_Supported",
    "SBU_Type",
    "Active_Cable_Max_Operating_Temp",
    "Active_Cable_Shutdown_Temp",
    "Active_Cable_U3_CLd_Power",
    "Active_Cable_U3_U0_Trans_Mode",
    "Active_Cable_Physical_Connection",
    "Active_Cable_Active_Element",
    "Active_Cable_USB4_Support",
    "Active_Cable_USB2_Hub_Hops_Consumed",
    "Active_Cable_USB2_Supported",
    "Active_Cable_USB32_Supported",
    "Active_Cable_USB_Lanes",
    "Active_Cable_Optically_Isolated",
    "Active_Cable_USB_Gen",
};

}  // namespace

// The span views the static table, so it stays valid for the whole program. It shows the rows in
// the order written above and gives callers read-only access.
std::span<const VifSetting> VifSettings() {
    return kSettings;
}

// Finds a row by linear search over kSettings, comparing exact, case-sensitive names and returning
// the first match. A miss scans the whole table. Names that appear only in kOrder, such as
// Port_Label or SrcPdoList, have no row and give nullptr, so callers must check the result. A
// returned pointer refers to static storage and never dangles.
const VifSetting* FindVifSetting(std::string_view element) {
    for (const VifSetting& setting : kSettings) {
        if (setting.element == element)
            return &setting;
    }
    return nullptr;
}

// Boolean rows ignore any choice table: a value of 0 gives NO, and any other value, such as 2,
// gives YES. Every other row goes to ChoiceText with its own choices member. Rows written without
// a table, such as Num_Fixed_Batteries or PD_Spec_Version_Major, pass whatever default that member
// holds.
std::string_view VifSettingText(const VifSetting& setting, uint32_t value) {
    if (setting.boolean)
        return value != 0 ? "YES" : "NO";
    return ChoiceText(setting.choices, value);
}

// Returns the editor's order for a component's fields. Unlike kSettings, this list also names
// fields that have no setting row here, such as the PDO lists, SVID lists, identity fields and
// cable fields.
std::span<const std::string_view> VifComponentOrder() {
    return kOrder;
}

// Gives the position of `element` in kOrder, found by linear search with an exact, case-sensitive
// comparison. A name that is not in the list gives kOrder's size, one past the last rank. Sorting
// by this rank therefore places every unknown field after all known ones. Those unknown fields all
// share one rank, so the sort itself decides their relative order.
size_t VifComponentRank(std::string_view element) {
    return static_cast<size_t>(std::find(std::begin(kOrder), std::end(kOrder), element) -
                               std::begin(kOrder));
}

}  // namespace ktp
