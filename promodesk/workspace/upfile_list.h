// Pictures a compose page attaches: TDlgUpFileList, the upload list window that uploads the
// chosen pictures one connection each to the service's upload server, and TUpFilePanel, the
// strip on the page ("选择图片" and three counters) that owns the list window.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corekit/tcp_upload.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/workspace/list_ctrl.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"
#include "veneer/twaiting.h"

#define IDD_UPFILE_LIST 4000  // the marketing windows' top-level template

// Posted by the upload list: wParam the new number of ids in the set, lParam the list.
#define UFL_UPLOADING 9237
#define UFL_UPLOADED 9238
#define UFL_WAITING 9239

namespace promodesk {

// One chosen picture.
struct tagUPFILE_PIC {
    int32_t id;
    int32_t size;  // low 32 bits of the length
    char path[260];
    int32_t state;  // UPS_*
    char url[1024];
    char desc[1024];
};
static_assert(sizeof(tagUPFILE_PIC) == 2320);

enum : int32_t { UPS_WAITING = 0, UPS_UPLOADING = 1, UPS_UPLOADED = 2 };

// The list's columns.
enum UpFileColumn : int { UFC_NAME, UFC_PROGRESS, UFC_STATE, UFC_SIZE, UFC_DESC, UFC_UPLOAD, UFC_DELETE };

// "1023B", "1.00KB", "1.00MB".
std::string FormatPictureSize(int64_t bytes);

class TDlgUpFileList : public veneer::TDialog {
public:
    TDlgUpFileList();
    ~TDlgUpFileList() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    // "添加": chosen files, several at once; every readable one is added, and the ones left
    // out are named in one message.
    void AddPictures();
    // Adds the files as AddPictures does after the chooser; the paths left out.
    std::vector<std::string> AddFiles(const std::vector<std::string>& paths);
    void UploadRow(TListRow* row);
    // "上传未上传图片": starts every waiting picture whose file exists; missing ones leave.
    void UploadAll();
    void DeleteRow(TListRow* row);
    // Empties the list: rows, records and running uploads (stopped, nothing reaches the list
    // from them afterwards).
    void Clear();

    size_t WaitingCount() const { return m_waiting.size(); }
    size_t UploadingCount() const { return m_uploading.size(); }
    size_t UploadedCount() const { return m_uploaded.size(); }
    const std::map<int, tagUPFILE_PIC>& Records() const { return m_records; }
    TListCtrl& List() { return m_list; }
    // The row of a picture id; null when it has none.
    TListRow* RowOf(int id) const;
    int RowIndexOf(int id) const;

    enum Button { kClose, kMinimise, kTitle, kAdd, kUploadAll, kButtonCount };
    veneer::TCtrl& ButtonCtrl(int button) { return *m_buttons[button]; }

protected:
    afx_msg LRESULT OnStartQueued(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // Marks the picture as uploading; its uploader is made at once, or, for `queued`, from a
    // message of its own a few at a time, so that starting many never holds the UI thread long.
    void StartUpload(tagUPFILE_PIC& record, int rowIndex, bool queued = false);
    void MakeUploader(tagUPFILE_PIC& record);
    void OnUploadComplete(int ok, corekit::TTcpUpload* upload);
    void OnUploadProgress(int percent, corekit::TTcpUpload* upload);
    void RemoveMissing(int id);
    void Announce(UINT message);
    void SetLink(int rowIndex, const char* text, BOOL enable);
    CString DescriptionOf(int rowIndex);

    TListCtrl m_list;
    std::map<int, tagUPFILE_PIC> m_records;
    std::map<corekit::TTcpUpload*, std::pair<std::unique_ptr<corekit::TTcpUpload>, int>> m_uploads;
    std::set<int> m_waiting, m_uploading, m_uploaded;
    std::deque<int> m_startQueue;  // uploading pictures whose uploader is not made yet
    bool m_bStartPosted = false;
    char m_szServer[256] = {};
    int m_nPort = 0;
    char m_szModule[260] = {};
    char m_szTheme[260] = {};
    std::unique_ptr<veneer::TCtrl> m_buttons[kButtonCount];

    friend class TUpFilePanel;
};

class TUpFilePanel : public virtual corekit::TObject {
public:
    TUpFilePanel();
    ~TUpFilePanel() override;

    // Lays the strip out on `page` at (x, y) and makes the hidden list window; nothing when the
    // page has no window. Returns 0.
    int Create(int x, int y, veneer::TDialog* page);
    // Appends one record per uploaded picture in the order of adding, with the description as
    // its box reads now; the list's new size.
    int GetUploadedPics(std::vector<tagMKT_PIC>& pics);
    int GetPendingCount() const;
    void Clear();

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    TDlgUpFileList& ListWindow() { return m_list; }
    veneer::TLabel& Link() { return m_link; }
    veneer::TCtrl& Counter(int which) { return m_counters[which]; }  // 0 uploaded, 1 uploading, 2 waiting
    veneer::TWaiting& Waiting() { return m_waiting; }

private:
    void SetCounter(int which, const char* format, WPARAM n);

    veneer::TDialog* m_pPage = nullptr;
    veneer::TLabel m_link{1};
    veneer::TCtrl m_counters[3];
    veneer::TWaiting m_waiting;
    TDlgUpFileList m_list;
    char m_szModule[260] = {};
    char m_szTheme[260] = {};
};

}  // namespace promodesk
