// The display of sent and received messages in a chat window's message view: headers, the rich
// text, emoticons, pictures and the placeholders of what is still on its way, and the input's
// objects and pictures collected before a message is sent.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interfaces/animator/animator.h"
#include "interfaces/wirelink/im.h"
#include "palaver/palaver_service.h"
#include "palaver/wire_formats.h"
#include "veneer/oleriched.h"
#include "platform/base/thread.h"
#include "veneer/skin.h"
#include "platform/base/paths.h"
#include "platform/base/trace.h"

namespace palaver {

namespace {

using platform::com::ComPtr;

// The view position after the last character.
long EndPos(CRichEditCtrl* edit) {
    // This also leaves the caret at the end, and callers count on it: the ReplaceSel that follows
    // inserts wherever the selection stands.
    edit->SetSel(-1, -1);
    long start = 0, end = 0;
    edit->GetSel(start, end);
    return end;
}

// Where a received item's placeholder goes: its position in the message counted from the
// message's start, kept inside what the view holds (a peer's position may be anything an int
// holds).
int PlaceInView(CRichEditCtrl* edit, int base, int cp) {
    // Computed in long long, since base plus a position near the largest int would overflow. With
    // base 100 and the view ending at 120, position 5 gives 105, 500 gives 120 and -3 gives 100.
    // The base must not lie past the view's end, because clamp needs its lower bound first.
    const long long end = EndPos(edit);
    const long long at = static_cast<long long>(base) + std::max(cp, 0);
    return static_cast<int>(std::clamp(at, static_cast<long long>(std::max(base, 0)), std::max(end, 0LL)));
}

// Inserts text at the end; the range it took.
std::pair<long, long> Append(CRichEditCtrl* edit, const std::string& text) {
    // The end is measured again after the insertion instead of adding the text's length, because
    // the control may count a line break differently from the string.
    const long start = EndPos(edit);
    edit->ReplaceSel(text.c_str());
    return {start, EndPos(edit)};
}

// Removes the one character of an object the service shows; false when it is not there.
bool RemoveShown(IChatWindow* w, const std::string& holder, LONG* cp) {
    // Asks the animator where the object stands now, since a stored position goes stale once
    // anything before it changes. An embedded object takes one character, so one is selected and
    // deleted. The position goes back to the caller for inserting a replacement. The callers hold
    // the view lock, so the view cannot shift between the two steps.
    IAnimator* animator = w->Animator();
    COleRichEditCtrl* view = w->ViewEdit();
    *cp = -1;
    if (!animator || !view || holder.empty()) return false;
    if (animator->FindObject(view->m_hWnd, holder.c_str(), cp) != S_OK || *cp < 0) return false;
    view->SetSel(*cp, *cp + 1);
    view->ReplaceSel("");
    return true;
}

// The input's embedded objects in order: the object (with a reference) and its position.
std::vector<std::pair<ComPtr<IOleObject>, LONG>> InputObjects(COleRichEditCtrl* input) {
    std::vector<std::pair<ComPtr<IOleObject>, LONG>> out;
    // GetIRichEditOle returns a counted reference; Adopt takes it over without adding another, so
    // it is released once.
    auto ole = ComPtr<IRichEditOle>::Adopt(input->GetIRichEditOle());
    if (!ole) return out;
    const LONG count = ole->GetObjectCount();
    for (LONG i = 0; i < count; ++i) {
        REOBJECT reo{};
        reo.cbStruct = sizeof reo;
        // An object that cannot be read is skipped, so the result may be shorter than the
        // control's count. The flag asks only for the object pointer, which also arrives with a
        // reference to adopt.
        if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) continue;
        out.emplace_back(ComPtr<IOleObject>::Adopt(reo.poleobj), reo.cp);
    }
    return out;
}

// Posted, not sent: the callers still hold the session's lock, and the scroll runs later from the
// window's own message queue.
void PostScroll(IChatWindow* w) {
    CWnd* wnd = w->Wnd();
    if (wnd && wnd->m_hWnd) ::PostMessageA(wnd->m_hWnd, PMC_SCROLL_END, 0, 0);
}

// Takes what follows the last dot, so "cat.big.png" gives "png". A name without a dot gives an
// empty string.
std::string ExtensionOf(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

ObjItem ToItem(const tagCHAT_OBJ& o) {
    ObjItem i;
    i.ctxGuid = o.msgGuid;
    i.objGuid = o.objGuid;
    i.cp = o.cp;
    i.name = o.path;
    i.url = o.url;
    i.sysflag = o.sysflag;
    i.sysid = o.sysid;
    return i;
}

// Copies the whole text or nothing. A size of 10 takes at most 9 characters, as the terminating
// null needs a place too. On refusal, also for an empty text, the buffer is left untouched, so the
// caller should have initialised it.
int CopyList(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0 || text.empty() || text.size() >= static_cast<size_t>(size)) {
        std::fputs("buffer length not enough\r\n", stdout);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

std::string PalaverService::SkinPicture(const char* file) const {
    // The theme is read on each call, so a changed skin applies to the next picture inserted.
    char theme[260] = {};
    GetTheme(theme, sizeof theme);
    return settings_.programDir + "/skins/" + theme + "/" + file;
}

std::string PalaverService::ReceivingPicture() const { return SkinPicture("receiving.gif"); }
std::string PalaverService::ReceivingClickPicture() const { return SkinPicture("receiving_click.png"); }
std::string PalaverService::FailurePicture() const { return SkinPicture("receiving_fail.png"); }
// Built-in emoticons do not depend on the theme: sysid 12 gives "/skins/expression/12.gif" under
// the program folder.
std::string PalaverService::EmoticonPicture(int sysid) const {
    return settings_.programDir + "/skins/expression/" + std::to_string(sysid) + ".gif";
}

// Tries the wanted picture, then the failure picture, then a plain space. Each takes one
// character, which matters because the positions of later items in the message count this one. The
// result is the id RemoveShown needs to find the object again; an empty one means the item can no
// longer be replaced. The caller holds the view lock.
std::string PalaverService::InsertPicture(IChatWindow* w, const std::string& path, int cp, int sysflag, int sysid) {
    IAnimator* animator = w->Animator();
    COleRichEditCtrl* view = w->ViewEdit();
    if (!view) return std::string();
    // A failed call of the service ends only this insertion.
    if (animator && (animator->InsertPicture(view->m_hWnd, path.c_str(), cp, sysflag, sysid) == S_OK ||
                     animator->InsertPicture(view->m_hWnd, FailurePicture().c_str(), cp, sysflag, sysid) == S_OK)) {
        char guid[256] = {};
        // Asked directly after the insertion, before another one can change which object the
        // animator reports.
        if (animator->ReturnGuid(guid, sizeof guid) == S_OK) return guid;
        return std::string();
    }
    view->SetSel(cp, cp);
    view->ReplaceSel(" ");
    return std::string();
}

// Rebuilds the session's outgoing lists from the input box. Objects the animator recognises become
// object records, the others picture records that ExtractInputPictures fills with data later. Only
// the recognised objects are counted in the result.
int PalaverService::CollectInputObjects(TChatSession* s, const char* msgGuid) {
    if (!s || !msgGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->objs.clear();
    s->imgs.clear();
    IChatWindow* w = s->window;
    if (!w || !w->InputEdit()) return 0;
    int found = 0;
    for (auto& [object, cp] : InputObjects(w->InputEdit())) {
        char path[kPathFieldSize] = {};
        int sysflag = 0, sysid = 0;
        if (w->Animator() &&
            w->Animator()->GetObjectInfo(object.Get(), path, sizeof path, &sysflag, &sysid) == S_OK) {
            ++found;
            auto item = std::make_unique<tagCHAT_OBJ>();
            item->msgGuid = msgGuid;
            item->objGuid = NewId();
            item->cp = cp;
            item->sysflag = sysflag;
            item->sysid = sysid;
            // The copy is named after the new id, so two insertions of the same file do not
            // collide in the send folder.
            item->path = settings_.sendDir + "/" + item->objGuid + "." + ExtensionOf(path);
            // The platform's copy, so that the sender's copy is private as all user data is.
            if (sysflag != 1) CopyFileA(path, item->path.c_str(), FALSE);
            // A built-in emoticon is the receiver's already: it never waits to be sent.
            if (sysflag != 1) s->waitingObjs.push_back(std::make_unique<tagCHAT_OBJ>(*item));
            // The waiting list got its own copy above, because the next collection clears s->objs
            // and must not take away what is still waiting to be sent.
            s->objs.push_back(std::move(item));
        } else {
            auto img = std::make_unique<tagCHAT_IMG>();
            img->msgGuid = msgGuid;
            img->imgGuid = NewId();
            img->cp = cp;
            s->imgs.push_back(std::move(img));
        }
    }
    return found;
}

// Fills in the picture records that CollectInputObjects made, matching them to the groups in the
// input's RTF purely by order. It must therefore run after that collection and before the input
// changes or is cleared.
void PalaverService::ExtractInputPictures(TChatSession* s, const char* msgGuid) {
    if (!s || !msgGuid) return;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!s->window || !s->window->InputEdit()) return;
    CString rtf;
    s->window->InputEdit()->StreamOutToStringA(rtf);
    const std::vector<std::string> groups = ExtractPictureGroups(static_cast<const char*>(rtf));
    size_t next = 0;
    for (auto& img : s->imgs) {
        if (next >= groups.size()) break;
        // The group is used up even if compressing it fails, so the following pictures still meet
        // their own groups. The failed one keeps no data and is not queued.
        const std::string& group = groups[next++];
        std::vector<unsigned char> data;
        if (!CompressText(group, &data) || img->msgGuid != msgGuid) continue;
        img->data = std::move(data);
        // Both sizes are kept: a group of 9000 characters that compresses to 3000 bytes gives
        // compLen 3000 and orgLen 9000.
        img->compLen = static_cast<int>(img->data.size());
        img->orgLen = static_cast<int>(group.size());
        s->waitingImgs.push_back(std::make_unique<tagCHAT_IMG>(*img));
    }
}

int PalaverService::BuildObjList(TChatSession* s, char* buffer, int size, const char* msgGuid) {
    if (!s || !msgGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    std::vector<ObjItem> items;
    for (const auto& o : s->objs)
        if (o->msgGuid == msgGuid) items.push_back(ToItem(*o));
    CopyList(BuildObjListText(items), buffer, size);
    // This is the number of items found for the message; it does not tell whether their text
    // fitted into the buffer.
    return static_cast<int>(items.size());
}

int PalaverService::BuildRtfImgList(TChatSession* s, char* buffer, int size, const char* msgGuid) {
    if (!s || !msgGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    // Only ids and positions go into this list. The compressed picture data stays in the session's
    // records.
    std::vector<ImgItem> items;
    for (const auto& i : s->imgs)
        if (i->msgGuid == msgGuid) items.push_back(ImgItem{i->msgGuid, i->imgGuid, i->cp});
    CopyList(BuildImgListText(items), buffer, size);
    return static_cast<int>(items.size());
}

// Writes the header and text at the view's end, then puts the message's objects back at their
// places. With no shownRtf the text is streamed from the input box, so the call must come before
// ClearInput.
void PalaverService::ShowOwnMessage(TChatSession* s, const char* msgGuid, const char* date, const char* shownRtf) {
    if (!s || !msgGuid) return;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit() || !w->InputEdit()) return;
    CString rtf;
    if (shownRtf) rtf = shownRtf;
    else w->InputEdit()->StreamOutToStringA(rtf);
    char name[1024] = {};
    DM_GetFriendRealname(name, sizeof name, DM_GetSelfID());
    COleRichEditCtrl* view = w->ViewEdit();
    long base = 0;
    {
        // The session's lock is taken first and the view's lock inside it, as in the other methods
        // here that use both. Keep that order, or two threads can block each other.
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        Append(view, "\r\n");
        char header[1200];
        std::snprintf(header, sizeof header, "%s  %s\r\n", name, date ? date : "");
        const auto range = Append(view, header);
        // In a chat with oneself the friend's header format is used.
        CHARFORMAT2A format = s->friendId == DM_GetSelfID() ? w->FriendHeaderFormat() : w->OwnHeaderFormat();
        view->SetSel(range.first, range.second);
        view->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        // Taken after the header, so it marks where the message text begins; the objects'
        // positions count from here. EndPos also moves the selection off the header, which
        // ReplaceSel would otherwise overwrite.
        base = EndPos(view);
        view->ReplaceSel(static_cast<const char*>(rtf));
    }
    for (auto& o : s->objs) {
        if (o->msgGuid != msgGuid) continue;
        // Turns the position from message-relative to view-relative: with base 240 an object at 7
        // goes to 247. The record itself changes, so BuildObjList has to run before this, or the
        // list it builds would carry view positions.
        o->cp = static_cast<int>(base) + o->cp;
        auto shown = std::make_unique<tagCHAT_OBJ>(*o);
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        shown->holder = InsertPicture(w, o->sysflag == 1 ? EmoticonPicture(o->sysid) : o->path, o->cp, o->sysflag,
                                      o->sysid);
        // The shown copy carries the holder id and outlives s->objs, which the next collection
        // clears.
        s->shownObjs.push_back(std::move(shown));
    }
    PostScroll(w);
}

// Each output pointer may be null when the caller does not need that part. Nothing is written when
// the body does not parse, and records are appended to whatever the lists already hold.
bool PalaverService::ParseReceivedBody(const char* body, RecordList<tagCHAT_IMG>* imgs,
                                       RecordList<tagCHAT_OBJ>* objs, std::string* rtf) {
    BodyDoc doc;
    if (!body || !ParseBodyDocument(body, &doc)) return false;
    if (rtf) *rtf = doc.rtf;
    if (imgs)
        for (const ImgItem& i : doc.imgs) {
            auto img = std::make_unique<tagCHAT_IMG>();
            img->msgGuid = i.ctxGuid;
            img->imgGuid = i.imgGuid;
            img->cp = i.cp;
            imgs->push_back(std::move(img));
        }
    if (objs)
        for (const ObjItem& i : doc.objs) {
            auto obj = std::make_unique<tagCHAT_OBJ>();
            obj->msgGuid = i.ctxGuid;
            obj->objGuid = i.objGuid;
            obj->cp = i.cp;
            obj->path = i.name;
            obj->url = i.url;
            obj->sysflag = i.sysflag;
            obj->sysid = i.sysid;
            objs->push_back(std::move(obj));
        }
    return true;
}

// Reads an object list on its own. Unlike ParseReceivedBody it leaves msgGuid empty, so a caller
// that needs the message's id has to set it.
bool PalaverService::ParseObjList(const char* text, RecordList<tagCHAT_OBJ>* objs) {
    std::vector<ObjItem> items;
    if (!text || !objs || !ParseObjListOf(text, &items)) return false;
    for (const ObjItem& i : items) {
        auto obj = std::make_unique<tagCHAT_OBJ>();
        obj->objGuid = i.objGuid;
        obj->cp = i.cp;
        obj->path = i.name;
        obj->url = i.url;
        obj->sysflag = i.sysflag;
        obj->sysid = i.sysid;
        objs->push_back(std::move(obj));
    }
    return true;
}

// Shows a friend's message: header, text, then a placeholder for each item still to come. Without
// a window it returns before the history is written, so a caller must not expect a record from it
// then. The click value only selects which placeholder picture the objects get.
void PalaverService::ShowReceivedMessage(int friendId, TChatSession* s, const char* body, const char* date,
                                         int click, bool record) {
    if (!s || !body) return;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return;
    if (record) WriteHistory(NewId().c_str(), date ? date : "", 1, friendId, DM_GetSelfID(), body);
    char name[1024] = {};
    DM_GetFriendRealname(name, sizeof name, friendId);
    char header[1200];
    std::snprintf(header, sizeof header, "%s  %s\r\n", name, date ? date : "");
    COleRichEditCtrl* view = w->ViewEdit();
    RecordList<tagCHAT_IMG> imgs;
    RecordList<tagCHAT_OBJ> objs;
    std::string rtf;
    // The result is not needed: if the body does not parse, the text and both lists stay empty and
    // only the header appears.
    ParseReceivedBody(body, &imgs, &objs, &rtf);
    long base = 0;
    {
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        Append(view, "\r\n");
        const auto range = Append(view, header);
        CHARFORMAT2A format = w->FriendHeaderFormat();
        view->SetSel(range.first, range.second);
        view->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        base = EndPos(view);
        // The peer's rich text goes only through the rich edit's reader of the suite's RTF
        // subset: it makes static pictures at most, never live objects, and runs no fields.
        view->ReplaceSel(rtf.c_str());
    }
    // Each placeholder goes to its position in the sender's input, which counted every object and
    // picture before it: placed in the order of their positions, they all land where they were
    // (all pictures before all objects would push a picture behind the objects before it).
    RecordList<tagCHAT_IMG> imgsLeft;
    RecordList<tagCHAT_OBJ> objsLeft;
    // Splicing moves the records instead of copying them. The original lists are emptied here and
    // filled again below, in the order in which the items are placed.
    imgsLeft.splice(imgsLeft.end(), imgs);
    objsLeft.splice(objsLeft.end(), objs);
    imgsLeft.sort([](const auto& a, const auto& b) { return a->cp < b->cp; });
    objsLeft.sort([](const auto& a, const auto& b) { return a->cp < b->cp; });
    // Merges the two sorted lists by position. For text "abcd" with objects at 1 and 5 and a
    // picture at 2, the order is object, picture, object: the text grows to a*bcd, a**bcd and
    // a**bc*d, so each position already exists when its turn comes.
    while (!imgsLeft.empty() || !objsLeft.empty()) {
        if (!imgsLeft.empty() && (objsLeft.empty() || imgsLeft.front()->cp <= objsLeft.front()->cp)) {
            // The placeholder methods take lists, so the single item travels in a list of its own
            // and is then moved back.
            RecordList<tagCHAT_IMG> one;
            one.splice(one.end(), imgsLeft, imgsLeft.begin());
            ShowPicturePlaceholders(s, one, static_cast<int>(base));
            imgs.splice(imgs.end(), one);
        } else {
            RecordList<tagCHAT_OBJ> one;
            one.splice(one.end(), objsLeft, objsLeft.begin());
            ShowObjectPlaceholders(s, one, static_cast<int>(base), click);
            objs.splice(objs.end(), one);
        }
    }
    // A picture that arrived before this body takes its placeholder now and waits no longer.
    for (auto it = imgs.begin(); it != imgs.end();) {
        // Must follow the placeholders: ShowReceivedPicture looks for the placeholder just made,
        // and without one it would put the picture back among the early ones.
        auto early = std::find_if(s->earlyImgs.begin(), s->earlyImgs.end(),
                                  [&](const auto& e) { return e.first == (*it)->imgGuid; });
        if (early == s->earlyImgs.end()) {
            ++it;
            continue;
        }
        // Moved out before the erase, which destroys the entry that holds it.
        const std::string rtf = std::move(early->second);
        s->earlyImgs.erase(early);
        ShowReceivedPicture(s, (*it)->imgGuid.c_str(), rtf.c_str());
        it = imgs.erase(it);
    }
    // What is left now counts as on its way. SetChatStatus walks these lists to mark their items
    // as failed when the friend goes away.
    s->receivingObjs.splice(s->receivingObjs.end(), objs);
    s->receivingImgs.splice(s->receivingImgs.end(), imgs);
    PostScroll(w);
}

// Puts the waiting picture into the view for each record and remembers it in shownImgs. That copy
// is separate from the receiving record, so the picture can still be replaced after
// RemoveReceivingPicture has dropped the other.
void PalaverService::ShowPicturePlaceholders(TChatSession* s, RecordList<tagCHAT_IMG>& imgs, int base) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return;
    for (const auto& img : imgs) {
        auto shown = std::make_unique<tagCHAT_IMG>();
        shown->msgGuid = img->msgGuid;
        shown->imgGuid = img->imgGuid;
        shown->base = base;
        shown->compLen = img->compLen;
        shown->orgLen = img->orgLen;
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        // From the message's own position to one in the view. It is right at the moment of
        // insertion; later replacements ask the animator instead.
        shown->cp = PlaceInView(w->ViewEdit(), base, img->cp);
        shown->holder = InsertPicture(w, ReceivingPicture(), shown->cp, 0, 0);
        s->shownImgs.push_back(std::move(shown));
    }
}

// Works as for pictures, except that a built-in emoticon is shown at once from the local skins.
// Other objects get the receiving picture when click is 0 and the clickable one otherwise.
void PalaverService::ShowObjectPlaceholders(TChatSession* s, RecordList<tagCHAT_OBJ>& objs, int base, int click) {
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return;
    for (const auto& obj : objs) {
        auto shown = std::make_unique<tagCHAT_OBJ>(*obj);
        const std::string picture = obj->sysflag == 1 ? EmoticonPicture(obj->sysid)
                                    : click == 0      ? ReceivingPicture()
                                                      : ReceivingClickPicture();
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        shown->cp = PlaceInView(w->ViewEdit(), base, obj->cp);
        shown->holder = InsertPicture(w, picture, shown->cp, obj->sysflag, obj->sysid);
        PLATFORM_TRACE(diag, "ResetOleObjs threadid = %lu, guid = %s", static_cast<unsigned long>(GetCurrentThreadId()),
                       shown->holder.c_str());
        s->shownObjs.push_back(std::move(shown));
    }
}

// Exchanges what stands for an object in the view, at the place where it is now. With a null path
// the old picture is only removed. The result is 1 as soon as the record is found, even if its
// character was no longer in the view.
int PalaverService::ReplaceOleObj(TChatSession* s, const char* path, const char* objGuid) {
    if (!s || !objGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return 0;
    for (auto& shown : s->shownObjs) {
        PLATFORM_TRACE(diag, "ReplaceOleObj obj_guid = %s, guid = %s", shown->objGuid.c_str(), shown->holder.c_str());
        if (shown->objGuid != objGuid) continue;
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        LONG cp = -1;
        if (RemoveShown(w, shown->holder, &cp) && path)
            shown->holder = InsertPicture(w, path, cp, shown->sysflag, shown->sysid);
        PostScroll(w);
        return 1;
    }
    return 0;
}

// Swaps in the failure picture first and returns 0 if the object was never shown. Only then is it
// marked: an object with an address stays not askable even if askable is passed as true.
int PalaverService::ShowObjectFailed(TChatSession* s, const char* objGuid, bool askable) {
    if (!ReplaceOleObj(s, FailurePicture().c_str(), objGuid)) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (auto& shown : s->shownObjs)
        if (shown->objGuid == objGuid) {
            // A leave message's object is fetched again from its address, not asked for.
            shown->askable = askable && shown->url.empty();
            break;
        }
    return 1;
}

// Pictures have no address to fetch from, so askable is stored as given.
int PalaverService::ShowPictureFailed(TChatSession* s, const char* imgGuid, bool askable) {
    if (!ShowPictureAs(s, imgGuid, FailurePicture())) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (auto& shown : s->shownImgs)
        if (shown->imgGuid == imgGuid) {
            shown->askable = askable;
            break;
        }
    return 1;
}

int PalaverService::ShowPictureAs(TChatSession* s, const char* imgGuid, const std::string& picture) {
    if (!s || !imgGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return 0;
    for (auto& shown : s->shownImgs) {
        if (shown->imgGuid != imgGuid) continue;
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        LONG cp = -1;
        if (RemoveShown(w, shown->holder, &cp)) shown->holder = InsertPicture(w, picture, cp, 0, 0);
        PostScroll(w);
        return 1;
    }
    return 0;
}

// Replaces the placeholder with the picture itself and returns 1. If no placeholder has this id
// yet, the data is kept for ShowReceivedMessage and the result is 0.
int PalaverService::ShowReceivedPicture(TChatSession* s, const char* imgGuid, const char* pictRtf) {
    if (!s || !imgGuid || !pictRtf) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return 0;
    for (auto& shown : s->shownImgs) {
        if (shown->imgGuid != imgGuid) continue;
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        LONG cp = -1;
        if (RemoveShown(w, shown->holder, &cp)) {
            // The placeholder is gone, so the caret is set where it stood. The bare picture group
            // is wrapped into a small RTF document, because the control would insert it as plain
            // text otherwise.
            w->ViewEdit()->SetSel(cp, cp);
            // Read by the RTF subset reader: a picture becomes a static picture, nothing more.
            w->ViewEdit()->ReplaceSel((std::string("{\\rtf1") + pictRtf + "}").c_str());
            // A static picture is no object of the animator. With the id empty, RemoveShown
            // refuses it, so a second arrival of the same picture changes nothing in the view.
            shown->holder.clear();
        }
        PostScroll(w);
        return 1;
    }
    // Its body has not shown yet: kept for the placeholder that body brings. A body that never
    // comes leaves only the last few.
    constexpr size_t kEarlyKept = 16;
    s->earlyImgs.emplace_back(imgGuid, pictRtf);
    // The oldest entry goes first: when a 17th picture is kept, the first of them is dropped.
    if (s->earlyImgs.size() > kEarlyKept) s->earlyImgs.pop_front();
    return 0;
}

// Finds the clicked object by its holder id, not by its object id, and puts the record's file in
// its place. Both the shown record and the caller's get the new id, so the next click matches
// again.
int PalaverService::ReplaceClickedObject(tagCHAT_OBJ* record, TChatSession* s) {
    if (!record || !s) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->ViewEdit()) return 0;
    for (auto& shown : s->shownObjs) {
        // Items without an id are passed over, since an empty one would match any record that has
        // none either.
        if (shown->holder != record->holder || shown->holder.empty()) continue;
        std::lock_guard<std::recursive_mutex> vg(w->ViewLock());
        LONG cp = -1;
        if (!RemoveShown(w, shown->holder, &cp)) return 0;
        shown->holder = InsertPicture(w, record->path, cp, record->sysflag, record->sysid);
        record->holder = shown->holder;
        return 1;
    }
    return 0;
}

// Takes the picture off the waiting list only; its placeholder in the view stays. The loop ends
// with the erase, as the iterator is no longer valid after it.
int PalaverService::RemoveReceivingPicture(TChatSession* s, const char* imgGuid) {
    if (!s || !imgGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (auto it = s->receivingImgs.begin(); it != s->receivingImgs.end(); ++it)
        if ((*it)->imgGuid == imgGuid) {
            s->receivingImgs.erase(it);
            return 1;
        }
    return 0;
}

int PalaverService::RemoveReceivingObject(TChatSession* s, const char* objGuid) {
    if (!s || !objGuid) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    for (auto it = s->receivingObjs.begin(); it != s->receivingObjs.end(); ++it)
        if ((*it)->objGuid == objGuid) {
            s->receivingObjs.erase(it);
            return 1;
        }
    return 0;
}

// Removes the animator's objects from the input box and leaves other embedded pictures where they
// are.
int PalaverService::RemoveAnimatorObjects(TChatSession* s) {
    if (!s) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->InputEdit() || !w->Animator()) return 0;
    auto objects = InputObjects(w->InputEdit());
    int removed = 0;
    // Goes from the last object to the first, because each removal shifts what follows. With
    // objects at 2 and 5, removing 5 first leaves 2 valid, while removing 2 first would move the
    // other to 4.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        // Called without output buffers, purely to learn whether the animator knows the object.
        if (w->Animator()->GetObjectInfo(it->first.Get(), nullptr, 0, nullptr, nullptr) != S_OK) continue;
        w->InputEdit()->SetSel(it->second, it->second + 1);
        w->InputEdit()->ReplaceSel("");
        ++removed;
    }
    return removed;
}

// Like RemoveAnimatorObjects, but takes out every object InputObjects lists, also walking
// backwards so that the remaining positions hold.
int PalaverService::RemoveAllObjects(TChatSession* s) {
    if (!s) return 0;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    IChatWindow* w = s->window;
    if (!w || !w->InputEdit()) return 0;
    auto objects = InputObjects(w->InputEdit());
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        w->InputEdit()->SetSel(it->second, it->second + 1);
        w->InputEdit()->ReplaceSel("");
    }
    return static_cast<int>(objects.size());
}

// Selects the whole input and deletes it, and forgets s->cameBack with it. The collected lists in
// the session stay, so a message gathered before this call can still be sent.
void PalaverService::ClearInput(TChatSession* s) {
    if (!s) return;
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (!s->window || !s->window->InputEdit()) return;
    COleRichEditCtrl* input = s->window->InputEdit();
    input->SetFocus();
    input->SetSel(0, -1);
    input->Clear();
    s->cameBack.clear();
}

}  // namespace palaver
