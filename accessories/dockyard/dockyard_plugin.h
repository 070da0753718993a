// dockyard: the main program's tab bar, toolbar and quick-start bar, built from the three lists
// under <program folder>/plugin. Tabs open child plug-ins in the view area, hand a tab back to
// the host, or open a web address; dockyard relays the host's commands to its children and
// their notifications to the host.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "veneer/tctrl.h"
#include "veneer/tpanel.h"

namespace veneer {
class TDialog;
}

// One row of a bar list. It begins with the panel's own record, so the row itself is what the
// panel is given.
struct tagBAR_ROW : veneer::TCtrl_Wrap {
    int plgcls = -1;
    char name[1024] = {};
    int grade = 0;
    int authority = 0;
    int type = 0;  // 0 child plug-in, 1 the host's tab, 2 a web address
    char parameter[1024] = {};
    char logo_url[1024] = {};
    char logo_md5[1024] = {};
    char module_name[1024] = {};
    char module_wrap_url[1024] = {};
    char module_wrap_md5[1024] = {};
    char version[1024] = {};
    char last_modify_time[1024] = {};
};

// Tab row types.
enum : int { BAR_TAB_PLUGIN = 0, BAR_TAB_HOST = 1, BAR_TAB_BROWSER = 2 };
// The quick-start item that carries the pending-count badge.
inline constexpr int kBadgeItemId = 30000;

// The address a tab's child navigates to: with exactly one "?", the part before it with the
// user and session; otherwise the whole parameter with the session as sign.
std::string DockyardNavigateAddress(const char* parameter, int userId, const char* sessionId);
// A module a list row may name: a plain name, no separator, no "..", nothing but letters,
// digits, '_', '-' and '.'.
bool DockyardPlainModuleName(const char* name);
// Text split at every separator (one empty part for an empty text).
std::vector<std::string> SplitAt(const char* text, char separator);
// Only http(s) addresses leave for the browser.
bool DockyardWebAddress(const char* text);

// The pending-count badge, placed over a quick-start item.
class TDockyardBadge : public veneer::TCtrl {
public:
    void Place(CRect rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TDockyardPlugin : public TPlugin, public virtual corekit::TObject {
public:
    TDockyardPlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TDockyardPlugin() override;

    int PluginOnMessage(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h) override;
    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

private:
    using RowMap = std::map<int, std::unique_ptr<tagBAR_ROW>>;
    enum Bar { kTab, kTool, kQuick };

    void MakeFolders();
    int CreateBar(Bar bar);
    int InitBar(Bar bar);
    bool LoadRows(const std::string& list, RowMap& rows);
    void UpdateBadge(const char* value);
    void ClickTab(int id);
    void OpenTab(tagBAR_ROW& row);
    void CreateChild(tagBAR_ROW& row);
    void OpenInBrowser(const std::string& address);
    void EachChild(const char* cmd, const char* arg);
    std::string Image(const char* file) const;
    static int __stdcall Relay(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* child, void* user);

    std::mutex m_lock;  // held while a list is parsed
    veneer::TDialog* m_pParent = nullptr;
    veneer::TPanel m_tabPanel, m_toolPanel, m_quickPanel;
    TDockyardBadge m_badge;
    bool m_bBadgeMade = false;
    RowMap m_rows[3];
    std::map<int, _HPLUGIN*> m_children;
    std::string m_strProgram;
    // What the program folder's attributes were before dockyard made it writable for its lists.
    int m_nProgramAttributes = -1;
    std::string m_strFolders[3];
    std::string m_strLists[3];
    std::string m_strTheme = "blue";
    int m_nCurType = 1;
    int m_nCurId = 0;
};
