// The mail-service client: every request of the bulk-mail windows to the product's server and to
// the e-mail delivery service, one corekit download each, with the replies read on the UI thread
// and the multi-step operations continued on the client's own worker thread.
//
// letterbox and rolodex build the same client; what differs between them is a MailRevision
// chosen when the instance is made.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/http_download.h"
#include "corekit/tobject.h"
#include "corekit/worker_loop.h"
#include "letterbox/mail_records.h"

// Result codes (wParam of the windows' result message; the value is lParam).
#define MSR_USER_INFO 0
#define MSR_TASK_LIST 2
#define MSR_TASK_STATUS 3
#define MSR_TASK_STATS 4
#define MSR_TEMPLATE_ADDED 5
#define MSR_GROUP_SYNCED 6
#define MSR_MAIL_SAVED 8
#define MSR_TASK_ADDED 9
#define MSR_MAIL_SENT 10
#define MSR_MAIL_LIST 11
#define MSR_GROUP_LIST 12
#define MSR_ADDR_PAGE 13
#define MSR_CONTACT_ADDED 14
#define MSR_CONTACT_DELETED 15
#define MSR_CONTACT_UPDATED 16
#define MSR_GROUP_ADDED 17
#define MSR_GROUP_DELETED 18
#define MSR_GROUP_RENAMED 19
#define MSR_GROUP_CONTACTS 20
#define MSR_MAIL_COUNT 21
#define MSR_TASK_CONTENT 22

// Worker steps (thread messages of the client's worker).
#define MSW_CREATE_CATEGORY 2025
#define MSW_RECORD_CATEGORY 2026
#define MSW_REQUEST_MARK 2027
#define MSW_NEXT_ADDR_PAGE 2028
#define MSW_UPLOAD_ADDRS 2029
#define MSW_STORE_MARK 2030
#define MSW_APPEND_CONTACT 2031
#define MSW_POOL_DELETE 2032
#define MSW_POOL_EDIT 2033
#define MSW_RECORD_GROUP 2034
#define MSW_DELETE_CATEGORY 2035
#define MSW_RENAME_CATEGORY 2036
#define MSW_REPORT_TASK_STATUS 2037
#define MSW_LOAD_GROUP_CACHE 2038

// The result receiver. The user data is pointer-sized: windows pass themselves.
typedef void(CALLBACK* MAILSVC_CALLBACK)(int code, int value, LPARAM userData);

namespace letterbox {

class TAddrGroupCache;

// The differences between letterbox's client and rolodex's, fixed when the instance is made.
struct MailRevision {
    bool subscribers = false;        // results go to MailSvcSubscribe's subscribers, not one callback
    bool singleRetry = false;        // every request gets a retry budget of 1
    bool acceptAddrExist = false;    // kind 20: "addr_exist" counts as success
    bool poolNameIsAddress = false;  // kind 20: the address is also the full name, no UTF-8 step
    bool plainGroupContacts = false; // kind 32 without the UTF-8 step
    bool undoRefusedContact = false; // kinds 21-23: a refused append is taken out of the pool again
    bool groupCache = false;         // custom groups kept in usmgr.db

    static MailRevision Letterbox() { return MailRevision(); }
    static MailRevision Rolodex() {
        MailRevision r;
        r.subscribers = r.singleRetry = r.acceptAddrExist = true;
        r.poolNameIsAddress = r.plainGroupContacts = r.undoRefusedContact = r.groupCache = true;
        return r;
    }
};

// What the client asks of the IM library; tests may answer instead of it.
struct MailImHooks {
    std::function<int()> selfId;                       // the signed-in user
    std::function<std::string(int classId)> groupName; // the friend group's name, "" when unknown
    static MailImHooks Wirelink();
};

// One request in flight.
struct MailRequest {
    int kind = 0;
    int arg = 0;
    char text[128] = {};  // rolodex: kind 23's notify flag
};

// A request as it goes out: the finished URL, the body (empty: GET) and the retry budget.
struct MailRequestText {
    std::string url;
    std::string body;
    int retries = 0;
};

class TEmailService : public virtual corekit::TObject, public corekit::TWorkerOwner {
public:
    explicit TEmailService(const MailRevision& revision = MailRevision::Letterbox(),
                           MailImHooks hooks = MailImHooks::Wirelink());
    ~TEmailService() override;
    TEmailService(const TEmailService&) = delete;
    TEmailService& operator=(const TEmailService&) = delete;

    const MailRevision& Revision() const { return revision_; }
    // The signed-in user the client works for (0 when none). The IM library stops naming him once
    // the connection drops; the client, made for one session, still names the user it was made
    // under, so that what is kept at that session's end is his.
    int SelfId() const;

    // corekit::TObject: the completions of the client's downloads, on the UI thread.
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnHttpDone(UINT message, WPARAM wParam, LPARAM lParam, void* sender);
    int OnTTimer(UINT, UINT_PTR, LONG_PTR) override { return 0; }
    // "sessionid" replaces the session id (at most 127 characters).
    int OnPropertyChange(const char* name, const char* value) override;
    int OnPropertyChangeInt(const char*, int) override { return 0; }
    // corekit::TWorkerOwner: the follow-up steps, on the worker thread.
    void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Results.
    void SetCallback(MAILSVC_CALLBACK callback, LPARAM userData);
    void Subscribe(MAILSVC_CALLBACK callback, LPARAM userData);

    // Requests (the flat functions' bodies).
    void RequestUserInfo(const char* sessionId);
    void GetAccount(MAIL_ACCOUNT* account);
    void RequestTaskList(int first, int count);
    int GetTaskList(std::list<MAIL_TASK>& out);
    void RequestTaskStatus(int taskId);
    int GetTaskStatus(int taskId);
    void RequestTaskStats(int taskId);
    int GetTaskStats(MAIL_STATS* stats, int taskId);
    void AddTemplate(const MAIL_TEMPLATE& tpl);
    void SyncFriendGroup(int classId);
    // A new mail (eid 0) with a `key` of the caller's making is stored once under that key, however
    // often the request is sent: the request may then be retried. Without a key it goes once.
    void SaveMail(const MAIL_MSG& msg, const std::string& key = std::string());
    int GetMsg(MAIL_MSG* msg, int eid);
    void AddTask(const char* senderName, int templateId, int cateId, const char* sendTime);
    void SetMsgSent(int eid, int taskId);
    void RequestMsgList(int first, int count);
    int GetMsgList(std::list<MAIL_MSG>& out);
    void RequestGroups();
    int GetGroupList(std::list<MAIL_GROUP>& out);
    int GetGroup(MAIL_GROUP* group, int cateId);
    int GroupNameExists(const char* name);
    void RequestAddrPage(int cateId, int first, int count);
    void RequestGroupContacts(int classId, int first, int count);
    int GetAddrList(std::list<MAIL_CONTACT>& out);
    int GetContact(MAIL_CONTACT* contact, int addrId);
    void AddContact(int cateId, const MAIL_CONTACT& contact);
    void DeleteContact(int addrId);
    void UpdateContact(const MAIL_CONTACT& contact);
    void AddGroup(const MAIL_GROUP& group);
    void DeleteGroup(int cateId);
    void RenameGroup(const MAIL_GROUP& group);
    void RequestMsgCount();
    void GetMsgCount(int counters[2]);
    void RequestTaskContent(int eid);
    int GetTaskContent(char* buffer, int size, int eid);

    // The request of a kind as it would go out now, for the values given in the order of the
    // kind's query fields (and body fields). Exposed for the tests of the request table.
    MailRequestText Compose(int kind, const std::vector<std::string>& values,
                            const std::vector<std::string>& bodyValues = {}) const;
    // Requests in flight.
    size_t PendingRequests() const;
    // Reads `body` as the answer to a request of `kind` (with its argument), as a completed
    // download is read, without handing the step it leads to to the worker (no request goes
    // out). Exposed for the tests and fuzz drivers of the answers' reading.
    void ReadAnswer(int kind, int arg, bool ok, const std::string& body) {
        MailRequest request;
        request.kind = kind;
        request.arg = arg;
        stepsHeld_ = true;
        OnReply(request, ok, body);
        stepsHeld_ = false;
    }

private:
    enum Chain { kSyncChain, kContactChain, kContactDeleteChain, kGroupChain, kGroupDeleteChain, kMailChain, kChains };

    void Issue(int kind, int arg, const std::vector<std::string>& values,
               const std::vector<std::string>& bodyValues = {}, const char* text = nullptr);
    void PostStep(UINT message, WPARAM wParam, LPARAM lParam);
    void Report(int code, int value);
    void NotifySubscribers(int code, int value);
    // Runs `start` now, or after the running action of that chain has ended.
    void StartChain(Chain chain, std::function<void()> start);
    void EndChain(Chain chain);
    static int ChainOfCode(int code);

    void OnReply(const MailRequest& request, bool ok, const std::string& body);
    // Replaces the group list, saving it to the cache first (rolodex).
    int ReplaceGroupList(std::list<MAIL_GROUP> groups);
    std::string SessionId() const;

    MailRevision revision_;
    MailImHooks hooks_;
    mutable std::atomic<int> self_{0};
    std::atomic<bool> stepsHeld_{false};  // ReadAnswer: replies post no step

    // Results.
    MAILSVC_CALLBACK callback_ = nullptr;
    LPARAM userData_ = 0;
    // Re-entrant: a subscriber may run a modal loop that delivers the next result.
    std::recursive_mutex subscriberLock_;
    std::map<MAILSVC_CALLBACK, LPARAM> subscribers_;

    // Both threads issue requests; the UI thread ends them.
    mutable std::mutex requestLock_;
    // Shared: the issuer holds its downloader through the Download call, which an answer on the
    // UI thread may outrun (as the engine does with its requests).
    std::map<corekit::THttpDownload*, std::pair<std::shared_ptr<corekit::THttpDownload>, MailRequest>> requests_;

    // Every record below: written by the replies on the UI thread and read by the steps on the
    // worker (and, in rolodex, the group list written once by the worker).
    mutable std::recursive_mutex stateLock_;
    char sessionId_[128] = {};
    MAIL_ACCOUNT account_ = {};
    std::list<MAIL_TASK> taskList_;
    std::map<int, MAIL_TASK> taskStatus_;
    std::map<int, MAIL_STATS> stats_;
    struct SyncState {
        int classId = 0;
        int cateId = 0;
        int offset = 0;
        int pageSize = 10;
        char prevMark[24] = {};
        char newMark[24] = {};
    } sync_;
    std::list<MAIL_ADDR> pendingAddrs_;
    std::unique_ptr<MAIL_MSG> pendingMail_;
    // Kept by their real size; GetMsg and GetMsgList fill the records.
    std::map<int, StoredMail> mails_;
    std::vector<StoredMail> mailList_;
    std::list<MAIL_GROUP> groups_;
    std::list<MAIL_CONTACT> contactPage_;
    MAIL_CONTACT pendingContact_ = {};
    bool pendingCreated_ = false;  // the pending contact's pool address is new, not one the pool had
    std::map<int, MAIL_CONTACT> contacts_;
    MAIL_GROUP pendingGroup_ = {};
    // The names step 2036 gives the delivery categories, by group id: the rename action has
    // ended (and the next may have replaced the pending group) before the step runs.
    std::map<int, std::string> renames_;
    int mailCounters_[2] = {0, 0};
    std::map<int, std::string> taskContents_;

    // Chains (UI thread).
    std::array<bool, kChains> chainBusy_ = {};
    std::array<std::deque<std::function<void()>>, kChains> chainQueue_;

    std::unique_ptr<TAddrGroupCache> groupCache_;

    HANDLE worker_ = nullptr;
    DWORD workerId_ = 0;
};

}  // namespace letterbox
