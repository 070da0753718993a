/*
 * Runs the mail requests of the client: public calls issue an HTTP request by kind, the reply
 * updates cached state, and getters copy that state out. Work that takes several requests goes on
 * as steps posted to a worker thread, and a final result code ends it. Operations that share a
 * pending record are queued in chains, so one starts only after the result of the one before was
 * reported. stateLock_ guards the cached data, requestLock_ the table of running downloads and
 * subscriberLock_ the receivers.
 */
#include "letterbox/mail_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corekit/runtime.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "letterbox/addr_group_cache.h"
#include "letterbox/mail_flat.h"
#include "letterbox/mail_requests_internal.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/base/codepage.h"
#include "platform/base/clock.h"
#include "corekit/markup.h"

namespace letterbox {

using detail::FindRequest;

// width counts the terminator. Text that is too long is cut to the length GbkCutLength finds
// within width - 1 bytes, and a null text clears the field.
void SetField(char* field, size_t width, const char* text) {
    if (!field || width == 0) return;
    size_t used = 0;
    if (text) {
        used = platform::GbkCutLength(text, width - 1);
        std::memcpy(field, text, used);
    }
    // Zeroing the whole rest, not just one byte, ends the text and removes what a longer earlier
    // value left behind.
    std::memset(field + used, 0, width - used);
}

// Packs the three fixed-width texts end to end into one string and keeps only their lengths.
// Lengths of 4, 10 and 100 take 114 bytes of text instead of three full fields.
StoredMail::StoredMail(const MAIL_MSG& msg)
    : eid_(msg.eid), cateId_(msg.cateId), created_(msg.created), updated_(msg.updated), taskId_(msg.taskId),
      status_(msg.status) {
    // A terminated text in a field of 65536 bytes has at most 65535 characters, the largest value
    // uint16_t holds. Enlarging the content field beyond that needs wider counters.
    static_assert(sizeof(msg.content) <= UINT16_MAX + 1u, "a field's length fits its counter");
    const size_t cateName = strnlen(msg.cateName, sizeof(msg.cateName));
    const size_t title = strnlen(msg.title, sizeof(msg.title));
    const size_t content = strnlen(msg.content, sizeof(msg.content));
    cateNameLen_ = static_cast<uint16_t>(cateName);
    titleLen_ = static_cast<uint16_t>(title);
    contentLen_ = static_cast<uint16_t>(content);
    texts_.reserve(cateName + title + content);
    // Category name, title, content: Fill cuts the string apart in this same order.
    texts_.append(msg.cateName, cateName).append(msg.title, title).append(msg.content, content);
}

// Reverses the packing by walking one pointer through the string by the stored lengths. msg must
// not be null.
void StoredMail::Fill(MAIL_MSG* msg) const {
    // The copies below bring no terminators; the zeros written here end each text.
    std::memset(msg, 0, sizeof(*msg));
    msg->eid = eid_;
    msg->cateId = cateId_;
    msg->created = created_;
    msg->updated = updated_;
    msg->taskId = taskId_;
    msg->status = status_;
    const char* text = texts_.data();
    std::memcpy(msg->cateName, text, cateNameLen_);
    text += cateNameLen_;
    std::memcpy(msg->title, text, titleLen_);
    text += titleLen_;
    std::memcpy(msg->content, text, contentLen_);
}

// The hooks that ask the running messenger client. A class id is first mapped to a group id, and
// the name is then read by that id; the zeroed buffer yields "" if no name is written.
MailImHooks MailImHooks::Wirelink() {
    MailImHooks hooks;
    hooks.selfId = [] { return DM_GetSelfID(); };
    hooks.groupName = [](int classId) {
        char name[1024] = {};
        DM_GetGroupName(name, sizeof(name), DM_GetGroupIdByClassId(classId));
        return std::string(name);
    };
    return hooks;
}

// Starts the worker and waits for its message queue before anything is posted, since a message
// posted to a thread without a queue is lost.
TEmailService::TEmailService(const MailRevision& revision, MailImHooks hooks)
    : revision_(revision), hooks_(std::move(hooks)) {
    self_ = hooks_.selfId ? hooks_.selfId() : 0;
    if (revision_.groupCache) groupCache_ = std::make_unique<TAddrGroupCache>();
    // The void pointer carries a bare address, so the cast decides which base class it points at.
    // It has to stay in step with the type RunWorkerLoop reads back.
    worker_ = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(this), 0, &workerId_);
    // The worker's queue exists once it has looked at it.
    while (worker_ && !PostThreadMessageA(workerId_, WM_USER, 0, 0)) Sleep(1);
    if (groupCache_) {
        const int self = hooks_.selfId ? hooks_.selfId() : 0;
        // Opened before the step is posted, because the worker loads from the cache as soon as it
        // handles that step.
        groupCache_->Open(self);
        PostStep(MSW_LOAD_GROUP_CACHE, static_cast<WPARAM>(self), 0);
    }
    // The first instance becomes the shared client; a later one leaves it in place. The destructor
    // likewise clears the entry only if it is its own.
    if (!MailSvcClient()) MailSvcSetClient(this);
}

// Takes things down in dependency order: the shared pointer, the worker, the running downloads,
// and last the group cache that worker steps use.
TEmailService::~TEmailService() {
    if (MailSvcClient() == this) MailSvcSetClient(nullptr);
    // The worker first, so that no step issues a request while the table is emptied.
    if (worker_) {
        PostThreadMessageA(workerId_, WM_COMMAND, TCMD_QUIT, 0);
        // Waits without a limit, so a step already running finishes while the members it uses
        // still exist.
        WaitForSingleObject(worker_, INFINITE);
        CloseHandle(worker_);
        worker_ = nullptr;
    }
    // The table is swapped into a local map so that Unadvise and Stop run without requestLock_. A
    // completion that looks itself up after the swap finds no entry and returns at once.
    std::map<corekit::THttpDownload*, std::pair<std::shared_ptr<corekit::THttpDownload>, MailRequest>> requests;
    {
        std::lock_guard<std::mutex> g(requestLock_);
        requests.swap(requests_);
    }
    for (auto& [downloader, entry] : requests) {
        downloader->Unadvise(this);
        downloader->Stop();
    }
    requests.clear();
    if (groupCache_) groupCache_->Close();
}

// Remembers the last positive id. If the hook gave 42 earlier and now gives 0, the result is still
// 42; before any positive id it is what the constructor read.
int TEmailService::SelfId() const {
    const int now = hooks_.selfId ? hooks_.selfId() : 0;
    if (now > 0) self_ = now;
    return now > 0 ? now : self_.load();
}

int TEmailService::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    return OnHttpDone(message, wParam, lParam, sender);
}

// lParam is the downloader's address, which is also the key in requests_. The entry stays in the
// table during OnReply, which keeps the downloader alive while its body is read.
int TEmailService::OnHttpDone(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    if (message != TMSG_HTTP_COMPLETE) return 0;
    auto* downloader = reinterpret_cast<corekit::THttpDownload*>(lParam);
    MailRequest request;
    {
        std::lock_guard<std::mutex> g(requestLock_);
        auto it = requests_.find(downloader);
        // Not, or no longer, in the table: the pointer must not be dereferenced, so the completion
        // is dropped.
        if (it == requests_.end()) return 0;
        request = it->second.second;
    }
    // The handler may issue requests and run the receiver: no lock is held meanwhile.
    OnReply(request, wParam == 1, wParam == 1 ? downloader->Body() : std::string());
    std::shared_ptr<corekit::THttpDownload> done;
    {
        std::lock_guard<std::mutex> g(requestLock_);
        auto it = requests_.find(downloader);
        // Looked up again, because the lock was released during OnReply and the table may have
        // changed meanwhile.
        if (it == requests_.end()) return 0;
        // The reference is moved out before the erase, so the downloader is stopped and released
        // outside the lock.
        done = std::move(it->second.first);
        requests_.erase(it);
    }
    done->Unadvise(this);
    done->Stop();
    return 0;
}

// Only the session id is taken over. Other names are accepted with 0 and ignored; -1 is for a null
// name or value.
int TEmailService::OnPropertyChange(const char* name, const char* value) {
    if (!name || !value) return -1;
    if (std::strcmp(name, "sessionid") == 0) {
        std::lock_guard<std::recursive_mutex> g(stateLock_);
        SetField(sessionId_, value);
    }
    return 0;
}

std::string TEmailService::SessionId() const {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    return sessionId_;
}

size_t TEmailService::PendingRequests() const {
    // A request whose reply is being handled still counts, as its entry goes only after OnReply.
    std::lock_guard<std::mutex> g(requestLock_);
    return requests_.size();
}

// Builds URL, body and retry count without sending anything. An unknown kind gives an empty text.
MailRequestText TEmailService::Compose(int kind, const std::vector<std::string>& values,
                                       const std::vector<std::string>& bodyValues) const {
    MailRequestText text;
    const detail::RequestSpec* spec = FindRequest(kind);
    if (!spec) return text;
    bool utf8Url = spec->utf8Url;
    // Two rows are marked UTF-8 in the table but go out in code page 936 for certain revisions, so
    // the row alone does not settle the encoding.
    if ((kind == 20 && revision_.poolNameIsAddress) || (kind == 32 && revision_.plainGroupContacts)) utf8Url = false;
    MAIL_ACCOUNT account;
    std::string sid;
    {
        // Account and session id are copied under one lock, so they belong together; composing
        // then runs without holding it.
        std::lock_guard<std::recursive_mutex> g(stateLock_);
        account = account_;
        sid = sessionId_;
    }
    text.url = detail::ComposeUrl(*spec, utf8Url, detail::BaseUrl(spec->key), sid, account, values);
    text.body = detail::ComposeBody(*spec, bodyValues);
    // The condition is the whole "or" expression: single-retry revisions and kinds 21 and 24 get
    // 1, the others 5. The test further down can still lower this to 0.
    text.retries = revision_.singleRetry || kind == 21 || kind == 24 ? 1 : 5;
    // A request that makes something on the services is sent once: asked again after an answer
    // that was lost (a service that hangs and comes back), it made it again, and a mailing's
    // task went out twice. A new mail saved with the client's key is stored once whatever comes.
    const bool unkeyedNewMail = kind == 14 && !values.empty() && values[0] == "save" &&
                                (values.size() < 3 || values[2].empty());
    // Kind 14 loses its retries only for "save" with an empty or missing third value. An update,
    // or a save with a key, keeps the count set above.
    if (kind == 6 || kind == 8 || kind == 15 || unkeyedNewMail) text.retries = 0;
    // The account block is a secret: no copy of it outlives the request.
    std::memset(&account, 0, sizeof(account));
    return text;
}

// Registers the request, then attaches this object as listener, then starts the download. The
// reply is matched through the table and delivered to the listener, so both must be in place
// first. kind, arg and text come back to the reply handler in MailRequest.
void TEmailService::Issue(int kind, int arg, const std::vector<std::string>& values,
                          const std::vector<std::string>& bodyValues, const char* text) {
    MailRequest request;
    request.kind = kind;
    request.arg = arg;
    if (text) SetField(request.text, text);
    const MailRequestText out = Compose(kind, values, bodyValues);
    auto downloader = std::make_shared<corekit::THttpDownload>();
    corekit::THttpDownload* key = downloader.get();
    {
        std::lock_guard<std::mutex> g(requestLock_);
        requests_.emplace(key, std::make_pair(downloader, request));
    }
    key->Advise(this);
    // A URL or body too long for the request block completes as a failure: never cut short.
    // `downloader` keeps it alive should the answer be handled before this call returns.
    key->Download(out.url.c_str(), out.body.empty() ? nullptr : out.body.c_str(), nullptr, out.retries);
}

// Without a worker, or while steps are held, the message is dropped here and not kept for later.
void TEmailService::PostStep(UINT message, WPARAM wParam, LPARAM lParam) {
    if (worker_ && !stepsHeld_) PostThreadMessageA(workerId_, message, wParam, lParam);
}

// ---- results ------------------------------------------------------------------------------

void TEmailService::SetCallback(MAILSVC_CALLBACK callback, LPARAM userData) {
    // Callback and user data are set under one lock, so Report cannot pair a new function with old
    // data.
    std::lock_guard<std::recursive_mutex> g(subscriberLock_);
    callback_ = callback;
    userData_ = userData;
}

// One entry per callback: subscribing again replaces its user data, and user data 0 removes it.
void TEmailService::Subscribe(MAILSVC_CALLBACK callback, LPARAM userData) {
    std::lock_guard<std::recursive_mutex> g(subscriberLock_);
    if (!callback) return;
    if (userData != 0)
        subscribers_[callback] = userData;
    else
        subscribers_.erase(callback);
}

void TEmailService::NotifySubscribers(int code, int value) {
    // Held through the calls. The lock is recursive, so a subscriber may call Subscribe from
    // inside its callback; the change takes effect with the next result, as this walk uses the
    // copy.
    std::lock_guard<std::recursive_mutex> g(subscriberLock_);
    // A copy: a nested loop inside a subscriber may deliver a result that changes nothing here,
    // but the walk must not depend on that.
    const auto subscribers = subscribers_;
    for (const auto& [callback, userData] : subscribers)
        if (callback && userData) callback(code, value, userData);
}

// Delivers a result either to all subscribers or to the single callback, depending on the
// revision. User data 0 suppresses the single callback. The chain is ended last, so the receiver
// has seen this result before the next queued operation overwrites the pending record.
void TEmailService::Report(int code, int value) {
    if (revision_.subscribers) {
        NotifySubscribers(code, value);
    } else {
        MAILSVC_CALLBACK callback;
        LPARAM userData;
        {
            std::lock_guard<std::recursive_mutex> g(subscriberLock_);
            callback = callback_;
            userData = userData_;
        }
        if (callback && userData) callback(code, value, userData);
    }
    const int chain = ChainOfCode(code);
    if (chain >= 0) EndChain(static_cast<Chain>(chain));
}

// Adding and updating a contact share one chain because both keep their data in pendingContact_;
// adding and renaming a group share pendingGroup_ in the same way. A new result code that finishes
// a chained operation must be listed here, or its chain stays busy.
int TEmailService::ChainOfCode(int code) {
    switch (code) {
    case MSR_GROUP_SYNCED: return kSyncChain;
    case MSR_CONTACT_ADDED:
    case MSR_CONTACT_UPDATED: return kContactChain;
    case MSR_CONTACT_DELETED: return kContactDeleteChain;
    case MSR_GROUP_ADDED:
    case MSR_GROUP_RENAMED: return kGroupChain;
    case MSR_GROUP_DELETED: return kGroupDeleteChain;
    case MSR_MAIL_SAVED: return kMailChain;
    default: return -1;
    }
}

// Runs start at once on an idle chain, in the caller's thread; otherwise it waits its turn in
// order of arrival.
void TEmailService::StartChain(Chain chain, std::function<void()> start) {
    if (chainBusy_[chain]) {
        chainQueue_[chain].push_back(std::move(start));
        return;
    }
    chainBusy_[chain] = true;
    start();
}

void TEmailService::EndChain(Chain chain) {
    // A result may also be reported for an operation that was not started through a chain; there
    // is nothing to release then.
    if (!chainBusy_[chain]) return;
    if (chainQueue_[chain].empty()) {
        chainBusy_[chain] = false;
        return;
    }
    // Taken off the queue before it runs, since it may itself start or end this chain. The busy
    // flag stays set, so new operations keep queuing behind it.
    std::function<void()> next = std::move(chainQueue_[chain].front());
    chainQueue_[chain].pop_front();
    next();
}

// ---- requests -----------------------------------------------------------------------------

namespace {
std::string N(long long n) { return std::to_string(n); }
}  // namespace

void TEmailService::RequestUserInfo(const char* sessionId) {
    {
        // Stored before Issue, because Compose reads the member for the "sid" field.
        std::lock_guard<std::recursive_mutex> g(stateLock_);
        SetField(sessionId_, sessionId);
    }
    Issue(0, 0, {});
}

void TEmailService::GetAccount(MAIL_ACCOUNT* account) {
    if (!account) return;
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    *account = account_;
}

void TEmailService::RequestTaskList(int first, int count) { Issue(3, 0, {N(first), N(count)}); }

int TEmailService::GetTaskList(std::list<MAIL_TASK>& out) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    out = taskList_;
    return static_cast<int>(out.size());
}

void TEmailService::RequestTaskStatus(int taskId) { Issue(4, taskId, {N(taskId)}); }

// 0 is returned for a task with no cached status, so callers cannot tell that apart from a stored
// status of 0.
int TEmailService::GetTaskStatus(int taskId) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    auto it = taskStatus_.find(taskId);
    return it == taskStatus_.end() ? 0 : it->second.sendStatus;
}

void TEmailService::RequestTaskStats(int taskId) { Issue(5, taskId, {N(taskId)}); }

// Returns 0 when figures are cached and -1 when not. stats may be null to ask only whether they
// are there.
int TEmailService::GetTaskStats(MAIL_STATS* stats, int taskId) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    auto it = stats_.find(taskId);
    if (it == stats_.end()) return -1;
    if (stats) *stats = it->second;
    return 0;
}

void TEmailService::AddTemplate(const MAIL_TEMPLATE& tpl) {
    // The query has no fields; the body takes name, subject and content in exactly this order.
    Issue(6, 0, {}, {tpl.name, tpl.subject, tpl.content.GetString()});
}

void TEmailService::SyncFriendGroup(int classId) {
    // The chain is held until MSR_GROUP_SYNCED is reported, so two groups never share sync_ at the
    // same time through this call.
    StartChain(kSyncChain, [this, classId] { Issue(7, classId, {N(classId)}); });
}

// The mail is copied because a queued save may run long after the caller's block is gone. Through
// the shared pointer, copies of the queued function share one block.
void TEmailService::SaveMail(const MAIL_MSG& msg, const std::string& key) {
    auto copy = std::make_shared<MAIL_MSG>(msg);
    StartChain(kMailChain, [this, copy, key] {
        std::string xml;
        int eid;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // Set when the save starts, not when it is queued; otherwise a waiting save would
            // replace the mail that is still being processed.
            pendingMail_ = std::make_unique<MAIL_MSG>(*copy);
            eid = pendingMail_->eid;
            char cid[16];
            std::snprintf(cid, sizeof(cid), "%d", pendingMail_->cateId);
            // The category name is escaped as ordinary text, while title and content go into CDATA
            // sections. The string is still in code page 936 here; ComposeBody turns it into the
            // UTF-8 the declaration announces.
            xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><cid>") + cid + "</cid><cname>" +
                  corekit::CMarkup::EscapeText(pendingMail_->cateName).GetString() + "</cname><title><![CDATA[" +
                  detail::CdataText(pendingMail_->title) + "]]></title><content><![CDATA[" +
                  detail::CdataText(pendingMail_->content) + "]]></content></lmr>";
        }
        // An id of 0 or less means a new mail: "save" with the client's key, and the empty eid is
        // left out of the URL. Otherwise it is "update" with the id and no key.
        if (eid <= 0)
            Issue(14, eid, {"save", "", key}, {xml});
        else
            Issue(14, eid, {"update", N(eid)}, {xml});
    });
}

// Returns the id when the mail is cached and 0 when not, in which case msg is untouched.
int TEmailService::GetMsg(MAIL_MSG* msg, int eid) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    auto it = mails_.find(eid);
    if (it == mails_.end()) return 0;
    if (msg) it->second.Fill(msg);
    return eid;
}

// Sender domain and address come from the cached account, so user info should have arrived before.
// A null send time becomes empty and its field is left out; a null sender name is still sent, as
// an empty field.
void TEmailService::AddTask(const char* senderName, int templateId, int cateId, const char* sendTime) {
    std::string domain, address;
    {
        std::lock_guard<std::recursive_mutex> g(stateLock_);
        domain = account_.senderDomain;
        address = account_.senderAddr;
    }
    Issue(15, 0,
          {N(templateId), domain, address, senderName ? senderName : "", N(cateId), sendTime ? sendTime : ""});
}

void TEmailService::SetMsgSent(int eid, int taskId) { Issue(16, eid, {N(eid), N(taskId), "1"}); }

void TEmailService::RequestMsgList(int first, int count) { Issue(17, first, {N(first), N(count)}); }

int TEmailService::GetMsgList(std::list<MAIL_MSG>& out) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    out.clear();
    // Each mail is unpacked straight into its new list node, which spares a temporary copy of the
    // large block.
    for (const StoredMail& mail : mailList_) mail.Fill(&out.emplace_back());
    return static_cast<int>(out.size());
}

void TEmailService::RequestGroups() { Issue(18, 0, {}); }

int TEmailService::GetGroupList(std::list<MAIL_GROUP>& out) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    out = groups_;
    return static_cast<int>(out.size());
}

int TEmailService::GetGroup(MAIL_GROUP* group, int cateId) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    // Cleared before the search, so a miss returns -1 and leaves an empty group, not old data.
    if (group) std::memset(group, 0, sizeof(*group));
    for (const MAIL_GROUP& each : groups_)
        if (each.id == cateId) {
            if (group) *group = each;
            return cateId;
        }
    return -1;
}

// Compares bytes exactly, case included, and only against the cached list; the server is not
// asked.
int TEmailService::GroupNameExists(const char* name) {
    if (!name) return 0;
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    for (const MAIL_GROUP& each : groups_)
        if (std::strcmp(each.name, name) == 0) return 1;
    return 0;
}

void TEmailService::RequestAddrPage(int cateId, int first, int count) {
    Issue(19, cateId, {N(cateId), N(first), N(count)});
}

void TEmailService::RequestGroupContacts(int classId, int first, int count) {
    Issue(32, classId, {N(classId), N(first), N(count)});
}

int TEmailService::GetAddrList(std::list<MAIL_CONTACT>& out) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    out = contactPage_;
    return static_cast<int>(out.size());
}

// A miss is -1 here, unlike the 0 of GetMsg, and leaves the caller's block as it was.
int TEmailService::GetContact(MAIL_CONTACT* contact, int addrId) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    auto it = contacts_.find(addrId);
    if (it == contacts_.end()) return -1;
    if (contact) *contact = it->second;
    return addrId;
}

void TEmailService::AddContact(int cateId, const MAIL_CONTACT& contact) {
    StartChain(kContactChain, [this, cateId, contact] {
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // Kept for MSW_APPEND_CONTACT, which builds the second request of the addition from
            // it.
            pendingContact_ = contact;
        }
        // The third value is the full name, or the address again for revisions with
        // poolNameIsAddress; Compose drops UTF-8 for those too.
        Issue(20, cateId, {N(cateId), contact.email, revision_.poolNameIsAddress ? contact.email : contact.name, "1"});
    });
}

void TEmailService::DeleteContact(int addrId) {
    StartChain(kContactDeleteChain, [this, addrId] { Issue(22, addrId, {N(addrId)}); });
}

// Goes through the same chain as AddContact, so neither replaces pendingContact_ while the other
// is in progress. The values follow the row of kind 24, which has no field for the description.
void TEmailService::UpdateContact(const MAIL_CONTACT& contact) {
    StartChain(kContactChain, [this, contact] {
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            pendingContact_ = contact;
        }
        Issue(24, contact.addrId,
              {N(contact.addrId), contact.email, contact.name, contact.sex, contact.phone, contact.lmrNum,
               contact.imNum, contact.postAddr});
    });
}

void TEmailService::AddGroup(const MAIL_GROUP& group) {
    StartChain(kGroupChain, [this, group] {
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // MSW_RECORD_GROUP later takes the name from here, once the delivery service's
            // category id is known.
            pendingGroup_ = group;
        }
        // The name is sent twice, as the category's name and as its description.
        Issue(26, 0, {group.name, group.name});
    });
}

void TEmailService::DeleteGroup(int cateId) {
    StartChain(kGroupDeleteChain, [this, cateId] { Issue(28, cateId, {N(cateId)}); });
}

void TEmailService::RenameGroup(const MAIL_GROUP& group) {
    StartChain(kGroupChain, [this, group] {
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // MSW_RENAME_CATEGORY falls back on this name when renames_ has none for the category.
            pendingGroup_ = group;
        }
        Issue(31, group.id, {N(group.id), group.name});
    });
}

void TEmailService::RequestMsgCount() { Issue(33, 0, {}); }

void TEmailService::GetMsgCount(int counters[2]) {
    if (!counters) return;
    // Both counters are read under one lock, so they come from the same state.
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    counters[0] = mailCounters_[0];
    counters[1] = mailCounters_[1];
}

void TEmailService::RequestTaskContent(int eid) { Issue(34, eid, {N(eid)}); }

// Returns the id if content is cached, otherwise -1. Longer content is cut to fit the buffer; a
// null buffer only tests for presence.
int TEmailService::GetTaskContent(char* buffer, int size, int eid) {
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    auto it = taskContents_.find(eid);
    if (it == taskContents_.end()) return -1;
    if (buffer && size > 0) SetField(buffer, static_cast<size_t>(size), it->second.c_str());
    return eid;
}

// ---- worker steps -------------------------------------------------------------------------

void TEmailService::OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) {
    // Each step gives the two parameters its own meaning. The narrowing restores negative ids: -1
    // widened to WPARAM and cast back is -1 again.
    const int w = static_cast<int>(wParam);
    const int l = static_cast<int>(lParam);
    switch (message) {
    case MSW_CREATE_CATEGORY: {
        // Without the hook the name is empty, and the request is sent all the same.
        const std::string name = hooks_.groupName ? hooks_.groupName(w) : std::string();
        Issue(8, w, {name, name});
        break;
    }
    case MSW_RECORD_CATEGORY:
    case MSW_REQUEST_MARK: {
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // Replaced as a whole, so offset and marks of an earlier group do not leak into this
            // run.
            sync_ = SyncState();
            sync_.classId = w;
            sync_.cateId = l;
        }
        if (message == MSW_RECORD_CATEGORY)
            Issue(9, w, {N(w), N(l), ""});
        else
            Issue(10, w, {N(w), N(l)});
        break;
    }
    case MSW_NEXT_ADDR_PAGE: {
        SyncState s;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // Copied so that the lock is free while the request is composed and started. prevMark,
            // offset and pageSize select the page.
            s = sync_;
        }
        Issue(11, s.classId, {N(s.classId), s.prevMark, N(s.offset), N(s.pageSize)});
        break;
    }
    case MSW_UPLOAD_ADDRS: {
        std::string lines;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // At most ten contacts go into one body, each as "email;name;" and a line break; with
            // 23 pending, the first ten are sent. They are not removed from pendingAddrs_ here, so
            // repeating the step on an unchanged list would send the same ten.
            int n = 0;
            for (auto it = pendingAddrs_.begin(); it != pendingAddrs_.end() && n < 10; ++it, ++n)
                lines += std::string(it->email) + ";" + it->name + ";\r\n";
        }
        Issue(12, w, {N(w)}, {lines});
        break;
    }
    case MSW_STORE_MARK: {
        SyncState s;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            s = sync_;
        }
        // Sends newMark, whereas the page requests send prevMark.
        Issue(13, s.classId, {N(s.classId), s.newMark});
        break;
    }
    case MSW_APPEND_CONTACT: {
        MAIL_CONTACT c;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            c = pendingContact_;
        }
        // The category id comes with the step, but the contact's own id is read from
        // pendingContact_, so it must be filled in before this step is posted.
        Issue(21, c.addrId,
              {N(c.addrId), N(w), c.email, c.name, c.sex, c.phone, c.lmrNum, c.imNum, c.postAddr, c.desc});
        break;
    }
    case MSW_POOL_DELETE:
        // rolodex keeps whether the answer is reported (lParam) in the request.
        Issue(23, w, {N(w)}, {}, revision_.undoRefusedContact ? (l ? "1" : "0") : nullptr);
        break;
    case MSW_POOL_EDIT: {
        // Zeroed, so an id missing from contacts_ leads to empty address and name fields.
        MAIL_CONTACT c = {};
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            auto it = contacts_.find(w);
            if (it != contacts_.end()) c = it->second;
        }
        Issue(25, w, {N(w), c.email, c.name});
        break;
    }
    case MSW_RECORD_GROUP: {
        std::string name;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            name = pendingGroup_.name;
        }
        // Uses the endpoint of MSW_RECORD_CATEGORY, with -1 where that step sends the class id and
        // with the name in code page 936.
        Issue(27, l, {N(-1), N(l), name});
        break;
    }
    case MSW_DELETE_CATEGORY:
        Issue(29, w, {N(w), "true"});
        break;
    case MSW_RENAME_CATEGORY: {
        std::string name;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // A name stored for this category takes precedence and is used once: it is copied out
            // before the erase, which invalidates the iterator.
            auto it = renames_.find(l);
            name = it != renames_.end() ? it->second : std::string(pendingGroup_.name);
            if (it != renames_.end()) renames_.erase(it);
        }
        Issue(30, l, {name, name, N(l)});
        break;
    }
    case MSW_REPORT_TASK_STATUS: {
        int status;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            auto it = taskStatus_.find(w);
            // With no cached status there is nothing to report; the break leaves the switch and
            // releases the lock.
            if (it == taskStatus_.end()) break;
            status = it->second.sendStatus;
        }
        Issue(35, l, {N(l), N(w), N(status)});
        break;
    }
    case MSW_LOAD_GROUP_CACHE: {
        if (!groupCache_) break;
        std::list<MAIL_GROUP> cached;
        // Loaded into a local list without stateLock_, so getters are not held up by the cache.
        // The lock is taken only to move the result in.
        groupCache_->Load(cached);
        std::lock_guard<std::recursive_mutex> g(stateLock_);
        groups_ = std::move(cached);
        break;
    }
    default:
        break;
    }
}

int TEmailService::ReplaceGroupList(std::list<MAIL_GROUP> groups) {
    // A cache that cannot be written keeps its old rows; the list follows the server anyway.
    if (groupCache_) groupCache_->Save(groups);
    // Saving comes before this because the move below empties the parameter. For the same reason
    // the count is taken from the member.
    std::lock_guard<std::recursive_mutex> g(stateLock_);
    groups_ = std::move(groups);
    return static_cast<int>(groups_.size());
}

}  // namespace letterbox
