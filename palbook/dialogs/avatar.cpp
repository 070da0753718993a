/*
 * Lets the user replace the own avatar with a numbered system face or with a local picture that is
 * uploaded first. A local picture is shrunk for the preview; Save makes a square copy and uploads
 * it, and OnMessage receives the outcome. Both ways end in the update_ callback, after which
 * ResetAfterUpdate, SetCurrentFace or EnableTabs ends the waiting state. A worker thread looks for
 * the system faces and passes the list over under a lock with a posted message, so it touches no
 * control. Shutdown has to end the upload and the worker before the members they use go.
 */
#include "palbook/dialogs/avatar.h"

#include <cstdio>
#include <tuple>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palbook/dialogs/contact_rules.h"
#include "palbook/main_window.h"
#include "platform/afx/afxdlgs.h"
#include "platform/base/codepage.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/pictures.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook {

namespace {

// Paths are code page 936 bytes in this code, while GDI+ takes wide names.
std::u16string Wide(const std::string& path) { return platform::Cp936ToUtf16(path); }

// FromFile can return an object even when the file could not be read, so the status is checked as
// well as the pointer. Null stands for each of these failures and for a picture without width.
std::unique_ptr<Gdiplus::Bitmap> LoadPicture(const std::string& path) {
    const std::u16string name = Wide(path);
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(reinterpret_cast<const WCHAR*>(name.c_str())));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0) return nullptr;
    return picture;
}

// An empty path does nothing, so callers may pass copyFile_ whether or not a copy was made.
void RemoveFile(const std::string& path) {
    if (path.empty()) return;
    AccessFile(path.c_str());
    DeleteFileA(path.c_str());
}

}  // namespace

// CompressBitmapByMaxLength reports success with 0, which becomes true here.
bool MakeFacePreview(const std::string& source, const std::string& target) {
    return CompressBitmapByMaxLength(source.c_str(), target.c_str(), kFacePreviewMax) == 0;
}

// Works in two passes through the same target: the shrunk picture is written there, read back,
// drawn onto a square canvas and saved over it. After a false result a file may be left at target,
// so the caller deletes it, as Save does.
bool MakeFaceUploadCopy(const std::string& source, const std::string& target) {
    if (CompressBitmapByMaxLength(source.c_str(), target.c_str(), kFaceUploadBox) != 0) return false;
    auto shrunk = LoadPicture(target);
    if (!shrunk) return false;
    const FacePlacement at = FitFaceCopy(static_cast<int>(shrunk->GetWidth()), static_cast<int>(shrunk->GetHeight()),
                                         kFaceUploadBox);
    Gdiplus::Bitmap square(kFaceUploadBox, kFaceUploadBox);
    {
        // The inner scope ends the Graphics object before the bitmap's pixels are taken by
        // GetHBITMAP.
        Gdiplus::Graphics g(&square);
        // The margins are white, as the faces are shown on white rows.
        g.Clear(Gdiplus::Color(255, 255, 255, 255));
        g.DrawImage(shrunk.get(), at.x, at.y, at.cx, at.cy);
    }
    // GDI+ keeps a file open while a bitmap made from it lives; the shrunk picture has to be
    // released before its file is written again.
    shrunk.reset();
    HBITMAP handle = nullptr;
    if (square.GetHBITMAP(Gdiplus::Color(255, 255, 255, 255), &handle) != Gdiplus::Ok || !handle) return false;
    CBitmap bitmap;
    // The CBitmap takes over the handle and deletes it on leaving, so it needs no DeleteObject.
    // SaveBitmap reports success with 1, unlike the shrinking call above.
    bitmap.Attach(handle);
    return SaveBitmap(&bitmap, CString(target.c_str())) == 1;
}

// ---- the face loader ---------------------------------------------------------------------------

FaceLoader::FaceLoader(std::string sysfacesFolder, Done done)
    : folder_(std::move(sysfacesFolder)), done_(std::move(done)), thread_([this] { Run(); }) {}

// Stop cuts a running scan short, quit_ ends the wait, and the join ensures that done_ is not
// called once the destructor has returned. Because of the join, the loader must not be destroyed
// while holding a lock that done_ takes.
FaceLoader::~FaceLoader() {
    Stop();
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FaceLoader::Load() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        loadAsked_ = true;
        // busy_ is set together with the request, not when the worker wakes, so a WaitIdle right
        // after Load cannot return before the scan has run.
        busy_ = true;
    }
    wake_.notify_all();
}

// Takes no lock, since the worker reads the flag between two files. Run does not clear it: a Load
// after Stop ends at once and calls no done_.
void FaceLoader::Stop() { stop_ = true; }

bool FaceLoader::Idle() {
    std::lock_guard<std::mutex> guard(lock_);
    return !busy_;
}

// Waits on the same condition variable as the worker, which is why wake-ups use notify_all: a
// single notify could reach the wrong waiter. Must not be called from done_, which runs while
// busy_ is still true.
void FaceLoader::WaitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait(guard, [this] { return !busy_; });
}

// The worker's loop: wait for a request, scan without the lock, report, then settle busy_. Both
// beforeFace and done_ run on this thread with the lock free, so they may call Load or Idle.
void FaceLoader::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return quit_ || loadAsked_; });
            // Quitting comes before a pending request, so destruction does not start another scan.
            if (quit_) return;
            // Cleared before the scan, so a Load that arrives during it is kept for another round.
            // Several such calls merge into one further scan.
            loadAsked_ = false;
        }
        std::vector<int> faces;
        for (int face = 1; face <= kSystemFaces; ++face) {
            if (stop_) break;
            if (beforeFace) beforeFace(face);
            const std::string path = folder_ + "/" + std::to_string(face) + ".png";
            const DWORD attributes = GetFileAttributesA(path.c_str());
            // A directory with a face's name does not count. Gaps are allowed: with 1.png and
            // 3.png present and 2.png absent, the list holds 1 and 3.
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) faces.push_back(face);
        }
        // A stopped scan reports nothing, so the receiver does not take a partial list for the
        // whole one.
        if (!stop_ && done_) done_(std::move(faces));
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Stays true when another request came in during the scan; otherwise waiters would be
            // released between the two rounds.
            busy_ = loadAsked_;
        }
        wake_.notify_all();
    }
}

// ---- the dialog --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgUf, veneer::TDialog)
    ON_MESSAGE(WM_UF_FACE_UPLOADED, OnFaceUploaded)
    ON_MESSAGE(WM_UF_FACES_FOUND, OnFacesFound)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgUf::TDlgUf(CWnd* parent) : veneer::TDialog(IDD_DLG_USERINFO, parent) {}

// The window is destroyed here, while the object is still a TDlgUf, so that its own OnDestroy
// runs. That calls Shutdown a second time, which finds the uploader and the loader already gone.
TDlgUf::~TDlgUf() {
    Shutdown();
    if (GetSafeHwnd()) DestroyWindow();
}

// Creates the two levels one after the other, because CreateDirectory makes only the last part of
// a path. It fails when the folder exists, and that result is ignored.
std::string TDlgUf::ImageFolder() const {
    char program[1024] = {};
    GetCurModulePath(program, sizeof(program));
    const std::string users = std::string(program) + "/users";
    CreateDirectoryA(users.c_str(), nullptr);
    const std::string images = users + "/image";
    CreateDirectoryA(images.c_str(), nullptr);
    return images;
}

// Must build the same path as the loader does from its folder, or the faces found would not be the
// faces shown.
std::string TDlgUf::SysFacePath(int face) const {
    char program[1024] = {};
    GetCurModulePath(program, sizeof(program));
    return std::string(program) + "/skins/user/sysfaces/" + std::to_string(face) + ".png";
}

BOOL TDlgUf::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, kAvatarWidth, kAvatarHeight, FALSE);
    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));
    // A theme set on the dialog itself goes first; the general one is used only when that is
    // empty.
    if (!theme[0]) GetTheme(theme, sizeof(theme));
    SetBkgnd(veneer::SkinPicturePath("bg_seo_req.png", theme), 255, 0, 0);
    DrawRectangle(CRect(0, 0, kAvatarWidth, 36), kDialogBand, 0, kDialogBand);
    DrawRectangle(CRect(0, 36, kAvatarWidth, kAvatarHeight), kUserInfoFill, 0, kUserInfoFill);
    // Hides every child the dialog template made, since the skinned controls below replace them
    // all.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) child->ShowWindow(SW_HIDE);

    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    veneer::TFont font = veneer::SongFont(9, 0x565657);
    veneer::TStrFormat titleFormat{4100, 0, 3};
    veneer::TStrFormat format{4100, 1, 3};
    auto picture = [&](veneer::TCtrl& c, const char* file, int index) {
        c.SetImage(veneer::SkinPicturePath(file, theme), index, 0);
    };
    close_.Create(CRect(357, 0, 400, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    // Esc closes as the close button does.
    SetCancelCtrl(&close_);
    title_.Create(CRect(0, 1, 300, 28), this, veneer::TCTRL_PASSIVE);
    title_.SetText("更改头像", &titleFont, &titleFormat);
    for (auto [tab, rect, text] : {std::tuple{&customTab_, CRect(2, 36, 82, 62), "自定义头像"},
                                   std::tuple{&systemTab_, CRect(82, 36, 162, 62), "系统头像"}}) {
        tab->Create(rect, this, veneer::TCTRL_LATCH);
        tab->SetText(text, &font, &format);
        picture(*tab, "userinfo_face_tab_normal.png", veneer::TIMG_NORMAL);
        picture(*tab, "userinfo_face_tab_normal.png", veneer::TIMG_HOVER);
        picture(*tab, "userinfo_face_tab_clicked.png", veneer::TIMG_CLICKED);
    }
    customTab_.SetStatus(veneer::TSTATUS_PRESSED);
    tabStrip_.Create(CRect(162, 36, 398, 62), this, veneer::TCTRL_PASSIVE);
    picture(tabStrip_, "chgface_tab_bg.png", veneer::TIMG_ICON);
    // The current face and the preview are pictures a press leaves alone: passive, so that Tab
    // does not stop on them.
    current_.Create(CRect(8, 68, 50, 110), this, veneer::TCTRL_PASSIVE);
    picture(current_, "bg_userface_normal.png", veneer::TIMG_NORMAL);
    picture(current_, "bg_userface_normal.png", veneer::TIMG_HOVER);
    picture(current_, "bg_userface_normal.png", veneer::TIMG_CLICKED);
    char own[1024] = {};
    // The own picture is shown only for a non-negative result and a non-empty path; otherwise the
    // empty frame stays.
    if (GetFriendLogo(DM_GetSelfID(), DM_GetSelfID(), own, sizeof(own)) >= 0 && own[0]) {
        currentFace_ = own;
        current_.SetImage(own, veneer::TIMG_ICON, 0);
    }
    current_.SetIconType(2);
    method_.Create(CRect(8, 120, 128, 142), this, veneer::TCTRL_PASSIVE);
    method_.SetText("选择上传方式：", &font, &format);
    for (auto [button, rect, text] : {std::tuple{&localFile_, CRect(130, 120, 220, 142), "本地文件"},
                                      std::tuple{&photo_, CRect(222, 120, 312, 142), "即时拍照"},
                                      std::tuple{&save_, CRect(182, 255, 257, 276), "保存"},
                                      std::tuple{&cancel_, CRect(282, 255, 357, 276), "取消"}}) {
        button->Create(rect, this, veneer::TCTRL_PUSH);
        button->SetText(text, &font, &format);
        veneer::SetButtonImages(*button, "chgface_btn", theme);
    }
    photo_.Enable(0);
    // Save becomes usable with a picture or face chosen, cancel only while an upload runs.
    save_.Enable(0);
    cancel_.Enable(0);
    preview_.Create(CRect(8, 181, 170, 290), this, veneer::TCTRL_PASSIVE);
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED}) picture(preview_, "chgface_view.png", state);
    preview_.SetIconType(2);
    hint_.Create(CRect(178, 158, 398, 267), this, veneer::TCTRL_PASSIVE);
    hint_.SetText("为使企业头像清晰可见,\r\n建议上传像素比为1:1的图片，\r\n图片格式：bmp,jpg/jpeg,png。", &font, &format);
    hint_.Enable(0);
    waiting_.Create(CRect(55, 78, 162, 94), this, veneer::TCTRL_PASSIVE);
    char program[1024] = {};
    GetCurModulePath(program, sizeof(program));
    waiting_.SetAnm((std::string(program) + "/skins/" + theme + "/anm_waiting_16_16").c_str(), 12);
    waiting_.SetAnmText("请稍候");
    waiting_.Stop();

    // Read once when the dialog opens, so a later change of the configured address reaches only a
    // newly opened dialog.
    char server[256] = {};
    GetCfg("upload_srv_ip", server, sizeof(server));
    // The theme buffer is captured by the picture helper and used up to this point, so it has to
    // stay unchanged while the controls are built.
    server_ = server;
    GetCfgInt("upload_srv_port", &port_);

    // The loader hands its list over by a posted message: panel and items are made here.
    HWND self = m_hWnd;
    // The callback runs on the worker thread. It uses the copied window handle and, under
    // foundLock_, found_; the list is stored before the message is posted, so the handler finds
    // it. The captured this stays valid because Shutdown joins the worker.
    loader_ = std::make_unique<FaceLoader>(std::string(program) + "/skins/user/sysfaces", [this, self](std::vector<int> faces) {
        {
            std::lock_guard<std::mutex> guard(foundLock_);
            found_ = std::move(faces);
        }
        ::PostMessage(self, WM_UF_FACES_FOUND, 0, 0);
    });
    return TRUE;
}

void TDlgUf::OnBkgndChange() { title_.OnBkgndChange(); }

bool TDlgUf::Waiting() const { return waitingRuns_; }

// lParam is the address of the pressed control. Cancel acts only on the custom tab, as a system
// face involves no upload.
int TDlgUf::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        Close();
    } else if (ctrl == &customTab_) {
        ShowCustomTab();
    } else if (ctrl == &systemTab_) {
        ShowSystemTab();
    } else if (ctrl == &localFile_) {
        ChooseLocalFile();
    } else if (ctrl == &save_) {
        Save();
    } else if (ctrl == &cancel_) {
        if (mode_ == 0) CancelUpload();
    }
    return 1;
}

// Starts the custom tab afresh: an earlier choice is dropped and Save waits for a new one.
// copyFile_ is cleared without deleting the file, so this must not run during an upload; Save
// disables both tabs for that reason.
void TDlgUf::ShowCustomTab() {
    mode_ = 0;
    chosenFile_.clear();
    copyFile_.clear();
    waiting_.Stop();
    waitingRuns_ = false;
    if (panel_) panel_->HidePanel();
    for (veneer::TCtrl* c : {&hint_, &method_, &localFile_, &photo_, &preview_}) c->Visible(1);
    photo_.Enable(0);
    hint_.Enable(0);
    localFile_.Enable(1);
    preview_.Enable(1);
    systemTab_.SetStatus(veneer::TSTATUS_NORMAL);
    customTab_.SetStatus(veneer::TSTATUS_PRESSED);
    save_.Enable(0);
    previewIcon_ = veneer::SkinPicturePath("bg_null.png").GetString();
    preview_.SetImage(previewIcon_.c_str(), veneer::TIMG_ICON, 0);
    Invalidate(FALSE);
}

// Starts the system tab with no face chosen. The first visit asks the loader for the list; later
// visits show the panel built then.
void TDlgUf::ShowSystemTab() {
    mode_ = 1;
    chosenFile_.clear();
    copyFile_.clear();
    waiting_.Stop();
    waitingRuns_ = false;
    customTab_.SetStatus(veneer::TSTATUS_NORMAL);
    systemTab_.SetStatus(veneer::TSTATUS_PRESSED);
    for (veneer::TCtrl* c : {&hint_, &method_, &localFile_, &photo_, &preview_}) c->Visible(0);
    save_.Enable(0);
    previewIcon_ = veneer::SkinPicturePath("bg_null.png").GetString();
    preview_.SetImage(previewIcon_.c_str(), veneer::TIMG_ICON, 0);
    chosenFace_ = -1;
    if (panel_) {
        panel_->ShowPanel();
    } else if (loader_) {
        // The custom tab is locked until OnFacesFound enables it again, so the user does not leave
        // while the list is on its way.
        customTab_.Enable(0);
        loader_->Load();
    }
    Invalidate(FALSE);
}

LRESULT TDlgUf::OnFacesFound(WPARAM, LPARAM) {
    std::vector<int> faces;
    {
        std::lock_guard<std::mutex> guard(foundLock_);
        // Swapping keeps the lock short and leaves found_ empty for the next list.
        faces.swap(found_);
    }
    // The panel is built once. Pressing the system tab twice before the first list arrives can
    // bring a second message, which ends here.
    if (panel_) return 0;
    panel_ = std::make_unique<veneer::TPanel>();
    panel_->Create(CRect(8, 120, 384, 1024), this, veneer::TPANEL_HORIZONTAL);
    veneer::tagTCtrl_Attr attr;
    attr.cx = 32;
    attr.cy = 32;
    attr.type = veneer::TCTRL_PUSH;
    attr.iconAlign = 2;
    const std::string hover = veneer::SkinPicturePath("bg_userface_hover.png").GetString();
    const std::string pressed = veneer::SkinPicturePath("bg_userface_clicked.png").GetString();
    std::snprintf(attr.hover, sizeof(attr.hover), "%s", hover.c_str());
    std::snprintf(attr.pressed, sizeof(attr.pressed), "%s", pressed.c_str());
    panel_->SetTCtrlAttr(&attr);
    panel_->SetScrButtonVisible(0);
    panel_->Advise(this);
    ++panelBuilds_;
    for (int face : faces) {
        auto item = std::make_unique<veneer::TCtrl_Wrap>();
        // The item's id is the face number; a click on the panel brings it back as wParam in
        // OnMessage.
        item->id = face;
        item->order = static_cast<int>(GetTickCount());
        std::snprintf(item->icon, sizeof(item->icon), "%s", SysFacePath(face).c_str());
        // The panel gets a plain pointer while faceItems_ owns the item. Moving the unique_ptr
        // afterwards leaves the item at its address.
        panel_->AddTCtrl(item.get());
        faceItems_.push_back(std::move(item));
    }
    loadedFaces_ = faces;
    // The tab may have changed by the time the message is handled; the finished panel then stays
    // hidden until ShowSystemTab shows it.
    if (mode_ != 1) panel_->HidePanel();
    customTab_.Enable(1);
    Invalidate(FALSE);
    return 0;
}

// Shows the face as the current one at once, but nothing is sent until Save. Only a positive
// number enables Save, which refuses the others too.
void TDlgUf::ChooseFace(int face) {
    currentFace_ = SysFacePath(face);
    current_.SetImage(currentFace_.c_str(), veneer::TIMG_ICON, 0);
    chosenFace_ = face;
    save_.Enable(face > 0 ? 1 : 0);
    Invalidate(FALSE);
}

void TDlgUf::ChooseLocalFile() {
    char folder[MAX_PATH] = {};
    // The file dialog can change the process's working directory, so the present one is noted and
    // set again after a choice.
    GetCurrentDirectoryA(sizeof(folder), folder);
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFaceFileFilter, this);
    if (dialog.DoModal() != IDOK) {
        // Leaving the file dialog also drops the earlier choice. With chosenFile_ empty, a press
        // on Save returns without doing anything.
        chosenFile_.clear();
        previewIcon_.clear();
        preview_.SetImage(static_cast<const char*>(nullptr), veneer::TIMG_ICON, 0);
        preview_.Visible(0);
        Invalidate(FALSE);
        return;
    }
    SetCurrentDirectoryA(folder);
    chosenFile_ = dialog.GetPathName().GetString();
    char name[MAX_PATH] = {};
    GetNameFromPath(chosenFile_.c_str(), name, sizeof(name));
    // The tick count in front gives each choice a path of its own and keeps the extension: tick
    // 51234 and "me.jpg" give "51234.me.jpg".
    const std::string previewFile = ImageFolder() + "/" + std::to_string(GetTickCount()) + "." + name;
    if (!MakeFacePreview(chosenFile_, previewFile)) {
        // Not a picture (whatever its name says): nothing to show or to send, and the user is
        // told why rather than left with the earlier choice still on show.
        chosenFile_.clear();
        RemoveFile(previewFile);
        previewIcon_.clear();
        preview_.SetImage(static_cast<const char*>(nullptr), veneer::TIMG_ICON, 0);
        save_.Enable(0);
        Invalidate(FALSE);
        VnrMessageBox(kFaceNotAPicture, 0, this, nullptr, nullptr, nullptr);
        return;
    }
    previewIcon_ = previewFile;
    preview_.SetImage(previewFile.c_str(), veneer::TIMG_ICON, 0);
    preview_.Enable(1);
    preview_.Visible(1);
    preview_.ResetIconRect();
    save_.Enable(1);
    // The preview file is needed only for SetImage. previewIcon_ keeps the path after the
    // deletion, so it names what is on show and cannot be opened again.
    RemoveFile(previewFile);
    Invalidate(FALSE);
}

// A system face goes straight to update_; a local picture is copied and uploaded first, and
// update_ follows from OnFaceUploaded.
void TDlgUf::Save() {
    if (mode_ == 1) {
        if (chosenFace_ <= 0 || !update_) return;
        waiting_.Start(5);
        waitingRuns_ = true;
        // false means the update did not start, so the animation ends here. After true it runs on
        // until SetCurrentFace, EnableTabs or ResetAfterUpdate stops it.
        if (!update_(chosenFace_, std::string(), std::string())) {
            waiting_.Stop();
            waitingRuns_ = false;
        }
        return;
    }
    // An existing uploader_ means an upload is under way; only one runs at a time.
    if (chosenFile_.empty() || uploader_) return;
    // Everything that could change the choice is locked before the copy is made, and only cancel
    // is opened. ResetAfterUpdate undoes this on failure.
    save_.Enable(0);
    localFile_.Enable(0);
    cancel_.Enable(1);
    customTab_.Enable(0);
    systemTab_.Enable(0);
    waiting_.Start(5);
    waitingRuns_ = true;
    char name[MAX_PATH] = {};
    GetNameFromPath(chosenFile_.c_str(), name, sizeof(name));
    copyFile_ = ImageFolder() + "/cpr_" + name;
    if (!MakeFaceUploadCopy(chosenFile_, copyFile_)) {
        // The file is deleted first, because ResetAfterUpdate clears copyFile_ and the path would
        // be lost.
        RemoveFile(copyFile_);
        ResetAfterUpdate(0);
        return;
    }
    uploader_ = std::make_unique<corekit::TTcpUpload>();
    // The dialog subscribes before the upload starts, so that the completion message cannot be
    // missed.
    uploader_->Advise(this);
    {
        // Stored under the signed-in user, so no stranger's upload can take its room.
        char session[256] = {};
        SS_GetSessionId(session, sizeof session);
        uploader_->SetSession(session);
    }
    // The path travels with the uploader and is read back from it on completion.
    uploader_->TSet("local", copyFile_.c_str());
    uploader_->upload(server_.c_str(), port_, copyFile_.c_str());
}

// Handles a click on the face panel and the end of an upload, then passes each message on to the
// base class. The upload message counts only when lParam is the address of the present uploader,
// and wParam 1 means success.
int TDlgUf::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == TMSG_CTRL_CLICK && panel_ && sender == static_cast<corekit::TObject*>(panel_.get())) {
        ChooseFace(static_cast<int>(wParam));
    } else if (message == TMSG_UPLOAD_COMPLETE && uploader_ &&
               lParam == reinterpret_cast<LPARAM>(static_cast<corekit::TTcpUpload*>(uploader_.get()))) {
        if (wParam == 1) {
            // The address and the local path are left as properties of the dialog, from which
            // OnFaceUploaded reads them.
            TSet("imgurl", uploader_->GetRemoteUrl().GetString());
            char local[1024] = {};
            uploader_->TGet("local", local, sizeof(local));
            TSet("local", local);
            // UpdateSelfImg reads the copy's digest before the copy is deleted.
            SendMessage(WM_UF_FACE_UPLOADED, 0, 0);
            EndUpload();
        } else {
            // EndUpload needs copyFile_ to delete the copy, so it comes before ResetAfterUpdate,
            // which clears it.
            EndUpload();
            ResetAfterUpdate(0);
        }
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

void TDlgUf::EndUpload() {
    if (uploader_) {
        // Unsubscribing comes before stop, so that stopping sends no completion back to this
        // dialog.
        uploader_->Unadvise(this);
        uploader_->stop();
        uploader_.reset();
    }
    RemoveFile(copyFile_);
}

// Face number 0 with an address and a file stands for an uploaded picture; Save passes a positive
// number with two empty strings for a system face.
LRESULT TDlgUf::OnFaceUploaded(WPARAM, LPARAM) {
    char url[1024] = {}, local[1024] = {};
    TGet("imgurl", url, sizeof(url));
    TGet("local", local, sizeof(local));
    if (!update_) return 0;
    waiting_.Start(5);
    waitingRuns_ = true;
    if (!update_(0, url, local)) {
        waiting_.Stop();
        waitingRuns_ = false;
    }
    return 0;
}

// Leaves the dialog as after a failed upload: the copy is deleted, the controls are unlocked and
// the window stays open.
void TDlgUf::CancelUpload() {
    if (uploader_) {
        uploader_->Unadvise(this);
        uploader_->stop();
        uploader_.reset();
    }
    RemoveFile(copyFile_);
    ResetAfterUpdate(0);
}

// Null counts as an empty path. It may be called without a window: the path is still stored, and
// only the drawing is skipped.
void TDlgUf::SetCurrentFace(const char* path) {
    currentFace_ = path ? path : "";
    if (GetSafeHwnd()) current_.SetImage(currentFace_.c_str(), veneer::TIMG_ICON, 0);
    waiting_.Stop();
    waitingRuns_ = false;
    systemTab_.Enable(1);
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void TDlgUf::EnableTabs() {
    waiting_.Stop();
    waitingRuns_ = false;
    customTab_.Enable(1);
    systemTab_.Enable(1);
}

// Brings the controls back to the state with nothing chosen, whatever the outcome. It deletes no
// file, so a caller that still has a copy must remove it first.
void TDlgUf::ResetAfterUpdate(int ok) {
    chosenFile_.clear();
    copyFile_.clear();
    save_.Enable(0);
    cancel_.Enable(0);
    customTab_.Enable(1);
    systemTab_.Enable(1);
    localFile_.Enable(1);
    waiting_.Stop();
    waitingRuns_ = false;
    previewIcon_.clear();
    if (GetSafeHwnd()) preview_.SetImage(static_cast<const char*>(nullptr), veneer::TIMG_ICON, 0);
    chosenFace_ = -1;
    if (GetSafeHwnd()) Invalidate(FALSE);
    // The service took the new face: the dialog's work is done, and it goes as its close box
    // makes it go (the new face follows in the details window). A failure keeps it open.
    if (ok && GetSafeHwnd() && IsWindowVisible()) Close();
}

// Only hides the window and sends out TMSG_CHILD_CLOSE with the dialog's address; it destroys
// nothing itself.
void TDlgUf::Close() {
    HideWnd();
    PostMsg(TMSG_CHILD_CLOSE, 0, reinterpret_cast<LPARAM>(this));
}

// Waits until the scan has ended but keeps the thread. A list already posted can still arrive,
// whereas a later Load delivers none.
void TDlgUf::StopLoader() {
    if (!loader_) return;
    loader_->Stop();
    loader_->WaitIdle();
}

// May run more than once, as both the destructor and OnDestroy call it. Resetting the loader joins
// its thread, so foundLock_ must not be held here: the callback may be waiting for it.
void TDlgUf::Shutdown() {
    if (uploader_) {
        uploader_->Unadvise(this);
        uploader_->stop();
        uploader_.reset();
        RemoveFile(copyFile_);
    }
    waiting_.Stop();
    waitingRuns_ = false;
    if (panel_) panel_->Unadvise(this);
    loader_.reset();
}

void TDlgUf::OnDestroy() {
    Shutdown();
    // The panel goes before the items, because it was given plain pointers to them.
    panel_.reset();
    faceItems_.clear();
    veneer::TDialog::OnDestroy();
}

}  // namespace palbook
