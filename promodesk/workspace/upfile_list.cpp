/*
 * Lets the user pick pictures, uploads them to a configured server and shows each one's progress,
 * with a small strip of counters on a host page. A picked file becomes a record under a new id;
 * its row carries that id as item data, and sets of ids track what is waiting, uploading or
 * uploaded. Starting an upload creates an uploader, whose messages come back with its own pointer,
 * and that pointer leads to the id and then to the row. After a set changes, its size is sent to
 * the panel, which redraws a counter and runs or stops the waiting animation. The panel also reads
 * the list's records and sets directly.
 */
#include "promodesk/workspace/upfile_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "platform/afx/afxdlgs.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "platform/base/file_io.h"
#include "platform/base/path_open.h"
#include "interfaces/wirelink/im.h"

namespace promodesk {
namespace {

// Caption and patterns are split by a bar and the list ends with a double bar, the form
// CFileDialog takes.
const char kPictureFilter[] = "图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif||";
constexpr int kListWidth = 902;
constexpr int kListHeight = 602;
constexpr COLORREF kLinkColour = 0x154C1B;
// Making an uploader starts its thread: a few per message keep each handler short.
constexpr int kStartsPerMessage = 4;
constexpr UINT WM_UFL_START_QUEUED = WM_APP + 0x219;

// Copies at most size - 1 bytes and always terminates, so "abcdef" into a 4-byte buffer gives
// "abc". A null text gives an empty string. The size must be at least 1, because size - 1 is
// unsigned and would wrap.
void CopyCut(char* out, size_t size, const char* text) {
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

// The overload taking an error code makes a missing or unreadable path answer false instead of
// throwing. Folders and devices also answer false.
bool FileExists(const char* path) {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::FsPath(path), error);
}

veneer::TStrFormat DefaultFormat() { return veneer::TStrFormat(); }

}  // namespace

// The unit is chosen on the exact byte count, before rounding: 1023 gives "1023B", 1536 gives
// "1.50KB" and 1048576 gives "1.00MB". One byte below a megabyte is still divided by 1024 and so
// reads "1024.00KB".
std::string FormatPictureSize(int64_t bytes) {
    char text[64] = {};
    if (bytes < 1024) std::snprintf(text, sizeof text, "%dB", static_cast<int>(bytes));
    else if (bytes < 0x100000) std::snprintf(text, sizeof text, "%0.2fKB", static_cast<double>(bytes) / 1024);
    else std::snprintf(text, sizeof text, "%0.2fMB", static_cast<double>(bytes) / 1048576);
    return text;
}

// ---- TDlgUpFileList -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgUpFileList, veneer::TDialog)
    ON_MESSAGE(WM_UFL_START_QUEUED, OnStartQueued)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgUpFileList::TDlgUpFileList() : veneer::TDialog(IDD_UPFILE_LIST, nullptr) {
    GetCfg("upload_srv_ip", m_szServer, sizeof m_szServer);
    GetCfgInt("upload_srv_port", &m_nPort);
    GetCurModulePath(m_szModule, sizeof m_szModule);
    GetTheme(m_szTheme, sizeof m_szTheme);
    // Each slot gets a plain control first, so none is null when OnInitDialog dereferences it. The
    // two link buttons are then replaced by labels.
    for (auto& b : m_buttons) b = std::make_unique<veneer::TCtrl>();
    m_buttons[kAdd] = std::make_unique<veneer::TLabel>(1);
    m_buttons[kUploadAll] = std::make_unique<veneer::TLabel>(1);
}

// Clear detaches and stops the uploaders while the members they report to still exist. If there is
// a window, destroying it runs Clear again through OnDestroy, which then finds the containers
// empty.
TDlgUpFileList::~TDlgUpFileList() {
    Clear();
    if (m_hWnd) DestroyWindow();
}

// Ends the uploads with the window, even when the list object itself lives on.
void TDlgUpFileList::OnDestroy() {
    veneer::TDialog::OnDestroy();
    Clear();
}

BOOL TDlgUpFileList::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, kListWidth, kListHeight), veneer::SkinPicturePath("bg_T1_T2_release.png", m_szTheme), 255);
    SetWindowText("图片上传");
    const struct {
        CRect rect;
        const char* stem;
    } chrome[] = {{CRect(844, 0, 887, 21), "window_close"}, {CRect(800, 0, 843, 21), "window_minimize"}};
    // The loop index is also the button index, so the order of the chrome table has to match
    // kClose and kMinimise.
    for (int i = 0; i < 2; ++i) {
        veneer::TCtrl& b = *m_buttons[i];
        b.Create(chrome[i].rect, this, veneer::TCTRL_PUSH);
        const std::string stem = chrome[i].stem;
        b.SetImage(veneer::SkinPicturePath((stem + "_normal.png").c_str(), m_szTheme), veneer::TIMG_NORMAL, 0);
        b.SetImage(veneer::SkinPicturePath((stem + "_hover.png").c_str(), m_szTheme), veneer::TIMG_HOVER, 0);
        b.SetImage(veneer::SkinPicturePath((stem + "_clicked.png").c_str(), m_szTheme), veneer::TIMG_CLICKED, 0);
    }
    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    veneer::TStrFormat format = DefaultFormat();
    m_buttons[kTitle]->Create(CRect(4, 4, 100, 26), this, veneer::TCTRL_PUSH);
    m_buttons[kTitle]->SetText("商机图片上传", &titleFont, &format);
    veneer::TFont linkFont = veneer::SongFont(9, kLinkColour);
    linkFont.underline = 1;
    const struct {
        int button;
        CRect rect;
        const char* text;
        const char* icon;
    } links[] = {{kAdd, CRect(720, 567, 790, 591), "添加", "market/icon_add_normal.png"},
                 {kUploadAll, CRect(790, 567, 910, 591), "上传未上传图片", "market/btn_upload_file_nomerl.png"}};
    for (const auto& l : links) {
        veneer::TCtrl& b = *m_buttons[l.button];
        b.Create(l.rect, this, veneer::TCTRL_PUSH);
        b.SetImage(veneer::SkinPicturePath(l.icon, m_szTheme), veneer::TIMG_ICON, 0);
        b.SetIconType(1);
        b.SetTextType(1);
        b.SetText(l.text, &linkFont, &format);
        // Captions in the link style, without a hover picture: named to the keyboard.
        AddLinkCtrl(&b);
    }

    // Being advised is what brings the rows' link clicks to OnMessage. The child type is set
    // before Create so that the window is made with it.
    m_list.Advise(this);
    tagTDLG_TYPE child{};
    child.child = 1;
    m_list.SetType(&child);
    if (m_list.Create(IDD_LIST_EMPTY, this)) {
        m_list.SetHeaderBkImage(veneer::SkinPicturePath("market/list_ctrl_title_bk.png", m_szTheme));
        // The table fills the frame less one pixel at each side, and ends at 30 + 537 = 567, where
        // the bottom links begin.
        m_list.MoveWindow(1, 30, 900, 537, TRUE);
        m_list.ShowWindow(SW_SHOW);
        // A caption's position here becomes its column number, so the order must match the UFC_
        // constants used for the cells. The widths add up to 900, the width given to the table
        // above.
        const struct {
            const char* caption;
            int width;
            int align;
        } columns[] = {{"图片名", 180, 2},   {"图片上传进度", 180, 1}, {"图片状态", 90, 2}, {"图片大小", 90, 2},
                       {"图片描述", 180, 2}, {"上传", 90, 2},          {"删除", 90, 2}};
        for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
            m_list.InsertColumn(i, columns[i].caption, columns[i].width, columns[i].align);
    }
    return TRUE;
}

// The sender is recognised by comparing its address with the buttons. Minimising is posted, so it
// happens after this click has been handled; the other actions run inside the click.
int TDlgUpFileList::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == m_buttons[kClose].get()) HideWnd();
    else if (ctrl == m_buttons[kMinimise].get()) PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (ctrl == m_buttons[kAdd].get()) AddPictures();
    else if (ctrl == m_buttons[kUploadAll].get()) UploadAll();
    return 1;
}

// For a link click wParam is the cmd stored in the label (0 upload, 1 delete) and lParam is the
// row. For upload messages lParam is the uploader's pointer, which the handlers look up in
// m_uploads before using it, since its upload may have been deleted by then.
int TDlgUpFileList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
        case TLM_LINKCLICK:
            if (wParam == 0) UploadRow(reinterpret_cast<TListRow*>(lParam));
            else if (wParam == 1) DeleteRow(reinterpret_cast<TListRow*>(lParam));
            return 1;
        case TMSG_UPLOAD_COMPLETE:
            OnUploadComplete(static_cast<int>(wParam), reinterpret_cast<corekit::TTcpUpload*>(lParam));
            return 1;
        case TMSG_UPLOAD_PROGRESS:
            OnUploadProgress(static_cast<int>(wParam), reinterpret_cast<corekit::TTcpUpload*>(lParam));
            return 1;
        default: return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

// The count is taken at the moment of the call, so callers change the set first and announce
// afterwards. A message other than UFL_UPLOADING or UFL_UPLOADED reports the waiting set.
void TDlgUpFileList::Announce(UINT message) {
    const std::set<int>& set = message == UFL_UPLOADING ? m_uploading : message == UFL_UPLOADED ? m_uploaded : m_waiting;
    PostMsg(message, static_cast<WPARAM>(set.size()), reinterpret_cast<LPARAM>(this));
}

// Deleting a row shifts those below it, so positions are searched afresh from the id and not
// stored. An id without a row gives -1.
int TDlgUpFileList::RowIndexOf(int id) const {
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        if (static_cast<int>(reinterpret_cast<intptr_t>(m_list.GetItemData(i))) == id) return i;
    return -1;
}

TListRow* TDlgUpFileList::RowOf(int id) const {
    const int index = RowIndexOf(id);
    return index < 0 ? nullptr : m_list.GetItem(index);
}

void TDlgUpFileList::AddPictures() {
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_ALLOWMULTISELECT, kPictureFilter, nullptr);
    char cwd[4096] = {};
    const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
    const INT_PTR answer = dialog.DoModal();
    // The chooser may have moved the process's current directory.
    [[maybe_unused]] const int restored = haveCwd ? ::chdir(cwd) : 0;
    if (answer != IDOK) return;
    std::vector<std::string> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;) paths.push_back(static_cast<const char*>(dialog.GetNextPathName(pos)));
    const std::vector<std::string> left = AddFiles(paths);
    if (left.empty()) return;
    std::string text = "以下图片不存在或不可读，未添加：";
    for (const std::string& path : left) {
        char name[260] = {};
        GetNameFromPath(path.c_str(), name, sizeof name);
        // Keeps the message to about 1000 bytes, counting the line break and a little room. With
        // 900 bytes written, a 97-byte name makes 1001, so the list ends in an ellipsis there.
        if (text.size() + std::strlen(name) + 4 > 1000) {
            text += "\r\n……";
            break;
        }
        text += "\r\n";
        text += name;
    }
    VnrMessageBox(text.c_str(), 0, this, nullptr, nullptr, nullptr);
}

// Adds a record and a row for each usable path and returns the paths it left out: not a regular
// file, size not readable, or too long for the record's path buffer with its terminator. Repeated
// paths are not merged; each gets its own record.
std::vector<std::string> TDlgUpFileList::AddFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> left;
    for (const std::string& path : paths) {
        // Measured by a regular-file open that never waits: a FIFO chosen here is left out.
        const int64_t length = platform::RegularFileSize(platform::ToNativePath(path.c_str()));
        if (!FileExists(path.c_str()) || length < 0 || path.size() >= sizeof(tagUPFILE_PIC::path)) {
            left.push_back(path);
            continue;
        }
        tagUPFILE_PIC record{};
        record.id = GenTCtrlId();
        // The record holds the low 32 bits of the length, while the size shown in the row is
        // formatted from the full 64-bit value.
        record.size = static_cast<int32_t>(length & 0xFFFFFFFF);
        CopyCut(record.path, sizeof record.path, path.c_str());
        record.state = UPS_WAITING;
        m_records[record.id] = record;
        if (!m_hWnd) continue;
        TListRow* row = m_list.AddItem();
        if (!row) continue;
        const int index = m_list.GetItemCount() - 1;
        // The id itself is stored in the pointer-sized item data; nothing is allocated, so there
        // is nothing to free with the row.
        m_list.SetItemData(index, reinterpret_cast<void*>(static_cast<intptr_t>(record.id)));
        char name[260] = {};
        GetNameFromPath(record.path, name, sizeof name);
        row->SetCellIcon(UFC_NAME, record.path);
        row->SetCellText(UFC_NAME, name, 1, FALSE);
        row->SetCellProgress(UFC_PROGRESS);
        row->SetCellProgressPos(UFC_PROGRESS, 0);
        row->SetCellText(UFC_STATE, "等待上传", 2, FALSE);
        row->SetCellText(UFC_SIZE, FormatPictureSize(length).c_str(), 2, FALSE);
        tagTLIST_EDIT edit{};
        edit.height = 20;
        row->SetCellEdit(UFC_DESC, &edit);
        for (int col : {UFC_UPLOAD, UFC_DELETE}) {
            tagTLIST_LABEL label{};
            CopyCut(label.text, sizeof label.text, col == UFC_UPLOAD ? "上传" : "删除");
            label.align = 2;
            label.type = 1;
            // This number comes back as wParam of TLM_LINKCLICK, where OnMessage uses it to tell
            // upload from delete.
            label.cmd = col == UFC_UPLOAD ? 0 : 1;
            label.colour = 0xFF0000;
            label.flags = 3;
            row->SetCellLabel(col, &label);
        }
        m_waiting.insert(record.id);
        Announce(UFL_WAITING);
    }
    return left;
}

// Rewrites the upload cell's caption and turns it on or off. The cmd stays 0, so a retry link
// takes the same path through UploadRow as a first upload. OnUploadComplete may pass -1 for a
// deleted row, which relies on GetItem giving null for it.
void TDlgUpFileList::SetLink(int rowIndex, const char* text, BOOL enable) {
    TListRow* row = m_list.GetItem(rowIndex);
    if (!row) return;
    tagTLIST_LABEL label{};
    CopyCut(label.text, sizeof label.text, text);
    label.align = 2;
    label.type = 1;
    label.cmd = 0;
    label.colour = 0xFF0000;
    label.flags = 3;
    row->SetCellLabelText(UFC_UPLOAD, &label);
    row->EnableCell(UFC_UPLOAD, enable);
}

CString TDlgUpFileList::DescriptionOf(int rowIndex) {
    CString text;
    if (TListRow* row = m_list.GetItem(rowIndex)) row->GetCellText(UFC_DESC, text);
    return text;
}

// Drops a picture whose file has vanished since it was added. The record is erased, so a caller's
// iterator to it is dead afterwards; both callers move on without touching it again.
void TDlgUpFileList::RemoveMissing(int id) {
    m_records.erase(id);
    m_waiting.erase(id);
    Announce(UFL_WAITING);
    const int index = RowIndexOf(id);
    if (index >= 0) m_list.DeleteItem(index);
}

void TDlgUpFileList::UploadRow(TListRow* row) {
    if (!row) return;
    const int index = row->GetIndex();
    // Acts only on a row that this list really holds at the index the row reports.
    if (index < 0 || index >= m_list.GetItemCount() || m_list.GetItem(index) != row) return;
    const int id = static_cast<int>(reinterpret_cast<intptr_t>(m_list.GetItemData(index)));
    auto it = m_records.find(id);
    if (it == m_records.end()) {
        m_list.DeleteItem(index);
        m_waiting.erase(id);
        Announce(UFL_WAITING);
        return;
    }
    if (!FileExists(it->second.path)) {
        RemoveMissing(id);
        return;
    }
    // Clicks on a picture that is uploading or uploaded do nothing. A failed one is back in the
    // waiting state, so it passes and is tried again.
    if (it->second.state != UPS_WAITING) return;
    StartUpload(it->second, index);
    Announce(UFL_WAITING);
    Announce(UFL_UPLOADING);
}

// Moves the picture from waiting to uploading at once, even if its uploader is made later, so a
// second click or UploadAll cannot start it twice. Announcing is left to the caller. Queued starts
// need a window to receive the message; without one the uploader is made directly.
void TDlgUpFileList::StartUpload(tagUPFILE_PIC& record, int rowIndex, bool queued) {
    if (TListRow* row = m_list.GetItem(rowIndex)) row->SetCellText(UFC_STATE, "正在上传", 2, FALSE);
    SetLink(rowIndex, "上传", FALSE);
    record.state = UPS_UPLOADING;
    m_waiting.erase(record.id);
    m_uploading.insert(record.id);
    if (!queued || !m_hWnd) {
        MakeUploader(record);
        return;
    }
    m_startQueue.push_back(record.id);
    // One posted message serves the whole queue, so another is not posted while one is pending. If
    // posting fails, the handler is called directly.
    if (!m_bStartPosted) m_bStartPosted = PostMessage(WM_UFL_START_QUEUED, 0, 0) != FALSE;
    if (!m_bStartPosted) OnStartQueued(0, 0);
}

void TDlgUpFileList::MakeUploader(tagUPFILE_PIC& record) {
    auto upload = std::make_unique<corekit::TTcpUpload>();
    corekit::TTcpUpload* started = upload.get();
    started->Advise(this);
    {
        // Stored under the signed-in user, so no stranger's upload can take its room.
        char session[256] = {};
        SS_GetSessionId(session, sizeof session);
        started->SetSession(session);
    }
    // The entry must exist before upload() is called, because progress and completion are matched
    // by this pointer and unknown pointers are ignored. The map owns the uploader; the raw pointer
    // is its key.
    m_uploads[started] = {std::move(upload), record.id};
    started->upload(m_szServer, m_nPort, record.path);
}

// Makes at most four uploaders and posts itself again for the rest: ten queued pictures are
// started as 4, 4 and 2 over three messages. Skipped ids do not count towards the four.
LRESULT TDlgUpFileList::OnStartQueued(WPARAM, LPARAM) {
    m_bStartPosted = false;
    for (int made = 0; made < kStartsPerMessage && !m_startQueue.empty();) {
        const int id = m_startQueue.front();
        m_startQueue.pop_front();
        // DeleteRow leaves its id in the queue, so the record is looked up anew here and a stale
        // id is dropped.
        auto it = m_records.find(id);
        // Deleted or cleared meanwhile.
        if (it == m_records.end() || it->second.state != UPS_UPLOADING || !m_uploading.count(id)) continue;
        MakeUploader(it->second);
        ++made;
    }
    if (!m_startQueue.empty() && m_hWnd) m_bStartPosted = PostMessage(WM_UFL_START_QUEUED, 0, 0) != FALSE;
    return 0;
}

void TDlgUpFileList::UploadAll() {
    bool started = false;
    // The ids are gathered first because RemoveMissing erases from m_records, which would break a
    // loop running over it. Failed pictures are included, as their state is waiting again.
    std::vector<int> ids;
    for (const auto& [id, record] : m_records)
        if (record.state == UPS_WAITING) ids.push_back(id);
    for (int id : ids) {
        auto it = m_records.find(id);
        if (it == m_records.end()) continue;
        if (!FileExists(it->second.path)) {
            RemoveMissing(id);
            continue;
        }
        const int index = RowIndexOf(id);
        if (index < 0) continue;
        StartUpload(it->second, index, true);
        Announce(UFL_UPLOADING);
        started = true;
    }
    if (started) Announce(UFL_WAITING);
}

void TDlgUpFileList::OnUploadProgress(int percent, corekit::TTcpUpload* upload) {
    auto it = m_uploads.find(upload);
    if (it == m_uploads.end()) return;
    const int index = RowIndexOf(it->second.second);
    if (TListRow* row = m_list.GetItem(index)) row->SetCellProgressPos(UFC_PROGRESS, percent);
}

// Finishes one upload, good or bad. A success stores the address and description in the record; a
// failure resets the bar, offers a retry link and returns the picture to waiting. The row may be
// gone, so each use of it is guarded.
void TDlgUpFileList::OnUploadComplete(int ok, corekit::TTcpUpload* upload) {
    auto it = m_uploads.find(upload);
    if (it == m_uploads.end()) return;  // deleted or cleared meanwhile
    // Ownership moves out of the map before the entry is erased. The uploader stays alive to the
    // end of this method, while later messages carrying its pointer no longer find an entry.
    std::unique_ptr<corekit::TTcpUpload> owned = std::move(it->second.first);
    const int id = it->second.second;
    m_uploads.erase(it);
    const int index = RowIndexOf(id);
    TListRow* row = m_list.GetItem(index);
    auto record = m_records.find(id);
    if (ok) {
        if (row) row->SetCellText(UFC_STATE, "上传成功", 2, FALSE);
        if (row) row->EnableCell(UFC_UPLOAD, FALSE);
        // The address is copied out before the uploader is stopped and destroyed.
        const CString url = owned->GetRemoteUrl();
        owned->stop();
        if (row) row->SetCellProgressPos(UFC_PROGRESS, 100);
        if (record != m_records.end()) {
            CopyCut(record->second.url, sizeof record->second.url, url);
            CopyCut(record->second.desc, sizeof record->second.desc, DescriptionOf(index));
            record->second.state = UPS_UPLOADED;
        }
        m_uploaded.insert(id);
        Announce(UFL_UPLOADED);
    } else {
        if (row) row->SetCellText(UFC_STATE, "上传失败", 2, FALSE);
        owned->stop();
        if (row) row->SetCellProgressPos(UFC_PROGRESS, 0);
        SetLink(index, "重新上传", TRUE);
        if (record != m_records.end()) record->second.state = UPS_WAITING;
        m_waiting.insert(id);
        Announce(UFL_WAITING);
    }
    owned->Unadvise(this);
    owned.reset();
    m_uploading.erase(id);
    Announce(UFL_UPLOADING);
}

// Removes a picture in whatever state it is. The id is read before the row is deleted, since it is
// stored with the row.
void TDlgUpFileList::DeleteRow(TListRow* row) {
    if (!row) return;
    const int index = row->GetIndex();
    if (index < 0 || index >= m_list.GetItemCount() || m_list.GetItem(index) != row) return;
    const int id = static_cast<int>(reinterpret_cast<intptr_t>(m_list.GetItemData(index)));
    m_records.erase(id);
    m_list.DeleteItem(index);
    m_waiting.erase(id);
    m_uploaded.erase(id);
    m_uploading.erase(id);
    Announce(UFL_WAITING);
    Announce(UFL_UPLOADED);
    Announce(UFL_UPLOADING);
    for (auto it = m_uploads.begin(); it != m_uploads.end(); ++it) {
        if (it->second.second != id) continue;
        // Detached before it is stopped, so nothing it reports while stopping reaches the list.
        // The loop ends right after the erase, which invalidates the iterator; a picture has at
        // most one uploader at a time.
        it->first->Unadvise(this);
        it->first->stop();
        m_uploads.erase(it);
        break;
    }
}

// Empties the sets before announcing, so the panel is told zero three times. A start message
// already posted later finds an empty queue and does nothing.
void TDlgUpFileList::Clear() {
    if (m_list.GetSafeHwnd()) m_list.DeleteAllItems();
    m_waiting.clear();
    m_uploading.clear();
    m_uploaded.clear();
    Announce(UFL_WAITING);
    Announce(UFL_UPLOADING);
    Announce(UFL_UPLOADED);
    m_records.clear();
    m_startQueue.clear();
    for (auto& [upload, entry] : m_uploads) {
        upload->Unadvise(this);
        upload->stop();
    }
    m_uploads.clear();
}

// ---- TUpFilePanel -------------------------------------------------------------------------------

TUpFilePanel::TUpFilePanel() {
    GetCurModulePath(m_szModule, sizeof m_szModule);
    GetTheme(m_szTheme, sizeof m_szTheme);
}

// The panel stops listening first, because destroying the list window runs its Clear, which would
// otherwise announce to a panel being taken down.
TUpFilePanel::~TUpFilePanel() {
    m_link.Unadvise(this);
    m_list.Unadvise(this);
    if (m_list.GetSafeHwnd()) m_list.DestroyWindow();
}

// Places the link, counters and animation on the page and prepares the hidden list window. The
// page pointer is kept for later redraws, so the page must outlive its use here. The result is 0
// on every path and does not tell success from failure.
int TUpFilePanel::Create(int x, int y, veneer::TDialog* page) {
    if (!page || !page->GetSafeHwnd()) return 0;
    m_pPage = page;
    veneer::TStrFormat format;
    veneer::TFont linkFont = veneer::SongFont(9, kLinkColour);
    linkFont.underline = 1;
    m_link.Create(CRect(x, y, x + 90, y + 22), page, veneer::TCTRL_PUSH);
    m_link.SetImage(veneer::SkinPicturePath("market/icon_3.png", m_szTheme), veneer::TIMG_ICON, 0);
    m_link.SetIconType(1);
    m_link.SetTextType(1);
    m_link.SetText("选择图片", &linkFont, &format);
    m_link.Advise(this);
    // The link lives on the page, so the page takes it into its keyboard order.
    page->AddLinkCtrl(&m_link);
    veneer::TFont font = veneer::SongFont(9, 0);
    static const char* const kTexts[] = {"已经上传（0）张", "正在上传（0）张", "等待上传（0）张"};
    int right = x + 90;
    for (int i = 0; i < 3; ++i) {
        // Each counter starts 10 pixels inside the one before it and is 115 wide, a step of 105.
        // With x = 20 the link spans 20 to 110 and the counters 100 to 215, 205 to 320 and 310 to
        // 425.
        m_counters[i].Create(CRect(right - 10, y, right + 105, y + 22), page, veneer::TCTRL_PASSIVE);
        m_counters[i].SetText(kTexts[i], &font, &format);
        right = m_counters[i].GetRect().right;
    }
    m_waiting.Create(CRect(right - 5, y + 3, right + 11, y + 19), page, veneer::TCTRL_PASSIVE);
    m_waiting.SetAnm(veneer::SkinPicturePath("anm_waiting_16_16", m_szTheme), 12);
    m_waiting.Stop();

    // The list window is made once; a repeated call stops here after placing the controls.
    if (m_list.GetSafeHwnd()) return 0;
    m_list.Advise(this);
    tagTDLG_TYPE type{};
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    m_list.SetType(&type);
    // Created under the desktop, not the page, and kept hidden until the link is clicked. Rows can
    // be added meanwhile because the window already exists.
    if (m_list.Create(IDD_UPFILE_LIST, CWnd::GetDesktopWindow())) {
        m_list.MoveWindow(0, 0, kListWidth, kListHeight, FALSE);
        MkCenter(m_list.GetSafeHwnd());
        m_list.ShowWindow(SW_HIDE);
    }
    return 0;
}

// Appends to pics without clearing it, and the result is the vector's whole size, including
// entries the caller already had.
int TUpFilePanel::GetUploadedPics(std::vector<tagMKT_PIC>& pics) {
    for (auto& [id, record] : m_list.m_records) {
        if (record.state != UPS_UPLOADED) continue;
        tagMKT_PIC pic{};
        CopyCut(pic.url, sizeof pic.url, record.url);
        const int index = m_list.RowIndexOf(id);
        // The description can still be edited after the upload, so the row's current text replaces
        // the one saved on completion. Without a row the saved text is used.
        if (index >= 0) CopyCut(record.desc, sizeof record.desc, m_list.DescriptionOf(index));
        CopyCut(pic.desc, sizeof pic.desc, record.desc);
        pics.push_back(pic);
    }
    return static_cast<int>(pics.size());
}

// Failed pictures count as pending too, since a failure puts them back in the waiting set.
int TUpFilePanel::GetPendingCount() const {
    return static_cast<int>(m_list.m_waiting.size() + m_list.m_uploading.size());
}

void TUpFilePanel::Clear() { m_list.Clear(); }

// The format must hold exactly one %d, matching the int passed. The counter's area is redrawn
// through the page, as long as the page still has its window.
void TUpFilePanel::SetCounter(int which, const char* format, WPARAM n) {
    char text[64] = {};
    std::snprintf(text, sizeof text, format, static_cast<int>(n));
    veneer::TStrFormat f;
    veneer::TFont font = veneer::SongFont(9, 0);
    m_counters[which].SetText(text, &font, &f);
    if (m_pPage && m_pPage->GetSafeHwnd()) m_pPage->TInvalidateRect(m_counters[which].GetRect());
}

int TUpFilePanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    switch (message) {
        case TMSG_CTRL_CLICK:
            if (reinterpret_cast<veneer::TCtrl*>(lParam) == &m_link && m_list.GetSafeHwnd()) {
                m_list.ShowWindow(SW_SHOWNORMAL);
                m_list.SetForegroundWindow();
            }
            break;
        // Only this message can stop the animation; the other two can start it. DeleteRow and
        // Clear announce it as well, which lets the animation end when the last pending picture is
        // removed that way.
        case UFL_UPLOADED:
            SetCounter(0, "已经上传（%d）张", wParam);
            if (GetPendingCount() == 0) m_waiting.Stop();
            break;
        case UFL_UPLOADING:
            SetCounter(1, "正在上传（%d）张", wParam);
            if (GetPendingCount() > 0) m_waiting.Start(5);
            break;
        case UFL_WAITING:
            SetCounter(2, "等待上传（%d）张", wParam);
            if (GetPendingCount() > 0) m_waiting.Start(5);
            break;
        default: break;
    }
    return 1;
}

}  // namespace promodesk
