// The framework's list box, combo box, scroll bar, tree, spin button and image list classes:
// thin wrappers that send the controls' messages. Their message-map entries (ON_LBN_*,
// ON_CBN_*, ON_WM_VSCROLL/ON_WM_HSCROLL) are with the others in platform/ui/message_map.h.
#pragma once

#include "platform/afx/cwnd.h"
#include "platform/base/export.h"
#include "platform/controls/combobox.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/listbox.h"
#include "platform/controls/scrollbar.h"
#include "platform/controls/spin.h"
#include "platform/controls/treeview.h"

PLATFORM_PUBLIC_BEGIN

class CImageList : public CObject {
public:
    CImageList() = default;
    // The object owns its handle, so a copy would make two destructors destroy the same image
    // list.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    ~CImageList() override { DeleteImageList(); }

    // Owned handle, null while there is no list. A handle stored here directly is destroyed with
    // the object like one from Create.
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    // The old list goes first, so even a failed creation leaves the object empty rather than
    // holding its former images. Handles read out earlier are dead after this call.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        DeleteImageList();
        m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
        return m_hImageList != nullptr;
    }
    // Returns FALSE when there is nothing to destroy. Clearing the member makes a repeated call,
    // or the destructor running later, do nothing.
    BOOL DeleteImageList() {
        if (!m_hImageList) return FALSE;
        ImageList_Destroy(m_hImageList);
        m_hImageList = nullptr;
        return TRUE;
    }
    // The list takes copies of the pixels, so the caller keeps both bitmaps. A null mask is passed
    // on as no mask. The result is the index of the first new image, or -1 on failure.
    int Add(CBitmap* image, CBitmap* mask) {
        return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(image->GetSafeHandle()) : nullptr,
                             mask ? static_cast<HBITMAP>(mask->GetSafeHandle()) : nullptr);
    }
    // Builds the mask from the image itself: pixels of maskColor become the transparent ones.
    int Add(CBitmap* image, COLORREF maskColor) {
        return ImageList_AddMasked(m_hImageList, image ? static_cast<HBITMAP>(image->GetSafeHandle()) : nullptr,
                                   maskColor);
    }
    // Images behind the removed one move down by one, so indexes stored elsewhere, in tree items
    // for instance, must be adjusted. Index -1 removes all images.
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // A null dc draws nothing and reports FALSE.
    BOOL Draw(CDC* dc, int index, POINT pt, UINT style) {
        return dc ? ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), pt.x, pt.y, style) : FALSE;
    }
};

// Wraps a scroll bar that is a window of its own. The calls pass SB_CTL, which makes the functions
// act on m_hWnd itself and not on a window's built-in horizontal or vertical bar.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar() = default;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("SCROLLBAR", nullptr, style, rect, parent, id);
    }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    // Returns the previous position. The control limits pos to its range, so read it back if the
    // value actually taken matters.
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void GetScrollRange(LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
    }
    void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
    BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
    // The caller must fill in cbSize and fMask here, unlike in GetScrollInfo below. The native
    // result, the thumb position, is dropped: TRUE means just that info was not null.
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) {
        if (!info) return FALSE;
        ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
        return TRUE;
    }
    // Sets the size and mask itself, so the caller need not prepare the structure. Fields outside
    // the mask keep what they held before.
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) {
        if (!info) return FALSE;
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, info);
    }
    // The largest position the bar takes: maximum - page + 1 (never below the minimum).
    int GetScrollLimit() {
        // The zeros stand for nMin, nMax, nPage, nPos and nTrackPos; the first two values are the
        // size and the mask.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        // A failed query gives 0, which looks the same as a real limit of 0.
        if (!::GetScrollInfo(m_hWnd, SB_CTL, &info)) return 0;
        // With a range of 0 to 99 and a page of 10 the limit is 99 - 9 = 90, where the thumb
        // covers 90 to 99. A page of 0 takes nothing off and leaves 99.
        const int limit = info.nMax - (info.nPage > 0 ? static_cast<int>(info.nPage) - 1 : 0);
        // A page larger than the range would push the limit under the minimum: range 0 to 5 with
        // page 10 gives -4, which becomes 0.
        return limit < info.nMin ? info.nMin : limit;
    }
};

// Each call is one message to the control, which holds the strings and the item data; the class
// adds no state. Indexes count from 0, and failures come back as the negative LB_ERR or
// LB_ERRSPACE.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() = default;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("LISTBOX", nullptr, style, rect, parent, id);
    }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    // Returns the index where the string ended up. With LBS_SORT that is its sorted place, so use
    // the result, not GetCount() - 1, to attach item data.
    int AddString(LPCSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Puts the string at index without sorting, even in an LBS_SORT list; -1 appends it.
    int InsertString(int index, LPCSTR text) {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Returns the number of strings left. Later items move down by one, so a loop that deletes
    // several should run from the end.
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // LB_ERR means that no item is selected. This is for single-selection lists;
    // multiple-selection ones are asked item by item with GetSel.
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    // Index -1 clears the selection. That call returns LB_ERR although it worked, so the result
    // cannot be used as an error check there.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    // Positive for a selected item, 0 for an unselected one and LB_ERR for a bad index. Test for >
    // 0, since an error would also count as true.
    int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    // The message carries no buffer size: buffer must hold GetTextLen(index) + 1 bytes, the last
    // for the terminator.
    int GetText(int index, LPSTR buffer) const {
        return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    // Sizes the string by asking for the length first, then has the raw overload copy into it.
    void GetText(int index, CString& text) const {
        const int len = GetTextLen(index);
        // A bad index yields LB_ERR. Stopping here keeps a negative length from reaching GetBuffer
        // and clears what text held before.
        if (len < 0) {
            text.Empty();
            return;
        }
        GetText(index, text.GetBuffer(len + 1));
        // Passing the length sets it directly, with no search for the terminator.
        text.ReleaseBuffer(len);
    }
    int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
    // Finds the first item that begins with text, ignoring case. The search starts after start and
    // wraps round to the top, so -1 looks through the list from its first item.
    int FindString(int start, LPCSTR text) const {
        return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Same search order as FindString, but the whole item must match, still without regard to
    // case.
    int FindStringExact(int start, LPCSTR text) const {
        return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Matches by prefix like FindString and selects the item it finds. Without a match it returns
    // LB_ERR and the selection stays.
    int SelectString(int start, LPCSTR text) {
        return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // An error becomes LB_ERR widened to all one bits, which cannot be told from a stored value of
    // -1.
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // Because errors pass through GetItemData, a bad index gives a pointer with all bits set, not
    // null. The list does not own what the pointer refers to.
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
    // The height travels in the low word, so 16 bits of it count. The index matters in lists with
    // LBS_OWNERDRAWVARIABLE; otherwise it should be 0, and the height applies to all items.
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
    }
    int GetItemRect(int index, LPRECT rect) const {
        return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // The point is in client coordinates. A point beside the items still gives the nearest one, so
    // check outside before treating the result as a hit.
    UINT ItemFromPoint(CPoint pt, BOOL& outside) const {
        // The answer is packed: 0x00010004 means item 4 is nearest and the point lies outside the
        // client area.
        const DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
        outside = HIWORD(r) != 0;
        return LOWORD(r);
    }
    int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
    int SetCaretIndex(int index, BOOL /*scroll*/ = TRUE) {
        return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index)));
    }

};

// Mirrors CListBox with the CB_ messages, and adds the drop-down part and the edit field. Failures
// come back as the negative CB_ERR or CB_ERRSPACE.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("COMBOBOX", nullptr, style, rect, parent, id);
    }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // Index -1 clears the selection and the edit field, and returns CB_ERR although it worked. The
    // parent gets no CBN_SELCHANGE for a change made this way, so callers must update dependent
    // state themselves.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    int AddString(LPCSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Index -1 appends. Unlike AddString, this does not sort in a CBS_SORT box.
    int InsertString(int index, LPCSTR text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    // No size goes with the buffer: it needs GetLBTextLen(index) + 1 bytes.
    int GetLBText(int index, LPSTR buffer) const {
        return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    // Works like CListBox::GetText: length first, then the copy, and an empty text for a bad
    // index.
    void GetLBText(int index, CString& text) const {
        const int len = GetLBTextLen(index);
        if (len < 0) {
            text.Empty();
            return;
        }
        GetLBText(index, text.GetBuffer(len + 1));
        text.ReleaseBuffer(len);
    }
    int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
    int FindString(int start, LPCSTR text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int start, LPCSTR text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Searches by prefix after start, wrapping round, and copies the found item into the edit
    // field as well as selecting it.
    int SelectString(int start, LPCSTR text) {
        return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // CB_ERR arrives here as all one bits, so a stored -1 looks the same as a failure.
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    void GetDroppedControlRect(LPRECT rect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    // Sets a minimum: the list is still at least as wide as the combo box itself.
    int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
    int GetDroppedWidth() const { return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH)); }
    BOOL LimitText(int chars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(chars))); }
    // The start of the selection is in the low word and the end in the high word: characters 2 up
    // to 5 give 0x00050002.
    DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
    // An end of -1 selects to the end of the text, so SetEditSel(0, -1) takes it whole; a start of
    // -1 removes the selection. Both must fit in 16 bits.
    BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
    // Index -1 sets the height of the selection field; 0 sets that of the list items, unless the
    // box is CBS_OWNERDRAWVARIABLE, where the index names one item.
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(CB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(CB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    // The caller must set info->cbSize before the call.
    BOOL GetComboBoxInfo(PCOMBOBOXINFO info) const { return ::GetComboBoxInfo(m_hWnd, info); }

};

// Wraps the up-down control, which steps a number and can show it in a buddy window. The calls
// come in a packed 16-bit form and a 32-bit form; use the latter for values outside -32768 to
// 32767.
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl() = default;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(UPDOWN_CLASSA, nullptr, style, rect, parent, id);
    }
    // The upper limit goes in the low word: SetRange(0, 100) sends 0x00000064. A lower value
    // greater than upper is allowed and reverses the direction of the arrows.
    void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    // Packed as in SetRange, upper limit in the low word and lower in the high one; cast each to
    // short to get negative limits back.
    DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
    // Goes through the 32-bit query, so limits set with SetRange32 arrive uncut.
    void GetRange(int& lower, int& upper) const { GetRange32(lower, upper); }
    void GetRange32(int& lower, int& upper) const {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    // Returns the previous position. The cast through short restores its sign: a low word of
    // 0xFFFB becomes -5, not 65531.
    int SetPos(int pos) { return static_cast<int>(static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0))))); }
    // The position in the low word; the high word is non-zero when the buddy's text was no number.
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    // The control sets *error to nonzero when it could not read a valid value from the buddy; null
    // leaves the check out.
    int GetPos32(LPBOOL error = nullptr) const {
        return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
    }
    // Returns the previous buddy. A null buddy, or one without a window, sends a null handle.
    CWnd* SetBuddy(CWnd* buddy) {
        HWND hwnd = buddy ? buddy->GetSafeHwnd() : nullptr;
        return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd))));
    }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    // The base is 10 or 16. The previous base is returned, or 0 if the new one was refused.
    int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
    UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
    // accel points to count entries, each pairing the seconds an arrow has been held with the step
    // used from then on. They should be in ascending order of seconds.
    BOOL SetAccel(int count, UDACCEL* accel) {
        return static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel)));
    }
    UINT GetAccel(int count, UDACCEL* accel) const {
        return static_cast<UINT>(SendMessage(UDM_GETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel)));
    }

};

// Items are named by HTREEITEM handles that the control hands out and that die with the item. Most
// item accessors fill a TVITEMA whose mask tells the control which fields to read or write, and
// pass it through GetItem or SetItem. The attached normal image list is the one piece of state
// kept here.
class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() = default;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_TREEVIEWA, nullptr, style, rect, parent, id);
    }

    // The other overloads end here. Returns the new item's handle, or null on failure.
    HTREEITEM InsertItem(LPTVINSERTSTRUCT insert) {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // Values whose bit is missing from mask are ignored by the control, so passing 0 for them is
    // harmless.
    HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state, UINT stateMask, LPARAM param,
                         HTREEITEM parent, HTREEITEM after) {
        TVINSERTSTRUCTA ins{};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = mask;
        // The field is not const because the same structure also receives text; on insertion the
        // control just reads it.
        ins.item.pszText = const_cast<LPSTR>(text);
        ins.item.iImage = image;
        ins.item.iSelectedImage = selectedImage;
        ins.item.state = state;
        ins.item.stateMask = stateMask;
        ins.item.lParam = param;
        return InsertItem(&ins);
    }
    // The mask is TVIF_TEXT alone, so the zero image indexes are not taken as image 0.
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
    }
    HTREEITEM InsertItem(LPCSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
    }
    // Takes the item's whole subtree with it, so stored handles to its descendants become invalid
    // too.
    BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    // code is one of the TVE_ actions, such as TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE.
    BOOL Expand(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // The navigation calls below differ just in the TVGN_ code. They return null when there is no
    // such item, which ends a walk over siblings or parents. Codes that describe the tree as a
    // whole need no item, hence the nullptr some pass.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    // The item at the top of the window, which after scrolling is not the root.
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
    // Means the last item reachable through expanded parents, even if it is scrolled out of the
    // window.
    HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    // Asks for the child flag instead of walking to the first child, so a count set by the program
    // to show an expand button also says yes. A failed query says no.
    BOOL ItemHasChildren(HTREEITEM item) const {
        TVITEMA tv{};
        tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
        tv.hItem = item;
        return GetItem(&tv) && tv.cChildren != 0;
    }
    // TVGN_CARET moves the selection, while TVGN_FIRSTVISIBLE scrolls the item towards the top and
    // leaves the selection alone.
    BOOL Select(HTREEITEM item, UINT code) {
        return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
    // mask and hItem must be set beforehand, and for text also pszText and cchTextMax.
    BOOL GetItem(TVITEMA* item) const { return static_cast<BOOL>(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(TVITEMA* item) { return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
    // A text of 300 bytes fills the first buffer of 256, so the loop repeats with 512, where 300 <
    // 510 ends it. A text that still fills 1 MiB gives an empty string, as does a failed query.
    CString GetItemText(HTREEITEM item) const {
        // Texts have no length query: ask again with more room while the answer fills it.
        for (int size = 256; size <= (1 << 20); size *= 2) {
            CString text;
            TVITEMA tv{};
            tv.mask = TVIF_TEXT | TVIF_HANDLE;
            tv.hItem = item;
            tv.pszText = text.GetBuffer(size);
            tv.cchTextMax = size;
            // Ends the buffer before the query, so ReleaseBuffer below finds an empty string if
            // the control writes nothing.
            tv.pszText[0] = '\0';
            const BOOL ok = GetItem(&tv);
            // Without a length this searches for the terminator, which gives the true length that
            // the test below needs.
            text.ReleaseBuffer();
            if (!ok) return CString();
            // A full buffer may have lost a double-byte character to the cut as well.
            if (text.GetLength() < size - 2) return text;
        }
        return CString();
    }
    BOOL SetItemText(HTREEITEM item, LPCSTR text) {
        TVITEMA tv{};
        tv.mask = TVIF_TEXT | TVIF_HANDLE;
        tv.hItem = item;
        tv.pszText = const_cast<LPSTR>(text);
        return SetItem(&tv);
    }
    // A failed query gives 0, the same as an item whose data is 0. This differs from the list and
    // combo boxes, where errors are all one bits.
    DWORD_PTR GetItemData(HTREEITEM item) const {
        TVITEMA tv{};
        tv.mask = TVIF_PARAM | TVIF_HANDLE;
        tv.hItem = item;
        return GetItem(&tv) ? static_cast<DWORD_PTR>(tv.lParam) : 0;
    }
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
        TVITEMA tv{};
        tv.mask = TVIF_PARAM | TVIF_HANDLE;
        tv.hItem = item;
        tv.lParam = static_cast<LPARAM>(data);
        return SetItem(&tv);
    }
    // On failure both outputs keep their old values.
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
        TVITEMA tv{};
        tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
        tv.hItem = item;
        if (!GetItem(&tv)) return FALSE;
        image = tv.iImage;
        selectedImage = tv.iSelectedImage;
        return TRUE;
    }
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage) {
        TVITEMA tv{};
        tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
        tv.hItem = item;
        tv.iImage = image;
        tv.iSelectedImage = selectedImage;
        return SetItem(&tv);
    }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    // Bits outside mask stay as they are: state and mask both TVIS_BOLD make the item bold, and
    // state 0 with that mask makes it normal again.
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask) {
        TVITEMA tv{};
        tv.mask = TVIF_STATE | TVIF_HANDLE;
        tv.hItem = item;
        tv.state = state;
        tv.stateMask = mask;
        return SetItem(&tv);
    }
    // pt is in client coordinates. The result is null where there is no item; flags tells which
    // part was hit, such as the label, the icon or the button.
    HTREEITEM HitTest(CPoint pt, UINT* flags = nullptr) const {
        TVHITTESTINFO info{pt, 0, nullptr};
        HTREEITEM item = HitTest(&info);
        if (flags) *flags = info.flags;
        return item;
    }
    HTREEITEM HitTest(TVHITTESTINFO* info) const {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    BOOL EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))); }
    // The message takes the item through the front of the same rectangle it fills, so the old
    // contents of rect are lost even if the call fails. It fails for an item under a collapsed
    // parent. textOnly limits the result to the label instead of the full line.
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
        if (!rect) return FALSE;
        *reinterpret_cast<HTREEITEM*>(rect) = item;
        return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
    }
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
    UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
    UINT GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
    void SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
    // The list stays the caller's; the tree only draws from it.
    CImageList* SetImageList(CImageList* list, int type) {
        // The normal list is the one remembered, so for other types the old list is reported as
        // null.
        CImageList* old = type == TVSIL_NORMAL ? m_pImageList : nullptr;
        // The control gets the handle as it is now. After Create or DeleteImageList on the list,
        // call this again, or the tree keeps a destroyed handle.
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
        if (type == TVSIL_NORMAL) m_pImageList = list;
        return old;
    }
    CImageList* GetImageList(int type) const { return type == TVSIL_NORMAL ? m_pImageList : nullptr; }
    SHORT SetItemHeight(SHORT height) { return static_cast<SHORT>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height))); }
    SHORT GetItemHeight() const { return static_cast<SHORT>(SendMessage(TVM_GETITEMHEIGHT)); }
    COLORREF SetBkColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(color))); }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR)); }
    COLORREF SetTextColor(COLORREF color) {
        return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color)));
    }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR)); }
    // Sorts the direct children of item by text; deeper levels keep their order.
    BOOL SortChildren(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item))); }

private:
    // Borrowed from the caller of SetImageList and not destroyed here. It must outlive its use by
    // the tree and by callers of GetImageList.
    CImageList* m_pImageList = nullptr;
};

PLATFORM_PUBLIC_END
