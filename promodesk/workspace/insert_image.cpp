/*
 * Gets a picture's address, either typed in or produced by uploading a local file, and keeps it in
 * m_strResult for the caller to read after the modal loop. OnAddressOk takes the typed address;
 * OnBrowse starts an upload and locks the input. Upload notices enter through OnMessage, which
 * posts them to the window, and OnUploadDone or OnUploadProgress picks them up there. The started
 * uploads are owned by m_uploads until the destructor stops and frees them.
 */
#include "promodesk/workspace/insert_image.h"

#include <cstring>
#include <string>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/cedit.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "interfaces/wirelink/im.h"

namespace promodesk {
namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 170;
const char kPictureFilter[] = "图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif||";

struct InsertImageTemplateAtLoad {
    InsertImageTemplateAtLoad() { RegisterInsertImageTemplate(); }
} g_insertImageTemplateAtLoad;

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

}  // namespace

void RegisterInsertImageTemplate() {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    // Turns pixels into dialog units for a font with base units of 6 by 13. The division rounds
    // down, 340 to 226 and 170 to 104, so OnInitDialog sets the exact pixel size afterwards.
    t.cx = kWidth * 4 / 6;
    t.cy = kHeight * 8 / 13;
    platform::ui::DialogItem url;
    url.id = IDC_IMAGE_URL;
    url.className = "EDIT";
    url.style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    url.x = 47;
    url.y = 35;
    url.cx = 120;
    url.cy = 12;
    // The second box is a copy of the first, so the two share style, left edge and size.
    platform::ui::DialogItem file = url;
    file.id = IDC_IMAGE_FILE;
    file.y = 58;
    t.items = {url, file};
    platform::ui::RegisterDialogTemplate(IDD_INSERT_IMAGE, t);
}

bool IsPictureAddress(const char* text) {
    return text && (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://"));
}

BEGIN_MESSAGE_MAP(TDlgIsertImage, veneer::TDialog)
    ON_WM_SIZE()
    ON_MESSAGE(WM_PIC_UPLOAD_DONE, OnUploadDone)
    ON_MESSAGE(WM_PIC_UPLOAD_PROGRESS, OnUploadProgress)
END_MESSAGE_MAP()

TDlgIsertImage::TDlgIsertImage(CWnd* parent) : veneer::TDialog(IDD_INSERT_IMAGE, parent) {
    GetCfg("upload_srv_ip", m_szServer, sizeof m_szServer);
    GetCfgInt("upload_srv_port", &m_nPort);
    GetCurModulePath(m_szModule, sizeof m_szModule);
    GetTheme(m_szTheme, sizeof m_szTheme);
}

TDlgIsertImage::~TDlgIsertImage() {
    // Each upload holds this dialog as its observer, so it is stopped and unhooked before the list
    // frees it.
    for (auto& upload : m_uploads) {
        upload->stop();
        upload->Unadvise(this);
    }
    m_uploads.clear();
    // Done here while the members and this class's message handlers still exist.
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgIsertImage::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The progress bar sits inside the window, beside the waiting animation.
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    veneer::TFont font = veneer::SongFont(9, 0x606061);
    veneer::TStrFormat format;
    m_captions[0].Create(CRect(0, 60, 80, 75), this, veneer::TCTRL_PUSH);
    m_captions[0].SetText("网络地址：", &font, &format);
    m_captions[1].Create(CRect(0, 100, 80, 115), this, veneer::TCTRL_PUSH);
    m_captions[1].SetText("本地文件：", &font, &format);
    PlaceEdits();
    SetBkgnd(veneer::SkinPicturePath("msgbox_bg.png", m_szTheme), 255, 0, 0);

    CRect client;
    GetClientRect(&client);
    // Read after the window got its pixel size, since the positions below hang on the right and
    // bottom edges. With a client area of 340 by 170 the close button spans x 297 to 340 and the
    // progress bar y 128 to 144.
    const int R = client.right, B = client.bottom;
    const struct {
        CRect rect;
        const char* stem;
    } buttons[kButtonCount] = {
        {CRect(R - 43, 0, R, 21), "window_close"},
        {CRect(260, 56, 330, 77), "market/btn_second_ok"},
        {CRect(260, 94, 330, 115), "market/btn_second_downup"},
    };
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].Create(buttons[i].rect, this, veneer::TCTRL_PUSH);
        const std::string stem = buttons[i].stem;
        m_buttons[i].SetImage(veneer::SkinPicturePath((stem + "_normal.png").c_str(), m_szTheme), veneer::TIMG_NORMAL, 0);
        m_buttons[i].SetImage(veneer::SkinPicturePath((stem + "_hover.png").c_str(), m_szTheme), veneer::TIMG_HOVER, 0);
        m_buttons[i].SetImage(veneer::SkinPicturePath((stem + "_clicked.png").c_str(), m_szTheme), veneer::TIMG_CLICKED, 0);
    }
    m_waiting.Create(CRect(R - 110, B - 25, R, B - 8), this, veneer::TCTRL_PASSIVE);
    m_waiting.SetAnm(veneer::SkinPicturePath("anm_waiting_16_16", m_szTheme), 12);
    m_waiting.SetAnmText("正在上传");
    // The animation and the progress bar start out idle; OnBrowse turns them on and OnUploadDone
    // turns them off.
    m_waiting.Stop();
    m_progress.Create(CRect(20, B - 42, 220, B - 26), this, veneer::TCTRL_PASSIVE);
    m_progress.SetBgs(veneer::SkinPicturePath("progress/pro_bg_left.png", m_szTheme),
                      veneer::SkinPicturePath("progress/pro_bg_mid.png", m_szTheme),
                      veneer::SkinPicturePath("progress/pro_bg_right.png", m_szTheme),
                      veneer::SkinPicturePath("progress/pro_thm_left.png", m_szTheme),
                      veneer::SkinPicturePath("progress/pro_thm_mid.png", m_szTheme),
                      veneer::SkinPicturePath("progress/pro_thm_right.png", m_szTheme));
    m_progress.SetPos(0);
    m_progress.Visible(0);
    Invalidate();
    return TRUE;
}

void TDlgIsertImage::PlaceEdits() {
    CWnd* url = GetDlgItem(IDC_IMAGE_URL);
    CWnd* file = GetDlgItem(IDC_IMAGE_FILE);
    // A size message can come before the boxes exist, and then there is nothing to place.
    if (!url || !file) return;
    CRect size;
    url->GetClientRect(&size);
    url->MoveWindow(70, 57, size.Width(), size.Height(), TRUE);
    file->MoveWindow(70, 95, size.Width(), size.Height(), TRUE);
}

// A resize keeps the dialog where it is and the two boxes beside their captions.
void TDlgIsertImage::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED) PlaceEdits();
}

int TDlgIsertImage::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    // Closing also goes through OnOK but leaves m_strResult as it is, so a caller has to check for
    // an empty result and not just for IDOK.
    if (ctrl == &m_buttons[kClose]) OnOK();
    else if (ctrl == &m_buttons[kOk]) OnAddressOk();
    else if (ctrl == &m_buttons[kBrowse]) OnBrowse();
    return 0;
}

void TDlgIsertImage::Say(const char* text) { VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr); }

void TDlgIsertImage::OnAddressOk() {
    CString text;
    if (CWnd* url = GetDlgItem(IDC_IMAGE_URL)) url->GetWindowText(text);
    if (text.IsEmpty()) {
        Say("图片地址不能为空！");
        return;
    }
    if (!IsPictureAddress(text)) {
        Say("图片地址错误！");
        return;
    }
    // Set only after both checks; a refused address leaves the dialog open for another try.
    m_strResult = text;
    OnOK();
}

void TDlgIsertImage::OnBrowse() {
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPictureFilter, nullptr);
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    if (CWnd* file = GetDlgItem(IDC_IMAGE_FILE)) file->SetWindowText(path);
    auto upload = std::make_unique<corekit::TTcpUpload>();
    upload->Advise(this);
    {
        // Stored under the signed-in user, so no stranger's upload can take its room.
        char session[256] = {};
        SS_GetSessionId(session, sizeof session);
        upload->SetSession(session);
    }
    // The plain pointer is taken first because upload is empty after the move. It stays valid when
    // the list grows, as only the owning pointers move.
    corekit::TTcpUpload* started = upload.get();
    // Listed before the transfer starts, so OnUploadDone can recognise the upload however soon its
    // notice comes.
    m_uploads.push_back(std::move(upload));
    started->upload(m_szServer, m_nPort, path);
    m_waiting.Start(5);
    m_progress.SetPos(0);
    m_progress.Visible(1);
    EnableInput(FALSE);
    Invalidate();
}

// The close button is not touched, so the user can still leave while an upload runs.
void TDlgIsertImage::EnableInput(BOOL enable) {
    for (int id : {IDC_IMAGE_URL, IDC_IMAGE_FILE})
        if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(enable);
    m_buttons[kOk].Enable(enable);
    m_buttons[kBrowse].Enable(enable);
}

int TDlgIsertImage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // Handled in the window's own (modal) loop.
    if (message == TMSG_UPLOAD_COMPLETE) {
        // Posting returns at once and leaves the work to the window's loop. Without a window the
        // notice is dropped.
        if (m_hWnd) PostMessage(WM_PIC_UPLOAD_DONE, wParam, lParam);
        return 0;
    }
    if (message == TMSG_UPLOAD_PROGRESS) {
        if (m_hWnd) PostMessage(WM_PIC_UPLOAD_PROGRESS, wParam, lParam);
        return 0;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

LRESULT TDlgIsertImage::OnUploadDone(WPARAM wParam, LPARAM lParam) {
    m_waiting.Stop();
    m_progress.Visible(0);
    EnableInput(TRUE);
    Invalidate();
    // Until it is found in m_uploads this pointer is only compared, not followed.
    auto* upload = reinterpret_cast<corekit::TTcpUpload*>(lParam);
    bool ours = false;
    for (auto& u : m_uploads) ours = ours || u.get() == upload;
    // A wParam of 0 means failure. The input has been enabled again above, so the user can choose
    // another file or type an address.
    if (!wParam || !ours) {
        Say("上传图片失败");
        return 0;
    }
    // The uploaded file's address takes the same path as a typed one: stored first, then OnOK ends
    // the dialog.
    m_strResult = upload->GetRemoteUrl();
    OnOK();
    return 0;
}

LRESULT TDlgIsertImage::OnUploadProgress(WPARAM wParam, LPARAM) {
    m_progress.SetPos(static_cast<int>(wParam));
    return 0;
}

}  // namespace promodesk
