// The micro-blog and news result windows (template 4000) and their published-places windows.
// Placeholders: empty windows with the calls the module panels make of them.
#pragma once

#include "veneer/tdialog.h"

namespace promodesk {

class TDlgMbUrl : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgMbUrl(CWnd* parent = nullptr);
    ~TDlgMbUrl() override;
    int OnUrlsArrived();
    void OnOK() override {}
    void OnCancel() override {}
};

class TDlgBrdUrl : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgBrdUrl(CWnd* parent = nullptr);
    ~TDlgBrdUrl() override;
    int OnUrlsArrived();
    void OnOK() override {}
    void OnCancel() override {}
};

class TDlgMbResult : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgMbResult(CWnd* parent = nullptr);
    ~TDlgMbResult() override;
    int RequestPage(int start, int count);
    int OnListArrived();
    int OnStatus(int id);
    void OnComments(int id);
    int RefreshAll();
    TDlgMbUrl& UrlWindow() { return url_; }
    void OnOK() override {}
    void OnCancel() override {}

private:
    TDlgMbUrl url_;
};

class TDlgBrdResult : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgBrdResult(CWnd* parent = nullptr);
    ~TDlgBrdResult() override;
    int RequestPage(int start, int count);
    int OnListArrived();
    int OnStatus(int id);
    void OnComments(int id);
    int RefreshAll();
    TDlgBrdUrl& UrlWindow() { return url_; }
    void OnOK() override {}
    void OnCancel() override {}

private:
    TDlgBrdUrl url_;
};

}  // namespace promodesk
