// A contact side page in a plain host dialog, its message boxes answered OK and recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/contact_page.h"
#include "veneer/msgbox.h"

namespace promodesk::testing {

class ContactPageBed {
protected:
    // Makes the host from `hostTemplate` (an id of the test's own) and the page in it.
    void OpenPage(UINT hostTemplate) {
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return VNR_MSGBOX_OK;
        });
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 300;
        t.cy = 500;
        platform::ui::RegisterDialogTemplate(hostTemplate, t);
        host = std::make_unique<CDialog>(hostTemplate, nullptr);
        ASSERT_TRUE(host->Create(hostTemplate, nullptr));
        page = std::make_unique<TDlgContact>();
        ASSERT_TRUE(page->Create(IDD_CONTACT, host.get()));
        page->ShowWindow(SW_SHOW);
    }
    void ClosePage() {
        page.reset();
        if (host && host->GetSafeHwnd()) host->DestroyWindow();
        platform::ui::PumpPending();
        veneer::testing::ScriptVnrMessageBox(nullptr);
    }
    void Fill(const char* name, const char* tel, const char* qq, const char* text) {
        page->GetDlgItem(IDC_CONTACT_NAME)->SetWindowText(name);
        page->GetDlgItem(IDC_CONTACT_TEL)->SetWindowText(tel);
        page->GetDlgItem(IDC_CONTACT_QQ)->SetWindowText(qq);
        page->GetDlgItem(IDC_CONTACT_TEXT)->SetWindowText(text);
    }

    std::unique_ptr<CDialog> host;
    std::unique_ptr<TDlgContact> page;
    std::vector<std::string> boxes;
};

}  // namespace promodesk::testing
