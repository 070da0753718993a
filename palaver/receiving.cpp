// What arrives from a friend: direct deliveries (reported on wirelink's thread and handled on the
// service window's), relayed transfers and command texts; the queue of a friend whose window is
// closed; the leave-message objects fetched on a click; and the fall-back to the relay.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "corekit/record_lists.h"
#include "interfaces/wirelink/im.h"
#include "palaver/palaver_service.h"
#include "palaver/wire_formats.h"
#include "platform/base/clock.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/base/path_open.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/trace.h"

namespace palaver {

namespace {

constexpr long long kFlashGapMs = 2000;

bool HasWebScheme(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0) return true;
    }
    return false;
}

// What the file system stores of a name is UTF-8, at most 255 bytes; the rest leaves room for
// the "(n)" of a name already taken, as on the transfer side.
constexpr size_t kMaxNativeName = 240;

std::string SafeBaseName(const std::string& peerName) {
    // Each step can join what the others looked at: a dropped control byte or ".." can make a
    // lead byte take the next byte as its trail and free a '\\' that was a trail byte, or
    // join ".\x01." into "..". So the steps repeat until the name stays as it is: then it has
    // no control byte, no "..", and no separator outside a character.
    std::string name = peerName;
    for (;;) {
        std::string next;
        for (char c : name)
            if (static_cast<unsigned char>(c) >= 0x20) next += c;
        for (size_t at; (at = next.find("..")) != std::string::npos;) next.erase(at, 2);
        // The last separator found by characters: the trail byte of a double-byte character
        // may be '\\'. A lead byte is a character only with a trail byte after it, so a stray
        // one hides no '/' ("\x81/x").
        size_t start = 0;
        for (size_t at = 0, step; at < next.size(); at += step) {
            step = platform::GbkCharLength(next, at);
            if (step == 1 && (next[at] == '/' || next[at] == '\\')) start = at + 1;
        }
        next.erase(0, start);
        next = platform::FitFileName(next, kMaxNativeName);
        if (next == name) break;
        name = std::move(next);
    }
    // No leading dot, as on the transfer side: the file would be hidden, and a peer could give
    // it the shape of a receive's temporary name.
    const size_t first = name.find_first_not_of(". ");
    return first == std::string::npos ? std::string() : name.substr(first);
}

bool WindowOpen(TChatSession* s) {
    CWnd* w = s->window ? s->window->Wnd() : nullptr;
    return w && w->m_hWnd;
}

std::string TextProp(corekit::TObject* o, const char* name, int size = 1024) {
    std::string value(static_cast<size_t>(size), '\0');
    o->TGet(name, value.data(), size);
    return value.c_str();
}

int IntProp(corekit::TObject* o, const char* name, int fallback = -1) {
    int value = fallback;
    o->TGetInt(name, &value);
    return value;
}

}  // namespace

std::string PalaverService::SafeReceivePath(const std::string& folder, const std::string& peerName,
                                            const std::string& fallback) {
    std::string name = SafeBaseName(peerName);
    if (name.empty()) name = SafeBaseName(fallback);
    if (name.empty()) name = "file";
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::path(folder) / name;
    if (!fs::exists(platform::FsPath(path.string()), ec)) return path.string();
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 1;; ++n) {
        path = fs::path(folder) / (stem + "(" + std::to_string(n) + ")" + ext);
        if (!fs::exists(platform::FsPath(path.string()), ec)) return path.string();
    }
}

void PalaverService::FlashIfInactive(TChatSession* s, long long* stamp) {
    CWnd* w = s->window ? s->window->Wnd() : nullptr;
    if (!w || !w->m_hWnd || ::GetActiveWindow() == w->m_hWnd) return;
    const long long now = static_cast<long long>(GetTickCount64());
    if (*stamp >= 0 && now - *stamp <= kFlashGapMs) return;
    FlashChatWindow(w->m_hWnd);
    *stamp = now;
}

// ---- the direct-delivery callback ----

void __stdcall PalaverService::OnTdlvEvent(int code, const char* id, int v2, int v3, void* user) {
    auto* self = static_cast<PalaverService*>(user);
    if (!self) return;
    // Nothing is done on wirelink's thread but copying: windows and chat state belong to the UI
    // thread, and no chat lock is held here while the UI thread waits on wirelink.
    if (code == TDLV_EVT_SEND_CANCELLED) return self->OnTdlvFileSent(id);
    if (code == TDLV_EVT_RECV_CANCELLED) return self->OnTdlvFileReceived(id);
    auto e = std::make_unique<PAL_TDLV_EVENT>();
    e->code = code;
    e->id = id ? id : "";
    e->v2 = v2;
    e->v3 = v3;
    HWND hwnd = self->m_hWnd;
    if (hwnd && ::PostMessageA(hwnd, PMS_TDLV_EVENT, 0, reinterpret_cast<LPARAM>(e.get()))) e.release();
}

void PalaverService::HandleTdlvEvent(int code, const char* id, int v2, int v3) {
    switch (code) {
    case TDLV_EVT_BUFFER_RECEIVED: OnBufferIn(id, v2); break;
    case TDLV_EVT_FILE_RECEIVED: OnFileIn(id); break;
    case TDLV_EVT_BUFFER_SENT: OnBufferDelivered(id, v2, v3); break;
    case TDLV_EVT_FILE_SENT: OnFileSendDone(id, v2); break;
    case TDLV_EVT_SEND_SPEED: OnTransferProgress(id, v2, true, false); break;
    case TDLV_EVT_RECV_SPEED: OnTransferProgress(id, v2, false, false); break;
    case TDLV_EVT_SEND_PERCENT: OnTransferProgress(id, v2, true, true); break;
    case TDLV_EVT_RECV_PERCENT: OnTransferProgress(id, v2, false, true); break;
    case TDLV_EVT_FILE_OFFERED: OnFileOffered(id); break;
    case TDLV_EVT_SEND_FAILED:
    case TDLV_EVT_RECV_FAILED: OnDirectFailed(id, v2); break;
    default: break;
    }
}

void PalaverService::OnBufferIn(const char* id, int compLen) {
    if (!id || compLen <= 0) return;
    std::vector<char> data(static_cast<size_t>(compLen) + 1, '\0');
    int orgLen = 0;
    tagTDLV_INFO info{};
    const int got = TDLV_GetReceivedBuffer(id, data.data(), compLen + 1, &orgLen, &info, sizeof info);
    if (got < 0) return;
    TDLV_ReleaseReceiveBuffer(id);
    std::string text;
    // The stated length bounds nothing here: UncompressText refuses one beyond its limit.
    const bool ok = UncompressText(reinterpret_cast<const unsigned char*>(data.data()), static_cast<size_t>(got), orgLen,
                                   &text);
    if (!ok) std::fprintf(stderr, "palaver: a received buffer %s does not decompress\n", id);
    TChatSession* s = GetSession(info.friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    const char* date = info.date;
    if (info.kind == kKindBody && ok) WriteHistory(id, date, 1, info.friendId, DM_GetSelfID(), text.c_str());
    if (info.kind == kKindPicture && ok) WritePictureRow(info.friendId, id, text.c_str());
    if (WindowOpen(s)) {
        if (info.kind == kKindBody && ok) {
            ShowReceivedMessage(info.friendId, s, text.c_str(), date, 0, false);
        } else if (info.kind == kKindPicture) {
            if (ok) ShowReceivedPicture(s, id, text.c_str());
            else ShowPictureFailed(s, id);
            RemoveReceivingPicture(s, id);
        }
        FlashIfInactive(s, &s->bufferFlash);
        AskFailedByLink(info.friendId);
        return;
    }
    if (!ok || (info.kind != kKindBody && info.kind != kKindPicture)) return;
    auto a = std::make_unique<tagARRIVAL>();
    a->friendId = info.friendId;
    a->delivery = 1;
    a->kind = info.kind;
    a->id = id;
    a->cp = info.kind == kKindPicture ? info.first : -1;
    a->text = std::move(text);
    a->date = date;
    s->arrivals.push_back(std::move(a));
    if (info.kind == kKindBody) RaiseMessageArrived(info.friendId);
    else RemoveReceivingPicture(s, id);
}

void PalaverService::OnFileIn(const char* id) {
    if (!id) return;
    char path[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetReceivedFile(id, path, sizeof path, &info, sizeof info) == -1) return;
    TDLV_ReleaseRecvFile(id);
    TChatSession* s = GetSession(info.friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (WindowOpen(s)) {
        if (info.kind == kKindObject) {
            ReplaceOleObj(s, path, id);
            RemoveReceivingObject(s, id);
        } else if (info.kind == kKindFile) {
            s->window->ShowRecvFileResult(path, id, 0);
        }
        FlashIfInactive(s, &s->fileFlash);
        AskFailedByLink(info.friendId);
        return;
    }
    if (info.kind != kKindObject) return;
    auto a = std::make_unique<tagARRIVAL>();
    a->friendId = info.friendId;
    a->delivery = 1;
    a->kind = kKindObject;
    a->id = id;
    a->cp = info.first;
    a->path = path;
    s->arrivals.push_back(std::move(a));
    RemoveReceivingObject(s, id);
}

void PalaverService::OnFileOffered(const char* id) {
    if (!id) return;
    char path[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetReceivedFile(id, path, sizeof path, &info, sizeof info) == -1) return;
    TChatSession* s = GetSession(info.friendId);
    int status = 0;
    {
        std::lock_guard<std::recursive_mutex> g(s->lock);
        status = s->status;
    }
    ShowChatWindow(info.friendId, status, false);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (WindowOpen(s)) s->window->TsfAdd(SafeBaseName(path).c_str(), 1, id);
}

void PalaverService::OnTransferProgress(const char* id, int value, bool sending, bool percent) {
    if (!id) return;
    char path[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    const int known = sending ? TDLV_GetSendFile(id, path, sizeof path, &info, sizeof info)
                              : TDLV_GetReceivedFile(id, path, sizeof path, &info, sizeof info);
    if (known == -1) return;
    TChatSession* s = GetSession(info.friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!WindowOpen(s)) return;
    if (percent) s->window->TsfSetPercent(id, value);
    else s->window->TsfSetSpeed(id, value);
}

void PalaverService::OnFileSendDone(const char* id, int kind) {
    if (!id) return;
    char path[kPathFieldSize] = {};
    tagTDLV_INFO info{};
    if (TDLV_GetSendFile(id, path, sizeof path, &info, sizeof info) == -1) return;
    TDLV_ReleaseSendFile(id);
    if (kind == kKindObject) {
        RemoveWaitingObject(id);
    } else if (kind == kKindFile) {
        TChatSession* s = GetSession(info.friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (WindowOpen(s)) s->window->ShowSendFileResult(path, id, 0);
    }
}

void PalaverService::OnDirectFailed(const char* id, int reason) {
    if (!id) return;
    tagTDLV_INFO info{};
    char path[kPathFieldSize] = {};
    if (TDLV_GetSendBufferInfo(id, &info, sizeof info) == 0) {
        TDLV_ReleaseSendBuffer(id);
        if (info.kind == kKindBody) {
            std::fputs("\nbefore change to tcp send tsf", stdout);
            TChatSession* s = GetSession(info.friendId);
            std::lock_guard<std::recursive_mutex> g(s->lock);
            for (auto it = s->sentBodies.begin(); it != s->sentBodies.end(); ++it) {
                if ((*it)->msgGuid != id) continue;
                tagSENT_BODY* body = it->get();
                if (m_hWnd && PostMessage(PMS_BODY_TO_RELAY, 0, reinterpret_cast<LPARAM>(body))) {
                    it->release();
                    std::fputs("\nchange to tcp send tsf", stdout);
                }
                s->sentBodies.erase(it);
                break;
            }
        } else if (info.kind == kKindPicture) {
            SendNotDelivered(id, true, info.date);
        }
        return;
    }
    if (TDLV_GetReceivedBufferInfo(id, &info, sizeof info) == 0) {
        TDLV_ReleaseReceiveBuffer(id);
        if (info.kind != kKindPicture) return;
        TChatSession* s = GetSession(info.friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (!WindowOpen(s)) return QueueFailedArrival(s, info.friendId, kKindPicture, id);
        if (ShowPictureFailed(s, id, true)) {
            RemoveReceivingPicture(s, id);
            TellPictureBroke(s, id);
        }
        return;
    }
    if (TDLV_GetReceivedFile(id, path, sizeof path, &info, sizeof info) != -1) {
        TDLV_ReleaseRecvFile(id);
        TChatSession* s = GetSession(info.friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (info.kind == kKindObject && !WindowOpen(s)) {
            QueueFailedArrival(s, info.friendId, kKindObject, id);
        } else if (info.kind == kKindObject) {
            if (ShowObjectFailed(s, id, true)) {
                RemoveReceivingObject(s, id);
                TellPictureBroke(s, id);
            }
            // Only a partial file inside the receive folder is this transfer's own.
            std::error_code ec;
            const auto folder = std::filesystem::weakly_canonical(platform::FsPath(settings_.recvDir), ec);
            const auto file = std::filesystem::weakly_canonical(platform::FsPath(path), ec);
            if (!ec && file.parent_path() == folder) std::filesystem::remove(file, ec);
        } else if (info.kind == kKindFile) {
            if (reason == TDLV_REASON_RELAY) {
                SendTransferTypeNotice(id, info.friendId);
                AwaitRelayOffer(id, info.friendId, path);
            } else if (WindowOpen(s)) {
                s->window->ShowRecvFileResult(path, id, reason == TDLV_REASON_DISK_FULL ? kRecvDiskFull : 1);
            }
        }
        return;
    }
    if (TDLV_GetSendFile(id, path, sizeof path, &info, sizeof info) != -1) {
        TDLV_ReleaseSendFile(id);
        if (info.kind == kKindObject) {
            SendNotDelivered(id, false, info.date);
            return;
        }
        if (info.kind != kKindFile) return;
        TChatSession* s = GetSession(info.friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (!WindowOpen(s)) return;
        // To a friend gone offline (or from a client signed out) the relay would only hold an
        // offer until the friend's next sign-in, one that nobody sends any more.
        if (reason == TDLV_REASON_RELAY && s->status <= 3 && online_) {
            SendFileByRelay(info, path, id);
        } else {
            s->window->ShowSendFileResult(path, id, 1);
        }
    }
}

// ---- command texts handed over by the buddy list ----

void PalaverService::SendFileByRelay(const tagTDLV_INFO& info, const char* path, const char* id) {
    auto req = std::make_unique<tagFILE_SEND_REQ>();
    req->friendId = info.friendId;
    req->second = info.second;
    req->kind = info.kind;
    req->silence = info.silence;
    req->mode = 0;
    req->sendTime = info.date;
    req->path = path;
    req->msgGuid = id;
    if (PostToWorker(PMS_SEND_FILE, static_cast<WPARAM>(info.friendId), reinterpret_cast<LPARAM>(req.get())))
        req.release();
}

void PalaverService::CmdMsgCome(PAL_ARRIVAL* arrival) {
    std::unique_ptr<PAL_ARRIVAL> owned(arrival);
    if (!owned) return;
    Route(PMS_CHAT_COME, owned->senderId, owned->body);
    std::fputs("\ninto cmdmsgcome!", stdout);
    const int sender = owned->senderId;
    const char* text = owned->body.c_str();
    TPChat cmd(text);
    char guid[128] = {}, date[128] = {};
    const int type = cmd.GetTransferType();
    cmd.GetMsgGuid(guid, sizeof guid);
    cmd.GetDate(date, sizeof date);
    switch (type) {
    case 2: {
        TMbTransfer* t = AddTransfer(kSetRecvBodies, sender, guid);
        t->TSet(TTRANSFER_PROP_DATE, date);
        t->TSet(TTRANSFER_PROP_MSG, text);
        t->OnOpsRequest(2, sender, cmd.GetReserved(), cmd.GetBufLen(), cmd.GetOrgLen(), nullptr);
        break;
    }
    case 3: {
        const int reserved = cmd.GetReserved(), bufLen = cmd.GetBufLen(), silence = cmd.GetSilence(), cp = cmd.GetCp();
        char index[256] = {}, fileName[kPathFieldSize] = {};
        cmd.GetIndex(index, sizeof index);
        cmd.GetFileName(fileName, sizeof fileName);
        TChatSession* s = GetSession(sender);
        if (silence == 1) {
            std::string savePath;
            {
                std::lock_guard<std::recursive_mutex> g(s->lock);
                auto it = s->awaitingObjs.begin();
                while (it != s->awaitingObjs.end() && (*it)->objGuid != index) ++it;
                // A pushed file is taken only as an object of a body already shown, and only
                // within the sender's own limit.
                if (it == s->awaitingObjs.end() || bufLen < 0 || bufLen > kMaxObjectFile) {
                    std::fprintf(stderr, "palaver: a relayed object file %s is refused\n", index);
                    break;
                }
                savePath = SafeReceivePath(settings_.recvDir, (*it)->path, index);
                s->awaitingObjs.erase(it);
            }
            EndRelayOfferWait(index);
            PLATFORM_TRACE(diag, "save file name:%s", savePath.c_str());
            TMbTransfer* t = AddTransfer(kSetRecvFiles, sender, index);
            t->TSetInt(TTRANSFER_PROP_SILENCE, 1);
            t->TSet(TTRANSFER_PROP_LOCAL, savePath.c_str());
            t->TSet(TTRANSFER_PROP_ID, index);
            t->TSet(TTRANSFER_PROP_MSG, text);
            t->TSetInt(TTRANSFER_PROP_CP, cp);
            t->OnOpsRequest(3, sender, reserved, bufLen, 0, savePath.c_str());
        } else {
            bool open = false;
            {
                std::lock_guard<std::recursive_mutex> g(s->lock);
                open = WindowOpen(s);
            }
            if (!open) ShowChatWindow(sender, s->status, false);
            std::lock_guard<std::recursive_mutex> g(s->lock);
            EndRelayOfferWait(index);
            if (WindowOpen(s) && s->window->HasTransferList()) {
                TDLV_ReleaseRecvFile(index);
                TMbTransfer* t = AddTransfer(kSetRecvFiles, sender, index);
                t->TSetInt(TTRANSFER_PROP_SILENCE, 0);
                t->TSetInt(TTRANSFER_PROP_TSFTYPE, 3);
                t->TSetInt(TTRANSFER_PROP_SDR, reserved);
                t->TSetInt(TTRANSFER_PROP_BFL, bufLen);
                const std::string shownName = SafeBaseName(fileName);
                s->window->TsfAdd(shownName.empty() ? index : shownName.c_str(), 1, index);
            }
        }
        std::lock_guard<std::recursive_mutex> g(s->lock);
        FlashIfInactive(s, &s->relayFlash);
        break;
    }
    case 4: {
        char index[256] = {};
        cmd.GetIndex(index, sizeof index);
        EndRelayOfferWait(index);
        TMbTransfer* t = AddTransfer(kSetRecvImgs, sender, index);
        t->TSet(TTRANSFER_PROP_ID, index);
        t->TSet(TTRANSFER_PROP_MSG, text);
        t->TSetInt(TTRANSFER_PROP_CP, cmd.GetCp());
        t->OnOpsRequest(4, sender, cmd.GetReserved(), cmd.GetBufLen(), cmd.GetOrgLen(), nullptr);
        break;
    }
    case 5:
    case 6:
    case 7: {
        const SOCKET socket = cmd.GetSocketHandle();
        const int reserved = cmd.GetReserved(), reserved2 = cmd.GetReserved2();
        const int which = type == 5 ? kSetSentBodies : type == 6 ? kSetSentFiles : kSetSentImgs;
        if (type == 5) std::fputs("\n before cmdmsgcome m_csMapTsfSend.lock", stdout);
        {
            std::lock_guard<std::recursive_mutex> g(sets_[which].lock);
            if (type == 5) std::fputs("\n after cmdmsgcome m_csMapTsfSend.lock", stdout);
            for (auto& t : sets_[which].items) {
                if (t->GetHandle() != reserved) continue;
                // Only the friend the transfer goes to may start it.
                if (IntProp(t.get(), TTRANSFER_PROP_FRDID) != sender) break;
                t->TSetInt(TTRANSFER_PROP_RECEIVER, reserved2);
                t->OpsReady(socket);
                break;
            }
            if (type == 5) std::fputs("\n before cmdmsgcome m_csMapTsfSend.Unlock", stdout);
        }
        if (type == 5) std::fputs("\n after cmdmsgcome m_csMapTsfSend.Unlock", stdout);
        break;
    }
    case 8: {
        LeaveEnvelope env;
        if (!ParseLeaveEnvelope(text, &env)) break;
        // The body is the user's message: the trace gets only its id.
        PLATFORM_TRACE(diag, "CmdMsgCome(), leave message %s", env.msgGuid.c_str());
        WriteHistory(env.msgGuid.c_str(), env.date.c_str(), 1, sender, DM_GetSelfID(), text);
        TChatSession* s = GetSession(sender);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (WindowOpen(s)) {
            ShowReceivedMessage(sender, s, env.bodyDoc.c_str(), env.date.c_str(), 1, false);
        } else {
            auto a = std::make_unique<tagARRIVAL>();
            a->friendId = sender;
            a->delivery = 1;
            a->kind = kKindBody;
            a->id = env.msgGuid;
            a->text = env.bodyDoc;
            a->date = env.date;
            s->arrivals.push_back(std::move(a));
        }
        break;
    }
    case 23: {
        char path[kPathFieldSize] = {};
        tagTDLV_INFO info{};
        // A picture or object file of ours that failed: the friend asks for it again.
        if (TDLV_GetSendBufferInfo(guid, &info, sizeof info) == 0 && info.kind == kKindPicture) {
            // Its direct send ends first, as for an object file below: one path at a time.
            if (info.friendId != sender) break;
            SendNotDelivered(guid, true, info.date);
            TDLV_ReleaseSendBuffer(guid);
        }
        if (TDLV_GetSendFile(guid, path, sizeof path, &info, sizeof info) == -1) {
            // One we no longer have is said so: the friend's wheel would turn for nothing.
            if (SendFailedAgain(sender, guid) == 0) {
                const std::string answer = BuildRelaySwitch(guid, kTransferNotKept);
                if (answer.size() < kListBufferSize) CMD_TextUp(sender, answer.c_str());
            }
            break;
        }
        // Only the file's receiver may move it to the relay.
        if (info.friendId != sender) break;
        if (info.kind == kKindObject) {
            // The friend's side of it ended (it asks only for a picture it shows broken): the
            // direct send ends here too, as its failure would end it, before the relay takes
            // it as the object it is. Moved while it still ran, it went on beside the relay's
            // copy, and went as an ordinary file the friend was offered in its transfer list.
            SendNotDelivered(guid, false, info.date);
            TDLV_ReleaseSendFile(guid);
            if (SendFailedAgain(sender, guid) == 0) {
                const std::string answer = BuildRelaySwitch(guid, kTransferNotKept);
                if (answer.size() < kListBufferSize) CMD_TextUp(sender, answer.c_str());
            }
            break;
        }
        TDLV_ReleaseSendFile(guid);
        SendFileByRelay(info, path, guid);
        break;
    }
    case kTransferNotKept: NotKeptByFriend(sender, guid); break;
    default: break;
    }
    std::fputs("\nleave cmdmsgcome!", stdout);
}

// ---- relayed transfers ----

int PalaverService::QueueRelayArrival(int result, TTransfer* transfer) {
    const int friendId = IntProp(transfer, TTRANSFER_PROP_FRDID, 0);
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (WindowOpen(s)) return 0;
    for (const auto& a : s->arrivals)
        if (a->transfer == transfer) return 1;
    auto a = std::make_unique<tagARRIVAL>();
    a->result = result;
    a->transfer = transfer;
    a->friendId = friendId;
    a->delivery = 0;
    s->arrivals.push_back(std::move(a));
    TPChat cmd(TextProp(transfer, TTRANSFER_PROP_MSG).c_str());
    if (cmd.GetTransferType() == 2 && result != 0) {
        // Recorded now: an arrival never opened is still in the history.
        std::string text;
        if (UncompressText(reinterpret_cast<const unsigned char*>(transfer->GetData()),
                           static_cast<size_t>(std::max(transfer->GetBufLen(), 0)), transfer->GetOrgLen(), &text))
            WriteHistory(TextProp(transfer, TTRANSFER_PROP_MSG_GUID).c_str(), TextProp(transfer, TTRANSFER_PROP_DATE).c_str(),
                         1, friendId, DM_GetSelfID(), text.c_str());
        RaiseMessageArrived(friendId);
    }
    return 1;
}

void PalaverService::OnChatData(int result, TTransfer* transfer) {
    int which = -1;
    for (int set = 0; set < kSetCount && which < 0; ++set) {
        std::lock_guard<std::recursive_mutex> g(sets_[set].lock);
        if (sets_[set].Holds(transfer)) which = set;
    }
    if (which < 0) return;
    const int friendId = IntProp(transfer, TTRANSFER_PROP_FRDID, 0);
    const std::string guid = TextProp(transfer, TTRANSFER_PROP_MSG_GUID, 256);
    Route(PMS_RELAY_DONE, friendId, guid);
    auto end = [&] {
        std::lock_guard<std::recursive_mutex> g(sets_[which].lock);
        auto& items = sets_[which].items;
        for (auto it = items.begin(); it != items.end(); ++it)
            if (static_cast<TTransfer*>(it->get()) == transfer) {
                (*it)->Unadvise(this);
                (*it)->Reset();
                items.erase(it);
                return;
            }
    };
    TChatSession* s = GetSession(friendId);
    auto decompress = [&](std::string* text) {
        return transfer->GetData() && transfer->GetBufLen() > 0 &&
               UncompressText(reinterpret_cast<const unsigned char*>(transfer->GetData()),
                              static_cast<size_t>(transfer->GetBufLen()), transfer->GetOrgLen(), text);
    };
    switch (which) {
    case kSetRecvBodies: {
        if (QueueRelayArrival(result, transfer)) return;
        {
            std::lock_guard<std::recursive_mutex> g(s->lock);
            std::string text;
            if (result == 1 && WindowOpen(s) && decompress(&text)) {
                const std::string date = TextProp(transfer, TTRANSFER_PROP_DATE, 128);
                WriteHistory(guid.c_str(), date.c_str(), 1, friendId, DM_GetSelfID(), text.c_str());
                ParseObjList(text.c_str(), &s->awaitingObjs);
                ShowReceivedMessage(friendId, s, text.c_str(), date.c_str(), 0, false);
                AskFailedByLink(friendId);
            } else {
                std::fputs("buffer recv via tcp fail!\r\n", stdout);
            }
            FlashIfInactive(s, &s->relayFlash);
        }
        end();
        break;
    }
    case kSetSentBodies: {
        if (result == 0) ShowSendFailure(s, TextProp(transfer, TTRANSFER_PROP_DATE, 128).c_str());
        else {
            SendRtfImgs(guid.c_str(), 0);
            SendOleObjs(guid.c_str(), 0);
        }
        RemoveSentBody(guid.c_str());
        end();
        break;
    }
    case kSetRecvFiles: {
        const int silence = IntProp(transfer, TTRANSFER_PROP_SILENCE);
        if (silence == 1 && QueueRelayArrival(result, transfer)) return;
        const std::string id = TextProp(transfer, TTRANSFER_PROP_ID, 128);
        const std::string local = TextProp(transfer, TTRANSFER_PROP_LOCAL, kPathFieldSize);
        {
            std::lock_guard<std::recursive_mutex> g(s->lock);
            if (result == 1) {
                if (silence == 1) {
                    ReplaceOleObj(s, local.c_str(), id.c_str());
                    RemoveReceivingObject(s, id.c_str());
                } else if (WindowOpen(s)) {
                    s->window->ShowRecvFileResult(local.c_str(), guid.c_str(), 0);
                }
                AskFailedByLink(friendId);
            } else {
                // Nothing of a failed receive is left: it was written under a temporary name.
                const bool diskFull = IntProp(transfer, TTRANSFER_PROP_DISK_FULL, 0) == 1;
                if (silence == 1) {
                    if (ShowObjectFailed(s, id.c_str(), true)) TellPictureBroke(s, id);
                } else if (WindowOpen(s))
                    s->window->ShowRecvFileResult(local.c_str(), guid.c_str(), diskFull ? kRecvDiskFull : 1);
            }
            FlashIfInactive(s, &s->relayFlash);
        }
        end();
        break;
    }
    case kSetSentFiles: {
        const int silence = IntProp(transfer, TTRANSFER_PROP_SILENCE);
        const std::string local = TextProp(transfer, TTRANSFER_PROP_LOCAL, kPathFieldSize);
        {
            std::lock_guard<std::recursive_mutex> g(s->lock);
            if (silence == 0 && WindowOpen(s))
                s->window->ShowSendFileResult(local.c_str(), guid.c_str(), result == 0 ? 1 : 0);
        }
        if (silence == 1 && result == 0)
            SendNotDelivered(guid.c_str(), false, TextProp(transfer, TTRANSFER_PROP_SEND_TIME, 128).c_str());
        else if (silence == 1)
            RemoveWaitingObject(guid.c_str());
        end();
        break;
    }
    case kSetRecvImgs: {
        if (QueueRelayArrival(result, transfer)) return;
        const std::string id = TextProp(transfer, TTRANSFER_PROP_ID, 128);
        {
            std::lock_guard<std::recursive_mutex> g(s->lock);
            std::string text;
            const bool ok = result == 1 && decompress(&text);
            RemoveReceivingPicture(s, id.c_str());
            if (ok) {
                WritePictureRow(friendId, id.c_str(), text.c_str());
                ShowReceivedPicture(s, id.c_str(), text.c_str());
                AskFailedByLink(friendId);
            } else {
                // Asked for again only when it broke on its way: data that does not decompress
                // would come the same again.
                if (ShowPictureFailed(s, id.c_str(), result != 1) && result != 1) TellPictureBroke(s, id);
            }
            FlashIfInactive(s, &s->relayFlash);
        }
        end();
        break;
    }
    case kSetSentImgs: {
        const std::string date = TextProp(transfer, TTRANSFER_PROP_SEND_TIME, 128);
        end();
        if (result == 0) SendNotDelivered(guid.c_str(), true, date.c_str());
        else RemoveWaitingPicture(guid.c_str());
        break;
    }
    default: break;
    }
}

void PalaverService::ReplayArrivals(int friendId) {
    Route(PMS_REPLAY, friendId, std::string());
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!WindowOpen(s)) return;
    RecordList<tagARRIVAL> queue;
    queue.swap(s->arrivals);
    for (auto& a : queue) {
        if (a->delivery == 0) {
            PostToWorker(PMS_RELAY_DONE, static_cast<WPARAM>(a->result), reinterpret_cast<LPARAM>(a->transfer));
        } else if (a->failed) {
            // Its direct receive failed while the window was closed: shown broken, and said.
            const bool shown = a->kind == kKindPicture ? ShowPictureFailed(s, a->id.c_str(), true)
                                                       : ShowObjectFailed(s, a->id.c_str(), true);
            if (a->kind == kKindPicture) RemoveReceivingPicture(s, a->id.c_str());
            else RemoveReceivingObject(s, a->id.c_str());
            if (shown) TellPictureBroke(s, a->id);
        } else if (a->kind == kKindBody) {
            ShowReceivedMessage(friendId, s, a->text.c_str(), a->date.c_str(), 1, false);
        } else if (a->kind == kKindPicture) {
            ShowReceivedPicture(s, a->id.c_str(), a->text.c_str());
        } else if (a->kind == kKindObject) {
            ReplaceOleObj(s, a->path.c_str(), a->id.c_str());
        }
    }
    TellHistoryKept(s);
}

// ---- a file whose direct path failed ----

void PalaverService::AwaitRelayOffer(const char* transferId, int friendId, const char* path, int kind) {
    if (!transferId) return;
    {
        std::lock_guard<std::mutex> g(relayWaitsLock_);
        relayWaits_[transferId] = RelayOfferWait{friendId, path ? path : "", GetTickCount64() + kRelayOfferWaitMs, kind};
    }
    if (m_hWnd) ::SetTimer(m_hWnd, kRelayOfferWaitTimer, 1000, nullptr);
}

void PalaverService::EndRelayOfferWait(const char* transferId) {
    if (!transferId) return;
    std::lock_guard<std::mutex> g(relayWaitsLock_);
    relayWaits_.erase(transferId);
}

void PalaverService::OnRelayOfferWaitTimer() {
    std::vector<std::pair<std::string, RelayOfferWait>> due;
    {
        std::lock_guard<std::mutex> g(relayWaitsLock_);
        const ULONGLONG now = GetTickCount64();
        for (auto it = relayWaits_.begin(); it != relayWaits_.end();) {
            if (it->second.due <= now) {
                due.emplace_back(it->first, std::move(it->second));
                it = relayWaits_.erase(it);
            } else {
                ++it;
            }
        }
        if (relayWaits_.empty() && m_hWnd) ::KillTimer(m_hWnd, kRelayOfferWaitTimer);
    }
    // The sender never came back through the relay: it is gone, and the row says the file failed
    // instead of standing still.
    // A picture asked for again that the friend no longer has (or no longer answers for) shows
    // the failure picture again, and a press asks once more.
    for (const auto& [id, wait] : due) {
        TChatSession* s = GetSession(wait.friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (wait.kind == kKindObject || wait.kind == kKindPicture) {
            PictureNotAgain(s, id, wait.kind, kFriendSilentForPicture);
        } else if (WindowOpen(s)) {
            s->window->ShowRecvFileResult(wait.path.c_str(), id.c_str(), 1);
        }
    }
}

void PalaverService::AskAgain(int friendId, TChatSession* s, const std::string& id, bool picture) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!WindowOpen(s)) return;
    // Nobody would answer: the press says so at once, and the failure picture stays for a press
    // once the friend is back.
    if (!DM_IsFriendOnline(friendId)) {
        s->window->AppendSysLine(kFriendOfflineForPicture);
        return;
    }
    if (picture) {
        auto shown = std::find_if(s->shownImgs.begin(), s->shownImgs.end(), [&](const auto& i) { return i->imgGuid == id; });
        if (shown == s->shownImgs.end() || !(*shown)->askable) return;
        (*shown)->askable = false;
        ShowPictureAs(s, id.c_str(), ReceivingPicture());
    } else {
        auto shown = std::find_if(s->shownObjs.begin(), s->shownObjs.end(), [&](const auto& o) { return o->objGuid == id; });
        if (shown == s->shownObjs.end() || !(*shown)->askable) return;
        (*shown)->askable = false;
        // The friend's relayed offer of it is taken as one of a shown body's objects.
        if (std::none_of(s->awaitingObjs.begin(), s->awaitingObjs.end(), [&](const auto& o) { return o->objGuid == id; }))
            s->awaitingObjs.push_back(std::make_unique<tagCHAT_OBJ>(**shown));
        ReplaceOleObj(s, ReceivingPicture().c_str(), id.c_str());
    }
    // The relay-switch text: a peer that no longer has it, or does not know the request, stays
    // silent, and the wait ends in the failure picture again.
    SendTransferTypeNotice(id.c_str(), friendId);
    AwaitRelayOffer(id.c_str(), friendId, "", picture ? kKindPicture : kKindObject);
}

void PalaverService::PressFriendsPicture(int friendId, TChatSession* s, const std::string& id, bool picture) {
    const bool underWay = PictureUnderWay(id, picture);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!WindowOpen(s)) return;
    const auto askable = [&](auto& list, auto idOf) -> decltype(&list.front()->askable) {
        for (auto& shown : list)
            if (idOf(*shown) == id) return &shown->askable;
        return nullptr;
    };
    bool* canAsk = picture ? askable(s->shownImgs, [](const tagCHAT_IMG& i) -> const std::string& { return i.imgGuid; })
                           : askable(s->shownObjs, [](const tagCHAT_OBJ& o) -> const std::string& { return o.objGuid; });
    if (!canAsk) return;
    if (*canAsk) return AskAgain(friendId, s, id, picture);
    if (underWay) {
        s->window->AppendSysLine(kPictureOnItsWay);
        return;
    }
    // Its placeholder still waits, but nothing brings it any more (its receive ended unseen, or
    // never began): it is broken, and the press asks for it as for a broken one.
    const bool waiting =
        picture ? std::any_of(s->receivingImgs.begin(), s->receivingImgs.end(), [&](const auto& i) { return i->imgGuid == id; })
                : std::any_of(s->receivingObjs.begin(), s->receivingObjs.end(), [&](const auto& o) { return o->objGuid == id; });
    if (!waiting) return;  // shown: the picture itself
    if (picture) RemoveReceivingPicture(s, id.c_str());
    else RemoveReceivingObject(s, id.c_str());
    *canAsk = true;
    AskAgain(friendId, s, id, picture);
}

bool PalaverService::PictureUnderWay(const std::string& id, bool picture) {
    {
        std::lock_guard<std::mutex> g(relayWaitsLock_);
        if (relayWaits_.count(id)) return true;
    }
    tagTDLV_INFO info{};
    char path[kPathFieldSize] = {};
    if (picture ? TDLV_GetReceivedBufferInfo(id.c_str(), &info, sizeof info) == 0
                : TDLV_GetReceivedFile(id.c_str(), path, sizeof path, &info, sizeof info) != -1)
        return true;
    TransferSet& set = sets_[picture ? kSetRecvImgs : kSetRecvFiles];
    std::lock_guard<std::recursive_mutex> g(set.lock);
    return std::any_of(set.items.begin(), set.items.end(),
                       [&](const auto& t) { return TextProp(t.get(), TTRANSFER_PROP_ID, 128) == id; });
}

void PalaverService::QueueFailedArrival(TChatSession* s, int friendId, int kind, const char* id) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    auto a = std::make_unique<tagARRIVAL>();
    a->friendId = friendId;
    a->delivery = 1;
    a->kind = kind;
    a->id = id;
    a->failed = true;
    s->arrivals.push_back(std::move(a));
}

void PalaverService::PictureNotAgain(TChatSession* s, const std::string& id, int kind, const char* why) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    bool shown = false;
    if (kind == kKindObject) {
        std::erase_if(s->awaitingObjs, [&](const auto& o) { return o->objGuid == id; });
        shown = ShowObjectFailed(s, id.c_str(), true);
    } else {
        shown = ShowPictureFailed(s, id.c_str(), true);
    }
    if (shown && WindowOpen(s)) s->window->AppendSysLine(why);
}

void PalaverService::TellPictureBroke(TChatSession* s, const std::string& id) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!WindowOpen(s)) return;
    std::string msgGuid = id;
    for (const auto& o : s->shownObjs)
        if (o->objGuid == id) msgGuid = o->msgGuid;
    for (const auto& i : s->shownImgs)
        if (i->imgGuid == id) msgGuid = i->msgGuid;
    if (std::find(s->brokeTold.begin(), s->brokeTold.end(), msgGuid) != s->brokeTold.end()) return;
    s->brokeTold.push_back(msgGuid);
    while (s->brokeTold.size() > kFailedKept) s->brokeTold.pop_front();
    s->window->AppendSysLine(kFriendsPictureBroke);
}

void PalaverService::NotKeptByFriend(int friendId, const char* id) {
    if (!id || !*id) return;
    RelayOfferWait wait;
    {
        // Only an answer to our own ask of that friend ends its wait.
        std::lock_guard<std::mutex> g(relayWaitsLock_);
        const auto it = relayWaits_.find(id);
        if (it == relayWaits_.end() || it->second.friendId != friendId ||
            (it->second.kind != kKindObject && it->second.kind != kKindPicture))
            return;
        wait = it->second;
        relayWaits_.erase(it);
    }
    PictureNotAgain(GetSession(friendId), id, wait.kind, kFriendLacksPicture);
}

void PalaverService::AskFailedByLink(int friendId) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!WindowOpen(s)) return;
    std::vector<std::pair<std::string, bool>> due;
    for (auto& o : s->shownObjs)
        if (o->askable && !o->askedByLink) {
            o->askedByLink = true;
            due.emplace_back(o->objGuid, false);
        }
    for (auto& i : s->shownImgs)
        if (i->askable && !i->askedByLink) {
            i->askedByLink = true;
            due.emplace_back(i->imgGuid, true);
        }
    for (const auto& [id, picture] : due) AskAgain(friendId, s, id, picture);
}

// ---- objects of leave messages ----

void PalaverService::DownloadLinkedObject(int friendId, const char* holder) {
    if (!holder || !*holder) return;
    TChatSession* s = GetSession(friendId);
    // A friend's picture that is not shown: a press brings it or says why not. Handled outside
    // the chat's lock: whether it is under way asks the transfer sets, whose locks come first.
    std::string picture, object;
    {
        std::lock_guard<std::recursive_mutex> g(s->lock);
        for (const auto& shown : s->shownObjs)
            if (shown->holder == holder && shown->url.empty() && shown->sysflag != 1) object = shown->objGuid;
        for (const auto& shown : s->shownImgs)
            if (shown->holder == holder) picture = shown->imgGuid;
    }
    if (!object.empty()) return PressFriendsPicture(friendId, s, object, false);
    if (!picture.empty()) return PressFriendsPicture(friendId, s, picture, true);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (auto& shown : s->shownObjs) {
        if (shown->holder != holder) continue;
        // Only a web address is fetched; the name it gives stays inside the receive folder.
        if (!HasWebScheme(shown->url)) return;
        // A press on the turning wheel while its object is on the way starts no second fetch
        // into the same file.
        if (LinkedFetchUnderWay(shown->holder)) return;
        const size_t slash = shown->url.find_last_of('/');
        const std::string base = SafeBaseName(shown->url.substr(slash + 1));
        std::error_code ec;
        if (!base.empty() && std::filesystem::exists(platform::FsPath(settings_.recvDir + "/" + base), ec)) return;
        const std::string local = SafeReceivePath(settings_.recvDir, base, shown->objGuid);
        tagCHAT_OBJ busy = *shown;
        busy.path = SkinPicture("receiving.gif");
        ReplaceClickedObject(&busy, s);
        shown->path = local;
        DownloadLeaveObject(shown->url.c_str(), local.c_str(), shown->holder.c_str(), friendId);
        return;
    }
}

void PalaverService::OnLinkedObjectDownloaded(int ok, corekit::THttpDownload* download) {
    if (!download) return;
    const std::string holder = TextProp(download, "obj_data", 128);
    TChatSession* s = GetSession(IntProp(download, "frdid", 0));
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (auto& shown : s->shownObjs)
        if (shown->holder == holder) {
            if (ok == 1) {
                ReplaceOleObj(s, shown->path.c_str(), shown->objGuid.c_str());
                return;
            }
            // A failed fetch shows the failure instead of turning for good. The file is this
            // fetch's own (the press fetches only into a new name), and a press on the failure
            // picture fetches again.
            std::error_code ec;
            if (!shown->path.empty()) std::filesystem::remove(platform::FsPath(shown->path), ec);
            ShowObjectFailed(s, shown->objGuid.c_str());
            return;
        }
}

}  // namespace palaver
