// Pictures, objects and files on their way to and from a friend: direct delivery through
// wirelink, or the relay through the service's relay transfers.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "interfaces/wirelink/im.h"
#include "palaver/palaver_service.h"
#include "palaver/wire_formats.h"
#include "veneer/fixed_text.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/ui/message.h"
#include "platform/base/file_io.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"
#include "platform/base/trace.h"

namespace palaver {

namespace {

// A heap copy of a text for a posted message.
char* CopyText(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// The first record with that id in one list of every session; sessions in friend-id order.
template <class T, class Id>
int RemoveFirst(std::recursive_mutex& sessionsLock, std::map<int, std::unique_ptr<TChatSession>>& sessions,
                RecordList<T> TChatSession::*list, Id idOf, const char* id) {
    if (!id) return 0;
    std::lock_guard<std::recursive_mutex> g(sessionsLock);
    for (auto& [friendId, s] : sessions) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        RecordList<T>& items = (*s).*list;
        for (auto it = items.begin(); it != items.end(); ++it)
            if (idOf(**it) == id) {
                items.erase(it);
                return 1;
            }
    }
    return 0;
}

}  // namespace

bool TransferSet::Holds(const TTransfer* t) const {
    for (const auto& item : items)
        if (static_cast<const TTransfer*>(item.get()) == t) return true;
    return false;
}

void PalaverService::RequestSendFile(int friendId, const char* path) {
    if (!path || !*path) return;
    char text[1024];
    // A FIFO or device is never opened here: opening one waits for its other end, on the UI
    // thread. It is named as what it is; the open below takes regular files only and never
    // waits, should the file change in between.
    if (platform::IsSpecialFile(platform::ToNativePath(path))) {
        std::snprintf(text, sizeof text, "无法发送文件:%s\r\n只能发送普通文件。",
                      veneer::CutGbkText(FileNameOf(path).c_str(), kPathFieldSize - 1).c_str());
        ShowMessageBox(text);
        return;
    }
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        std::snprintf(text, sizeof text, "无法打开文件:%s", veneer::CutGbkText(FileNameOf(path).c_str(), kPathFieldSize - 1).c_str());
        ShowMessageBox(text);
        return;
    }
    const bool sized = fseeko(f, 0, SEEK_END) == 0;
    const long long length = sized ? static_cast<long long>(ftello(f)) : -1;
    std::fclose(f);
    if (length < 0) {
        std::snprintf(text, sizeof text, "无法打开文件:%s", veneer::CutGbkText(FileNameOf(path).c_str(), kPathFieldSize - 1).c_str());
        ShowMessageBox(text);
        return;
    }
    if (length > kMaxSendFile) {
        ShowMessageBox("发送文件过大，\r\n请发送小于64M的文件。");
        return;
    }
    auto req = std::make_unique<tagFILE_SEND_REQ>();
    req->friendId = friendId;
    req->mode = 1;
    req->path = path;
    req->msgGuid = NewId();
    if (PostToWorker(PMS_SEND_FILE, static_cast<WPARAM>(friendId), reinterpret_cast<LPARAM>(req.get()))) req.release();
}

std::string PalaverService::SentFileName(const char* transferId) {
    if (!transferId) return {};
    char name[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetSendFile(transferId, name, sizeof name, &info, sizeof info) != -1)
        return info.kind == kKindFile ? FileNameOf(name) : std::string();
    TransferSet& set = sets_[kSetSentFiles];
    std::lock_guard<std::recursive_mutex> g(set.lock);
    for (const auto& t : set.items) {
        char guid[256] = {};
        t->TGet(TTRANSFER_PROP_MSG_GUID, guid, sizeof guid);
        if (std::strcmp(guid, transferId) != 0) continue;
        char local[kPathFieldSize] = {};
        t->TGet(TTRANSFER_PROP_LOCAL, local, sizeof local);
        return FileNameOf(local);
    }
    return {};
}

void PalaverService::SetReceiveFileName(int friendId, const char* transferId, const char* path) {
    (void)friendId;
    if (transferId && path) TDLV_SetReceivedFileName(transferId, path);
}

void PalaverService::CancelFileTransfer(int friendId, const char* transferId) {
    if (!transferId) return;
    char name[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetSendFile(transferId, name, sizeof name, &info, sizeof info) != -1)
        TDLV_CancelSendFile(friendId, transferId);
    else if (TDLV_GetReceivedFile(transferId, name, sizeof name, &info, sizeof info) != -1)
        TDLV_CancelReceivedFile(friendId, transferId);
}

void PalaverService::OnTdlvFileSent(const char* transferId) {
    char* copy = CopyText(transferId);
    if (!m_hWnd || !PostMessage(PMS_FILE_SENT, reinterpret_cast<WPARAM>(copy), 0)) delete[] copy;
}

void PalaverService::OnTdlvFileReceived(const char* transferId) {
    char* copy = CopyText(transferId);
    if (!m_hWnd || !PostMessage(PMS_FILE_RECEIVED, reinterpret_cast<WPARAM>(copy), 0)) delete[] copy;
}

void PalaverService::OnBufferDelivered(const char* id, int kind, int delivered) {
    if (!delivered || !id) return;
    if (kind == kKindBody) {
        RemoveSentBody(id);
        SendRtfImgs(id, 1);
        SendOleObjs(id, 1);
    } else if (kind == kKindPicture) {
        RemoveWaitingPicture(id);
    }
}

void PalaverService::SendRtfImgs(const char* msgGuid, int mode) {
    if (!msgGuid) return;
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    for (auto& [friendId, s] : sessions_) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        bool matched = false;
        for (const auto& img : s->waitingImgs) {
            if (img->msgGuid != msgGuid) continue;
            matched = true;
            PLATFORM_TRACE(diag, "SendRtfImgs cp = %d, img_guid = %s", img->cp, img->imgGuid.c_str());
            auto copy = std::make_unique<tagCHAT_IMG>(*img);
            auto header = std::make_unique<PAL_SEND_HEADER>(PAL_SEND_HEADER{friendId, mode});
            if (m_hWnd && PostMessage(PMS_SEND_PICTURE, reinterpret_cast<WPARAM>(header.get()),
                                      reinterpret_cast<LPARAM>(copy.get()))) {
                header.release();
                copy.release();
            }
        }
        if (matched) break;
    }
}

void PalaverService::SendOleObjs(const char* msgGuid, int mode) {
    if (!msgGuid) return;
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    for (auto& [friendId, s] : sessions_) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        bool matched = false;
        for (const auto& obj : s->waitingObjs) {
            if (obj->msgGuid != msgGuid) continue;
            matched = true;
            auto copy = std::make_unique<tagCHAT_OBJ>(*obj);
            auto header = std::make_unique<PAL_SEND_HEADER>(PAL_SEND_HEADER{friendId, mode});
            if (m_hWnd && PostMessage(PMS_SEND_OBJECT, reinterpret_cast<WPARAM>(header.get()),
                                      reinterpret_cast<LPARAM>(copy.get()))) {
                header.release();
                copy.release();
            }
        }
        if (matched) break;
    }
}

int PalaverService::RemoveSentBody(const char* id) {
    return RemoveFirst(sessionsLock_, sessions_, &TChatSession::sentBodies,
                       [](const tagSENT_BODY& b) -> const std::string& { return b.msgGuid; }, id);
}

int PalaverService::RemoveWaitingObject(const char* id) {
    return RemoveFirst(sessionsLock_, sessions_, &TChatSession::waitingObjs,
                       [](const tagCHAT_OBJ& o) -> const std::string& { return o.objGuid; }, id);
}

int PalaverService::RemoveWaitingPicture(const char* id) {
    return RemoveFirst(sessionsLock_, sessions_, &TChatSession::waitingImgs,
                       [](const tagCHAT_IMG& i) -> const std::string& { return i.imgGuid; }, id);
}

void PalaverService::SendTransferTypeNotice(const char* msgGuid, int friendId) {
    if (!msgGuid) return;
    const std::string text = BuildRelaySwitch(msgGuid);
    if (text.size() < kListBufferSize) CMD_TextUp(friendId, text.c_str());
}

void PalaverService::ShowSendFailure(TChatSession* session, const char* date, const char* what) {
    if (!session) return;
    std::lock_guard<std::recursive_mutex> g(session->lock);
    CWnd* w = session->window ? session->window->Wnd() : nullptr;
    if (!w || !w->m_hWnd) return;
    char* text = new char[1024];
    std::snprintf(text, 1024, "  您于时间(%.127s)发送的%s未能发出!\r\n", date ? date : "", what ? what : "信息");
    if (!::PostMessageA(w->m_hWnd, PMC_NOTICE_LINE, reinterpret_cast<WPARAM>(text), 0)) delete[] text;
    ::PostMessageA(w->m_hWnd, PMC_SCROLL_END, 0, 0);
}

namespace {

// The size of a copy in the send folder that may go to a friend who asks for it, or -1. Only from
// a folder that is the user's own and closed to others, every step from the user data's folder
// (another local user who could write one could put a link to any file the user can read in the
// copy's place), and only a regular file, not a link to one: the ask names a file of ours, and
// that is all it can have.
int64_t SendCopySize(const std::string& cp936Path) {
    const std::string native = platform::ToNativePath(cp936Path.c_str());
    if (!platform::UserDataFolderOnlyOurs(std::filesystem::path(native).parent_path().string())) return -1;
    const platform::UniqueFd fd = platform::OpenRegularFile(native, O_RDONLY | O_NOFOLLOW);
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// How far back, in the friend's history, an object file of ours asked for again after a
// start is looked for: the asks come for pictures the friend saw break, which are recent.
constexpr size_t kHistoryLookBack = 512;

}  // namespace

PalaverService::HistoryFind PalaverService::SentObjectOf(int friendId, const std::string& id,
                                                         std::unique_ptr<tagCHAT_OBJ>* found) {
    // The id names a file of the send folder: nothing that could name another.
    if (id.empty() || id.size() >= kIdFieldSize || id.find_first_of("/\\.:") != std::string::npos ||
        std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return HistoryFind::kNotSent;
    TMsgHistory history;
    std::vector<std::string> rows;
    history.QueryGuids(friendId, &rows);
    if (history.Status().unreadable) return HistoryFind::kUnknown;
    const int self = DM_GetSelfID();
    size_t looked = 0;
    for (auto row = rows.rbegin(); row != rows.rend() && looked < kHistoryLookBack; ++row, ++looked) {
        __HISTORY_WRAP rec;
        if (history.QueryHistory(row->c_str(), &rec, kHistoryWrapSize) != 1) continue;
        // Only a message this user sent that friend names its objects as ours.
        if (rec.senderId != self || rec.body.find(id) == std::string::npos) continue;
        std::vector<ObjItem> objs;
        if (!ParseObjListOf(rec.body, &objs)) continue;
        for (const ObjItem& o : objs) {
            if (o.objGuid != id || o.sysflag == 1) continue;
            // The copy was named by its id in the send folder; the list's path only gives its
            // extension, and is never used as a path.
            const std::string base = platform::BaseName(o.name);
            if (base != id && base.rfind(id + ".", 0) != 0) continue;
            auto obj = std::make_unique<tagCHAT_OBJ>();
            obj->msgGuid = *row;
            obj->objGuid = id;
            obj->cp = o.cp;
            obj->path = settings_.sendDir + "/" + base;
            *found = std::move(obj);
            return HistoryFind::kSent;
        }
    }
    return history.Status().unreadable ? HistoryFind::kUnknown : HistoryFind::kNotSent;
}

namespace {

// Moves the record with that id from one list to another; the moved record, or null.
template <class T, class Id>
T* MoveRecord(RecordList<T>& from, RecordList<T>& to, Id idOf, const char* id) {
    for (auto it = from.begin(); it != from.end(); ++it)
        if (idOf(**it) == id) {
            to.splice(to.end(), from, it);
            return to.back().get();
        }
    return nullptr;
}

}  // namespace

void PalaverService::SendNotDelivered(const char* id, bool picture, const char* date) {
    if (!id) return;
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    for (auto& [friendId, s] : sessions_) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        std::string msgGuid;
        if (picture) {
            const tagCHAT_IMG* img = MoveRecord(s->waitingImgs, s->failedImgs,
                                                [](const tagCHAT_IMG& i) -> const std::string& { return i.imgGuid; }, id);
            if (!img) continue;
            msgGuid = img->msgGuid;
        } else {
            const tagCHAT_OBJ* obj = MoveRecord(s->waitingObjs, s->failedObjs,
                                                [](const tagCHAT_OBJ& o) -> const std::string& { return o.objGuid; }, id);
            if (!obj) continue;
            msgGuid = obj->msgGuid;
        }
        // One line for a message, however many of its pictures failed.
        size_t ofMessage = 0;
        for (const auto& o : s->failedObjs) ofMessage += o->msgGuid == msgGuid;
        for (const auto& i : s->failedImgs) ofMessage += i->msgGuid == msgGuid;
        while (s->failedObjs.size() > kFailedKept) s->failedObjs.pop_front();
        while (s->failedImgs.size() > kFailedKept) s->failedImgs.pop_front();
        if (ofMessage == 1) ShowSendFailure(s.get(), date, "图片");
        return;
    }
}

int PalaverService::SendFailedAgain(int friendId, const char* id) {
    if (!id || !*id) return 0;
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    // Only the friend it was sent to can ask: the records are that friend's session's (after a
    // start, the history's rows of that friend name it).
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> sg(s->lock);
    const auto inMemory = [&] {
        return std::any_of(s->failedObjs.begin(), s->failedObjs.end(), [&](const auto& o) { return o->objGuid == id; }) ||
               std::any_of(s->failedImgs.begin(), s->failedImgs.end(), [&](const auto& i) { return i->imgGuid == id; }) ||
               std::any_of(s->waitingObjs.begin(), s->waitingObjs.end(), [&](const auto& o) { return o->objGuid == id; });
    };
    if (!inMemory()) {
        // Sent before this start, failed or still on its way when the client ended: the history
        // says it went to this friend, and its copy in the send folder may still be there.
        std::unique_ptr<tagCHAT_OBJ> obj;
        const HistoryFind find = SentObjectOf(friendId, id, &obj);
        if (find == HistoryFind::kUnknown) return -1;
        if (obj) s->failedObjs.push_back(std::move(obj));
    }
    auto header = std::make_unique<PAL_SEND_HEADER>(PAL_SEND_HEADER{friendId, 0});
    // Had, but not sent once more: the friend hears nothing rather than that it is gone.
    const auto spent = [&] { return s->sentAgain[id] >= kSentAgainAtMost; };
    for (auto it = s->failedObjs.begin(); it != s->failedObjs.end(); ++it) {
        if ((*it)->objGuid != id) continue;
        // The copy made for sending is all we have of it.
        if (SendCopySize((*it)->path) <= 0) {
            s->failedObjs.erase(it);
            return 0;
        }
        if (spent()) return -1;
        ++s->sentAgain[id];
        auto copy = std::make_unique<tagCHAT_OBJ>(**it);
        s->waitingObjs.splice(s->waitingObjs.end(), s->failedObjs, it);
        if (!m_hWnd || !PostMessage(PMS_SEND_OBJECT, reinterpret_cast<WPARAM>(header.get()), reinterpret_cast<LPARAM>(copy.get())))
            return -1;
        header.release();
        copy.release();
        return 1;
    }
    for (auto it = s->failedImgs.begin(); it != s->failedImgs.end(); ++it) {
        if ((*it)->imgGuid != id) continue;
        if (spent()) return -1;
        ++s->sentAgain[id];
        auto copy = std::make_unique<tagCHAT_IMG>(**it);
        s->waitingImgs.splice(s->waitingImgs.end(), s->failedImgs, it);
        if (!m_hWnd || !PostMessage(PMS_SEND_PICTURE, reinterpret_cast<WPARAM>(header.get()), reinterpret_cast<LPARAM>(copy.get())))
            return -1;
        header.release();
        copy.release();
        return 1;
    }
    // Still on its way (through the relay): it comes without another send.
    if (std::any_of(s->waitingObjs.begin(), s->waitingObjs.end(), [&](const auto& o) { return o->objGuid == id; }) ||
        std::any_of(s->waitingImgs.begin(), s->waitingImgs.end(), [&](const auto& i) { return i->imgGuid == id; }))
        return -1;
    return 0;
}

TMbTransfer* PalaverService::AddTransfer(int set, int friendId, const char* msgGuid) {
    auto t = std::make_unique<TMbTransfer>(settings_.relayIp.c_str(), settings_.relayPort);
    t->Advise(this);
    t->TSetInt(TTRANSFER_PROP_FRDID, friendId);
    t->TSet(TTRANSFER_PROP_MSG_GUID, msgGuid ? msgGuid : "");
    TMbTransfer* raw = t.get();
    std::lock_guard<std::recursive_mutex> g(sets_[set].lock);
    sets_[set].items.push_back(std::move(t));
    return raw;
}

void PalaverService::CmdSendOleObj(PAL_SEND_HEADER* header, tagCHAT_OBJ* obj) {
    std::unique_ptr<PAL_SEND_HEADER> h(header);
    std::unique_ptr<tagCHAT_OBJ> o(obj);
    if (!h || !o) return;
    // A built-in emoticon is the receiver's already.
    if (o->sysflag == 1) return;
    const std::string date = NowDate();
    if (h->mode == 0) {
        // One send travels one path at a time: a direct send of it still under way ends first.
        TDLV_ReleaseSendFile(o->objGuid.c_str());
        TMbTransfer* t = AddTransfer(kSetSentFiles, h->friendId, o->objGuid.c_str());
        t->TSet(TTRANSFER_PROP_SEND_TIME, date.c_str());
        t->TSetInt(TTRANSFER_PROP_SILENCE, 1);
        t->Transfer(h->friendId, o->path.c_str(), 1, o->objGuid.c_str(), o->cp);
    } else {
        std::error_code ec;
        const auto size = std::filesystem::file_size(platform::FsPath(o->path), ec);
        // Refused at once (signed out): dropped as a failed object file is.
        if (!TDLV_SendFile(h->friendId, o->path, ec ? 0 : static_cast<int>(size), o->objGuid, date, o->cp,
                           o->sysflag, kKindObject, 1))
            SendNotDelivered(o->objGuid.c_str(), false, date.c_str());
    }
}

void PalaverService::CmdSendRtfImg(PAL_SEND_HEADER* header, tagCHAT_IMG* img) {
    std::unique_ptr<PAL_SEND_HEADER> h(header);
    std::unique_ptr<tagCHAT_IMG> i(img);
    if (!h || !i) return;
    const std::string date = NowDate();
    const char* data = reinterpret_cast<const char*>(i->data.data());
    if (h->mode == 0) {
        TDLV_ReleaseSendBuffer(i->imgGuid.c_str());  // one path at a time, as for objects
        TMbTransfer* t = AddTransfer(kSetSentImgs, h->friendId, i->imgGuid.c_str());
        t->TSet(TTRANSFER_PROP_SEND_TIME, date.c_str());
        t->Transfer(h->friendId, data, i->compLen, i->orgLen, i->imgGuid.c_str(), i->cp);
    } else {
        if (!TDLV_SendBuffer(h->friendId, data, i->compLen, i->orgLen, i->imgGuid, date, i->cp, -1, kKindPicture))
            SendNotDelivered(i->imgGuid.c_str(), true, date.c_str());
    }
}

void PalaverService::ProChangeSendTsfByTcp(tagSENT_BODY* body) {
    std::unique_ptr<tagSENT_BODY> b(body);
    if (!b) return;
    PLATFORM_TRACE(diag, "ProChangeSendTsfByTcp begin threadid = %lu", static_cast<unsigned long>(GetCurrentThreadId()));
    TMbTransfer* t = AddTransfer(kSetSentBodies, b->friendId, b->msgGuid.c_str());
    t->TSet(TTRANSFER_PROP_DATE, b->date.c_str());
    t->Transfer(b->friendId, reinterpret_cast<const char*>(b->data.data()), b->compLen, b->orgLen);
    PLATFORM_TRACE(diag, "ProChangeSendTsfByTcp end threadid = %lu", static_cast<unsigned long>(GetCurrentThreadId()));
}

void PalaverService::StopAllTransfers() {
    for (TransferSet& set : sets_) {
        std::lock_guard<std::recursive_mutex> g(set.lock);
        for (auto& t : set.items) {
            t->Unadvise(this);
            t->Reset();
        }
        set.items.clear();
    }
}

TMbTransfer* PalaverService::TrackReceivedFile(int friendId, const char* msgGuid) {
    return AddTransfer(kSetRecvFiles, friendId, msgGuid);
}

bool PalaverService::AcceptRelayedFile(const char* msgGuid, const char* path) {
    if (!msgGuid || !path) return false;
    TransferSet& set = sets_[kSetRecvFiles];
    std::lock_guard<std::recursive_mutex> g(set.lock);
    for (auto& t : set.items) {
        char guid[256] = {};
        t->TGet(TTRANSFER_PROP_MSG_GUID, guid, sizeof guid);
        if (std::strcmp(guid, msgGuid) != 0) continue;
        int type = 0, friendId = 0, sender = 0, length = 0;
        t->TGetInt("tsftype", &type);
        t->TGetInt(TTRANSFER_PROP_FRDID, &friendId);
        t->TGetInt("sdr", &sender);
        t->TGetInt("bfl", &length);
        t->TSet("local", path);
        // The transfer object's address does not fit corekit's integer properties, and
        // nothing reads `fid` back: it keeps the friend id.
        t->TSetInt("fid", friendId);
        t->OnOpsRequest(type, friendId, sender, length, 0, path);
        return true;
    }
    return false;
}

void PalaverService::RemoveRelayedFile(const char* msgGuid) {
    if (!msgGuid) return;
    EndRelayOfferWait(msgGuid);
    // A receive still running leaves nothing at its reset: its bytes are under a temporary name,
    // and what the chosen name held before stays as it was.
    for (int which : {kSetRecvFiles, kSetSentFiles}) {
        TransferSet& set = sets_[which];
        std::lock_guard<std::recursive_mutex> g(set.lock);
        for (auto it = set.items.begin(); it != set.items.end(); ++it) {
            char guid[256] = {};
            (*it)->TGet(TTRANSFER_PROP_MSG_GUID, guid, sizeof guid);
            if (std::strcmp(guid, msgGuid) != 0) continue;
            (*it)->Unadvise(this);
            (*it)->Reset();
            set.items.erase(it);
            break;
        }
    }
}

void PalaverService::EndFileTransfersWith(int friendId) {
    // The friend's client (or this one) is gone: every ordinary file between the two ends here,
    // direct or relayed, and the friend hears it where it can. Left running, a direct send that
    // failed afterwards went to the relay, whose offer reached the friend at the next sign-in
    // and stood at 0 %, with a new row under the failure line here.
    TDLV_MbChatDestroy(friendId);
    {
        // A picture asked for again waits on: its wheel turns into the failure picture in time.
        std::lock_guard<std::mutex> g(relayWaitsLock_);
        std::erase_if(relayWaits_,
                      [&](const auto& wait) { return wait.second.friendId == friendId && wait.second.kind == kKindFile; });
    }
    for (int which : {kSetRecvFiles, kSetSentFiles}) {
        TransferSet& set = sets_[which];
        std::lock_guard<std::recursive_mutex> g(set.lock);
        std::erase_if(set.items, [&](auto& t) {
            int frd = 0, silence = 0;
            t->TGetInt(TTRANSFER_PROP_FRDID, &frd);
            t->TGetInt(TTRANSFER_PROP_SILENCE, &silence);
            if (frd != friendId || silence == 1) return false;
            t->Unadvise(this);
            t->Reset();
            return true;
        });
    }
}

bool PalaverService::ReceivesFileFrom(int friendId) {
    if (TDLV_FilesBeingReceived(friendId) > 0) return true;
    TransferSet& set = sets_[kSetRecvFiles];
    std::lock_guard<std::recursive_mutex> g(set.lock);
    // A relayed file has its local path once the user accepted it; it leaves the set as it ends.
    return std::any_of(set.items.begin(), set.items.end(), [&](const auto& t) {
        int frd = 0, silence = 0;
        t->TGetInt(TTRANSFER_PROP_FRDID, &frd);
        t->TGetInt(TTRANSFER_PROP_SILENCE, &silence);
        char local[kPathFieldSize] = {};
        t->TGet(TTRANSFER_PROP_LOCAL, local, sizeof local);
        return frd == friendId && silence != 1 && local[0] != '\0';
    });
}

size_t PalaverService::RelayTransferCount() {
    size_t n = 0;
    for (TransferSet& set : sets_) {
        std::lock_guard<std::recursive_mutex> g(set.lock);
        n += set.items.size();
    }
    return n;
}

TMbTransfer* PalaverService::FindSentTransfer(int handle) {
    for (int set : {kSetSentBodies, kSetSentFiles, kSetSentImgs}) {
        std::lock_guard<std::recursive_mutex> g(sets_[set].lock);
        for (auto& t : sets_[set].items)
            if (t->GetHandle() == handle) return t.get();
    }
    return nullptr;
}

template <class Fn>
void PalaverService::WithWindow(int friendId, Fn fn) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (s->window) fn(s->window);
}

void PalaverService::OnFileSent(char* transferId) {
    std::unique_ptr<char[]> id(transferId);
    if (!id) return;
    char name[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetSendFile(id.get(), name, sizeof name, &info, sizeof info) == -1) return;
    TDLV_ReleaseSendFile(id.get());
    // Object files are part of a message; only a file the user offered has a notice.
    if (info.kind != kKindFile) return;
    WithWindow(info.friendId, [&](IChatWindow* w) { w->ShowSendFileResult(FileNameOf(name).c_str(), id.get(), 2); });
}

void PalaverService::OnFileReceived(char* transferId) {
    std::unique_ptr<char[]> id(transferId);
    if (!id) return;
    char name[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetReceivedFile(id.get(), name, sizeof name, &info, sizeof info) == -1) return;
    TDLV_ReleaseRecvFile(id.get());
    WithWindow(info.friendId, [&](IChatWindow* w) { w->ShowRecvFileResult(FileNameOf(name).c_str(), id.get(), 2); });
}

void PalaverService::OnRelaySpeed(int value, TTransfer* transfer, bool percent) {
    std::lock_guard<std::recursive_mutex> sent(sets_[kSetSentFiles].lock);
    std::lock_guard<std::recursive_mutex> recv(sets_[kSetRecvFiles].lock);
    // Bodies and pictures show no progress.
    if (!sets_[kSetSentFiles].Holds(transfer) && !sets_[kSetRecvFiles].Holds(transfer)) return;
    int friendId = 0;
    transfer->TGetInt(TTRANSFER_PROP_FRDID, &friendId);
    char id[256] = {};
    transfer->TGet(TTRANSFER_PROP_MSG_GUID, id, sizeof id);
    WithWindow(friendId, [&](IChatWindow* w) {
        if (percent) w->TsfSetPercent(id, value);
        else w->TsfSetSpeed(id, value);
    });
}

}  // namespace palaver
