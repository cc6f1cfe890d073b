// SPDX-License-Identifier: Apache-2.0
// A small catalogue with one command of every kind the editor treats specially, and a page
// built from it through the Project dialog.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/ParameterList.h"
#include "config/ValueEntry.h"
#include "project/ProjectDialog.h"
#include "support/TestSupport.h"

namespace ktp::test {

inline constexpr std::string_view kEditorCatalogue = R"(Editor test catalogue
[COMMAND_LIST_START]
{Source PDO,0x00,1,0,0,0}
{Discover Identity,0x02,0,0,0,0}
{ID Header,0x02,1,1,0,0}
{Cert Stat,0x02,2,1,0,0}
{Product,0x02,3,1,0,0}
{Cable Identity,0x0B,0,0,0,0}
{Cable Header,0x0B,1,1,0,0}
{Cable Cert,0x0B,2,1,0,0}
{Cable Product,0x0B,3,1,0,0}
{Discover SVID,0x03,0,0,1,SVID0}
{Mode List,0x04,0,0,1,Mode1}
{Vendor String,0x40,0,0,0,0}
{Limits,0x20,0,0,0,0}
{DP Caps,0x08,0,0,0,0}
{Group Count,0x50,0,0,0,0}
{Rx/Tx,0x21,0,0,0,0}
[COMMAND_LIST_END]

[SEGMENT_DATA_START]
[SUB_START_00_01]
{Supply Type,0,0,0,Fixed,Battery,Variable}
{Voltage (mV),0,1,5000,0,20000}
{Max Current (mA),0,1,3000,0,5000}
[SUB_END_00_01]
[SUB_START_00_03]
{Supply Type,0,0,0,Fixed,Battery,Variable}
{Min Voltage,0,1,3300,0,20000}
{Max Voltage,0,1,21000,0,21000}
{Current,0,1,100,0,5000}
[SUB_END_00_03]
[SUB_START_02_00]
{Enable,0,0,1,Off,On}
[SUB_END_02_00]
[SUB_START_02_01]
{USB Host,0,0,0,No,Yes}
{USB Device,0,0,0,No,Yes}
{UFP Product Type,0,0,0,Undefined,PDUSB Hub,PDUSB Peripheral,Passive Cable,Active Cable,AMA}
{Modal,0,0,0,No,Yes}
{DFP Product Type,0,0,0,Undefined,PDUSB Hub,PDUSB Host,Power Brick,AMC}
{Vendor ID,0,2,0x0000,0x0000,0xFFFF}
[SUB_END_02_01]
[SUB_START_02_02]
{XID,0,2,0x0,0x0,0xFFFFFFFF}
[SUB_END_02_02]
[SUB_START_02_03]
{Product ID,0,2,0x0,0x0,0xFFFF}
[SUB_END_02_03]
[SUB_START_02_04]
{HW Version,0,2,0x1,0x0,0xF}
[SUB_END_02_04]
[SUB_START_02_05]
{Cable Latency,0,1,1,1,8}
[SUB_END_02_05]
[SUB_START_02_06]
{Cable Termination,0,1,2,0,3}
[SUB_END_02_06]
[SUB_START_02_07]
{AMC Reserved,0,2,0x0,0x0,0xFF}
[SUB_END_02_07]
[SUB_START_0B_01]
{USB Host,0,0,0,No,Yes}
{USB Device,0,0,0,No,Yes}
{UFP Product Type,0,0,3,Undefined,PDUSB Hub,PDUSB Peripheral,Passive Cable,Active Cable,AMA}
{Modal,0,0,0,No,Yes}
{DFP Product Type,0,0,0,Undefined,PDUSB Hub,PDUSB Host,Power Brick,AMC}
[SUB_END_0B_01]
[SUB_START_0B_05]
{Cable Latency,0,1,1,1,8}
[SUB_END_0B_05]
[SUB_START_0B_06]
{Cable Termination,0,1,2,0,3}
[SUB_END_0B_06]
[SUB_START_03_00]
{Count,0,1,0,0,7}
[SUB_END_03_00]
[SUB_START_03_01]
{SVID,0,2,0xFF01,0x0000,0xFFFF}
[SUB_END_03_01]
[SUB_START_04_00]
{Modes,0,1,0,0,7}
[SUB_END_04_00]
[SUB_START_04_01]
{Mode,0,2,0x1,0x0,0xFF}
[SUB_END_04_01]
[SUB_START_40_00]
{Vendor,0,3,ACME,31}
[SUB_END_40_00]
[SUB_START_20_00]
{Percent,0,1,50,1,100}
{Byte,0,2,0x10,0x00,0xFF}
{Word,0,2,0x0,0x0,0xFFFFFFFF}
{Almost,0,2,0x0,0,0xFFFFFFFE}
{Label,0,3,AB,31}
{Free,0,5,zz}
{Speed,0,0,1,Slow,Fast,Turbo}
{Broken,0,0,9,One,Two}
[SUB_END_20_00]
[SUB_START_08_00]
{Pin Mode,0,0,0,A,B}
{Signalling,0,2,0x1,0x0,0xF}
{Other,0,2,0x0,0x0,0xF}
[SUB_END_08_00]
[SUB_START_50_00]
{Groups,0,0,0,One,Two,Three}
{Value 1,0,1,1,0,100}
{Value 2,0,1,2,0,100}
{Value 3,0,1,3,0,100}
{Value 4,0,1,4,0,100}
{Value 5,0,1,5,0,100}
{Value 6,0,1,6,0,100}
{Value 7,0,1,7,0,100}
{Value 8,0,1,8,0,100}
{Value 9,0,1,9,0,100}
{Value 10,0,1,10,0,100}
{Value 11,0,1,11,0,100}
{Value 12,0,1,12,0,100}
[SUB_END_50_00]
[SUB_START_21_00]
{Direction,0,1,1,0,3}
[SUB_END_21_00]
[SEGMENT_DATA_END]
)";

// A KTP6190 project holding every command of the catalogue, created as the Project dialog does.
struct EditorPage : PageFixture {
    EditorPage() {
        WriteList("default6190.lst", kEditorCatalogue);
        ProjectDialogState state;
        ProjectDialog dialog(page, state);
        dialog.Initialise();
        for (size_t i = 0; i < dialog.supportedRows().size(); ++i) {
            dialog.RecordSupportedSelection({static_cast<int>(i)});
            dialog.Add();
        }
        dialog.Create();
        log.Take();
    }

    // The first item at tree path `path`.
    ItemId Item(std::string_view path) const {
        const auto items = FindItems(page.tree, path);
        if (!items.empty())
            return items.front();
        ADD_FAILURE() << "no item " << path;
        return kNoItem;
    }
    void Select(std::string_view path) { SelectItem(page, Item(path)); }
    // Names of the children of `path`, in order, joined with ",".
    std::string ChildNames(std::string_view path) const {
        std::string out;
        for (ItemId child : page.tree.Children(Item(path))) {
            out += (out.empty() ? "" : ",") + page.tree.Text(child);
        }
        return out;
    }
    EditorOpening Click(int row) { return OpenValueEditor(page, row, 1); }
    const std::string& Slot(int slot) const { return page.values.Get(page.currentCommand, slot); }
    const std::string& Shown(int row) const {
        return page.listRows.at(static_cast<size_t>(row)).value;
    }
};

}  // namespace ktp::test
