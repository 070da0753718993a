// The avatar dialog: a custom picture from a local file, shrunk to 32 x 32 and uploaded, or one
// of the system faces of the skin tree. The result goes to the main window's UpdateSelfImg; the
// answer comes back through the details window that owns this dialog.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/tcp_upload.h"
#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tpanel.h"
#include "veneer/twaiting.h"

namespace palbook {

// The details window's and the avatar dialog's template.
constexpr UINT IDD_DLG_USERINFO = 302;
constexpr UINT TM_UF_LOADFACES = 2025;
constexpr UINT WM_UF_FACE_UPLOADED = 2026;
// The loader's list of existing faces reached the window (lParam: the load's serial).
constexpr UINT WM_UF_FACES_FOUND = 2027;
constexpr int kSystemFaces = 25;
constexpr int kFacePreviewMax = 105;
constexpr int kFaceUploadBox = 32;
constexpr int kAvatarWidth = 400;
constexpr int kAvatarHeight = 300;
// The contact windows' title band (the theme's blue) and body fill.
constexpr COLORREF kDialogBand = RGB(0x2D, 0x7B, 0xD6);
constexpr COLORREF kUserInfoFill = 0xF6F6F7;

inline constexpr const char* kFaceFileFilter = "图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif||";
// Said when the chosen file does not read as a picture.
inline constexpr const char* kFaceNotAPicture = "所选文件不是可用的图片，请选择bmp、jpg/jpeg、png或gif格式的图片。";

// Makes the preview file: `source` shrunk to a longer side of at most 105 pixels. False when
// the source is no picture.
bool MakeFacePreview(const std::string& source, const std::string& target);
// Makes the upload copy: shrunk to a longer side of at most 32, centred on a white 32 x 32
// square, written over `target` in the format of its extension.
bool MakeFaceUploadCopy(const std::string& source, const std::string& target);

// Lists the system faces that exist, in a thread of its own: it never touches a window. The
// stop flag is tested before each face, so a stop ends a load within one face step.
class FaceLoader {
public:
    // Receives each load's faces on the loader thread; the window posts itself the result.
    using Done = std::function<void(std::vector<int> faces)>;
    explicit FaceLoader(std::string sysfacesFolder, Done done);
    ~FaceLoader();

    void Load();      // TM_UF_LOADFACES
    void Stop();      // the stop event
    void WaitIdle();  // returns once no load runs
    bool Idle();
    bool Stopping() const { return stop_; }
    // Called before each face is looked for (tests hold the loader here).
    std::function<void(int face)> beforeFace;

private:
    void Run();
    std::string folder_;
    Done done_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool loadAsked_ = false;
    bool quit_ = false;
    bool busy_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TDlgUf : public veneer::TDialog, public virtual corekit::TObject {
public:
    // The main window's TDlgZOVA::UpdateSelfImg(face, url, local); false when it cannot be reached.
    using UpdateSelfImgFn = std::function<bool(int face, const std::string& url, const std::string& local)>;

    explicit TDlgUf(CWnd* parent = nullptr);
    ~TDlgUf() override;

    void SetUpdater(UpdateSelfImgFn update) { update_ = std::move(update); }
    void SetCurrentFace(const char* path);
    void EnableTabs();
    // Back to idle; with ok (the service took the new face) the dialog then closes itself.
    void ResetAfterUpdate(int ok);
    void Shutdown();
    // The closing side: ends a running load within one face step.
    void StopLoader();

    int Mode() const { return mode_; }
    int ChosenFace() const { return chosenFace_; }
    const std::string& ChosenFile() const { return chosenFile_; }
    const std::string& UploadCopy() const { return copyFile_; }
    const std::string& CurrentFace() const { return currentFace_; }
    const std::string& PreviewIcon() const { return previewIcon_; }
    bool Uploading() const { return uploader_ != nullptr; }
    bool Waiting() const;
    veneer::TPanel* Faces() { return panel_.get(); }
    FaceLoader* Loader() { return loader_.get(); }
    std::vector<int> LoadedFaces() const { return loadedFaces_; }
    int PanelBuilds() const { return panelBuilds_; }

    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& CustomTab() { return customTab_; }
    veneer::TCtrl& SystemTab() { return systemTab_; }
    veneer::TCtrl& LocalFileButton() { return localFile_; }
    veneer::TCtrl& PhotoButton() { return photo_; }
    veneer::TCtrl& SaveButton() { return save_; }
    veneer::TCtrl& CancelButton() { return cancel_; }
    veneer::TCtrl& PreviewCtrl() { return preview_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnBkgndChange() override;

protected:
    afx_msg LRESULT OnFaceUploaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFacesFound(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ShowCustomTab();
    void ShowSystemTab();
    void ChooseLocalFile();
    void Save();
    void CancelUpload();
    void ChooseFace(int face);
    void EndUpload();
    // Hidden, and its observer told to end it (TMSG_CHILD_CLOSE), as the close box does.
    void Close();
    std::string ImageFolder() const;
    std::string SysFacePath(int face) const;

    UpdateSelfImgFn update_;
    int mode_ = 0;
    int chosenFace_ = -1;
    std::string chosenFile_, copyFile_;
    std::string currentFace_, previewIcon_;
    std::string server_;
    int port_ = 0;
    std::unique_ptr<corekit::TTcpUpload> uploader_;
    std::unique_ptr<veneer::TPanel> panel_;
    std::vector<std::unique_ptr<veneer::TCtrl_Wrap>> faceItems_;
    std::vector<int> loadedFaces_;
    int panelBuilds_ = 0;
    std::unique_ptr<FaceLoader> loader_;
    std::mutex foundLock_;
    std::vector<int> found_;
    veneer::TWaiting waiting_;
    bool waitingRuns_ = false;
    veneer::TCtrl close_, title_, customTab_, systemTab_, tabStrip_, current_, method_, localFile_, photo_, preview_,
        hint_, save_, cancel_;
};

}  // namespace palbook
