// ferryboard: the chat window's list of file transfers. Each transfer is a row with the file's
// icon and name, a progress bar, the speed and the buttons the user needs (save as and refuse
// for an incoming file, cancel for an outgoing one); the rows' choices go to the creator.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>

#include "interfaces/keelson/keelson.h"
#include "platform/afx/clists.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"
#include "veneer/tprogress.h"

// Notifications to the creator. The paths in FILENAME and ACCEPT are malloc'ed copies that the
// receiver frees; lParam is the transfer id text, which stays valid while the plug-in lives.
#define TMSG_TSF_FILENAME 329216
#define TMSG_TSF_REMOVE 329217
#define TMSG_TSF_ACCEPT 329218
#define TMSG_TSF_FAILED 329219

inline constexpr UINT kTsfListTemplate = 9000;
inline constexpr UINT kTsfItemTemplate = 9001;
inline constexpr UINT kTsfScrollBarId = 9000;
inline constexpr UINT WM_TSF_ADDITEM = 4025;     // wParam: tagTSF_ADD* (the list frees it)
inline constexpr UINT WM_TSF_REMOVEITEM = 4026;  // wParam: the transfer id text
inline constexpr int kTsfRowHeight = 80;
inline constexpr int kTsfRowWidth = 134;
inline constexpr int kTsfLineStep = 16;

enum : int { TSF_KIND_SEND = 0, TSF_KIND_RECV = 1 };

struct tagTSF_ADD {
    std::string id;
    int kind = 0;
    std::string path;
};

// What `onadd` carries, read from the right: "<path>;<kind>;<id>". The path may hold ";".
struct tagTSF_ADD_VALUE {
    bool ok = false;
    const char* error = nullptr;  // the message box text when not ok
    std::string path, id;
    int kind = 0;
};
tagTSF_ADD_VALUE ParseTsfAdd(const char* value);
// The file name of a path: after its last "/" or "\".
std::string TsfFileName(const std::string& path);
// "%d B/S" up to 1023 bytes a second, else "%d KB/S".
std::string TsfSpeedText(int bytesPerSecond);

// A control its row places.
class TTsfCtrl : public veneer::TCtrl {
public:
    void Place(CRect rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TTsfLabel : public veneer::TLabel {
public:
    TTsfLabel() : veneer::TLabel(1) {}
};

class TDlgTsf;

class TItemDialog : public veneer::TDialog {
public:
    TItemDialog(TDlgTsf* list, const char* id, int kind);
    ~TItemDialog() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    void SetFile(const std::string& path);
    void SetSpeed(int bytesPerSecond);
    void SetPercent(int percent);

    const char* Id() const { return m_pId; }
    int Kind() const { return m_nKind; }
    bool Chosen() const { return m_bSaveAs; }
    const std::string& SavePath() const { return m_strSavePath; }
    // What the row shows, for its owner and tests.
    std::string Text(const veneer::TCtrl& ctrl) const {
        CString text;
        ctrl.GetText(text);
        return std::string(text.GetString());
    }
    std::string Title() const { return Text(m_title); }
    std::string FileName() const { return Text(m_name); }
    std::string SpeedText() const { return m_speed.IsVisible() ? Text(m_speed) : std::string(); }
    std::string ButtonB() const { return m_buttonB.IsVisible() ? Text(m_buttonB) : std::string(); }
    std::string ButtonC() const { return m_buttonC.IsVisible() ? Text(m_buttonC) : std::string(); }
    int Percent() const { return m_progress.GetPos(); }
    const veneer::TCtrl& ButtonBCtrl() const { return m_buttonB; }
    const veneer::TCtrl& ButtonCCtrl() const { return m_buttonC; }

private:
    void SaveAs();

    TDlgTsf* m_pList;
    const char* m_pId;  // interned by the list
    int m_nKind;
    bool m_bSaveAs = false;
    std::string m_strSavePath;
    std::string m_strPath;
    TTsfCtrl m_icon, m_title, m_name, m_speed;
    veneer::TProgress m_progress;
    TTsfLabel m_buttonB, m_buttonC;
};

class TDlgTsf : public veneer::TDialog {
public:
    explicit TDlgTsf(CWnd* parent);
    ~TDlgTsf() override;

    BOOL OnInitDialog() override;

    void Add(const tagTSF_ADD_VALUE& value);
    void Remove(const char* id);
    // Removes the oldest row; true when there was one.
    bool RemoveOldest();
    TItemDialog* Find(const char* id) const;
    void Layout();
    // Places the list in its parent with the room it may fill; it shows whole rows only.
    void PlaceIn(int x, int y, int width, int height);
    // The parent's picture `file` at the list's offset becomes the background of the list and,
    // through it, of the rows.
    void TakeParentPicture(const char* file);
    // Scrolls to `position` (clamped to the bar) and moves the rows there.
    void ScrollTo(int position);
    // The transfer id as a text that outlives its row, for notifications in flight.
    const char* Intern(const std::string& id);
    // Posts a row's (or its own) notification to the plug-in; `heap` is freed if nobody takes it.
    void Notify(UINT message, char* heap, const char* id);

    size_t RowCount() const { return m_rows.size(); }
    TItemDialog* RowAt(size_t k) const {
        auto it = m_rows.begin();
        std::advance(it, static_cast<long>(k));
        return it == m_rows.end() ? nullptr : it->get();
    }
    CScrollBar& ScrollBar() { return m_bar; }
    int Applied() const { return m_nApplied; }

protected:
    afx_msg LRESULT OnAddItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRemoveItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void Erase(std::list<std::unique_ptr<TItemDialog>>::iterator it);

    std::list<std::unique_ptr<TItemDialog>> m_rows;  // oldest first
    std::set<std::string> m_ids;
    CScrollBar m_bar;
    int m_nApplied = 0;
    int m_nRoom = -1;  // the height the parent gave, -1 before it placed the list
    bool m_bLaying = false;
};

class TFerryboardPlugin : public TPlugin, public virtual corekit::TObject {
public:
    TFerryboardPlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TFerryboardPlugin() override;

    int PluginOnMessage(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h) override;
    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    TDlgTsf* List() const { return m_pList.get(); }

private:
    std::unique_ptr<TDlgTsf> m_pList;
};

void FreeTsfPath(WPARAM path);
