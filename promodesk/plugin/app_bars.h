// The main marketing window's two application bars, kept filled by the application manager:
// the upper bar of large tiles for the default applications and the lower bar of small icons
// for those the user put on the application panel. A click on either launches the application.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "promodesk/plugin/app_mgr.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tips.h"

namespace promodesk {

// A tile of the upper bar: the application's icon with its caption below.
class TAppIcon : public veneer::TCtrl {
public:
    // Stores each value given (texts at most 1023 characters).
    void SetAttr(const char* iconFile, int iconWidth, int iconHeight, const char* caption, const veneer::TFont* font,
                 const veneer::TStrFormat* format);
    int OnPreCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    // The picture's icon file (event 1: the icon arrived).
    void SetIcon(const char* iconFile);
    // Places the picture and the caption for the tile's current rectangle.
    void Relayout();
    // The caption's colour contrasts with the bar's background under it (black on a light one,
    // white on a dark one); later layouts keep it. 1 when the background could be read.
    int FollowBackground();
    const veneer::TCtrl& Picture() const { return picture_; }
    const veneer::TCtrl& Caption() const { return caption_; }
    // The font the caption is drawn with at every layout.
    const veneer::TFont& CaptionFont() const { return font_; }

private:
    CRect PictureRect() const;

    std::string iconFile_;
    std::string captionText_;
    int iconWidth_ = 40;
    int iconHeight_ = 40;
    veneer::TFont font_;
    veneer::TStrFormat format_{4100, 1, 0};
    veneer::TCtrl caption_;
    veneer::TCtrl picture_;
};

// What both bars share: the row in sortid order (equal sortids in adding order), the manager's
// events and the launch on click.
class TAppBar : public veneer::TDialog {
public:
    TAppBar();
    ~TAppBar() override;

    // Makes the bar's window from its template as a child of `parent`; false when it failed.
    bool CreateBar(CWnd* parent);

    int AddIcon(int id);
    int RemoveIcon(int id);
    int ClearIcons();
    int FreshIcons();
    bool Shows(int id) const { return Find(id) != items_.end(); }
    // The ids in row order.
    std::vector<int> Ids() const;
    // The control of an application; null when not shown.
    veneer::TCtrl* IconOf(int id) const;

    static int OnAppEvent(int event, int value, void* data, void* user);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnBkgndChange() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    struct Item {
        int id = 0;
        std::string name;
        std::string desc;
        int sortid = 0;
        std::unique_ptr<veneer::TCtrl> ctrl;
    };
    using Items = std::multimap<int, Item>;

    Items::const_iterator Find(int id) const;
    Items::iterator Find(int id);
    void Repaint();
    // Event 1 for both bars: a default application that is neither on the panel nor a module
    // or program goes onto the panel.
    static void AutoPanel(int id);

    virtual CRect PlaceOf(int index) const = 0;
    // Makes the item's control in `rect`; null when it could not be made.
    virtual std::unique_ptr<veneer::TCtrl> MakeIcon(const tagAPP_INFO& app, CRect rect) = 0;
    virtual void OnEvent(int event, int value, void* data) = 0;
    // What OnEvent leaves to the base: removal, change and panel membership.
    void OnMembershipEvent(int event, int id, void* data);
    // Whether an application of this isdefault belongs on the bar.
    virtual bool Holds(int isdefault) const = 0;
    virtual void OnPlaced(veneer::TCtrl&) {}
    // The bar's own part of its teardown, after its icons went.
    virtual void OnBarDestroy() {}

    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    std::string skin_;
    Items items_;
};

// The upper bar: tiles of the default applications.
class tdlgappmgr : public TAppBar {
public:
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    // Marks the default application of `page` pressed and every other tile normal; a tile made
    // later is marked as that page's tab is.
    void MarkPage(int page);
    // A new process: the next tile added is again the first one.
    static void ForgetFirstIcon();

protected:
    CRect PlaceOf(int index) const override;
    std::unique_ptr<veneer::TCtrl> MakeIcon(const tagAPP_INFO& app, CRect rect) override;
    void OnEvent(int event, int value, void* data) override;
    bool Holds(int isdefault) const override { return isdefault == 1; }
    void OnPlaced(veneer::TCtrl& ctrl) override { static_cast<TAppIcon&>(ctrl).Relayout(); }
    void OnBkgndChange() override;

private:
    int page_ = -1;  // the page the window shows; -1 before the first
};

// The lower bar: small icons of the applications on the panel, with tips.
class tdlgstartup : public TAppBar {
public:
    BOOL OnInitDialog() override;
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    TDlgTips* Tips() const { return tips_.get(); }

protected:
    CRect PlaceOf(int index) const override;
    std::unique_ptr<veneer::TCtrl> MakeIcon(const tagAPP_INFO& app, CRect rect) override;
    void OnEvent(int event, int value, void* data) override;
    bool Holds(int isdefault) const override { return isdefault == 0; }
    void OnBarDestroy() override;

private:
    std::unique_ptr<TDlgTips> tips_;
};

}  // namespace promodesk
