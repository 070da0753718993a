// The introduction pages of the micro-blog and news modules: the service's two texts from the
// skin, grids of clickable tiles read from the skin's case and media lists, and the release
// button that starts the module's publishing flow (the news page checks the posting rights
// first).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxgdi.h"
#include "promodesk/pages/page_ids.h"  // before the workspace headers, which define WM_MKT_EVENT too
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/workspace/pop_contact.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tpanel.h"
#include "veneer/twaiting.h"
#include "veneer/veneer_edit.h"

namespace promodesk {

// The configuration value of the news page's more link (the service's case page).
constexpr const char* kNewsMoreLinkKey = "url_news_case_more";

// One tile list of the skin: the tiles in file order and the address of each id (a later item
// with an id replaces the address of an earlier one).
struct TTileList {
    struct Tile {
        int id = 0;
        std::string logo;
        std::string url;
    };
    bool loaded = false;
    std::vector<Tile> tiles;
    std::map<int, std::string> addresses;
};
// Reads `path`; a `logo` or `url` of 260 bytes or more reads as empty.
TTileList ReadTileList(const std::string& path);
// The `effect` text of a skin text file; empty when missing or 1024 bytes or more.
std::string ReadEffectText(const std::string& path);

// What both pages share: text boxes, tile grids, the tile click, the hand cursor over tiles
// and the text shown from its start whenever the page shows.
class TIntroPage : public veneer::TDialog {
public:
    explicit TIntroPage(CWnd* parent);
    ~TIntroPage() override;

    // A tile grid and the address of each of its tile ids.
    struct Grid {
        veneer::TPanel panel;
        std::map<int, std::string> addresses;
        bool made = false;
    };

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override {}

    veneer::VeneerEdit& UpperBox() { return boxes_[0]; }
    veneer::VeneerEdit& LowerBox() { return boxes_[1]; }
    veneer::TCtrl& ReleaseButton() { return release_; }
    // True when the point (client coordinates) lies on a tile of one of the page's grids.
    bool OverTile(CPoint point) const;

protected:
    // The skin file "<module folder>/skins/<theme>/<file>".
    std::string SkinFile(const char* file) const;
    void MakeHeading(veneer::TCtrl& heading, CRect rect, const char* text);
    // A read-only text box at `rect` with the `effect` text of the skin file `file`.
    void MakeTextBox(int which, CRect rect, const char* file);
    // A grid at `rect` (observed by the page) filled from the tile list `list` with icons in
    // `iconFolder`; false (no grid) when the list cannot be read and `needList` is set.
    bool MakeGrid(Grid& grid, CRect rect, int space, int cellX, int cellY, const char* list, const char* iconFolder);
    void MakeReleaseButton(const char* stem);
    void StopObservingGrids();
    void OpenAddress(const std::string& address);

    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

    char folder_[260] = {};
    char theme_[260] = {};
    veneer::VeneerEdit boxes_[2];
    CFont boxFonts_[2];
    veneer::TCtrl headings_[3];
    veneer::TCtrl release_;
    Grid grids_[2];
    veneer::TFont headingFont_;
};

class TDlgMBExplain : public TIntroPage {
public:
    explicit TDlgMBExplain(CWnd* parent = nullptr);
    ~TDlgMBExplain() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void LoadIntroText();
    void LoadRightsText();

    Grid& CaseGrid() { return grids_[0]; }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class TDlgBrandExplain : public TIntroPage {
public:
    explicit TDlgBrandExplain(CWnd* parent = nullptr);
    ~TDlgBrandExplain() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void CreateControls();
    void LoadIntroText();
    void LoadRightsText();
    void OnRightsAnswer(int value);
    void ShowContactPopup();

    // User data: the window object (CWnd*) the event goes to as WM_MKT_EVENT.
    static void CALLBACK NewsPageEventCallback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

    Grid& MediaGrid() { return grids_[0]; }
    Grid& CaseGrid() { return grids_[1]; }
    veneer::TCtrl& MoreLink() { return more_; }
    veneer::TCtrl& Picture() { return picture_; }
    veneer::TWaiting& Waiting() { return waiting_; }
    TDlgPopContact& ContactPopup() { return popup_; }
    bool Asking() const { return asking_; }

protected:
    afx_msg void OnDestroy();
    afx_msg LRESULT OnMarketingEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    veneer::TCtrl picture_;
    veneer::TCtrl more_;
    veneer::TWaiting waiting_;
    TDlgPopContact popup_;
    bool asking_ = false;
};

}  // namespace promodesk
