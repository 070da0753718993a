// The insert-picture dialog of the HTML editor: a web address typed by the user, or a local
// picture uploaded to the service's upload server, whose returned address becomes the result.
#pragma once

#include <memory>
#include <vector>

#include "corekit/tcp_upload.h"
#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tprogress.h"
#include "veneer/twaiting.h"

#define IDD_INSERT_IMAGE 4039
#define IDC_IMAGE_URL 4001
#define IDC_IMAGE_FILE 4058

#define WM_PIC_UPLOAD_DONE 0x464      // wParam 1 success, 0 failure; lParam the upload
#define WM_PIC_UPLOAD_PROGRESS 0x465  // wParam percent sent; lParam the upload

namespace promodesk {

void RegisterInsertImageTemplate();

// An address the editor may insert: it begins with http:// or https://, in either case.
bool IsPictureAddress(const char* text);

class TDlgIsertImage : public veneer::TDialog {
public:
    explicit TDlgIsertImage(CWnd* parent = nullptr);
    // Stops every upload the dialog started.
    ~TDlgIsertImage() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    CString GetResult() const { return m_strResult; }

    // The button actions.
    void OnAddressOk();
    void OnBrowse();

    enum Button { kClose, kOk, kBrowse, kButtonCount };
    veneer::TCtrl& ButtonCtrl(int button) { return m_buttons[button]; }
    veneer::TWaiting& Waiting() { return m_waiting; }
    veneer::TProgress& Progress() { return m_progress; }
    size_t UploadCount() const { return m_uploads.size(); }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnUploadDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUploadProgress(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void EnableInput(BOOL enable);
    void PlaceEdits();
    void Say(const char* text);

    veneer::TCtrl m_buttons[kButtonCount];
    veneer::TCtrl m_captions[2];
    veneer::TWaiting m_waiting;
    veneer::TProgress m_progress;
    CString m_strResult;
    std::vector<std::unique_ptr<corekit::TTcpUpload>> m_uploads;
    char m_szServer[256] = {};
    int m_nPort = 0;
    char m_szModule[1024] = {};
    char m_szTheme[1024] = {};
};

}  // namespace promodesk
