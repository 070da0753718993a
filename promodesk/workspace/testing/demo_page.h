// Test fixture parts of the workspace: a program folder with a skin tree of small generated
// pictures for every file the list and the caption read, and a demo page (a skinned dialog with
// a list that has every cell kind and a few multi-part captions) used by the tests, the
// benchmark and the screenshot.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/workspace/list_ctrl.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/skin.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk::testing {

// Colours of the generated pictures (0xAARRGGBB).
constexpr uint32_t kRowSelected = 0xFFCCE4F7;
constexpr uint32_t kHeaderFill = 0xFFE8EEF4;
constexpr uint32_t kCheckOn = 0xFF2E9E4F;
constexpr uint32_t kCheckOnHover = 0xFF45B866;
constexpr uint32_t kCheckOff = 0xFFDDDDDD;
constexpr uint32_t kCheckOffHover = 0xFFBBBBBB;
constexpr uint32_t kCheckDisabled = 0xFF999999;
constexpr uint32_t kBulletFill = 0xFFF08A00;
constexpr uint32_t kTrackFill = 0xFFE0E0E0;
constexpr uint32_t kBarFill = 0xFF3D71B8;
constexpr uint32_t kIconFill = 0xFF7A4FC2;
constexpr uint32_t kButtonFill = 0xFFD9534F;

// A program folder for the test's duration whose skins/ has theme "blue" with the pictures.
class ScopedListSkins {
public:
    ScopedListSkins() {
        Write("skins.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<skins><thmlg><theme>blue</theme><lang>chs</lang>"
              "</thmlg></skins>\n");
        Solid("blue/market/list_ctrl_row_item_clicked.png", 8, 40, kRowSelected);
        Solid("blue/market/list_ctrl_title_bk.png", 8, 28, kHeaderFill);
        Solid("blue/list_ctrl_title_bk.png", 8, 28, kHeaderFill);
        Solid("blue/login_check_normal.png", 14, 14, kCheckOff);
        Solid("blue/market/login_check_clicked.png", 14, 14, kCheckOn);
        Solid("blue/market/login_check_clicked_hover.png", 14, 14, kCheckOnHover);
        Solid("blue/market/login_check_hover.png", 14, 14, kCheckOffHover);
        Solid("blue/market/login_check_clicked_enable.jpg", 14, 14, kCheckDisabled, u"image/jpeg");
        Solid("blue/T1_T2_sem_point.png", 8, 8, kBulletFill);
        for (const char* band : {"left", "mid", "right"}) {
            Solid(std::string("blue/progress/pro_bg_") + band + ".png", 8, 16, kTrackFill);
            Solid(std::string("blue/progress/pro_thm_") + band + ".png", 8, 16, kBarFill);
        }
        Solid("blue/market/file_icon.png", 16, 16, kIconFill);
        Solid("blue/market/btn_del.png", 18, 18, kButtonFill);
        veneer::ClearSkinCache();
    }
    ~ScopedListSkins() { veneer::ClearSkinCache(); }

    std::string Path(const std::string& relative) const { return folder_.Path() + "/skins/" + relative; }
    const std::string& Folder() const { return folder_.Path(); }

private:
    void Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        std::ofstream(Path(relative), std::ios::binary | std::ios::trunc) << bytes;
    }
    void Solid(const std::string& relative, int w, int h, uint32_t colour, const char16_t* mime = u"image/png") const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        veneer::testing::WritePicture(Path(relative), w, h, [colour](int, int) { return colour; }, mime);
    }

    veneer::testing::ScopedGdiplus gdiplus_;
    platform::testing::ScopedProgramFolder folder_;
};

// The demo page: a list in the upload list's shape plus a button and a check-box column, and
// three captions above it.
constexpr UINT kDemoPageTemplate = 30961;
constexpr int kDemoWidth = 900;
constexpr int kDemoHeight = 520;
constexpr int kDemoListTop = 60;

enum DemoColumn : int {
    DC_FILE = 0,      // text with icon
    DC_PROGRESS = 1,
    DC_SIZE = 2,      // text
    DC_STATE = 3,     // text
    DC_NOTE = 4,      // edit
    DC_OPEN = 5,      // link
    DC_REMOVE = 6,    // link
    DC_BUTTONS = 7,   // image and text buttons
    DC_CHECK = 8,
    DC_COUNT = 9,
};

class TDemoPage : public veneer::TDialog {
public:
    TDemoPage() : veneer::TDialog(kDemoPageTemplate, nullptr) {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
        t.cx = kDemoWidth * 4 / 6;
        t.cy = kDemoHeight * 8 / 13;
        platform::ui::RegisterDialogTemplate(kDemoPageTemplate, t);
    }

    // Makes the window, the list with its columns and the captions.
    bool Make() {
        if (!Create(kDemoPageTemplate, nullptr)) return false;
        MoveWindow(0, 0, kDemoWidth, kDemoHeight, TRUE);
        SetBkgnd(RGB(249, 249, 249));
        list.Advise(&recorder);
        tagTDLG_TYPE child{};
        child.child = 1;
        list.SetType(&child);
        if (!list.Create(IDD_LIST_EMPTY, this)) return false;
        list.SetHeaderBkImage((ThemeFolder() + "/market/list_ctrl_title_bk.png").c_str());
        list.MoveWindow(10, kDemoListTop, kDemoWidth - 20, kDemoHeight - kDemoListTop - 10, TRUE);
        list.ShowWindow(SW_SHOW);
        const struct {
            const char* caption;
            int width;
            int align;
        } columns[DC_COUNT] = {{"文件", 150, 1}, {"进度", 110, 2}, {"大小", 60, 2},  {"状态", 60, 2}, {"备注", 110, 1},
                               {"", 40, 2},      {"", 40, 2},      {"操作", 120, 1}, {"选择", 40, 2}};
        for (int i = 0; i < DC_COUNT; ++i) list.InsertColumn(i, columns[i].caption, columns[i].width, columns[i].align);
        for (auto& label : labels) label = std::make_unique<TMultiTextLabel>();
        labels[0]->SetTexts("信息发布", "12", "条", TRUE);
        labels[0]->Create(CRect(10, 8, 300, 24), this, veneer::TCTRL_PASSIVE);
        labels[1]->Create(CRect(10, 32, 300, 48), this, veneer::TCTRL_PASSIVE);
        labels[1]->SetTexts("主  题：", "*", "", FALSE);
        labels[2]->Create(CRect(320, 8, 880, 48), this, veneer::TCTRL_PASSIVE);
        labels[2]->SetTexts("上传图片后可在列表中查看进度，", "双击", "一行可打开图片。", TRUE);
        return true;
    }

    // Appends n rows in the upload list's shape (and a button and a check-box cell each); the
    // benchmark leaves links or edit boxes out to tell their share.
    void Fill(int n, bool links = true, bool edits = true) {
        const std::string icon = ThemeFolder() + "/market/file_icon.png";
        const std::string del = ThemeFolder() + "/market/btn_del.png";
        for (int i = 0; i < n; ++i) {
            const int item = list.GetItemCount();
            TListRow* row = list.AddItem();
            if (!row) return;
            char name[64];
            std::snprintf(name, sizeof(name), "图片%04d.jpg", item);
            list.SetItemText(item, DC_FILE, name, FALSE);
            list.SetItemIcon(item, DC_FILE, icon.c_str());
            row->SetCellProgress(DC_PROGRESS);
            row->SetCellProgressPos(DC_PROGRESS, (item * 7) % 101);
            list.SetItemText(item, DC_SIZE, "120KB", FALSE);
            list.SetItemText(item, DC_STATE, item % 2 ? "已上传" : "等待", item % 2 == 0);
            tagTLIST_EDIT edit{};
            std::strcpy(edit.text, "说明");
            edit.height = 20;
            if (edits) row->SetCellEdit(DC_NOTE, &edit);
            tagTLIST_LABEL link{};
            std::strcpy(link.text, "打开");
            link.type = 1;
            link.cmd = 1;
            if (links) row->SetCellLabel(DC_OPEN, &link);
            std::strcpy(link.text, "删除");
            link.cmd = 2;
            if (links) row->SetCellLabel(DC_REMOVE, &link);
            tagTLIST_BUTTON image{};
            image.cmd = 7;
            image.index = -1;
            image.width = 18;
            image.height = 18;
            std::strcpy(image.normal, del.c_str());
            std::strcpy(image.hover, del.c_str());
            std::strcpy(image.pressed, del.c_str());
            std::snprintf(image.data, sizeof(image.data), "row-%d", item);
            row->AddCellImageButton(DC_BUTTONS, &image);
            tagTLIST_CHECK check{5, item % 3 == 0, 1};
            row->SetCellCheck(DC_CHECK, &check);
            row->SetParam(item);
        }
    }

    TListCtrl list;
    std::unique_ptr<TMultiTextLabel> labels[3];
    corekit::testing::NotificationRecorder recorder;
};

}  // namespace promodesk::testing
