/*
 * Runs a rich-text editor dialog whose tool buttons and two font lists send commands to a
 * browser-based editing control. LoadOwnPage loads a page from the program folder and remembers
 * its text as a hint; TKeyboardArrival watches the control's document window and calls ClearHint
 * when the focus gets there, so the user starts with an empty body. Each load-complete notice puts
 * the control back in design mode. OnDestroy undoes the subclassing and frees the tips window.
 * CExplorer_html_edit stands apart from this and only hosts the browser control.
 */
#include "promodesk/workspace/html_edit.h"

#include <cstdio>
#include <cstring>

#include "corekit/text_helpers.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/clists.h"
#include "platform/controls/combobox.h"
#include "platform/html/browser/browser.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/workspace/insert_image.h"
#include "veneer/dialog_template.h"
#include "veneer/skin.h"
#include "veneer/tips.h"
#include "veneer/types.h"
#include "veneer/veneer_app.h"

namespace promodesk {
namespace {

struct ToolSpec {
    CRect rect;
    const char* stem;
    const char* tips;
};

// The rows must follow the Tool enum: row i gives m_tools[i] its place, pictures and tip, and
// OnTLButtonClick and OnTTips use the same index.
const ToolSpec kTools[TDlgHtmlEdit::kToolCount] = {
    {CRect(200, 2, 226, 25), "bold", "粗体"},          {CRect(226, 2, 252, 25), "italic", "斜体"},
    {CRect(252, 2, 278, 25), "upline", "下划线"},      {CRect(282, 2, 308, 25), "left", "左对齐"},
    {CRect(308, 2, 334, 25), "middle", "中间对齐"},    {CRect(334, 2, 360, 25), "right", "右对齐"},
    {CRect(362, 2, 390, 25), "picture", "插入图片"},   {CRect(392, 2, 417, 27), "color", "字体颜色"},
};

// Entry 0 is a prompt, not a typeface, and is left out of m_faces.
const char* const kFaceList[] = {"请选择字体", "宋体", "楷体_GB2312", "黑体", "Arial", "Dotum", "DotumChe", "Fixedxys"};
// The place in this list is what reaches the editor, not the number shown: picking "12" sends 3.
// Adding or moving an entry changes the size that the later ones give.
const char* const kSizeList[] = {"请选择字号", "8", "10", "12", "14", "18", "24", "36"};

constexpr DISPID kNavigateComplete2 = 252;

// The constructor of this static object registers the template at load, before a dialog can ask
// for IDD_HTML_EDIT.
struct HtmlEditTemplateAtLoad {
    HtmlEditTemplateAtLoad() { RegisterHtmlEditTemplate(); }
} g_htmlEditTemplateAtLoad;

}  // namespace

void RegisterHtmlEditTemplate() {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 180, 110);
    platform::ui::DialogItem browser;
    browser.id = IDC_HTML_EDITOR;
    browser.className = platform::html::kBrowserClassId;
    browser.style = WS_VISIBLE | WS_TABSTOP;
    browser.x = 7;
    browser.y = 25;
    browser.cx = 165;
    browser.cy = 81;
    platform::ui::DialogItem face;
    face.id = IDC_FONT_FACE;
    face.className = "COMBOBOX";
    face.style = WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT;
    face.x = 7;
    face.y = 3;
    face.cx = 61;
    face.cy = 30;
    // The copy carries over the class and style of the face list, so only the id, place and width
    // are set again.
    platform::ui::DialogItem size = face;
    size.id = IDC_FONT_SIZE;
    size.x = 69;
    size.y = 4;
    size.cx = 56;
    t.items = {browser, face, size};
    platform::ui::RegisterDialogTemplate(IDD_HTML_EDIT, t);
}

std::string ProgramFileUrl(const char* name) {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof folder);
    const std::string path = std::string(folder) + "/" + (name ? name : "");
    std::string url = "file://";
    // The path's own leading slash serves as the third slash of the URL; it is added only for a
    // path that lacks one.
    if (path.empty() || path[0] != '/') url += '/';
    static const char kHex[] = "0123456789ABCDEF";
    // The unsigned type matters: a negative char would be an invalid argument for isalnum and
    // would give a negative index into kHex.
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || std::strchr("/._-~", ch)) {
            url += static_cast<char>(ch);
        } else {
            url += '%';
            // The high four bits come first, then the low four: a space, 0x20, becomes "%20".
            url += kHex[ch >> 4];
            url += kHex[ch & 15];
        }
    }
    return url;
}

BEGIN_MESSAGE_MAP(TDlgHtmlEdit::TKeyboardArrival, CWnd)
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void TDlgHtmlEdit::TKeyboardArrival::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    // The owner is null once the dialog has begun to go away, and then the focus change has no
    // further effect.
    if (owner) owner->ClearHint();
}

BEGIN_MESSAGE_MAP(TDlgHtmlEdit, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_CBN_SELCHANGE(IDC_FONT_FACE, OnFaceChange)
    ON_CBN_SELCHANGE(IDC_FONT_SIZE, OnSizeChange)
END_MESSAGE_MAP()

TDlgHtmlEdit::TDlgHtmlEdit(CWnd* parent) : veneer::TDialog(IDD_HTML_EDIT, parent) {
    GetCurModulePath(m_szModule, sizeof m_szModule);
    GetTheme(m_szTheme, sizeof m_szTheme);
}

TDlgHtmlEdit::~TDlgHtmlEdit() {
    // The window has to go while this object is still a TDlgHtmlEdit with live members; in the
    // base destructor OnDestroy of this class could no longer be reached.
    if (m_hWnd) DestroyWindow();
}

void TDlgHtmlEdit::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_HTML_EDITOR, editor);
    DDX_Control(dx, IDC_FONT_FACE, m_cmbFace);
    DDX_Control(dx, IDC_FONT_SIZE, m_cmbSize);
}

BOOL TDlgHtmlEdit::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    CreateTips();
    SetBkgnd(RGB(255, 255, 255));
    // The load-complete notice stands for the browser's NavigateComplete2 event.
    m_dwEvents = editor.AdviseEvents([this](DISPID id, DISPPARAMS*) {
        // The subscription comes before the first LoadOwnPage, since a file page raises this
        // notice during Navigate itself.
        if (id == kNavigateComplete2) OnLoadComplete();
    });
    // The keyboard reaches the editor in its document window, whoever puts it there.
    if (editor.GetSafeHwnd())
        for (HWND child = ::GetWindow(editor.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            char name[64] = {};
            ::GetClassNameA(child, name, static_cast<int>(sizeof name));
            // Only the first child of the document window class is subclassed; other children are
            // passed over.
            if (std::strcmp(name, platform::html::kDocumentWindowClass) != 0) continue;
            m_arrival.owner = this;
            // This has to precede the first page load, because LoadOwnPage compares the focus with
            // this window.
            m_arrival.SubclassWindow(child);
            break;
        }
    LoadOwnPage("emptymd.html");
    // Set here as well because OnLoadComplete does not run when the page could not be loaded.
    editor.SetDesignMode(1);
    CRect client;
    GetClientRect(&client);
    m_separator.Create(CRect(2, 30, client.Width(), 31), this, veneer::TCTRL_PASSIVE);
    m_separator.SetImage(veneer::SkinPicturePath("sep_h.png", m_szTheme), veneer::TIMG_ICON, 0);
    // Replaces the separator's first rectangle and sizes the editor, using the same arithmetic as
    // a later resize.
    Place(client.Width(), client.Height());
    for (int i = 0; i < kToolCount; ++i) {
        veneer::TCtrl& tool = m_tools[i];
        tool.Create(kTools[i].rect, this, veneer::TCTRL_PUSH);
        const std::string stem = kTools[i].stem;
        // The colour tool shows its hover picture while pressed; the other tools use a "_clicked"
        // one.
        const bool colour = i == kColour;
        tool.SetImage(veneer::SkinPicturePath((stem + "_normal.png").c_str(), m_szTheme), veneer::TIMG_NORMAL, 0);
        tool.SetImage(veneer::SkinPicturePath((stem + "_hover.png").c_str(), m_szTheme), veneer::TIMG_HOVER, 0);
        tool.SetImage(veneer::SkinPicturePath((stem + (colour ? "_hover.png" : "_clicked.png")).c_str(), m_szTheme),
                      veneer::TIMG_CLICKED, 0);
        tool.SetTips(kTools[i].tips);
    }
    FillFontLists();
    return TRUE;
}

void TDlgHtmlEdit::FillFontLists() {
    m_faces.clear();
    CComboBox* face = m_cmbFace.GetSafeHwnd() ? &m_cmbFace : nullptr;
    CComboBox* size = m_cmbSize.GetSafeHwnd() ? &m_cmbSize : nullptr;
    if (face) {
        face->ResetContent();
        // InsertString keeps the given place although the template sets CBS_SORT. AddString would
        // sort the entries, and the prompt could lose place 0, on which OnFaceChange relies.
        for (int i = 0; i < static_cast<int>(std::size(kFaceList)); ++i) face->InsertString(i, kFaceList[i]);
        face->SetCurSel(0);
    }
    // Filled even when the list has no window, so Faces() does not depend on the control.
    for (size_t i = 1; i < std::size(kFaceList); ++i) m_faces.push_back(kFaceList[i]);
    if (size) {
        size->ResetContent();
        for (int i = 0; i < static_cast<int>(std::size(kSizeList)); ++i) size->InsertString(i, kSizeList[i]);
        size->SetCurSel(0);
    }
}

void TDlgHtmlEdit::OnLoadComplete() {
    // Comes first, so the editor can be typed in even if the steps below, which only remove the
    // body's border, stop early.
    editor.SetDesignMode(1);
    IHTMLDocument2* document = nullptr;
    if (FAILED(editor.GetDocument(&document)) || !document) return;
    IHTMLElement* body = nullptr;
    if (SUCCEEDED(document->get_body(&body)) && body) {
        IHTMLStyle* style = nullptr;
        if (SUCCEEDED(body->get_style(&style)) && style) {
            BSTR none = SysAllocString(u"none");
            style->put_border(none);
            // The caller keeps ownership of a BSTR passed in, so it is freed here whatever
            // put_border returned.
            SysFreeString(none);
            style->Release();
        }
        body->Release();
    }
    document->Release();
}

void TDlgHtmlEdit::NavigateEmpty() {
    editor.SetDesignMode(0);
    LoadOwnPage("emptymd.html");
}

void TDlgHtmlEdit::NavigateClear() {
    editor.SetDesignMode(0);
    LoadOwnPage("clear.html");
}

// A file page loads at once (its load-complete notice included), so its text is there to keep.
// Loaded while the keyboard is in the editor (a reset after the user typed), it shows no hint.
bool TDlgHtmlEdit::LoadOwnPage(const char* name) {
    // The old hint is dropped before anything can fail, so a failed load does not leave the text
    // of the previous page as the hint.
    m_bHintLoaded = false;
    m_strHint.clear();
    if (!editor.GetSafeHwnd() || !editor.Navigate(ProgramFileUrl(name).c_str())) return false;
    m_strHint = BodyText();
    // A page without text, or one whose text could not be read, counts as having no hint.
    m_bHintLoaded = !m_strHint.empty();
    if (m_arrival.GetSafeHwnd() && ::GetFocus() == m_arrival.m_hWnd) ClearHint();
    return true;
}

std::string TDlgHtmlEdit::BodyText() {
    CString text;
    // The second argument chooses the form: 1 reads the text, 0 the HTML. A failed read and an
    // empty body both come back as an empty string.
    if (!editor.GetSafeHwnd() || FAILED(editor.GetDocumentBody(text, 1))) return {};
    return static_cast<const char*>(text);
}

bool TDlgHtmlEdit::ShowsHint() {
    // Once a check has seen other text the flag stays off until the next LoadOwnPage, so typing
    // the hint's words back in does not revive it.
    if (m_bHintLoaded && BodyText() != m_strHint) m_bHintLoaded = false;  // changed: the text is someone's own
    return m_bHintLoaded;
}

// Deleting the selected hint empties its paragraph but keeps the paragraph and its grey style,
// and what the user types next would be stored inside them: the body goes as well, and the
// caret starts in a plain page.
void TDlgHtmlEdit::ClearHint() {
    if (!ShowsHint()) return;
    // The flag falls before the edits below, so if they move the focus and lead back here, the
    // nested call returns at once.
    m_bHintLoaded = false;
    m_strHint.clear();
    editor.SelectAll();
    editor.Delete();
    // ComPtr releases its reference on every way out, including the early returns.
    platform::com::ComPtr<IHTMLDocument2> document;
    if (FAILED(editor.GetDocument(document.Put())) || !document) return;
    platform::com::ComPtr<IHTMLElement> body;
    if (FAILED(document->get_body(body.Put())) || !body) return;
    BSTR nothing = platform::com::AllocBstrFromAnsi("");
    const HRESULT emptied = body->put_innerHTML(nothing);
    SysFreeString(nothing);
    if (SUCCEEDED(emptied)) editor.MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToStart);
}

int TDlgHtmlEdit::GetBodyHtml(CString& html) {
    CString body;
    if (FAILED(editor.GetDocumentBody(body, 0))) return 1;
    // Assigned only after a successful read, which is how the caller's string survives a failure.
    html = body;
    return 0;
}

int TDlgHtmlEdit::GetBodyText(CString& text) {
    CString body;
    if (FAILED(editor.GetDocumentBody(body, 1))) return 1;
    text = body;
    return 0;
}

void TDlgHtmlEdit::Place(int cx, int cy) {
    if (!editor.GetSafeHwnd()) return;
    // The font lists keep their template places (the size list ends at 188, left of the bold tool).
    m_separator.MoveTo(CRect(0, 30, cx, 31));
    // Starts two pixels below the separator and leaves two free at the sides and the bottom. A
    // client area of 400 by 300 gives the editor 396 by 265 at (2, 33), ending at x 398 and y 298.
    editor.MoveWindow(2, 33, cx - 4, cy - 35, TRUE);
}

void TDlgHtmlEdit::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // Size messages can arrive before the editor has been bound to its window, and a minimised
    // window has no useful size to lay out.
    if (type == SIZE_MINIMIZED || !m_hWnd || !editor.GetSafeHwnd()) return;
    Place(cx, cy);
    Invalidate();
}

int TDlgHtmlEdit::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    // lParam is the address of the clicked control and is only compared with the tools; a click
    // from another control does nothing.
    if (ctrl == &m_tools[kBold]) editor.Bold();
    else if (ctrl == &m_tools[kItalic]) editor.Italic();
    else if (ctrl == &m_tools[kUnderline]) editor.Underline();
    else if (ctrl == &m_tools[kLeft]) editor.JustifyLeft();
    else if (ctrl == &m_tools[kCentre]) editor.JustifyCenter();
    else if (ctrl == &m_tools[kRight]) editor.JustifyRight();
    else if (ctrl == &m_tools[kPicture]) InsertPicture();
    else if (ctrl == &m_tools[kColour]) ChooseColour();
    return 0;
}

void TDlgHtmlEdit::ChooseColour() {
    CColorDialog dialog(0, CC_RGBINIT | CC_FULLOPEN, nullptr);
    if (dialog.DoModal() == IDOK) editor.SetForeColor(static_cast<int>(dialog.GetColor()));
}

void TDlgHtmlEdit::InsertPicture() {
    TDlgIsertImage dialog(nullptr);
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    dialog.SetType(&type);
    // The observer is taken off again right after the modal loop, before the local dialog goes out
    // of scope.
    dialog.Advise(this);
    const INT_PTR result = dialog.DoModal();
    dialog.Unadvise(this);
    const CString address = dialog.GetResult();
    // The close button of that dialog also ends with IDOK, so the empty address is what tells a
    // dismissal from a choice.
    if (result == IDOK && !address.IsEmpty()) editor.Image(address);
}

void TDlgHtmlEdit::CreateTips() {
    // Does nothing while the tips window exists. If only the window is gone, the object is kept
    // and gets a new one.
    if (m_pTips && m_pTips->GetSafeHwnd()) return;
    if (!m_pTips) m_pTips = new TDlgTips(nullptr);
    m_pTips->Advise(this);
    m_pTips->CreateThemed(m_szTheme, this);
}

int TDlgHtmlEdit::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    if (!m_pTips || !m_pTips->GetSafeHwnd()) return 1;
    // A show value of 5 asks for the tip of the control in ctrl, and 0 takes the tip away; other
    // values are ignored.
    if (show == 5 && ctrl) {
        auto* control = reinterpret_cast<veneer::TCtrl*>(ctrl);
        const char* tips = nullptr;
        for (int i = 0; i < kToolCount; ++i)
            if (control == &m_tools[i]) tips = kTools[i].tips;
        if (!tips) return 1;
        m_pTips->SetTips(tips);
        const CRect r = control->GetRect();
        // The tip goes eight pixels below the tool. For the bold tool, whose rectangle starts at x
        // 200 and ends at y 25, that is (200, 33) in the client area, then turned into screen
        // coordinates.
        CPoint at(r.left, r.bottom + 8);
        ClientToScreen(&at);
        CRect own;
        m_pTips->GetWindowRect(&own);
        m_pTips->SetWindowPos(nullptr, at.x, at.y, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        m_pTips->ShowWindow(SW_SHOW);
    } else if (show == 0) {
        m_pTips->HideWnd();
    }
    return 1;
}

void TDlgHtmlEdit::OnDestroy() {
    veneer::TDialog::OnDestroy();
    // Cleared before the unsubclassing, so a focus change during teardown does not reach
    // ClearHint.
    m_arrival.owner = nullptr;
    if (m_arrival.GetSafeHwnd()) m_arrival.UnsubclassWindow();
    if (m_pTips) {
        m_pTips->Unadvise(this);
        if (m_pTips->GetSafeHwnd()) m_pTips->DestroyWindow();
        delete m_pTips;
        // Null again, so a late OnTTips returns early and CreateTips could build a new object.
        m_pTips = nullptr;
    }
}

void TDlgHtmlEdit::OnFaceChange() {
    if (!m_cmbFace.GetSafeHwnd()) return;
    // One less than the list place, because m_faces lacks the prompt: "Arial" at place 4 is
    // m_faces[3]. The prompt gives -1 and no selection gives -2; both fail the range check.
    const int index = m_cmbFace.GetCurSel() - 1;
    if (index >= 0 && index < static_cast<int>(m_faces.size())) editor.SetFontFace(m_faces[index].c_str());
}

void TDlgHtmlEdit::OnSizeChange() {
    if (!m_cmbSize.GetSafeHwnd()) return;
    editor.SetFontSize(static_cast<short>(m_cmbSize.GetCurSel()));
}

// ---- CExplorer_html_edit ----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CExplorer_html_edit, CWnd)

BOOL CExplorer_html_edit::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                                 CCreateContext*) {
    return CreateControl(platform::html::kBrowserClassId, windowName, style, rect, parent, id);
}

BOOL CExplorer_html_edit::Navigate(LPCSTR url) {
    // FromWindow may give no browser, for instance before Create has succeeded; the call then
    // reports FALSE.
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    if (!browser || !url) return FALSE;
    return browser->Navigate(url) ? TRUE : FALSE;
}

}  // namespace promodesk
