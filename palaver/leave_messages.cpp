// Offline (leave) messages: the count query, the uploads of a message's object files and of its
// document, the notice that stores it with the web service, and fetching a received object.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palaver/palaver_service.h"
#include "palaver/wire_formats.h"
#include "platform/base/clock.h"
#include "platform/base/file_io.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"

namespace palaver {

namespace {

constexpr int kRetries = 5;

std::string SessionId() {
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof sid);
    return sid;
}

std::string SessionIdField() {
    CString encoded;
    TStr2Url(encoded, SessionId().c_str());
    return "sessionid=" + std::string(static_cast<const char*>(encoded));
}

std::string PropText(corekit::TObject* o, const char* name) {
    char value[1024] = {};
    o->TGet(name, value, sizeof value);
    return value;
}

int PropInt(corekit::TObject* o, const char* name) {
    int value = -1;
    o->TGetInt(name, &value);
    return value;
}

}  // namespace

corekit::THttpDownload* PalaverService::StartDownload(int friendId, int method) {
    auto d = std::make_unique<corekit::THttpDownload>();
    d->Advise(this);
    d->TSetInt("frdid", friendId);
    d->TSetInt("method", method);
    corekit::THttpDownload* raw = d.get();
    downloads_[raw] = std::move(d);
    return raw;
}

// The session id travels in the request body, never in an address that logs and proxies keep.
void PalaverService::QueryLeaveCount(int friendId, const std::string& heldGuid) {
    char url[1024];
    std::snprintf(url, sizeof url, "%s?type=%d&from=%d&to=%d", settings_.leaveUrl.c_str(), 0, DM_GetSelfID(), friendId);
    corekit::THttpDownload* d = StartDownload(friendId, kLeaveCount);
    if (!heldGuid.empty()) d->TSet("held_guid", heldGuid.c_str());
    d->Download(url, SessionIdField().c_str(), nullptr, kRetries);
}

void PalaverService::NotifyLeaveMessage(int friendId, const char* url) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[64];
    std::snprintf(date, sizeof date, "%d-%d-%d %d:%d:%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    char address[1024];
    std::snprintf(address, sizeof address, "%s?type=%d", settings_.leaveUrl.c_str(), 2);
    const std::string body = LeaveNoticeBody(DM_GetSelfID(), friendId, date, url ? url : "") + "&" + SessionIdField();
    StartDownload(friendId, kLeaveNotice)->Download(address, body.c_str(), nullptr, kRetries);
}

void PalaverService::DownloadLeaveObject(const char* url, const char* savePath, const char* objData, int friendId) {
    corekit::THttpDownload* d = StartDownload(friendId, kLeaveFetch);
    d->TSet("obj_data", objData ? objData : "");
    d->Download(url, nullptr, savePath, kRetries);
}

void PalaverService::StoreLeaveDocument(const char* msgGuid, int friendId, const std::string& envelope) {
    if (!msgGuid) return;
    LeaveDocument& doc = leaveDocs_[msgGuid];
    doc.friendId = friendId;
    doc.envelope = envelope;
    doc.pendingUploads = 0;
    LeaveOutbox::Entry entry;
    entry.msgGuid = msgGuid;
    leaveOutboxes_[friendId].entries.push_back(std::move(entry));
}

bool PalaverService::UploadLeaveObject(int friendId, const char* path, const char* objGuid, const char* msgGuid) {
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(platform::FsPath(path), ec)) return false;
    auto up = std::make_unique<corekit::TTcpUpload>();
    up->Advise(this);
    up->TSetInt("frdid", friendId);
    up->TSetInt("method", kLeaveObject);
    up->TSet("id", objGuid ? objGuid : "");
    up->TSet("rtf_id", msgGuid ? msgGuid : "");
    // Stored as the sender's own: a stranger's uploads make no room from a waiting message's files.
    up->SetSession(SessionId());
    corekit::TTcpUpload* raw = up.get();
    objectUploads_[raw] = std::move(up);
    if (msgGuid) {
        auto doc = leaveDocs_.find(msgGuid);
        if (doc != leaveDocs_.end()) ++doc->second.pendingUploads;
    }
    raw->upload(settings_.uploadIp.c_str(), settings_.uploadPort, path);
    return true;
}

// Each message waits only for its own uploads, whatever other leave messages are in flight.
void PalaverService::UploadLeaveObjectsStarted(int friendId, const char* msgGuid) {
    if (!msgGuid) return;
    auto doc = leaveDocs_.find(msgGuid);
    if (doc != leaveDocs_.end() && doc->second.pendingUploads == 0) UploadLeaveDocument(friendId, msgGuid);
}

void PalaverService::UploadLeaveDocument(int friendId, const char* msgGuid) {
    if (!msgGuid) return;
    auto doc = leaveDocs_.find(msgGuid);
    if (doc == leaveDocs_.end()) return;
    const std::string path = settings_.sendDir + "/" + msgGuid + ".txt";
    // Written by the platform, which keeps a file of the user data to its owner.
    const std::string& envelope = doc->second.envelope;
    const bool saved = platform::WriteFileReplacing(platform::ToNativePath(path.c_str()), envelope.data(), envelope.size());
    leaveDocs_.erase(doc);
    if (!saved) {
        SettleLeaveDocument(friendId, msgGuid, false, {});
        return;
    }
    auto up = std::make_unique<corekit::TTcpUpload>();
    up->Advise(this);
    up->TSetInt("frdid", friendId);
    up->TSetInt("method", kLeaveDoc);
    up->TSet("rtf_id", msgGuid);
    up->SetSession(SessionId());
    corekit::TTcpUpload* raw = up.get();
    docUploads_[raw] = std::move(up);
    raw->upload(settings_.uploadIp.c_str(), settings_.uploadPort, path.c_str());
}

void PalaverService::OnLeaveDocumentUploaded(int result, corekit::TTcpUpload* upload) {
    if (!upload) return;
    const CString url = upload->GetRemoteUrl();
    SettleLeaveDocument(PropInt(upload, "frdid"), PropText(upload, "rtf_id"), result == 1,
                        static_cast<const char*>(url));
}

void PalaverService::SettleLeaveDocument(int friendId, const std::string& msgGuid, bool stored, const std::string& url) {
    auto box = leaveOutboxes_.find(friendId);
    if (box == leaveOutboxes_.end()) return;
    for (auto& entry : box->second.entries) {
        if (entry.msgGuid != msgGuid) continue;
        entry.state = stored ? LeaveOutbox::State::kReady : LeaveOutbox::State::kFailed;
        entry.url = url;
        break;
    }
    SendLeaveNotices(friendId);
}

// One notice at a time per friend, oldest first: two notices in flight may reach the service in
// either order.
void PalaverService::SendLeaveNotices(int friendId) {
    auto box = leaveOutboxes_.find(friendId);
    if (box == leaveOutboxes_.end()) return;
    LeaveOutbox& outbox = box->second;
    std::vector<LeaveOutbox::Entry> failed;
    while (!outbox.noticeInFlight && !outbox.entries.empty()) {
        LeaveOutbox::Entry& front = outbox.entries.front();
        if (front.state == LeaveOutbox::State::kUploading) break;
        if (front.state == LeaveOutbox::State::kReady) {
            NotifyLeaveMessage(friendId, front.url.c_str());
            outbox.noticeInFlight = true;
            break;
        }
        // Its document never reached the upload server: no notice can store it.
        failed.push_back(std::move(front));
        outbox.entries.pop_front();
    }
    if (!outbox.noticeInFlight && outbox.entries.empty()) leaveOutboxes_.erase(box);
    // Given back after the outbox is settled: putting text back runs the window's own code.
    for (const LeaveOutbox::Entry& entry : failed) ReturnLeaveMessage(friendId, entry);
}

void PalaverService::OnLeaveNoticeDone(int friendId, bool stored) {
    auto box = leaveOutboxes_.find(friendId);
    if (box == leaveOutboxes_.end() || !box->second.noticeInFlight) return;
    box->second.noticeInFlight = false;
    if (!box->second.entries.empty()) {
        LeaveOutbox::Entry done = std::move(box->second.entries.front());
        box->second.entries.pop_front();
        // A refusal (the service's caps, which several texts sent on one count of 9 pass
        // together), a server error or no answer after the retries: it is not with the friend.
        // Settled before the next ones, so that texts come back in the order sent.
        if (stored) {
            ShowStoredLeave(friendId, done);
            WriteLeaveHistory(friendId, done);
        } else {
            ReturnLeaveMessage(friendId, done);
        }
    }
    SendLeaveNotices(friendId);
}

void PalaverService::ReturnLeaveMessage(int friendId, const LeaveOutbox::Entry& entry) {
    if (entry.shown.msgGuid.empty()) return;
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!s->window || !s->window->InputEdit()) {
        // No input box to take the text back: the history keeps it, so that it is not lost.
        WriteLeaveHistory(friendId, entry);
        return;
    }
    // Named by the time it was sent.
    ShowSendFailure(s, entry.date.c_str());
    PutBackHeldLeave(s, entry.shown);
}

void PalaverService::ShowStoredLeave(int friendId, const LeaveOutbox::Entry& entry) {
    if (entry.shown.msgGuid.empty()) return;
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!s->window) return;
    // The view takes a message's objects from the session's list: this one's, as they stood in
    // its text, in place of those of the texts being sent meanwhile.
    RecordList<tagCHAT_OBJ> sending = std::move(s->objs);
    for (const auto& o : entry.shown.objs) s->objs.push_back(std::make_unique<tagCHAT_OBJ>(*o));
    ShowOwnMessage(s, entry.msgGuid.c_str(), entry.date.c_str(), entry.shown.rtf.c_str());
    s->objs = std::move(sending);
}

void PalaverService::WriteLeaveHistory(int friendId, const LeaveOutbox::Entry& entry) {
    if (entry.shown.msgGuid.empty()) return;
    WriteHistory(entry.msgGuid.c_str(), entry.date.c_str(), 0, DM_GetSelfID(), friendId, entry.envelope.c_str());
}

void PalaverService::OnUploadDone(int ok, corekit::TTcpUpload* upload) {
    auto object = objectUploads_.find(upload);
    if (object != objectUploads_.end()) {
        std::unique_ptr<corekit::TTcpUpload> up = std::move(object->second);
        objectUploads_.erase(object);
        up->Unadvise(this);
        up->stop();
        const std::string msgGuid = PropText(up.get(), "rtf_id");
        auto doc = leaveDocs_.find(msgGuid);
        if (doc == leaveDocs_.end()) return;
        if (ok == 1) {
            const CString url = up->GetRemoteUrl();
            const std::string objGuid = PropText(up.get(), "id");
            SetLeaveObjectUrl(&doc->second.envelope, objGuid, static_cast<const char*>(url));
            // The session's item of that object learns where it went too.
            TChatSession* s = GetSession(PropInt(up.get(), "frdid"));
            std::lock_guard<std::recursive_mutex> g(s->lock);
            for (auto& o : s->objs)
                if (o->objGuid == objGuid) o->url = static_cast<const char*>(url);
        }
        // A failed object leaves its item without an address; the document still goes.
        if (--doc->second.pendingUploads <= 0) UploadLeaveDocument(PropInt(up.get(), "frdid"), msgGuid.c_str());
        return;
    }
    auto doc = docUploads_.find(upload);
    if (doc != docUploads_.end()) {
        std::unique_ptr<corekit::TTcpUpload> up = std::move(doc->second);
        docUploads_.erase(doc);
        up->Unadvise(this);
        OnLeaveDocumentUploaded(ok, up.get());
        up->stop();
    }
}

bool PalaverService::LinkedFetchUnderWay(const std::string& holder) const {
    for (const auto& [raw, d] : downloads_)
        if (PropInt(d.get(), "method") == kLeaveFetch && PropText(d.get(), "obj_data") == holder) return true;
    return false;
}

void PalaverService::OnDownloadDone(int ok, corekit::THttpDownload* download) {
    auto it = downloads_.find(download);
    if (it == downloads_.end()) return;
    std::unique_ptr<corekit::THttpDownload> d = std::move(it->second);
    downloads_.erase(it);
    d->Unadvise(this);
    d->Stop();
    const int friendId = PropInt(d.get(), "frdid");
    const int method = PropInt(d.get(), "method");
    switch (method) {
    case kLeaveCount:
        Route(PMS_DOWNLOAD_DONE, friendId, "count;" + std::to_string(ok == 1 ? ParseLeaveCount(d->Body()) : -1));
        break;
    case kLeaveFetch:
        Route(PMS_DOWNLOAD_DONE, friendId, "fetch;" + std::to_string(ok) + ";" + PropText(d.get(), "obj_data"));
        break;
    default:
        Route(PMS_DOWNLOAD_DONE, friendId, "notice;" + std::to_string(ok));
        OnLeaveNoticeDone(friendId, ok == 1);
        break;
    }
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!s->window) return;
    if (method == kLeaveCount) QueryLeaveMessages(ok, d.get());
    else if (method == kLeaveFetch) OnLinkedObjectDownloaded(ok, d.get());
}

void PalaverService::StopRequests() {
    for (auto& [raw, d] : downloads_) {
        d->Unadvise(this);
        d->Stop();
    }
    downloads_.clear();
    for (auto* uploads : {&objectUploads_, &docUploads_}) {
        for (auto& [raw, up] : *uploads) {
            up->Unadvise(this);
            up->stop();
        }
        uploads->clear();
    }
    leaveDocs_.clear();
    // Messages still on their way end with the service: their text can come back to no input
    // box now, so the history keeps them as they were sent.
    for (const auto& [friendId, outbox] : leaveOutboxes_)
        for (const LeaveOutbox::Entry& entry : outbox.entries) WriteLeaveHistory(friendId, entry);
    leaveOutboxes_.clear();
}

size_t PalaverService::InFlightCount() { return downloads_.size() + objectUploads_.size() + docUploads_.size(); }

std::string PalaverService::LeaveDocumentOf(const char* msgGuid) {
    auto doc = msgGuid ? leaveDocs_.find(msgGuid) : leaveDocs_.end();
    return doc == leaveDocs_.end() ? std::string() : doc->second.envelope;
}

}  // namespace palaver
