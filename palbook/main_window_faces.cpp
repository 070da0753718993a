// The main window's faces and offline messages: face queries and downloads against the
// product's service, the own face's update, and the leave messages fetched once at start.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corekit/config_store.h"
#include "interfaces/wirelink/image_folders.h"
#include "corekit/markup.h"
#include "corekit/md5.h"
#include "corekit/text_helpers.h"
#include "palbook/friend_panel.h"
#include "palbook/main_window.h"
#include "palbook/rules.h"
#include "platform/base/report.h"
#include "veneer/skin.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"

namespace palbook {

namespace {

// The kind picks the branch in OnFaceComplete. The kinds can chain: a finished update starts a
// query, and a query answered with fid 0 can start a picture download.
enum FaceKind { kFaceUpdate = 1, kFaceQuery = 2, kFacePicture = 3 };

// Reads a text setting into a buffer of size bytes and cuts it at the first terminator. A failed
// lookup gives an empty string, which the callers here take as "feature off".
std::string Setting(const char* name, int size) {
    std::string value(static_cast<size_t>(size), '\0');
    if (!GetCfg(name, value.data(), size)) return std::string();
    value.resize(std::strlen(value.c_str()));
    return value;
}

std::string SessionId() {
    char session[256] = {};
    SS_GetSessionId(session, sizeof(session));
    return session;
}

std::string ProgramFolder() {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    return folder;
}

bool MakeFolders(const std::string& path) { return platform::CreateFolders(path.c_str()); }

std::string ChildText(corekit::CMarkup& xml, const char* name) {
    // Searching from the first child each time lets callers ask for fields in any order. A missing
    // field reads as empty text.
    xml.ResetChildPos();
    return xml.FindChildElem(name) ? std::string(static_cast<const char*>(xml.GetChildData())) : std::string();
}

// The face-change command: type 0, empty parameter.
std::string FaceChangeCommand() {
    // Type 0 equals kFaceChange in the chat code, where OnChatText responds by querying the
    // sender's face.
    char text[1024] = {};
    std::snprintf(text, sizeof(text), "%s\r\n%s\r\n%s\r\n<type>%d</type>\r\n<param_msg>%s</param_msg>\r\n%s\r\n%s",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<lmr>", "<command>", 0, "", "</command>", "</lmr>");
    return text;
}

}  // namespace

size_t TDlgZOVA::FaceRequests() {
    std::lock_guard<std::mutex> lock(faceLock_);
    return faces_.size();
}

// Asks the service which face a user has; the answer comes back through
// ProcMsgHttpDownloadComplete and OnFaceComplete to OnCompleteQueryImg.
void TDlgZOVA::QueryFace(int userId) {
    // No built-in address: without the service's the face feature stays off.
    const std::string service = Setting("url_query_userface", 260);
    if (service.empty()) return;
    auto request = std::make_unique<FaceRequest>();
    request->kind = kFaceQuery;
    request->userId = userId;
    request->download = std::make_unique<corekit::THttpDownload>();
    const std::string url = service + "?sessionid=" + QueryEncode(SessionId()) + "&uid=" + std::to_string(userId);
    // The search for a running query and the push_back share one lock, so two callers cannot both
    // find no query and both add one.
    std::lock_guard<std::mutex> lock(faceLock_);
    // One query per user at a time: a flashing row asks once, not on every tick.
    for (const auto& running : faces_)
        if (running->kind == kFaceQuery && running->userId == userId) return;
    // Registered only after the duplicate check, so a request dropped there is destroyed without
    // ever having had a listener.
    request->download->Advise(this);
    corekit::THttpDownload* download = request->download.get();
    faces_.push_back(std::move(request));
    download->Download(url.c_str(), nullptr, nullptr, 5);
}

// Reports the own face's number, address and file hash to the service. Nothing changes locally
// yet: success makes OnFaceComplete query the own face, and that answer brings the new one in.
void TDlgZOVA::UpdateSelfImg(int faceNumber, const char* url, const char* localFile) {
    const std::string service = Setting("url_upload_userface", 260);
    if (service.empty()) return;
    char md5[64] = {};
    // Without a file, or when hashing fails, the md5 field is sent empty rather than with leftover
    // text.
    if (!localFile || corekit::CMd5Gen::GenMd5FromFile(localFile, md5) != 0) md5[0] = '\0';
    const std::string address = service + "?sessionid=" + QueryEncode(SessionId()) + "&fid=" + std::to_string(faceNumber) +
                                "&url=" + QueryEncode(url ? url : "") + "&md5=" + QueryEncode(md5);
    auto request = std::make_unique<FaceRequest>();
    request->kind = kFaceUpdate;
    request->download = std::make_unique<corekit::THttpDownload>();
    request->download->Advise(this);
    // The raw pointer is taken before the request moves into faces_, which owns the download from
    // then on. The request is listed before Download starts, because the completion handler finds
    // it by searching that list.
    corekit::THttpDownload* download = request->download.get();
    {
        std::lock_guard<std::mutex> lock(faceLock_);
        faces_.push_back(std::move(request));
    }
    download->Download(address.c_str(), nullptr, nullptr, 5);
}

// Fetches a picture into a temp folder under the own user's id. The file in use is replaced only
// later, in OnCompleteDownloadImg, once the hash matches, so a broken transfer leaves the old face
// standing.
void TDlgZOVA::DownloadFace(int userId, const std::string& url, const std::string& lastChange, const std::string& md5) {
    const std::string own = ProgramFolder() + "/skins/user/" + std::to_string(DM_GetSelfID());
    const std::string temp = own + "/temp";
    if (!MakeFolders(temp)) {
        platform::Report(platform::ReportLevel::Warning, "the face folder %s cannot be made", temp.c_str());
        return;
    }
    auto request = std::make_unique<FaceRequest>();
    request->kind = kFacePicture;
    request->userId = userId;
    request->lastChange = lastChange;
    request->md5 = md5;
    // The service names the file; only a safe base name with a picture's extension is used.
    request->savePath = temp + "/" + std::to_string(userId) + "." + FaceExtension(SafeBaseName(url));
    request->download = std::make_unique<corekit::THttpDownload>();
    request->download->Advise(this);
    corekit::THttpDownload* download = request->download.get();
    // Copied out because request is empty after the move into faces_.
    const std::string savePath = request->savePath;
    {
        std::lock_guard<std::mutex> lock(faceLock_);
        faces_.push_back(std::move(request));
    }
    download->Download(url.c_str(), nullptr, savePath.c_str(), 1);
}

// Finds the owner of a finished download by comparing its address with the offline list, the
// offline records and the face requests in turn. The pointer from the message is only compared,
// never followed, so a late message for a download already dropped ends harmlessly with no match.
LRESULT TDlgZOVA::ProcMsgHttpDownloadComplete(WPARAM wParam, LPARAM lParam) {
    auto* done = reinterpret_cast<corekit::THttpDownload*>(lParam);
    const bool ok = wParam == 1;
    if (offlineList_ && done == offlineList_.get()) {
        // Moving the list out clears offlineList_, which RequestOfflineMessages needs empty before
        // it will start another, and keeps the body alive while OnOfflineList reads it.
        std::unique_ptr<corekit::THttpDownload> list = std::move(offlineList_);
        list->Unadvise(this);
        list->Stop();
        if (ok) OnOfflineList(list->Body());
        else platform::Report(platform::ReportLevel::Warning, "the offline messages could not be listed");
        return 0;
    }
    // The body erases from offline_, which invalidates this loop's iterators, so a match must
    // leave through the return and not go on looping.
    for (auto& record : offline_) {
        if (record->ended || record->download.get() != done) continue;
        record->ended = true;
        record->fetched = ok;
        record->download->Unadvise(this);
        record->download->Stop();
        if (!ok)
            platform::Report(platform::ReportLevel::Warning, "an offline message from %d could not be fetched", record->from);
        // The downloads run side by side and end in any order.
        while (!offline_.empty() && offline_.front()->ended) {
            // Finished records leave only from the front, which keeps the messages in the
            // service's order. With A, B and C running, B ending first waits; when A ends, A and
            // then B are delivered, and C stays. The record is moved out first so that it outlives
            // its erased slot.
            std::unique_ptr<OfflineRecord> first = std::move(offline_.front());
            offline_.erase(offline_.begin());
            // A failed record is dropped without holding up those behind it, and it does not count
            // towards offlineFetched_.
            if (!first->fetched) continue;
            ++offlineFetched_;
            OnOfflinePicture(*first);
        }
        // A page that brought nothing is not asked for again: its messages would come back.
        if (offline_.empty() && offlineMore_ && offlineFetched_ > 0) {
            // Cleared before asking, so another page follows only if the next list says so itself.
            offlineMore_ = false;
            RequestOfflineMessages();
        }
        return 0;
    }
    // The request leaves faces_ under the lock but is handled after it is released: OnFaceComplete
    // can reach QueryFace or DownloadFace, which lock faceLock_ again, and a std::mutex must not
    // be locked twice by one thread.
    std::unique_ptr<FaceRequest> request;
    {
        std::lock_guard<std::mutex> lock(faceLock_);
        for (auto it = faces_.begin(); it != faces_.end(); ++it) {
            if ((*it)->download.get() != done) continue;
            request = std::move(*it);
            faces_.erase(it);
            break;
        }
    }
    if (!request) return 0;
    request->download->Unadvise(this);
    request->download->Stop();
    OnFaceComplete(std::move(request), ok);
    return 0;
}

// Owns the request for the length of the call; the request and its download are destroyed on
// return, so branches must copy what they want to keep.
void TDlgZOVA::OnFaceComplete(std::unique_ptr<FaceRequest> request, bool ok) {
    switch (request->kind) {
    case kFaceUpdate: {
        // A failed update is told to every open details window, while the own user's window, if
        // open, also gets the result either way.
        if (ok) QueryFace(DM_GetSelfID());
        else
            for (auto& entry : userInfos_) entry.second->OnFaceUpdateFailed();
        auto own = userInfos_.find(DM_GetSelfID());
        if (own != userInfos_.end()) own->second->OnFaceUpdated(ok);
        break;
    }
    case kFaceQuery:
        OnCompleteQueryImg(request->userId, ok, ok ? request->download->Body() : std::string());
        break;
    case kFacePicture:
        OnCompleteDownloadImg(*request, ok);
        break;
    default:
        break;
    }
}

// Sorts the answer into two cases: a nonzero fid names a picture in the local sysfaces folder, and
// fid 0 means a picture to be fetched from url. An answer without a fid element changes nothing.
void TDlgZOVA::OnCompleteQueryImg(int userId, bool ok, const std::string& body) {
    // A friend's query that fails is background work: it tells nobody.
    corekit::CMarkup xml;
    if (!ok || !xml.SetDoc(body.c_str()) || !xml.FindElem() || !xml.FindChildElem("fid")) return;
    const int fid = std::atoi(ChildText(xml, "fid").c_str());
    const std::string uidText = ChildText(xml, "uid");
    // An answer that names no uid is taken to be about the user who was asked for.
    const int uid = uidText.empty() ? userId : std::atoi(uidText.c_str());
    if (fid != 0) {
        OnCompleteQueryUpdateImg(uid, fid);
        return;
    }
    const std::string lastTime = ChildText(xml, "last_time");
    // Starting at -1 means that a lookup which fills in nothing cannot pass for a stored fid of 0.
    int keptFid = -1;
    CString kept;
    GetFriendLogoInfo(DM_GetSelfID(), uid, &keptFid, kept);
    // Both conditions are needed. If fid 5 was stored and the service now says 0, the picture is
    // fetched even when last_time is unchanged, because the face shown so far came from sysfaces.
    if (lastTime == static_cast<const char*>(kept) && keptFid == 0) return;
    DownloadFace(uid, ChildText(xml, "url"), lastTime, ChildText(xml, "md5"));
}

// Number 12 selects skins/user/sysfaces/12.png. Storing 12 with an empty change time also makes a
// later fid 0 answer fail the "unchanged" test, so the picture is downloaded.
void TDlgZOVA::OnCompleteQueryUpdateImg(int userId, int faceNumber) {
    UpdateFriendLogoInfo(DM_GetSelfID(), userId, faceNumber, "");
    ApplyFace(userId, ProgramFolder() + "/skins/user/sysfaces/" + std::to_string(faceNumber) + ".png");
}

// Checks the hash, copies the file out of temp, removes old variants, and only then records the
// change time. A failure at the hash or copy step leaves the old time stored, so the next query
// can try again.
void TDlgZOVA::OnCompleteDownloadImg(FaceRequest& request, bool ok) {
    const int self = DM_GetSelfID();
    if (!ok) {
        // Only the own face is the user's doing; a friend's failed picture is only logged.
        if (request.userId == self) parts_->ShowMessageBox("操作失败", 0, this, nullptr);
        else platform::Report(platform::ReportLevel::Warning, "the face of %d could not be fetched", request.userId);
        Invalidate(TRUE);
        return;
    }
    char md5[64] = {};
    // The comparison is exact, including letter case. An answer that carried no md5 leaves
    // request.md5 empty, and its picture is not used.
    if (corekit::CMd5Gen::GenMd5FromFile(request.savePath.c_str(), md5) != 0 || request.md5 != md5) return;
    namespace fs = std::filesystem;
    const fs::path target = fs::path(ProgramFolder()) / "skins" / "user" / std::to_string(self) /
                            fs::path(request.savePath).filename();
    // The error_code overloads report a failed copy or removal through this variable instead of
    // throwing.
    std::error_code error;
    fs::copy_file(platform::FsPath(request.savePath), platform::FsPath(target.string()),
                  fs::copy_options::overwrite_existing, error);
    if (error || !fs::exists(platform::FsPath(target.string()), error)) return;
    // A face of another type kept from before goes: the one just stored is the face.
    for (const char* extension : veneer::kFaceExtensions) {
        // Once 42.png is stored, 42 with any other listed extension is deleted. A name that does
        // not exist is not an error for fs::remove.
        const fs::path other = target.parent_path() / (std::to_string(request.userId) + "." + extension);
        if (other != target) fs::remove(platform::FsPath(other.string()), error);
    }
    UpdateFriendLogoInfo(self, request.userId, 0, request.lastChange.c_str());
    char path[260] = {};
    GetFriendLogo(self, request.userId, path, sizeof(path));
    ApplyFace(request.userId, path);
}

// Brings everything that shows this user's face up to date: an open details window, palaver and
// the friend panel, plus the main window's own picture when the user is oneself. Only the own face
// is announced to friends.
void TDlgZOVA::ApplyFace(int userId, const std::string& path) {
    if (userId == DM_GetSelfID()) {
        face_.SetImage(path.c_str(), veneer::TIMG_ICON, 0);
        BroadcastFaceChange();
    }
    auto details = userInfos_.find(userId);
    if (details != userInfos_.end()) details->second->SetFace(path.c_str());
    // The id itself is packed into the pointer argument; it is not an address and must be cast
    // back, not read through.
    ToPalaver("updatelogo", reinterpret_cast<const char*>(static_cast<intptr_t>(userId)));
    if (panel_) panel_->SetFriendIcon(userId, path.c_str());
    Invalidate(TRUE);
}

void TDlgZOVA::BroadcastFaceChange() {
    // Built once, since the text is the same for everyone. Only friends in the default groups who
    // are online get it.
    const std::string command = FaceChangeCommand();
    for (int id : DefaultGroupFriends())
        if (DM_IsFriendOnline(id)) CMD_TextUp(id, command.c_str());
}

// ---- offline messages -----------------------------------------------------------------------

void TDlgZOVA::RequestOfflineMessages() {
    // One list request at a time. The completion handler empties offlineList_ before it asks for a
    // further page, so that call passes this test.
    if (offlineList_) return;
    const std::string service = Setting("url_lmsg", 128);
    if (service.empty()) return;
    const std::string url = service + "?type=1&to=" + std::to_string(DM_GetSelfID()) + "&sessionid=" + QueryEncode(SessionId());
    offlineList_ = std::make_unique<corekit::THttpDownload>();
    offlineList_->Advise(this);
    offlineList_->Download(url.c_str(), nullptr, nullptr, 5);
}

// Turns one page of the list into records and starts a download for each row. The records stand in
// offline_ in row order, which is the order of delivery later.
void TDlgZOVA::OnOfflineList(const std::string& body) {
    corekit::CMarkup xml;
    if (!xml.SetDoc(body.c_str()) || !xml.FindElem()) return;
    // Counts per page, because the completion handler uses it to decide whether this page brought
    // anything.
    offlineFetched_ = 0;
    offlineMore_ = xml.FindChildElem("more") && std::atoi(static_cast<const char*>(xml.GetChildData())) == 1;
    // The search for "more" moved the child position; without the reset, rows that stand before it
    // could be missed.
    xml.ResetChildPos();
    const std::string folder = wirelink::ImageRecvFolder(ProgramFolder());
    if (!MakeFolders(folder)) {
        platform::Report(platform::ReportLevel::Warning, "the folder %s cannot be made", folder.c_str());
        return;
    }
    xml.IntoElem();
    while (xml.FindElem("row")) {
        auto record = std::make_unique<OfflineRecord>();
        auto field = [&](const char* name) {
            xml.ResetChildPos();
            return xml.FindChildElem(name) ? std::string(static_cast<const char*>(xml.GetChildData())) : std::string();
        };
        record->from = std::atoi(field("from").c_str());
        record->to = std::atoi(field("to").c_str());
        record->date = field("date");
        record->url = field("url");
        record->md5 = field("md5");
        // The name comes from the service: a safe base name inside recv.
        record->localPath = folder + "/" + SafeBaseName(record->url);
        record->download = std::make_unique<corekit::THttpDownload>();
        record->download->Advise(this);
        corekit::THttpDownload* download = record->download.get();
        // Copies are needed because the record belongs to offline_ after the next line.
        const std::string url = record->url, path = record->localPath;
        offline_.push_back(std::move(record));
        download->Download(url.c_str(), nullptr, path.c_str(), 5);
    }
}

// Feeds a fetched message into the same queue as live chats, with the downloaded file's content as
// its body, so OnChatText treats both alike.
void TDlgZOVA::OnOfflinePicture(const OfflineRecord& record) {
    std::ifstream in(platform::FsPath(record.localPath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::tm when{};
    if (std::sscanf(record.date.c_str(), "%d-%d-%d %d:%d:%d", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
                    &when.tm_min, &when.tm_sec) == 6) {
        // struct tm counts years from 1900 and months from 0, so 2024 becomes 124 and March,
        // written 3, becomes 2. The -1 lets mktime work out daylight saving for what it takes as
        // local time.
        when.tm_year -= 1900;
        when.tm_mon -= 1;
        when.tm_isdst = -1;
    }
    ChatText chat;
    chat.sender = record.from;
    chat.time = static_cast<int>(std::mktime(&when));
    chat.body = text.str();
    // Held over both the push and the post, so no other holder of the lock can add or take an
    // entry in between. If posting fails, pop_back removes exactly the entry just added, and the
    // queue keeps one entry per posted message.
    std::lock_guard<std::mutex> lock(netLock_);
    if (!netTarget_) return;
    chats_.push_back(std::move(chat));
    if (!::PostMessage(netTarget_, WM_ZOVA_CHAT_TEXT, 0, 0)) chats_.pop_back();
}

void TDlgZOVA::StopDownloads() {
    // Cleared first so that no further page is requested once the downloads are being ended.
    offlineMore_ = false;
    if (offlineList_) {
        offlineList_->Unadvise(this);
        offlineList_->Stop();
        offlineList_.reset();
    }
    for (auto& record : offline_) {
        // The listener is removed before Stop, so this window is no longer registered when the
        // download ends. Records that already ended but still wait behind a slower one pass
        // through here as well.
        record->download->Unadvise(this);
        record->download->Stop();
    }
    offline_.clear();
    // Taken only for faces_, the one list here that is guarded by faceLock_; offlineList_ and
    // offline_ are used without it throughout.
    std::lock_guard<std::mutex> lock(faceLock_);
    for (auto& request : faces_) {
        request->download->Unadvise(this);
        request->download->Stop();
    }
    faces_.clear();
}

}  // namespace palbook
