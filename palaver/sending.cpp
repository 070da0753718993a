// Sending what the user typed: the limits, the body by direct delivery, leave messages for an
// offline friend of the default group, and offered files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "interfaces/animator/animator.h"
#include "interfaces/wirelink/im.h"
#include "palaver/palaver_service.h"
#include "palaver/wire_formats.h"
#include "veneer/oleriched.h"
#include "platform/base/path_open.h"
#include "platform/base/trace.h"

namespace palaver {

namespace {

constexpr int kMaxText = 5120;
constexpr uint64_t kMaxEstimate = 1048576;
constexpr int kMaxItems = 10;

template <class T>
void DropOf(RecordList<T>& list, const std::string& msgGuid) {
    list.remove_if([&](const std::unique_ptr<T>& item) { return item->msgGuid == msgGuid; });
}

// The message's items leave every list: it was not sent.
void DropMessageItems(TChatSession* s, const std::string& msgGuid) {
    DropOf(s->objs, msgGuid);
    DropOf(s->imgs, msgGuid);
    DropOf(s->waitingObjs, msgGuid);
    DropOf(s->waitingImgs, msgGuid);
}

// A picture file of the message that was not kept for sending: its copy in the send folder is
// missing or empty (the picture could not be read, or the folder written: the program folder
// moved while the client runs, a full disk). Sent anyway, it went as an empty message whose
// picture the friend waits for in vain.
bool PictureNotKept(const TChatSession* s, const std::string& msgGuid) {
    for (const auto& o : s->objs) {
        if (o->msgGuid != msgGuid || o->sysflag == 1) continue;
        std::error_code ec;
        const auto size = std::filesystem::file_size(platform::FsPath(o->path), ec);
        if (ec || size == 0 || !std::filesystem::is_regular_file(platform::FsPath(o->path), ec)) return true;
    }
    return false;
}

// Said in the chat, under the messages, as a message that did not go is.
void TellPictureNotSent(TChatSession* s) {
    CWnd* w = s->window ? s->window->Wnd() : nullptr;
    if (!w || !w->m_hWnd) return;
    char* text = new char[1024];
    std::snprintf(text, 1024, "%s", "  图片无法读取或保存，消息没有发出，请检查图片和程序所在的文件夹\r\n");
    if (!::PostMessageA(w->m_hWnd, PMC_NOTICE_LINE, reinterpret_cast<WPARAM>(text), 0)) delete[] text;
    ::PostMessageA(w->m_hWnd, PMC_SCROLL_END, 0, 0);
}

// The input box's length in characters, as its positions count them.
long InputLength(COleRichEditCtrl* input) {
    long start = 0, end = 0;
    input->SetSel(0, -1);
    input->GetSel(start, end);
    return end;
}

bool LineBreakAt(COleRichEditCtrl* input, long cp) {
    input->SetSel(cp, cp + 1);
    const CString c = input->GetSelText();
    return !c.IsEmpty() && (c[0] == '\r' || c[0] == '\n');
}

// The input box's characters from `from` to `to`, one text each (an object shows as its own).
std::vector<std::string> InputCells(COleRichEditCtrl* input, long from, long to) {
    std::vector<std::string> cells;
    for (long cp = from; cp < to; ++cp) {
        CString text;
        input->GetTextRange(static_cast<int>(cp), static_cast<int>(cp + 1), text);
        cells.emplace_back(static_cast<const char*>(text), static_cast<size_t>(text.GetLength()));
    }
    return cells;
}

// Where the texts that came back still are in the input box, in their order: the range of each
// still there; those no longer there (deleted or changed by the user) are dropped.
std::vector<std::pair<long, long>> CameBackStillThere(TChatSession* s, COleRichEditCtrl* input) {
    const std::vector<std::string> cells = InputCells(input, 0, InputLength(input));
    std::vector<std::pair<long, long>> found;
    auto from = cells.begin();
    for (auto it = s->cameBack.begin(); it != s->cameBack.end();) {
        const auto at = std::search(from, cells.end(), it->cells.begin(), it->cells.end());
        if (it->cells.empty() || at == cells.end()) {
            it = s->cameBack.erase(it);
            continue;
        }
        from = at + static_cast<long>(it->cells.size());
        found.emplace_back(static_cast<long>(at - cells.begin()), static_cast<long>(from - cells.begin()));
        ++it;
    }
    return found;
}

HeldLeave CopyOf(const HeldLeave& held) {
    HeldLeave copy;
    copy.msgGuid = held.msgGuid;
    copy.rtf = held.rtf;
    copy.state = held.state;
    copy.date = held.date;
    for (const auto& o : held.objs) copy.objs.push_back(std::make_unique<tagCHAT_OBJ>(*o));
    return copy;
}

// The message's objects, out of the list they were collected into.
RecordList<tagCHAT_OBJ> TakeOf(RecordList<tagCHAT_OBJ>& list, const std::string& msgGuid) {
    RecordList<tagCHAT_OBJ> taken;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->msgGuid == msgGuid) {
            taken.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

int CountOf(const RecordList<tagCHAT_IMG>& imgs, const std::string& msgGuid) {
    int n = 0;
    for (const auto& i : imgs) n += i->msgGuid == msgGuid;
    return n;
}

}  // namespace

void PalaverService::WriteHistory(const char* id, const char* date, int dir, int from, int to, const char* body) {
    bool shown = true;
    if (dir == 1) {
        TChatSession* s = GetSession(from);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        CWnd* w = s->window ? s->window->Wnd() : nullptr;
        shown = w && w->m_hWnd;
    }
    int result = 0;
    HistoryStatus status;
    {
        std::lock_guard<std::recursive_mutex> hg(historyLock_);
        if (!history_) history_ = std::make_unique<TMsgHistory>();
        result = history_->Insert(id, date, dir, from, to, body, shown);
        status = history_->Status();
    }
    NoteHistoryWrite(dir == 0 ? to : from, result, status);
}

void PalaverService::TextsShown(int friendId) {
    std::lock_guard<std::recursive_mutex> hg(historyLock_);
    if (!history_) history_ = std::make_unique<TMsgHistory>();
    history_->MarkShown(friendId);
}

void PalaverService::RestoreUnshownTexts() {
    if (unshownRestored_) return;
    unshownRestored_ = true;
    std::vector<TMsgHistory::UnshownRow> rows;
    {
        std::lock_guard<std::recursive_mutex> hg(historyLock_);
        if (!history_) history_ = std::make_unique<TMsgHistory>();
        history_->QueryUnshown(&rows);
    }
    std::vector<int> friends;
    for (TMsgHistory::UnshownRow& row : rows) {
        TChatSession* s = GetSession(row.friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (std::any_of(s->arrivals.begin(), s->arrivals.end(), [&](const auto& a) { return a->id == row.id; }))
            continue;
        // A leave message's row holds its envelope; the chat shows the body inside.
        LeaveEnvelope env;
        auto a = std::make_unique<tagARRIVAL>();
        a->friendId = row.friendId;
        a->delivery = 1;
        a->kind = kKindBody;
        a->id = std::move(row.id);
        a->text = ParseLeaveEnvelope(row.body, &env) ? std::move(env.bodyDoc) : std::move(row.body);
        a->date = std::move(row.date);
        s->arrivals.push_back(std::move(a));
        if (std::find(friends.begin(), friends.end(), row.friendId) == friends.end()) friends.push_back(row.friendId);
    }
    for (int friendId : friends) {
        TChatSession* s = GetSession(friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        CWnd* w = s->window ? s->window->Wnd() : nullptr;
        if (w && w->m_hWnd) PostToWorker(PMS_REPLAY, static_cast<WPARAM>(friendId), 0);
        else RaiseMessageArrived(friendId);
    }
}

void PalaverService::WritePictureRow(int friendId, const char* imgGuid, const char* text) {
    int result = 0;
    HistoryStatus status;
    {
        std::lock_guard<std::recursive_mutex> hg(historyLock_);
        if (!history_) history_ = std::make_unique<TMsgHistory>();
        result = history_->InsertRtfImg(imgGuid, text);
        status = history_->Status();
    }
    NoteHistoryWrite(friendId, result, status);
}

void PalaverService::NoteHistoryWrite(int friendId, int result, const HistoryStatus& status) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    char text[1024];
    bool aside = false;
    if (!status.setAside.empty()) {
        std::lock_guard<std::recursive_mutex> hg(historyLock_);
        aside = status.setAside != setAsideTold_;
        setAsideTold_ = status.setAside;
    }
    if (aside) {
        // Once, where the next row went: the old rows are not lost, and the user learns where.
        std::snprintf(text, sizeof text, "聊天记录文件已损坏，已原样保留为 %s，新的聊天记录保存在新文件中",
                      status.setAside.c_str());
        s->historyWords.emplace_back(text);
    }
    if (result == 1) s->historyTold = 0;
    if (result < 0) {
        const HistoryTrouble trouble = result == -2                           ? HistoryTrouble::kKeptFull
                                       : status.trouble == HistoryTrouble::kNone ? HistoryTrouble::kNotWritable
                                                                                 : status.trouble;
        // Said once while the cause stays, not for every text that arrives meanwhile.
        if (static_cast<int>(trouble) != s->historyTold) {
            s->historyTold = static_cast<int>(trouble);
            switch (trouble) {
            case HistoryTrouble::kKeptFull:
                std::snprintf(text, sizeof text, "%s", "未保存的消息太多，之后的消息只显示，不再保存到聊天记录");
                break;
            case HistoryTrouble::kDiskFull:
                std::snprintf(text, sizeof text, "聊天记录保存失败：%s。消息已暂存，腾出空间后将自动补存",
                              HistoryTroubleWords(trouble));
                break;
            default:
                std::snprintf(text, sizeof text, "聊天记录保存失败：%s（%s）。消息已暂存，能够写入后将自动补存",
                              HistoryTroubleWords(trouble), status.file.c_str());
                break;
            }
            s->historyWords.emplace_back(text);
        }
    }
    TellHistoryKept(s);
}

void PalaverService::TellHistoryKept(TChatSession* s) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    CWnd* w = s->window ? s->window->Wnd() : nullptr;
    if (s->historyWords.empty() || !w || !w->m_hWnd) return;
    while (!s->historyWords.empty()) {
        // Posted: it stands after the message being shown now.
        const std::string& word = s->historyWords.front();
        char* text = new char[word.size() + 1];
        std::memcpy(text, word.c_str(), word.size() + 1);
        if (!::PostMessageA(w->m_hWnd, PMC_NOTICE_LINE, reinterpret_cast<WPARAM>(text), 0)) {
            delete[] text;
            return;
        }
        s->historyWords.erase(s->historyWords.begin());
    }
    ::PostMessageA(w->m_hWnd, PMC_SCROLL_END, 0, 0);
}

void PalaverService::RestoreInput(TChatSession* s, const CString& rtf) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    COleRichEditCtrl* input = w ? w->InputEdit() : nullptr;
    if (!input) return;
    // Text and pictures come back through the rich text; the emoticons and object files are put
    // back where they stood.
    input->SetSel(0, -1);
    input->ReplaceSel("");
    input->StreamInFromStringA(rtf);
    if (!w->Animator()) return;
    for (const auto& o : s->objs) {
        const std::string picture = o->sysflag == 1 ? EmoticonPicture(o->sysid) : o->path;
        w->Animator()->InsertPicture(input->m_hWnd, picture.c_str(), o->cp, o->sysflag, o->sysid);
    }
}

void PalaverService::SendChatMessage(int friendId) {
    Route(PMS_SEND_CHAT, friendId, std::string());
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    CWnd* wnd = w ? w->Wnd() : nullptr;
    COleRichEditCtrl* input = w ? w->InputEdit() : nullptr;
    if (!wnd || !wnd->m_hWnd || !input || input->IsEmpty()) return;
    // Signed out, by the host's word or because the IM server went away before it could say
    // so: nothing can go, not even a leave message, which needs the session. Returning quietly
    // left the user's press without an answer; the typed message stays and the window says it
    // did not go.
    if (!online_ || !TNW_IsLoggedIn()) {
        ShowSendFailure(s, NowDate().c_str());
        return;
    }
    CString plain;
    input->GetWindowText(plain);
    if (plain.GetLength() > kMaxText) {
        ShowMessageBox("发送消息内容超长，请分条发送!");
        return;
    }
    if (input->GetEditSize() >= kMaxEstimate) {
        ShowMessageBox("发送截图过大!");
        return;
    }
    const std::string date = NowDate();
    const std::string guid = NewId();
    const int objCount = CollectInputObjects(s, guid.c_str());
    if (PictureNotKept(s, guid)) {
        // Nothing has left the input yet: the message stays there to send once it can.
        DropMessageItems(s, guid);
        TellPictureNotSent(s);
        return;
    }
    ExtractInputPictures(s, guid.c_str());
    const int imgCount = CountOf(s->imgs, guid);
    if (objCount + imgCount > kMaxItems) {
        ShowMessageBox("单条信息发送的表情或图片不能超过10张");
        DropMessageItems(s, guid);
        return;
    }
    if (!DM_IsFriendOnline(friendId)) {
        std::set<int> members;
        DM_GetFriendsInGroup(members, DM_GetDefaultGroup());
        if (members.count(friendId)) {
            DropMessageItems(s, guid);
            HoldLeaveMessage(s, friendId);
            return;
        }
    }
    CString original;
    input->StreamOutToStringA(original);
    // Everything is built before the message shows as sent; a failure puts the input back.
    auto fail = [&](const char* text) {
        if (text) std::fputs(text, stdout);
        RestoreInput(s, original);
        DropMessageItems(s, guid);
    };
    if (RemoveAnimatorObjects(s) != objCount) return fail("error objs get != remove\r\n");
    std::vector<char> objList(kListBufferSize, '\0');
    if (BuildObjList(s, objList.data(), static_cast<int>(objList.size()), guid.c_str()) != objCount)
        return fail("error MkObjs get != nMkObjs\r\n");
    CString shown;
    input->StreamOutToStringA(shown);
    if (RemoveAllObjects(s) != imgCount) return fail(nullptr);
    std::vector<char> imgList(kListBufferSize, '\0');
    if (BuildRtfImgList(s, imgList.data(), static_cast<int>(imgList.size()), guid.c_str()) != imgCount)
        return fail(nullptr);
    CString rtf;
    input->StreamOutToStringA(rtf);
    const std::string doc = BuildBodyDocument(objList.data(), imgList.data(), static_cast<const char*>(rtf));
    std::vector<unsigned char> data;
    if (!CompressText(doc, &data)) return fail(nullptr);
    auto body = std::make_unique<tagSENT_BODY>();
    body->value = 1;
    body->friendId = friendId;
    body->msgGuid = guid;
    body->data = data;
    body->data.push_back(0);
    body->compLen = static_cast<int>(data.size());
    body->orgLen = static_cast<int>(doc.size());
    body->date = date;
    s->sentBodies.push_back(std::move(body));
    // Shown as sent only once wirelink has taken it: a body it refuses (the session ended
    // meanwhile) would otherwise stand in the view and the history as a message that went.
    if (!TDLV_SendBuffer(friendId, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                         static_cast<int>(doc.size()), guid, date, -1, -1, 0)) {
        s->sentBodies.pop_back();
        fail(nullptr);
        ShowSendFailure(s, date.c_str());
        return;
    }
    ShowOwnMessage(s, guid.c_str(), date.c_str(), static_cast<const char*>(shown));
    ClearInput(s);
    WriteHistory(guid.c_str(), date.c_str(), 0, DM_GetSelfID(), friendId, doc.c_str());
    for (const auto& img : s->imgs) {
        if (img->msgGuid != guid || img->data.empty()) continue;
        std::string text;
        if (UncompressText(img->data.data(), img->data.size(), img->orgLen, &text))
            WritePictureRow(friendId, img->imgGuid.c_str(), text.c_str());
    }
}

void PalaverService::SendFileRequest(int friendId, tagFILE_SEND_REQ* request) {
    std::unique_ptr<tagFILE_SEND_REQ> req(request);
    if (!req) return;
    Route(PMS_SEND_FILE, friendId, req->path);
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    CWnd* wnd = w ? w->Wnd() : nullptr;
    if (!wnd || !wnd->m_hWnd || !w->HasTransferList()) return;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char sendTime[64];
    std::snprintf(sendTime, sizeof sendTime, "%d-%d-%d %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    if (req->mode == 0) {
        TMbTransfer* tr = AddTransfer(kSetSentFiles, friendId, req->msgGuid.c_str());
        tr->TSetInt(TTRANSFER_PROP_SILENCE, req->silence);
        tr->TSet(TTRANSFER_PROP_SEND_TIME, sendTime);
        tr->TSet(TTRANSFER_PROP_LOCAL, req->path.c_str());
        tr->Transfer(friendId, req->path.c_str(), 0, req->msgGuid.c_str(), 0);
    } else {
        std::error_code ec;
        const auto size = std::filesystem::file_size(platform::FsPath(req->path), ec);
        if (!TDLV_SendFile(friendId, req->path, ec ? 0 : static_cast<int>(size), req->msgGuid, sendTime, 0, 0,
                           kKindFile, req->silence)) {
            // Refused at once (signed out): no row waits for an outcome that will not come.
            w->ShowSendFileResult(req->path.c_str(), req->msgGuid.c_str(), 1);
            return;
        }
    }
    w->TsfAdd(req->path.c_str(), 0, req->msgGuid.c_str());
}

void PalaverService::QueryLeaveMessages(int ok, corekit::THttpDownload* download) {
    if (!download) return;
    int friendId = 0;
    download->TGetInt("frdid", &friendId);
    int count = -1;
    if (ok == 1) {
        PLATFORM_TRACE(diag, "leave msg query:%s", download->Body().c_str());
        count = ParseLeaveCount(download->Body());
    }
    char heldGuid[256] = {};
    download->TGet("held_guid", heldGuid, sizeof heldGuid);
    if (heldGuid[0]) {
        TChatSession* s = GetSession(friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        for (HeldLeave& held : s->heldLeaves)
            if (held.msgGuid == heldGuid)
                held.state = count >= 10 ? HeldLeave::State::kFull
                             : count >= 0 ? HeldLeave::State::kTaken
                                          : HeldLeave::State::kFailed;
        SettleHeldLeaves(s, friendId);
        return;
    }
    if (count >= 0 && count < 10) {
        SendLeaveMessage(friendId);
        return;
    }
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!s->window) return;
    if (count >= 10) {
        char text[256];
        std::snprintf(text, sizeof text, "你给(%d)的留言已经达到了10条，不能再留言。", friendId);
        s->window->AppendSysLine(text);
        return;
    }
    // Nothing was stored: the typed message stays, and the window says it did not go.
    ShowSendFailure(s, NowDate().c_str());
}

void PalaverService::HoldLeaveMessage(TChatSession* s, int friendId) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    COleRichEditCtrl* input = s->window ? s->window->InputEdit() : nullptr;
    if (!input) return;
    HeldLeave held;
    held.msgGuid = NewId();
    held.date = NowDate();
    CString rtf;
    if (!TakeLeaveMessage(s, held.msgGuid, &rtf)) return;
    held.rtf = static_cast<const char*>(rtf);
    held.objs = TakeOf(s->objs, held.msgGuid);
    s->heldLeaves.push_back(std::move(held));
    input->SetSel(0, -1);
    input->ReplaceSel("");
    s->cameBack.clear();
    QueryLeaveCount(friendId, s->heldLeaves.back().msgGuid);
}

// In the order sent: a text whose answer came first waits for those sent before it, so that
// they are shown, stored and put back in that order.
void PalaverService::SettleHeldLeaves(TChatSession* s, int friendId) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    while (!s->heldLeaves.empty() && s->heldLeaves.front().state != HeldLeave::State::kAsking) {
        HeldLeave held = std::move(s->heldLeaves.front());
        s->heldLeaves.pop_front();
        if (!s->window) continue;
        if (held.state == HeldLeave::State::kTaken) {
            s->objs = std::move(held.objs);
            StoreLeaveMessage(s, friendId, held.msgGuid, held.rtf.c_str(), held.date);
            continue;
        }
        PutBackHeldLeave(s, held);
        if (held.state == HeldLeave::State::kFull) {
            char text[256];
            std::snprintf(text, sizeof text, "你给(%d)的留言已经达到了10条，不能再留言。", friendId);
            s->window->AppendSysLine(text);
        } else {
            ShowSendFailure(s, held.date.c_str());
        }
    }
}

void PalaverService::PutBackHeldLeave(TChatSession* s, const HeldLeave& held) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    COleRichEditCtrl* input = w ? w->InputEdit() : nullptr;
    if (!input) return;
    long selStart = 0, selEnd = 0;
    input->GetSel(selStart, selEnd);
    const std::vector<std::pair<long, long>> there = CameBackStillThere(s, input);
    const long before = InputLength(input);
    const long at = there.empty() ? 0 : std::clamp(there.back().second, 0L, before);
    // On a line of its own: apart from a text that came back before it and from what the user
    // typed since.
    const bool breakBefore = at > 0 && !LineBreakAt(input, at - 1);
    const bool breakAfter = at < before && !LineBreakAt(input, at);
    input->SetSel(at, at);
    if (breakBefore) input->ReplaceSel("\r\n");
    long textStart = 0, unused = 0;
    input->GetSel(textStart, unused);
    input->ReplaceSel(held.rtf.c_str());
    if (IAnimator* animator = w->Animator()) {
        for (const auto& o : held.objs) {
            const std::string picture = o->sysflag == 1 ? EmoticonPicture(o->sysid) : o->path;
            animator->InsertPicture(input->m_hWnd, picture.c_str(), textStart + o->cp, o->sysflag, o->sysid);
        }
    }
    const long textEnd = InputLength(input) - (before - at);
    if (breakAfter) {
        input->SetSel(textEnd, textEnd);
        input->ReplaceSel("\r\n");
    }
    s->cameBack.push_back({CopyOf(held), InputCells(input, textStart, textEnd)});
    // The user's caret and selection stay in the text they stood in.
    const long added = InputLength(input) - before;
    input->SetSel(selStart + (selStart >= at ? added : 0), selEnd + (selEnd >= at ? added : 0));
}

namespace {

// The rich text with a last line saying it did not go. Code page 936 bytes are escaped as RTF
// writes them for its ANSI code page.
std::string MarkedNotSent(const std::string& rtf) {
    static const char kNote[] = "（此留言未能发出）";
    std::string line = "\\par ";
    for (const char* p = kNote; *p; ++p) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\'%02x", static_cast<unsigned char>(*p));
        line += escaped;
    }
    const size_t close = rtf.rfind('}');
    if (rtf.rfind("{\\rtf", 0) != 0 || close == std::string::npos) return rtf + "\r\n" + kNote;
    return rtf.substr(0, close) + line + rtf.substr(close);
}

}  // namespace

void PalaverService::KeepPutBackInHistory(TChatSession* s) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    COleRichEditCtrl* input = s->window ? s->window->InputEdit() : nullptr;
    if (!input || !input->m_hWnd) {
        s->cameBack.clear();
        return;
    }
    // Exactly what came back, and only what is still there: not what the user typed onto it,
    // nor a draft typed where it was deleted.
    (void)CameBackStillThere(s, input);
    std::vector<TChatSession::CameBack> kept = std::move(s->cameBack);
    s->cameBack.clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        HeldLeave held = std::move(it->held);
        // Under an id of its own: its text is recorded once more, apart from any row of its first send.
        held.msgGuid = NewId();
        for (auto& o : held.objs) o->msgGuid = held.msgGuid;
        s->heldLeaves.push_front(std::move(held));
    }
}

void PalaverService::KeepHeldLeavesInHistory(TChatSession* s, int friendId) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    while (!s->heldLeaves.empty()) {
        HeldLeave held = std::move(s->heldLeaves.front());
        s->heldLeaves.pop_front();
        // Its objects are listed as a sent message's are, from the session's list.
        RecordList<tagCHAT_OBJ> sending = std::move(s->objs);
        s->objs = std::move(held.objs);
        std::vector<char> objList(kListBufferSize, '\0');
        BuildObjList(s, objList.data(), static_cast<int>(objList.size()), held.msgGuid.c_str());
        s->objs = std::move(sending);
        const std::string date = NowDate();
        const std::string envelope =
            BuildLeaveEnvelope(held.msgGuid, date, BuildLeaveInnerBody(objList.data(), MarkedNotSent(held.rtf)));
        WriteHistory(held.msgGuid.c_str(), date.c_str(), 0, DM_GetSelfID(), friendId, envelope.c_str());
    }
    s->cameBack.clear();
}

void PalaverService::SendLeaveMessage(int friendId) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    COleRichEditCtrl* input = w ? w->InputEdit() : nullptr;
    if (!input || input->IsEmpty()) return;
    const std::string guid = NewId();
    CString rtf;
    if (!TakeLeaveMessage(s, guid, &rtf)) return;
    StoreLeaveMessage(s, friendId, guid, rtf, NowDate());
    input->SetSel(0, -1);
    input->ReplaceSel("");
    input->Clear();
    s->cameBack.clear();
}

bool PalaverService::TakeLeaveMessage(TChatSession* s, const std::string& msgGuid, CString* rtf) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    COleRichEditCtrl* input = s->window ? s->window->InputEdit() : nullptr;
    if (!input) return false;
    const int objCount = CollectInputObjects(s, msgGuid.c_str());
    // Pictures travel inside the leave message's rich text.
    DropOf(s->imgs, msgGuid);
    DropOf(s->waitingImgs, msgGuid);
    // Leave messages carry their objects by upload; nothing waits for a direct delivery.
    DropOf(s->waitingObjs, msgGuid);
    CString original;
    input->StreamOutToStringA(original);
    if (RemoveAnimatorObjects(s) != objCount) {
        std::fputs("error objs get != remove\r\n", stdout);
        RestoreInput(s, original);
        DropMessageItems(s, msgGuid);
        return false;
    }
    std::vector<char> objList(kListBufferSize, '\0');
    if (BuildObjList(s, objList.data(), static_cast<int>(objList.size()), msgGuid.c_str()) != objCount) {
        std::fputs("error MkObjs get != nMkObjs\r\n", stdout);
        RestoreInput(s, original);
        DropMessageItems(s, msgGuid);
        return false;
    }
    input->StreamOutToStringA(*rtf);
    return true;
}

void PalaverService::StoreLeaveMessage(TChatSession* s, int friendId, const std::string& msgGuid, const CString& rtf,
                                       const std::string& date) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    std::vector<char> objList(kListBufferSize, '\0');
    const int objCount = BuildObjList(s, objList.data(), static_cast<int>(objList.size()), msgGuid.c_str());
    // Kept until the service answers: shown as sent with its history row then, or the text back
    // into the input box (its objects at their places in the text).
    HeldLeave shown;
    shown.msgGuid = msgGuid;
    shown.rtf = static_cast<const char*>(rtf);
    for (const auto& o : s->objs)
        if (o->msgGuid == msgGuid) shown.objs.push_back(std::make_unique<tagCHAT_OBJ>(*o));
    const std::string envelope =
        BuildLeaveEnvelope(msgGuid, date, BuildLeaveInnerBody(objList.data(), static_cast<const char*>(rtf)));
    StoreLeaveDocument(msgGuid.c_str(), friendId, envelope);
    LeaveOutbox::Entry& entry = leaveOutboxes_[friendId].entries.back();
    entry.shown = std::move(shown);
    entry.date = date;
    entry.envelope = envelope;
    if (objCount > 0) UploadLeaveObjects(friendId, msgGuid.c_str());
    else UploadLeaveDocument(friendId, msgGuid.c_str());
}

void PalaverService::UploadLeaveObjects(int friendId, const char* msgGuid) {
    if (!msgGuid) return;
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (const auto& o : s->objs)
        if (o->msgGuid == msgGuid && o->sysflag != 1) UploadLeaveObject(friendId, o->path.c_str(), o->objGuid.c_str(), msgGuid);
    UploadLeaveObjectsStarted(friendId, msgGuid);
}

}  // namespace palaver
