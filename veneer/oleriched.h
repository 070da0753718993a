// The chat and message views' rich edit: pictures as OLE objects, file links remembered by
// character position, RTF in and out, a context menu with the editing commands, a size estimate
// for sending, and the clicks of embedded picture objects passed on to the parent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "platform/afx/afxctrls.h"
#include "platform/afx/crichedit.h"
#include "platform/base/com.h"
#include "platform/base/cstring.h"
#include "platform/controls/richedit/richedit.h"
#include "platform/controls/richedit/richole.h"

// Messages an embedded picture object sends to its container, and the focus notice to the parent.
#define WM_OLE_LBUTTONDOWN (WM_USER + 225)    // 1249
#define WM_OLE_LBUTTONDBCLICK (WM_USER + 226) // 1250
#define WM_OLE_RBUTTONDOWN (WM_USER + 227)    // 1251
#define WM_OLE_SETFOCUS (WM_USER + 229)       // 1253

// Context menu commands.
#define ID_RICH_UNDO 1001
#define ID_RICH_CUT 1002
#define ID_RICH_COPY 1003
#define ID_RICH_PASTE 1004
#define ID_RICH_CLEAR 1005
#define ID_RICH_SELECTALL 1006
#define ID_RICH_SETFONT 1007
#define ID_RICH_INSERTGRAPH 1008

typedef struct tagLINK_INFO {
    int cp;              // character position where the link starts
    char path[1024];     // file path, code page 936
} LINK_INFO;

// The picture object of the outside animated picture control ({CB64102B-8CE4-4A55-B050-
// 131C435A3A3F}): the one operation the suite calls gives the file the object shows.
struct IAnimPictureObject : IUnknown {
    static const IID& Iid();
    // The picture's file path (code page 936 text in a BSTR the caller frees).
    virtual HRESULT GetFilePath(BSTR* path) = 0;

protected:
    ~IAnimPictureObject() = default;
};
extern const IID IID_IAnimPictureObject;

// The control's IRichEditOleCallback: hands out sub-storages "REOLEStorage<n>" of its root
// storage for the objects the control makes; everything else is allowed as it comes.
class COleRichEditCallback : public platform::com::ComObject<IRichEditOleCallback> {
public:
    // Takes a reference to `root`.
    explicit COleRichEditCallback(IStorage* root);

    // Returns the failure code instead of throwing: the control calls this from its own code.
    HRESULT GetNewStorage(IStorage** storage) override;
    HRESULT GetInPlaceContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                              OLEINPLACEFRAMEINFO* frameInfo) override;
    HRESULT ShowContainerUI(BOOL show) override;
    HRESULT QueryInsertObject(CLSID* clsid, IStorage* storage, LONG cp) override;
    HRESULT DeleteObject(IOleObject* object) override;
    HRESULT QueryAcceptData(IDataObject* data, CLIPFORMAT* format, DWORD reco, BOOL really,
                            HGLOBAL metaPict) override;
    HRESULT ContextSensitiveHelp(BOOL enterMode) override;
    HRESULT GetClipboardData(CHARRANGE* range, DWORD reco, IDataObject** data) override;
    HRESULT GetDragDropEffect(BOOL drag, DWORD keyState, DWORD* effect) override;
    HRESULT GetContextMenu(WORD selectionType, IOleObject* object, CHARRANGE* range, HMENU* menu) override;

    int StorageCount() const { return m_iNumStorages; }

private:
    ~COleRichEditCallback() override = default;

    platform::com::ComPtr<IStorage> m_pStorage;
    int m_iNumStorages = 0;
};

class COleRichEditCtrl : public CRichEditCtrl, public virtual corekit::TObject {
public:
    COleRichEditCtrl();
    ~COleRichEditCtrl() override;

    // Inserts the picture at the selection as a static object; 0. Throws COleException on any
    // failure (callers on window messages catch it: OnInsertGraph does).
    long InsertGraph(CString path);
    // Records the file for the link starting at `cp`; the first path given for a position stays.
    long InsertLink(int cp, CString path);
    bool IsEmpty();
    uint64_t GetEditSize();

    long StreamInFromFile(CString path);
    long StreamInFromResource(int id, CString type);
    long StreamInFromStream(IStream* stream);
    long StreamInFromString(CString text);
    long StreamInFromStringA(CString text);
    long StreamOutToFile(CString path);
    long StreamOutToString(CString& text);
    long StreamOutToStringA(CString& text);
    long StreamSize(uint64_t& size);

    afx_msg void OnEnRequestresize(NMHDR* nmhdr, LRESULT* result);
    afx_msg LRESULT OnOleShowMenu(WPARAM wParam, LPARAM lParam);

    // The context menu in the order and with the greying of the current state; `english`
    // picks the texts of OnOleShowMenu.
    void BuildContextMenu(CMenu& menu, bool english);

    // The link record at `cp` (after catching up with edits); null when none.
    const LINK_INFO* FindLink(int cp);
    BOOL CallbackAccepted() const { return m_bCallbackSet; }
    COleRichEditCallback* OleCallback() const { return m_pIRichEditOleCallback.Get(); }

    static DWORD CALLBACK readFunction(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
    static DWORD CALLBACK readStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
    static DWORD CALLBACK readStringCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
    static DWORD CALLBACK readStringACallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
    static DWORD CALLBACK writeCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
    static DWORD CALLBACK writeStringCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
    static DWORD CALLBACK getStringSizeCallback(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnUndo();
    afx_msg void OnCut();
    afx_msg void OnCopy();
    afx_msg void OnPaste();
    afx_msg void OnClear();
    afx_msg void OnSelectall();
    afx_msg void OnSelectFont();
    afx_msg void OnInsertGraph();
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnEnLink(NMHDR* nmhdr, LRESULT* result);
    afx_msg void OnEnSetfocus();
    afx_msg LRESULT OnOleLBtnDownMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOleLBtnDbClickMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOleRBtnDownMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    long StreamInWith(EDITSTREAMCALLBACK callback, DWORD_PTR cookie);
    long StreamOutWith(int format, EDITSTREAMCALLBACK callback, DWORD_PTR cookie);
    void ShowContextMenu(bool english);
    // Shifts or drops the link records by the control's changes since they were last placed.
    void FollowEdits();

    platform::com::ComPtr<COleRichEditCallback> m_pIRichEditOleCallback;
    BOOL m_bCallbackSet = FALSE;
    std::map<int, std::unique_ptr<LINK_INFO>> m_mapLinks;
    uint64_t m_linkSeq = 0;  // the control's change number when the link records were last placed
};
