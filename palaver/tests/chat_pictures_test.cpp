// Every window this process makes from a template while a chat runs, opened on the product's
// skin tree as the chat service opens it, finds every picture it asks for.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accessories/ferryboard/ferryboard_plugin.h"
#include "palaver/rich_edit_panel.h"
#include "palaver/testing/chat_window_bed.h"
#include "platform/ui/dialog_template_ids.h"
#include "veneer/msgbox.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/veneer_app.h"

namespace palaver::testing {
namespace {

class ChatPicturesTest : public ChatWindowBed {};

// The ids come from the registry: the chat window's and its input panel's, the transfer list's
// (the file plug-in, loaded as the service loads it) and veneer's own windows all register under
// the program's handle, so every template registered by the time a chat is open is opened here.
// A template added later without a way to open it here fails by its id.
TEST_F(ChatPicturesTest, EveryRegisteredChatTemplateOpensWithAllItsPictures) {
    std::string faults;
    auto read = [&](const std::string& what) {
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
    };
    veneer::ClearMissedSkinPictures();
    // Online and offline draw the header differently.
    for (int status : {1, 0}) {
        TestChatWnd* w = Open(status);
        if (!w) {
            faults += "\n  the chat window (status " + std::to_string(status) + ") did not open";
            continue;
        }
        platform::ui::PumpPending();
        // The transfer list with a row each way, and a tip shown as veneer shows it on hover.
        if (_HPLUGIN* list = w->TransferList()) {
            FrmCallPlugin(list, "onadd", "/tmp/sent.txt;1;r1");
            FrmCallPlugin(list, "onadd", "/tmp/received.txt;0;r2");
        } else {
            faults += "\n  the chat window made no transfer list";
        }
        w->OnTTips(5, reinterpret_cast<LONG_PTR>(&w->Control(TDlgMbChat::kBtnShotscreen)));
        platform::ui::PumpPending();
        w->OnTTips(0, 0);
        windows_.clear();  // closed as the service closes it
        read("the chat window (status " + std::to_string(status) + ")");
    }
    {
        veneer::testing::PressInNextMessageBox press(veneer::testing::PressInNextMessageBox::kOk);
        VnrMessageBox("发送文件失败", MB_OK, nullptr, nullptr, nullptr, nullptr);
        if (!press.Pressed()) faults += "\n  the message box did not show";
        read("the message box");
    }

    const std::map<UINT, const char*> opened = {
        {TDlgMbChat::kTemplateId, "chat window"},
        {TDlgOleRichEditPnl::kTemplateId, "chat window's input panel"},
        {kTsfListTemplate, "transfer list"},
        {kTsfItemTemplate, "transfer list row"},
        {IDD_VNR_TIPS, "tip"},
        {IDD_VNR_SHADOW, "chat window's shadow"},
        {IDD_VNR_MSGBOX, "message box"},
    };
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(AfxGetInstanceHandle());
    EXPECT_FALSE(ids.empty());
    for (UINT id : ids)
        if (!opened.count(id)) faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "chat windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace palaver::testing
