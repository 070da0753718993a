// The trade platform manager's two dialogs: adding a platform of the user's own, and storing the
// user's account on one platform.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/title_bar.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"

namespace promodesk {

constexpr UINT IDD_T2_MGR_ADD = 4054;
constexpr UINT IDD_PLATFORM_ACCOUNT = 4064;
constexpr UINT IDC_ADD_NAME = 4001;
constexpr UINT IDC_ADD_SITE = 4058;
constexpr UINT IDC_ADD_TYPE = 4040;
constexpr UINT IDC_ACCOUNT_NAME = 4089;
constexpr UINT IDC_ACCOUNT_PWD = 4083;
constexpr UINT IDC_ACCOUNT_PWD2 = 4084;
constexpr UINT IDC_ACCOUNT_QUIT = 4029;
constexpr UINT IDC_ACCOUNT_SUBMIT = 4062;
constexpr UINT IDC_ACCOUNT_SHOW = 4090;
// A platform of class wParam was added (add dialog to its owner).
constexpr UINT WM_BSM_PLATFORMADDED = 2029;

// The record's fields bound what the user may type.
constexpr size_t kPlatformNameBytes = 63;
constexpr size_t kPlatformSiteBytes = 255;

// Registers templates 4047, 4054, 4055 and 4064 (idempotent).
void RegisterPlatformTemplates();

class T2_Mgr_Add : public veneer::TDialog {
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 170;

    T2_Mgr_Add();
    ~T2_Mgr_Add() override;

    void SetClasses(const std::vector<tagBSM_CLASS>& classes) { classes_ = classes; }
    const std::vector<tagBSM_CLASS>& Classes() const { return classes_; }
    void SetOwnerWnd(HWND owner) { owner_ = owner; }
    // The class position the dialog preselects (the right-clicked class); out of range: none.
    void SetPlatformType(int type);
    int PlatformType() const { return type_; }
    int LastClassId() const { return lastCid_; }

    // The type list's selection (-1 none) and the submission, as the submit control runs it.
    int SelectedType();
    void Submit();
    bool Waiting() const { return waiting_; }
    veneer::TCtrl& SubmitButton() { return submit_; }
    veneer::TCtrl& OutButton() { return out_; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override { HideWnd(); }

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void EnableInput(bool enable);
    void FillTypes();

    TPageEngineLink link_;
    std::vector<tagBSM_CLASS> classes_;
    HWND owner_ = nullptr;
    int type_ = 0;
    int lastCid_ = 0;
    bool waiting_ = false;
    CEdit name_;
    CEdit site_;
    CComboBox types_;
    TTitleBar title_;
    veneer::TCtrl labels_[3];
    veneer::TButton submit_;
    veneer::TButton out_;
};

class TDlgPlaformAccount : public veneer::TDialog {
public:
    static constexpr size_t kTitleBytes = 255;

    explicit TDlgPlaformAccount(CWnd* parent = nullptr);
    ~TDlgPlaformAccount() override;

    // Set before the dialog runs; after OK the account members hold what was stored.
    std::string account;
    std::string password;
    int showPassword = 0;
    int pid = 0;
    std::string platformName;

    // The show/hide switch and the submission, as their controls run them.
    void ToggleShow();
    void Submit();
    bool Waiting() const { return waiting_; }
    std::string WindowTitle() const;
    CEdit& AccountEdit() { return name_; }
    CEdit& PasswordEdit() { return pwd_; }
    CEdit& RepeatEdit() { return repeat_; }
    veneer::TCtrl& ShowButton() { return show_; }
    veneer::TCtrl& SubmitButton() { return submit_; }
    veneer::TCtrl& CloseButton() { return close_; }

    // Tests script the modal run: called at the end of OnInitDialog with the dialog.
    static void SetOpenHook(std::function<void(TDlgPlaformAccount&)> hook);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void EnableInput(bool enable);
    void ApplyPasswordChar();

    TPageEngineLink link_;
    bool waiting_ = false;
    std::string typedAccount_;
    std::string typedPassword_;
    CEdit name_;
    CEdit pwd_;
    CEdit repeat_;
    CWnd hiddenShow_;
    veneer::TCtrl bands_[3];
    veneer::TCtrl caption_;
    veneer::TButton close_;
    veneer::TCtrl labels_[3];
    veneer::TButton show_;
    veneer::TButton submit_;
};

}  // namespace promodesk
