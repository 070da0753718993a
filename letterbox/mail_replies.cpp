// What the client does with each answer: the tables it fills, the step it hands to the worker
// and the result it reports.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "letterbox/mail_requests_internal.h"
#include "letterbox/mail_service.h"

namespace letterbox {

namespace {

using corekit::CMarkup;

// Converts to the code page of the records. The text goes in and comes out as a C string, so it
// ends at the first NUL.
std::string FromUtf8(const std::string& text) {
    if (text.empty()) return text;
    CString out;
    TUtf82Str(out, text.c_str());
    return out.GetString();
}

// What one answer may make the client hold. A listed message is kept by the size of its texts,
// but GetMsgList hands each out as a 33 KB record: unbounded, a 4 MB answer of empty messages
// would be gigabytes there. A document with more elements and attributes ('<' and '=') than
// the service's answers ever have is no answer (the parser's tree costs 40 to 64 bytes for
// each); a list keeps at most the records kMaxListBytes holds (an address page also at most the
// page asked for).
constexpr size_t kMaxNodes = 200000;
constexpr size_t kMaxListBytes = 8u << 20;
// The division rounds down. With 4-byte ints a MAIL_MSG takes 33304 bytes, so 8388608 / 33304
// allows 251 messages; a MAIL_GROUP takes 260 bytes, which allows 32263 groups.
template <typename Record>
constexpr size_t ListCap() {
    return kMaxListBytes / sizeof(Record);
}

// The reply as a document positioned on its root; false when it is none.
bool ReadDoc(CMarkup& doc, const std::string& text) {
    if (text.empty()) return false;
    // Counted on the raw text, before SetDoc, so an oversized answer is turned away without its
    // tree being built. An element such as <a x="1"></a> counts three: two '<' and one '='.
    const auto nodes = std::count_if(text.begin(), text.end(), [](char c) { return c == '<' || c == '='; });
    if (static_cast<size_t>(nodes) > kMaxNodes) return false;
    if (!doc.SetDoc(text.c_str())) return false;
    // The position goes back before the root and then onto it, so that the child searches below
    // look among the root's children.
    doc.ResetPos();
    return doc.FindElem();
}

// The next child of that name after the last one found; its text, or nullopt-like false.
bool Child(CMarkup& doc, const char* name, std::string* text = nullptr) {
    // The search only goes forward, so callers must ask for elements in the order the answer has
    // them. When nothing is found, *text keeps its old value; callers that reuse one string have
    // to test the result before reading it.
    if (!doc.FindChildElem(name)) return false;
    if (text) *text = doc.GetChildData().GetString();
    return true;
}

// For elements whose place is not fixed, or that an earlier search has already passed.
bool ChildFromFirst(CMarkup& doc, const char* name, std::string* text = nullptr) {
    doc.ResetChildPos();
    return Child(doc, name, text);
}

// Stops at the first character that is no digit: "57;1200" gives 57, and text that does not start
// with a number gives 0. The replies of the form "number;rest" rely on this.
int Int(const std::string& text) { return std::atoi(text.c_str()); }

std::string Attr(CMarkup& doc, const char* name) { return doc.GetChildAttrib(name).GetString(); }

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A delivery answer: `status` and then the number element (data or id), -1 when missing or not
// a success.
int StatusNumber(CMarkup& doc, bool isDoc, const char* numberName, bool acceptAddrExist, bool* success = nullptr) {
    // The status has to stand before the number, as both are found by forward search. The -1 alone
    // does not tell a refusal from an accepted answer without a number; the success flag does.
    std::string status, number;
    bool ok = false;
    if (isDoc && Child(doc, "status", &status))
        ok = Same(status, "success") || (acceptAddrExist && Same(status, "addr_exist"));
    if (success) *success = ok;
    if (!ok) return -1;
    return Child(doc, numberName, &number) ? Int(number) : -1;
}

void ReadContact(CMarkup& doc, MAIL_CONTACT& c) {
    // Clears the bytes behind each text as well as the fields, so nothing of an earlier record
    // stays in a reused one.
    std::memset(&c, 0, sizeof(c));
    c.addrId = Int(Attr(doc, "addr_id"));
    SetField(c.email, Attr(doc, "eaddr").c_str());
    SetField(c.name, Attr(doc, "rname").c_str());
    SetField(c.sex, Attr(doc, "rsex").c_str());
    SetField(c.phone, Attr(doc, "phone").c_str());
    SetField(c.lmrNum, Attr(doc, "lmrnum").c_str());
    SetField(c.imNum, Attr(doc, "qqnum").c_str());
    SetField(c.postAddr, Attr(doc, "postaddr").c_str());
    SetField(c.desc, Attr(doc, "adesc").c_str());
}

}  // namespace

// Handles one finished request: its kind selects the case, and arg is the id that most cases hand
// on or report. A case usually ends by reporting a result or by posting the next step of a chain,
// which defers the report to a later answer. Cases that take stateLock_ release it before they
// report or post, so this method never holds the tables during either.
void TEmailService::OnReply(const MailRequest& request, bool ok, const std::string& raw) {
    const int kind = request.kind;
    const int arg = request.arg;
    // A kind without a spec counts as not being a delivery request, so its text is left
    // unconverted.
    const detail::RequestSpec* spec = detail::FindRequest(kind);
    const bool delivery = spec && spec->party == detail::kDelivery;
    // The product's server answers the custom groups and their contacts in UTF-8, to either
    // mail client.
    const bool utf8 = delivery || kind == 18 || kind == 19;
    // Converted before parsing, because SetField cuts at character boundaries of code page 936 and
    // would misjudge UTF-8 bytes.
    const std::string text = utf8 ? FromUtf8(raw) : raw;
    CMarkup doc;
    // Already includes ok, so the cases that test isDoc alone also exclude failed downloads.
    const bool isDoc = ok && ReadDoc(doc, text);
    // Only telling for plain answers: a document starts with '<' and therefore gives 0.
    const int number = Int(text);

    switch (kind) {
    case 0: {
        // Reported as 1 when a document was read and -1 for a plain number below 1. Anything else
        // gives 0, a failed download included.
        int value = 0;
        if (ok && isDoc) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            std::string v;
            // An element the answer lacks leaves its account field as it was; the later three are
            // searched from the first one onward.
            if (ChildFromFirst(doc, "mailusername", &v)) SetField(account_.userName, v.c_str());
            if (Child(doc, "mailpwd", &v)) SetField(account_.password, v.c_str());
            if (Child(doc, "senderdomain", &v)) SetField(account_.senderDomain, v.c_str());
            if (Child(doc, "senderaddr", &v)) SetField(account_.senderAddr, v.c_str());
            value = 1;
        } else if (ok) {
            value = number < 1 ? -1 : 0;
        }
        Report(MSR_USER_INFO, value);
        break;
    }
    case 3: {
        // A failed download is no page: an empty list would be read as a folder without mails,
        // and the list kept is the last page the client had.
        int value = -1;
        if (ok && isDoc) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // The old list is cleared only once the new one is found. A document without it keeps
            // the stored tasks, and their count is what gets reported.
            if (Child(doc, "tasklist")) {
                taskList_.clear();
                // Makes the taskinfo elements the children that Child searches; OutOfElem below
                // goes back up a level.
                doc.IntoElem();
                // The size is tested first, so at the cap the loop stops before another element is
                // read. Tasks beyond it are dropped without a sign in the result.
                while (taskList_.size() < ListCap<MAIL_TASK>() && Child(doc, "taskinfo")) {
                    MAIL_TASK t = {};
                    t.taskId = Int(Attr(doc, "taskid"));
                    t.eid = Int(Attr(doc, "eid"));
                    SetField(t.tplName, Attr(doc, "tpl_name").c_str());
                    t.cateId = Int(Attr(doc, "cid"));
                    SetField(t.cateName, Attr(doc, "cname").c_str());
                    t.sendTime = Int(Attr(doc, "send_time"));
                    t.endTime = Int(Attr(doc, "time_end"));
                    t.sendStatus = Int(Attr(doc, "send_status"));
                    taskList_.push_back(t);
                }
                doc.OutOfElem();
            }
            value = static_cast<int>(taskList_.size());
        } else if (ok) {
            value = number < 1 ? -1 : 0;
        }
        Report(MSR_TASK_LIST, value);
        break;
    }
    case 4: {
        // Only an answer about this task changes the stored status: a failed download or an
        // answer about another task says nothing about it.
        bool post = false;
        // Filled under the lock and used after it, so the step can be posted without touching the
        // table again.
        int eid = 0;
        std::string v;
        if (isDoc && Child(doc, "task")) {
            doc.IntoElem();
            if (Child(doc, "id", &v) && Int(v) == arg) {
                // A matching task without a status element is stored as -1, which counts as a
                // change like any other value.
                const int status = Child(doc, "send_status", &v) ? Int(v) : -1;
                std::lock_guard<std::recursive_mutex> g(stateLock_);
                // An existing entry is left alone. A new one starts with status 0, so a first
                // answer of 0 is no change and posts nothing, while a first answer of 2 does.
                auto [it, added] = taskStatus_.try_emplace(arg, MAIL_TASK{});
                if (added) {
                    it->second.taskId = arg;
                    // The mail's id is not read from this answer; it comes from the last task list
                    // and stays 0 when the task is not in it.
                    for (const MAIL_TASK& t : taskList_)
                        if (t.taskId == arg) it->second.eid = t.eid;
                }
                if (it->second.sendStatus != status) {
                    it->second.sendStatus = status;
                    post = true;
                    eid = it->second.eid;
                }
            }
            doc.OutOfElem();
        }
        if (post) PostStep(MSW_REPORT_TASK_STATUS, static_cast<WPARAM>(arg), eid);
        // Goes out whatever the answer was and carries the task id, not the status; the status has
        // to be looked up.
        Report(MSR_TASK_STATUS, arg);
        break;
    }
    case 5: {
        if (isDoc) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // Creates the entry on first use. Elements missing from a later answer leave the
            // earlier counts in place.
            MAIL_STATS& s = stats_[arg];
            std::string v;
            if (ChildFromFirst(doc, "task_id", &v)) s.taskId = Int(v);
            if (Child(doc, "send_count", &v)) s.sendCount = Int(v);
            if (Child(doc, "real_send", &v)) s.realSend = Int(v);
            if (Child(doc, "error_send", &v)) s.errorSend = Int(v);
            if (Child(doc, "click_unique", &v)) s.clickUnique = Int(v);
            if (Child(doc, "open_unique", &v)) s.openUnique = Int(v);
        }
        Report(MSR_TASK_STATS, arg);
        break;
    }
    case 6:
        Report(MSR_TEMPLATE_ADDED, StatusNumber(doc, isDoc, "data", false));
        break;
    case 15:
        Report(MSR_TASK_ADDED, StatusNumber(doc, isDoc, "id", false));
        break;
    case 26: {
        const int value = StatusNumber(doc, isDoc, "data", false);
        if (value > 0) {
            {
                std::lock_guard<std::recursive_mutex> g(stateLock_);
                // Stored before the step is posted, because kind 27 later puts pendingGroup_ into
                // the group list and needs the id there. Success is therefore not reported here
                // but at the end of that chain.
                pendingGroup_.id = value;
            }
            PostStep(MSW_RECORD_GROUP, static_cast<WPARAM>(-1), value);
        } else {
            Report(MSR_GROUP_ADDED, value);
        }
        break;
    }
    // Looks up the category that belongs to the class in arg. 0 means there is none yet and has
    // one created; a category that is found goes straight on to the mark, with the same class and
    // category pair that kind 9 takes from sync_.
    case 7:
        // A failed lookup ends the synchronisation: going on with category -1 would upload the
        // group's addresses against no category.
        if (!ok)
            Report(MSR_GROUP_SYNCED, -1);
        else if (number == 0)
            PostStep(MSW_CREATE_CATEGORY, static_cast<WPARAM>(arg), 0);
        else
            PostStep(MSW_REQUEST_MARK, static_cast<WPARAM>(arg), number);
        break;
    case 8: {
        // A positive number is the new category's id, which still has to be recorded for the
        // class; the synchronisation goes on from there.
        const int value = StatusNumber(doc, isDoc, "data", false);
        if (value > 0)
            PostStep(MSW_RECORD_CATEGORY, static_cast<WPARAM>(arg), value);
        else
            Report(MSR_GROUP_SYNCED, value);
        break;
    }
    case 9: {
        const int value = ok ? number : -1;
        if (value > 0) {
            // The answer only says whether the recording worked, so both ids come from the
            // synchronisation's state, copied out under the lock.
            int classId, cateId;
            {
                std::lock_guard<std::recursive_mutex> g(stateLock_);
                classId = sync_.classId;
                cateId = sync_.cateId;
            }
            PostStep(MSW_REQUEST_MARK, static_cast<WPARAM>(classId), cateId);
        } else {
            Report(MSR_GROUP_SYNCED, value);
        }
        break;
    }
    case 10: {
        if (!ok) {
            Report(MSR_GROUP_SYNCED, -1);
            break;
        }
        // Tells an error code from a mark by length: "-1" has two characters and ends the chain,
        // while longer text is taken as a mark even if it starts with a minus. An empty text gives
        // 0 and passes as an empty mark.
        if (text.size() <= 2 && number < 0) {
            Report(MSR_GROUP_SYNCED, number);
            break;
        }
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // Kept for kind 11, which compares it with the mark in the address page. The pending
            // addresses are emptied with it, so leftovers of an earlier run are not uploaded into
            // this category.
            SetField(sync_.prevMark, text.c_str());
            pendingAddrs_.clear();
        }
        PostStep(MSW_NEXT_ADDR_PAGE, 0, 0);
        break;
    }
    case 11: {
        if (!ok) {
            Report(MSR_GROUP_SYNCED, -1);
            break;
        }
        if (!isDoc) {
            if (number < 0)
                Report(MSR_GROUP_SYNCED, number);
            else
                EndChain(kSyncChain);  // nothing to report: the chain just ends
            break;
        }
        std::string mark, v;
        int cateId, pageSize, count = 0;
        bool unchanged = false, more = false;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            cateId = sync_.cateId;
            pageSize = sync_.pageSize;
            // The same mark as last time means no address has changed, and the page is skipped. A
            // different one is only remembered as newMark for now; a missing one counts as
            // changed.
            if (ChildFromFirst(doc, "maxregdt", &mark)) {
                if (Same(mark, sync_.prevMark))
                    unchanged = true;
                else
                    SetField(sync_.newMark, mark.c_str());
            }
            if (!unchanged) {
                // Searched from the first child, as the mark may stand on either side of the list.
                if (ChildFromFirst(doc, "email")) {
                    doc.IntoElem();
                    // A page holds at most the page size asked for.
                    for (int taken = 0; taken < pageSize && Child(doc, "info"); ++taken) {
                        MAIL_ADDR a = {};
                        SetField(a.email, Attr(doc, "addr").c_str());
                        SetField(a.name, Attr(doc, "name").c_str());
                        pendingAddrs_.push_back(a);
                    }
                    doc.OutOfElem();
                }
                // A full page means there may be more. With a page size of 50, a count of 50 asks
                // for another page and a count of 20 goes on to the upload. The offset is bounded
                // besides the list, because a service that claims full pages but sends no entries
                // would never make the list grow.
                if (ChildFromFirst(doc, "number", &v)) count = Int(v);
                // A service that calls every page full would be asked for pages without end:
                // past what a list may hold the addresses so far are uploaded.
                more = count == pageSize && pendingAddrs_.size() < ListCap<MAIL_ADDR>() &&
                       static_cast<size_t>(sync_.offset) < ListCap<MAIL_ADDR>();
                // Advanced under the lock and before the step is posted, so the next request
                // starts behind this page.
                if (more) sync_.offset += pageSize;
            }
        }
        // Unchanged addresses end the chain with the category id, the same result as a completed
        // upload.
        if (unchanged)
            Report(MSR_GROUP_SYNCED, cateId);
        else if (more)
            PostStep(MSW_NEXT_ADDR_PAGE, 0, 0);
        else
            PostStep(MSW_UPLOAD_ADDRS, static_cast<WPARAM>(cateId), 0);
        break;
    }
    case 12: {
        std::string status;
        if (isDoc && Child(doc, "status", &status) && Same(status, "result")) {
            bool more;
            {
                std::lock_guard<std::recursive_mutex> g(stateLock_);
                // At most ten addresses leave the front for each accepted answer: 25 pending
                // become 15, then 5, then none. A refused upload removes nothing. The mark is
                // stored only after the last batch; stored earlier, it could make a later run take
                // addresses never uploaded for unchanged.
                for (int i = 0; i < 10 && !pendingAddrs_.empty(); ++i) pendingAddrs_.pop_front();
                more = !pendingAddrs_.empty();
            }
            if (more)
                PostStep(MSW_UPLOAD_ADDRS, static_cast<WPARAM>(arg), 0);
            else
                PostStep(MSW_STORE_MARK, 0, 0);
        } else {
            Report(MSR_GROUP_SYNCED, -1);
        }
        break;
    }
    case 13: {
        // The answer is not looked at: the addresses are uploaded by now, so the category is
        // reported even when this last request failed.
        int cateId;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            cateId = sync_.cateId;
        }
        Report(MSR_GROUP_SYNCED, cateId);
        break;
    }
    case 14: {
        // The answer is the mail's id, optionally followed by ';' and the update time: "57;1200"
        // stores the pending mail under 57 with updated set to 1200.
        const int value = ok ? number : -1;
        if (value > 0) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // An answer with the eid alone still keeps what was saved under that eid.
            if (pendingMail_) {
                pendingMail_->eid = value;
                const size_t semi = text.find(';');
                if (semi != std::string::npos) pendingMail_->updated = Int(text.substr(semi + 1));
                mails_[value] = StoredMail(*pendingMail_);
            }
        }
        Report(MSR_MAIL_SAVED, value);
        break;
    }
    case 16:
        // The answer only confirms; the id reported is the one the request was made with.
        Report(MSR_MAIL_SENT, ok && number > 0 ? arg : -1);
        break;
    case 17: {
        int value = -1;
        if (ok && isDoc) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // From here on a document without a message list reports 0 and leaves the stored list
            // as it was, unlike the -1 of a failed download.
            value = 0;
            if (Child(doc, "msglist")) {
                mailList_.clear();
                doc.IntoElem();
                // One record read at a time; list and table keep each by its real size.
                auto m = std::make_unique<MAIL_MSG>();
                while (mailList_.size() < ListCap<MAIL_MSG>() && Child(doc, "msg")) {
                    doc.IntoElem();
                    // The record is reused for each message, so without this a missing element
                    // would show the previous message's value.
                    std::memset(m.get(), 0, sizeof(MAIL_MSG));
                    std::string v;
                    if (Child(doc, "id", &v)) m->eid = Int(v);
                    if (Child(doc, "cid", &v)) m->cateId = Int(v);
                    if (Child(doc, "cname", &v)) SetField(m->cateName, v.c_str());
                    if (Child(doc, "title", &v)) SetField(m->title, v.c_str());
                    if (Child(doc, "content", &v)) SetField(m->content, v.c_str());
                    if (Child(doc, "createdt", &v)) m->created = Int(v);
                    if (Child(doc, "status", &v)) m->status = Int(v);
                    if (Child(doc, "updatedt", &v)) m->updated = Int(v);
                    if (Child(doc, "taskid", &v)) m->taskId = Int(v);
                    doc.OutOfElem();
                    mailList_.emplace_back(*m);
                    // The table by id gathers messages from all answers, while mailList_ holds
                    // only the latest one. A message already known under this id is replaced.
                    mails_[m->eid] = mailList_.back();
                }
                doc.OutOfElem();
                value = static_cast<int>(mailList_.size());
            }
        } else if (ok) {
            value = number;
        }
        Report(MSR_MAIL_LIST, value);
        break;
    }
    case 18: {
        int value = -1;
        if (ok && isDoc) {
            // Built locally without the lock and handed over whole. Unlike the task list, a
            // document without the list element replaces the stored groups with an empty list.
            std::list<MAIL_GROUP> groups;
            if (Child(doc, "ueaglist")) {
                doc.IntoElem();
                while (groups.size() < ListCap<MAIL_GROUP>() && Child(doc, "ueag")) {
                    MAIL_GROUP g = {};
                    g.id = Int(Attr(doc, "cid"));
                    SetField(g.name, Attr(doc, "cname").c_str());
                    groups.push_back(g);
                }
                doc.OutOfElem();
            }
            value = ReplaceGroupList(std::move(groups));
        } else if (ok) {
            value = number;
        }
        Report(MSR_GROUP_LIST, value);
        break;
    }
    case 19:
    case 32: {
        int value = -1;
        if (ok && isDoc) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // The page is emptied for every document, even one without a contact list. contacts_
            // is not, so contacts of earlier pages can still be found by id.
            contactPage_.clear();
            if (Child(doc, "ueailist")) {
                doc.IntoElem();
                while (contactPage_.size() < ListCap<MAIL_CONTACT>() && Child(doc, "ueai")) {
                    MAIL_CONTACT c;
                    ReadContact(doc, c);
                    contactPage_.push_back(c);
                    contacts_[c.addrId] = c;
                }
                doc.OutOfElem();
            }
            value = arg;
        } else if (ok) {
            value = number;
        }
        Report(kind == 19 ? MSR_ADDR_PAGE : MSR_GROUP_CONTACTS, value);
        break;
    }
    case 20: {
        int value;
        if (isDoc) {
            bool success = false;
            // With acceptAddrExist set, an address already in the pool also counts as success, and
            // its existing id is used.
            value = StatusNumber(doc, true, "id", revision_.acceptAddrExist, &success);
            std::string status;
            // StatusNumber has moved past the status, so it is read again from the first child.
            // Only "success" means a new pool entry; "addr_exist" is a success that created
            // nothing.
            const bool created = success && ChildFromFirst(doc, "status", &status) && Same(status, "success");
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            pendingCreated_ = created;
            if (success && value > 0) {
                pendingContact_.addrId = value;
                contacts_[value] = pendingContact_;
            }
        } else {
            value = ok ? number : -1;
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            // A plain answer cannot say that the address existed before, so it is treated as
            // created. Kind 21 reads this flag.
            pendingCreated_ = true;
        }
        if (value > 0)
            PostStep(MSW_APPEND_CONTACT, static_cast<WPARAM>(arg), 0);
        else
            Report(MSR_CONTACT_ADDED, value);
        break;
    }
    case 21: {
        // Three outcomes: the id from the request when the contact was appended, 0 when the server
        // refused it, -1 when the download failed.
        const int value = !ok ? -1 : number > 0 ? arg : 0;
        Report(MSR_CONTACT_ADDED, value);
        // Only an address this addition put into the pool is taken out again: one the pool
        // already had ("addr_exist") belongs to the contacts that use it.
        bool created = false;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            created = pendingCreated_;
        }
        // The refusal is already reported at this point. The 0 marks this pool delete as an undo,
        // where kind 22 passes 1 for a deletion that was asked for.
        if (revision_.undoRefusedContact && value <= 0 && created)
            PostStep(MSW_POOL_DELETE, static_cast<WPARAM>(arg), 0);
        break;
    }
    case 22: {
        // The product's server goes first and the pool only after it agreed, so a refused deletion
        // leaves the pool entry in place. Success is reported once the pool has answered.
        const int value = ok ? number : -1;
        if (value > 0)
            PostStep(MSW_POOL_DELETE, static_cast<WPARAM>(arg), 1);
        else
            Report(MSR_CONTACT_DELETED, value);
        break;
    }
    case 23:
    case 25: {
        std::string status;
        const int value = isDoc && Child(doc, "status", &status) && Same(status, "success") ? arg : -1;
        if (kind == 25)
            Report(MSR_CONTACT_UPDATED, value);
        else if (!revision_.undoRefusedContact || std::atoi(request.text) != 0)
            Report(MSR_CONTACT_DELETED, value);
        break;
    }
    case 24: {
        const int value = ok ? number : -1;
        if (value > 0) {
            {
                std::lock_guard<std::recursive_mutex> g(stateLock_);
                // The table takes the new data as soon as the first server accepts it, without
                // waiting for the pool's answer, which decides the reported result.
                contacts_[pendingContact_.addrId] = pendingContact_;
            }
            PostStep(MSW_POOL_EDIT, static_cast<WPARAM>(arg), 0);
        } else {
            Report(MSR_CONTACT_UPDATED, value);
        }
        break;
    }
    case 27: {
        const int value = ok && number > 0 ? arg : -1;
        std::list<MAIL_GROUP> groups;
        bool known = false;
        {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            groups = groups_;
            // A group already listed under the new id is not added twice. After a refusal value is
            // -1, so a list of ordinary ids has no match and the pending group is added.
            for (const MAIL_GROUP& each : groups) known = known || each.id == value;
            // The delivery category exists even when the product's server refused it.
            if (!known) groups.push_back(pendingGroup_);
        }
        // Works on a copy, so the lock is free again when the whole list is replaced.
        if (!known) ReplaceGroupList(std::move(groups));
        Report(MSR_GROUP_ADDED, value);
        break;
    }
    case 28:
        // The category is deleted only after the product's server agreed. An id of 0 or below
        // posts no step and is reported back unchanged.
        if (ok && number > 0 && arg > 0)
            PostStep(MSW_DELETE_CATEGORY, static_cast<WPARAM>(arg), 0);
        else
            Report(MSR_GROUP_DELETED, arg <= 0 ? arg : -1);
        break;
    case 29: {
        std::string status;
        int value = -1;
        if (isDoc && Child(doc, "status", &status)) {
            // Any status at all reports the group's id, but only "success" takes the group out of
            // the list. An answer without a status gives -1.
            value = arg;
            if (Same(status, "success")) {
                std::list<MAIL_GROUP> groups;
                bool found = false;
                {
                    std::lock_guard<std::recursive_mutex> g(stateLock_);
                    groups = groups_;
                    for (auto it = groups.begin(); it != groups.end(); ++it)
                        if (it->id == arg) {
                            groups.erase(it);
                            found = true;
                            break;
                        }
                }
                // Skipped when the group was not listed, as the list would be replaced by an
                // identical one.
                if (found) ReplaceGroupList(std::move(groups));
            }
        }
        Report(MSR_GROUP_DELETED, value);
        break;
    }
    case 31: {
        // Covers all ways to fail: an id of 0 or below comes back as it is, and a valid id becomes
        // -1 unless the block below succeeds.
        int value = arg <= 0 ? arg : -1;
        if (ok && number > 0 && arg > 0) {
            std::list<MAIL_GROUP> groups;
            {
                std::lock_guard<std::recursive_mutex> g(stateLock_);
                groups = groups_;
                bool found = false;
                for (MAIL_GROUP& each : groups)
                    if (each.id == arg) {
                        // Replaced in place so the group keeps its position in the list; a group
                        // not listed yet goes to the end.
                        each = pendingGroup_;
                        found = true;
                        break;
                    }
                if (!found) groups.push_back(pendingGroup_);
                // Keeps the new name under the group's id, apart from the list.
                renames_[arg] = pendingGroup_.name;
            }
            ReplaceGroupList(std::move(groups));
            // The category's rename is only started here. The result reported below rests on the
            // product's server alone.
            PostStep(MSW_RENAME_CATEGORY, static_cast<WPARAM>(-1), arg);
            value = arg;
        }
        Report(MSR_GROUP_RENAMED, value);
        break;
    }
    case 33: {
        // Two counters in one text: "3;17" stores 3 and 17. Without the ';' both keep their former
        // values.
        const size_t semi = text.find(';');
        if (ok && semi != std::string::npos) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            mailCounters_[0] = number;
            mailCounters_[1] = Int(text.substr(semi + 1));
        }
        Report(MSR_MAIL_COUNT, ok ? 1 : -1);
        break;
    }
    case 34:
        // An empty or failed answer keeps the content stored earlier. The report carries the id
        // either way, so it does not show whether new content came.
        if (ok && !text.empty()) {
            std::lock_guard<std::recursive_mutex> g(stateLock_);
            taskContents_[arg] = text;
        }
        Report(MSR_TASK_CONTENT, arg);
        break;
    default:  // 30 and 35: the answer is not read
        break;
    }
}

}  // namespace letterbox
