#include "outside/services/mail_service.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "corekit/text_helpers.h"
#include "outside/services/im_server.h"
#include "outside/services/accept_limits.h"
#include "outside/services/http_host.h"
#include "outside/services/im_sign_in_guard.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"

namespace services {

namespace {

constexpr const char* kDeliveryKeys[] = {"url_request_email_task", "url_request_email_track",
                                         "url_request_email_addtpl", "url_request_email_addcate"};

// Statements with bound parameters only: every value comes from a request.
class Sql {
public:
    explicit Sql(Server& server) : guard_(server.StateMutex()), db_(server.State()) {}
    template <typename OnRow>
    bool Each(const char* sql, const std::vector<std::string>& params, OnRow onRow) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                              SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }
    bool Run(const char* sql, const std::vector<std::string>& params = {}) {
        return Each(sql, params, [](sqlite3_stmt*) {});
    }
    // The first column of the first row, `fallback` without one.
    std::string One(const char* sql, const std::vector<std::string>& params, const std::string& fallback = "") {
        std::string value = fallback;
        bool seen = false;
        Each(sql, params, [&](sqlite3_stmt* s) {
            if (!seen) value = Text(s, 0);
            seen = true;
        });
        return value;
    }
    long long LastId() const { return sqlite3_last_insert_rowid(db_); }
    int Changes() const { return sqlite3_changes(db_); }
    long long TotalChanges() const { return sqlite3_total_changes64(db_); }
    static std::string Text(sqlite3_stmt* s, int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
    }

private:
    std::lock_guard<std::mutex> guard_;
    sqlite3* db_;
};

std::string Param(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// The values of a form body, decoded (httplib reads only the query into params).
std::multimap<std::string, std::string> Form(const std::string& body) {
    std::multimap<std::string, std::string> out;
    httplib::detail::parse_query_text(body, out);
    return out;
}

std::string FormValue(const std::multimap<std::string, std::string>& form, const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

std::string ToUtf8(const std::string& text) {
    CString out;
    TStr2Utf8(out, text.c_str());
    return out.GetString();
}

std::string FromUtf8(const std::string& text) {
    if (text.empty()) return text;
    CString out;
    TUtf82Str(out, text.c_str());
    return out.GetString();
}

std::string Save(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

void Xml(httplib::Response& res, const pugi::xml_document& doc, bool utf8) {
    res.set_content(Save(doc), utf8 ? "text/xml; charset=utf-8" : "text/xml; charset=gbk");
}

void Text(httplib::Response& res, const std::string& text) { res.set_content(text, "text/plain; charset=gbk"); }

// The product user is the IM user whose sign-in was given the session id, as for the product
// and posting services; 0 for any other text. Asked before the state lock is taken (the IM
// server's lock is never taken under it).
int UserOf(Server& server, const httplib::Request& req) { return server.Im().UserOfSession(Param(req, "sid")); }

std::string Now() { return std::to_string(static_cast<long long>(time(nullptr))); }

using Handler = void (*)(Server&, int uid, const httplib::Request&, httplib::Response&);

// ---- the product's server ------------------------------------------------------------------

// A signed-in user without a delivery account is answered "0" (the client reads it as none).
void UserInfo(Server& server, int uid, const httplib::Request&, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("lmr");
    bool found = false;
    Sql(server).Each("SELECT mailuser, mailpwd, domain, addr FROM mail_accounts WHERE uid = ?", {std::to_string(uid)},
                     [&](sqlite3_stmt* s) {
                         found = true;
                         root.append_child("mailusername").text() = Sql::Text(s, 0).c_str();
                         root.append_child("mailpwd").text() = Sql::Text(s, 1).c_str();
                         root.append_child("senderdomain").text() = Sql::Text(s, 2).c_str();
                         root.append_child("senderaddr").text() = Sql::Text(s, 3).c_str();
                     });
    if (found)
        Xml(res, doc, false);
    else
        Text(res, "0");
}

void TaskList(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("lmr").append_child("tasklist");
    Sql(server).Each(
        "SELECT m.taskid, m.eid, m.title, m.cid, m.cname, COALESCE(t.created, 0), COALESCE(t.ended, 0), "
        "COALESCE(t.status, 0) FROM mail_msgs m LEFT JOIN delivery_tasks t ON t.id = m.taskid "
        "WHERE m.uid = ? AND m.taskid > 0 ORDER BY m.eid DESC LIMIT ? OFFSET ?",
        {std::to_string(uid), Param(req, "c"), Param(req, "b")}, [&](sqlite3_stmt* s) {
            pugi::xml_node t = list.append_child("taskinfo");
            const char* names[] = {"taskid", "eid", "tpl_name", "cid", "cname", "send_time", "time_end", "send_status"};
            for (int i = 0; i < 8; ++i) t.append_attribute(names[i]) = Sql::Text(s, i).c_str();
        });
    Xml(res, doc, false);
}

void CateId(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    const std::string vid = Param(req, "vid");
    Sql sql(server);
    // A custom group picked as recipients comes as its own category.
    if (sql.One("SELECT cid FROM mail_groups WHERE uid = ? AND cid = ?", {std::to_string(uid), vid}) == vid)
        return Text(res, vid);
    Text(res, sql.One("SELECT cid FROM mail_vid_cid WHERE uid = ? AND vid = ?", {std::to_string(uid), vid}, "0"));
}

void MemoryCid(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    const std::string vid = Param(req, "vid"), cid = Param(req, "cid");
    if (std::atoi(cid.c_str()) <= 0) return Text(res, "0");
    Sql sql(server);
    if (vid == "-1") {
        sql.Run("INSERT INTO mail_groups(cid, uid, cname) VALUES(?, ?, ?)", {cid, std::to_string(uid), Param(req, "cname")});
        return Text(res, cid);
    }
    sql.Run("DELETE FROM mail_vid_cid WHERE uid = ? AND vid = ?", {std::to_string(uid), vid});
    sql.Run("INSERT INTO mail_vid_cid(uid, vid, cid) VALUES(?, ?, ?)", {std::to_string(uid), vid, cid});
    Text(res, "1");
}

void RequestMark(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Text(res, Sql(server).One("SELECT mdt FROM mail_marks WHERE uid = ? AND vid = ?",
                              {std::to_string(uid), Param(req, "vid")}, "0"));
}

void UpdateMark(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    sql.Run("DELETE FROM mail_marks WHERE uid = ? AND vid = ?", {std::to_string(uid), Param(req, "vid")});
    sql.Run("INSERT INTO mail_marks(uid, vid, mdt) VALUES(?, ?, ?)", {std::to_string(uid), Param(req, "vid"), Param(req, "mdt")});
    Text(res, "1");
}

// A friend group's new addresses in the order the pages give them, kept between the pages of one
// synchronisation: the client asks page after page by offset, and sorting the whole group again
// for each page made a synchronisation quadratic in the group's size. Any write to the state
// database (the connection's change count) makes it stale.
struct AddrPages {
    std::string vid, mdt;
    long long stamp = -1;
    std::string max;
    std::vector<std::pair<std::string, std::string>> rows;
};

void AddrPage(Server& server, AddrPages& pages, int uid, const httplib::Request& req, httplib::Response& res) {
    const std::string vid = Param(req, "vid"), mdt = Param(req, "mdt");
    Sql sql(server);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("lmr");
    // A custom group's contacts are in the pool already: nothing is new.
    if (sql.One("SELECT cid FROM mail_groups WHERE uid = ? AND cid = ?", {std::to_string(uid), vid}) == vid) {
        root.append_child("maxregdt").text() = mdt.c_str();
        root.append_child("email");
        root.append_child("number").text() = 0;
        return Xml(res, doc, false);
    }
    if (pages.vid != vid || pages.mdt != mdt || pages.stamp != sql.TotalChanges()) {
        // The group's addresses: those added for it, and the IM members of the class (registered
        // in the order of their ids).
        static const std::string kMembers =
            "SELECT addr, name, regdt, rowid AS o FROM mail_class_addrs WHERE vid = ?1 UNION ALL "
            "SELECT email, name, id, 0 FROM im_users WHERE (class_id = ?1 OR subclass_id = ?1) AND email <> ''";
        pages.vid = vid;
        pages.mdt = mdt;
        pages.max = sql.One(("SELECT MAX(regdt) FROM (" + kMembers + ")").c_str(), {vid}, "0");
        if (pages.max.empty()) pages.max = "0";
        pages.rows.clear();
        sql.Each(("SELECT addr, name FROM (" + kMembers + ") WHERE regdt > CAST(?2 AS INTEGER) ORDER BY regdt, o").c_str(),
                 {vid, mdt}, [&](sqlite3_stmt* s) { pages.rows.emplace_back(Sql::Text(s, 0), Sql::Text(s, 1)); });
        pages.stamp = sql.TotalChanges();
    }
    root.append_child("maxregdt").text() = pages.max.c_str();
    pugi::xml_node email = root.append_child("email");
    // strtoll saturates where atoll's result is undefined, and the page is walked by how many
    // were taken, so no offset and count a caller sends can overflow the sum of the two.
    const long long first = std::max(0LL, std::strtoll(Param(req, "b").c_str(), nullptr, 10));
    const long long count = std::max(0LL, std::strtoll(Param(req, "c").c_str(), nullptr, 10));
    int n = 0;
    for (long long i = first; i - first < count && i < static_cast<long long>(pages.rows.size()); ++i, ++n) {
        pugi::xml_node info = email.append_child("info");
        info.append_attribute("addr") = pages.rows[static_cast<size_t>(i)].first.c_str();
        info.append_attribute("name") = pages.rows[static_cast<size_t>(i)].second.c_str();
    }
    root.append_child("number").text() = n;
    Xml(res, doc, false);
}

// The text of an element made of several sections (a "]]>" splits a CDATA section in two).
std::string AllText(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node part : node.children())
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
    return text;
}

void SaveMail(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    // A test holds a mailing at its first step here, to act on the client while it runs.
    const std::shared_ptr<void> inside = server.Controls().PassGate();
    const std::string xml = FormValue(Form(req.body), "body");
    pugi::xml_document mail;
    if (!mail.load_string(xml.c_str())) return Text(res, "0");
    pugi::xml_node root = mail.child("lmr");
    const std::string cid = AllText(root.child("cid")), cname = FromUtf8(AllText(root.child("cname")));
    const std::string title = FromUtf8(AllText(root.child("title"))), content = FromUtf8(AllText(root.child("content")));
    const std::string now = Now();
    Sql sql(server);
    std::string eid = Param(req, "eid");
    if (Param(req, "func") == "update" && std::atoi(eid.c_str()) > 0) {
        sql.Run("UPDATE mail_msgs SET cid = ?, cname = ?, title = ?, content = ?, updatedt = ? WHERE eid = ? AND uid = ?",
                {cid, cname, title, content, now, eid, std::to_string(uid)});
        if (sql.Changes() == 0) return Text(res, "0");
    } else {
        // The client names each new mail with a key of its own and asks again with the same key
        // when an answer did not come (a retry, or the user's second 发送): a mail already stored
        // under it is answered as stored, never stored twice. The whole handler holds the state
        // lock, so two copies of one request handled at once still store one mail.
        const std::string key = Param(req, "key");
        if (!key.empty()) {
            std::string stored;
            sql.Each("SELECT m.eid, m.updatedt FROM mail_save_keys k JOIN mail_msgs m ON m.eid = k.eid "
                     "WHERE k.uid = ? AND k.key = ?",
                     {std::to_string(uid), key}, [&](sqlite3_stmt* s) { stored = Sql::Text(s, 0) + ";" + Sql::Text(s, 1); });
            if (!stored.empty()) return Text(res, stored);
        }
        // The mail and its key land together or not at all, and a row the store refuses is
        // answered 0: the client keeps the mail and asks again under the same key.
        if (!sql.Run("BEGIN IMMEDIATE")) return Text(res, "0");
        bool stored = sql.Run("INSERT INTO mail_msgs(uid, cid, cname, title, content, createdt, updatedt, status, "
                              "taskid) VALUES(?, ?, ?, ?, ?, ?, ?, 0, 0)",
                              {std::to_string(uid), cid, cname, title, content, now, now});
        if (stored) eid = std::to_string(sql.LastId());
        stored = stored && (key.empty() || sql.Run("INSERT OR REPLACE INTO mail_save_keys(uid, key, eid) VALUES(?, ?, ?)",
                                                   {std::to_string(uid), key, eid}));
        if (!(stored && sql.Run("COMMIT"))) {
            sql.Run("ROLLBACK");
            return Text(res, "0");
        }
    }
    Text(res, eid + ";" + now);
}

void UpdateStatus(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    sql.Run("UPDATE mail_msgs SET taskid = ?, status = ? WHERE eid = ? AND uid = ?",
            {Param(req, "taskid"), Param(req, "status"), Param(req, "eid"), std::to_string(uid)});
    Text(res, sql.Changes() > 0 ? Param(req, "eid") : "0");
}

void MsgList(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("lmr").append_child("msglist");
    // The saved mails only (the drafts folder's list and its count): a mailing's mail belongs to
    // its send task and is listed with the tasks.
    Sql(server).Each("SELECT eid, cid, cname, title, content, createdt, status, updatedt, taskid FROM mail_msgs "
                     "WHERE uid = ? AND taskid = 0 ORDER BY eid DESC LIMIT ? OFFSET ?",
                     {std::to_string(uid), Param(req, "c"), Param(req, "b")}, [&](sqlite3_stmt* s) {
                         pugi::xml_node m = list.append_child("msg");
                         const char* names[] = {"id", "cid", "cname", "title", "content", "createdt", "status", "updatedt", "taskid"};
                         for (int i = 0; i < 9; ++i) m.append_child(names[i]).text() = Sql::Text(s, i).c_str();
                     });
    Xml(res, doc, false);
}

void GroupList(Server& server, int uid, const httplib::Request&, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("lmr").append_child("ueaglist");
    Sql(server).Each("SELECT cid, cname FROM mail_groups WHERE uid = ? ORDER BY rowid", {std::to_string(uid)},
                     [&](sqlite3_stmt* s) {
                         pugi::xml_node g = list.append_child("ueag");
                         g.append_attribute("cid") = Sql::Text(s, 0).c_str();
                         g.append_attribute("cname") = ToUtf8(Sql::Text(s, 1)).c_str();
                     });
    Xml(res, doc, true);
}

void ContactRows(Sql& sql, pugi::xml_node list, const char* query, const std::vector<std::string>& params, bool utf8) {
    sql.Each(query, params, [&](sqlite3_stmt* s) {
        pugi::xml_node c = list.append_child("ueai");
        const char* names[] = {"addr_id", "eaddr", "rname", "rsex", "phone", "lmrnum", "qqnum", "postaddr", "adesc"};
        for (int i = 0; i < 9; ++i) {
            const std::string v = Sql::Text(s, i);
            c.append_attribute(names[i]) = (utf8 ? ToUtf8(v) : v).c_str();
        }
    });
}

void AddrInfo(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("lmr").append_child("ueailist");
    Sql sql(server);
    ContactRows(sql, list,
                "SELECT addr_id, eaddr, rname, rsex, phone, lmrnum, qqnum, postaddr, adesc FROM mail_contacts "
                "WHERE uid = ? AND cid = ? ORDER BY rowid LIMIT ? OFFSET ?",
                {std::to_string(uid), Param(req, "cid"), Param(req, "c"), Param(req, "b")}, true);
    Xml(res, doc, true);
}

void ClassContacts(Server& server, int, const httplib::Request& req, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("lmr").append_child("ueailist");
    Sql sql(server);
    ContactRows(sql, list,
                "SELECT rowid, addr, name, '', '', '', '', '', '' FROM mail_class_addrs WHERE vid = ? "
                "ORDER BY regdt, rowid LIMIT ? OFFSET ?",
                {Param(req, "vid"), Param(req, "c"), Param(req, "b")}, false);
    Xml(res, doc, false);
}

void AppendContact(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    // The pool answers an address it holds already with that address's id: a contact of the
    // group that has it stays as it is, never twice.
    if (!sql.One("SELECT addr_id FROM mail_contacts WHERE uid = ? AND cid = ? AND addr_id = ?",
                 {std::to_string(uid), Param(req, "cid"), Param(req, "addr_id")})
             .empty())
        return Text(res, "1");
    sql.Run("INSERT INTO mail_contacts(addr_id, uid, cid, eaddr, rname, rsex, phone, lmrnum, qqnum, postaddr, adesc) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {Param(req, "addr_id"), std::to_string(uid), Param(req, "cid"), Param(req, "eaddr"), Param(req, "rname"),
             Param(req, "rsex"), Param(req, "phone"), Param(req, "lmrnum"), Param(req, "qqnum"), Param(req, "postaddr"),
             Param(req, "adesc")});
    Text(res, sql.Changes() > 0 ? "1" : "0");
}

void DeleteContact(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    sql.Run("DELETE FROM mail_contacts WHERE uid = ? AND addr_id = ?", {std::to_string(uid), Param(req, "addr_id")});
    Text(res, sql.Changes() > 0 ? "1" : "0");
}

void UpdateContact(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    sql.Run("UPDATE mail_contacts SET eaddr = ?, rname = ?, rsex = ?, phone = ?, lmrnum = ?, qqnum = ?, postaddr = ? "
            "WHERE uid = ? AND addr_id = ?",
            {Param(req, "eaddr"), Param(req, "rname"), Param(req, "rsex"), Param(req, "phone"), Param(req, "lmrnum"),
             Param(req, "qqnum"), Param(req, "postaddr"), std::to_string(uid), Param(req, "addr_id")});
    Text(res, sql.Changes() > 0 ? "1" : "0");
}

void DeleteGroup(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    sql.Run("DELETE FROM mail_groups WHERE uid = ? AND cid = ?", {std::to_string(uid), Param(req, "cid")});
    const int changed = sql.Changes();
    sql.Run("DELETE FROM mail_contacts WHERE uid = ? AND cid = ?", {std::to_string(uid), Param(req, "cid")});
    Text(res, changed > 0 ? "1" : "0");
}

void RenameGroup(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Sql sql(server);
    sql.Run("UPDATE mail_groups SET cname = ? WHERE uid = ? AND cid = ?", {Param(req, "cname"), std::to_string(uid), Param(req, "cid")});
    Text(res, sql.Changes() > 0 ? "1" : "0");
}

void MsgCount(Server& server, int uid, const httplib::Request&, httplib::Response& res) {
    Sql sql(server);
    const std::string drafts = sql.One("SELECT COUNT(*) FROM mail_msgs WHERE uid = ? AND taskid = 0", {std::to_string(uid)}, "0");
    const std::string sent = sql.One("SELECT COUNT(*) FROM mail_msgs WHERE uid = ? AND taskid > 0", {std::to_string(uid)}, "0");
    // The sent box's count first: the mail manager shows the first under the sent box.
    Text(res, sent + ";" + drafts);
}

void TaskContent(Server& server, int uid, const httplib::Request& req, httplib::Response& res) {
    Text(res, Sql(server).One("SELECT content FROM mail_msgs WHERE uid = ? AND eid = ?", {std::to_string(uid), Param(req, "eid")}));
}

// ---- the delivery service ------------------------------------------------------------------

pugi::xml_document Status(const char* status) {
    pugi::xml_document doc;
    doc.append_child("result").append_child("status").text() = status;
    return doc;
}

// Failed delivery logins earn the account growing waits (the IM server's guard and policy).
// Inside its wait an account's logins are checked one at a time: the right password is let in,
// a wrong one keeps the account's turn for a pause and is refused, so a stranger's guesses slow
// the guesser without keeping the owner out. Counted per account only: every client reaches
// the services from 127.0.0.1, so a count per address would let one guesser shut every other
// account out.
std::mutex& GuardsMutex() {
    static std::mutex m;
    return m;
}
std::map<Server*, std::shared_ptr<SignInGuard>>& Guards() {
    static std::map<Server*, std::shared_ptr<SignInGuard>> guards;
    return guards;
}
std::shared_ptr<SignInGuard> DeliveryGuard(Server& server) {
    std::lock_guard<std::mutex> g(GuardsMutex());
    auto& slot = Guards()[&server];
    if (!slot) {
        slot = std::make_shared<SignInGuard>();
        SignInPolicy policy;
        policy.addressFreeFailures = std::numeric_limits<int>::max();
        slot->SetPolicy(policy);
    }
    return slot;
}

}  // namespace

void SetMailDeliveryPolicy(Server& server, SignInPolicy policy) {
    policy.addressFreeFailures = std::numeric_limits<int>::max();
    DeliveryGuard(server)->SetPolicy(policy);
}

namespace {

// The demo's delivery: a minute waiting, a minute sending, then done, every address of the
// task's category delivered. Only the tasks a client added move (they have a template); the
// seeded mailings keep the state their titles name.
void RunMailDemoClock(Sql& sql, long long now) {
    const std::string at = std::to_string(now);
    sql.Run("UPDATE delivery_tasks SET status = 2 WHERE tpl_id > 0 AND status IN (0, 1) AND "
            "CAST(? AS INTEGER) - created >= 60",
            {at});
    sql.Run("UPDATE delivery_tasks SET status = 3, ended = CAST(? AS INTEGER), "
            "send_count = (SELECT COUNT(*) FROM delivery_addrs WHERE delivery_addrs.cate_id = delivery_tasks.cate_id), "
            "real_send = (SELECT COUNT(*) FROM delivery_addrs WHERE delivery_addrs.cate_id = delivery_tasks.cate_id), "
            "error_send = 0 WHERE tpl_id > 0 AND status = 2 AND CAST(? AS INTEGER) - created >= 120",
            {at, at});
}

void Delivery(Server& server, const httplib::Request& req, httplib::Response& res) {
    const std::string account = Param(req, "username");
    int uid = 0;
    std::string password = "\x01";  // no account: no password matches
    // The state lock is held for the look-up only: the account's turn and a wrong guess's pause
    // below must not keep every other request of the host waiting.
    if (!account.empty())
        Sql(server).Each("SELECT uid, mailpwd FROM mail_accounts WHERE mailuser = ?", {account}, [&](sqlite3_stmt* s) {
            if (uid != 0) return;
            uid = sqlite3_column_int(s, 0);
            password = Sql::Text(s, 1);
        });
    const std::shared_ptr<SignInGuard> guard = DeliveryGuard(server);
    if (uid == 0) return Xml(res, Status("auth_failed"), true);
    // A wait ends early once the peer has gone (the host's shutdown closes it too).
    const auto gone = [] {
        const int fd = HttpHost::ServingSocket();
        return fd >= 0 && PeerClosed(fd);
    };
    // The turn and a wrong guess's pause hold no worker: guessers in their pauses would
    // otherwise keep every other request of the host waiting.
    std::optional<HttpHost::Aside> aside;
    std::optional<SignInGuard::Turn> turn;
    if (guard->RetryAfterMs(uid, 0) > 0) {
        aside.emplace(server.Http());
        turn.emplace(*guard, uid, 0, gone);
    }
    if (guard->Begin(uid, 0, turn && turn->Held()) > 0) return Xml(res, Status("auth_failed"), true);
    if (password != Param(req, "password")) {
        if (turn && turn->Held()) turn->Pause(gone);
        return Xml(res, Status("auth_failed"), true);
    }
    guard->Succeeded(uid, 0);
    turn.reset();
    Sql sql(server);
    const std::string action = Param(req, "do");
    // Without test controls (the demo) a task moves on by itself. With them, only
    // AdvanceMailTasks moves it.
    if (!server.Controls().Installed() && (action == "task-list" || action == "overview"))
        RunMailDemoClock(sql, std::atoll(Now().c_str()));
    pugi::xml_document doc = Status("success");
    pugi::xml_node root = doc.child("result");
    if (action == "task-list") {
        doc = pugi::xml_document();
        pugi::xml_node task = doc.append_child("result").append_child("task");
        sql.Each("SELECT id, status FROM delivery_tasks WHERE id = ? AND account = ?", {Param(req, "id"), account},
                 [&](sqlite3_stmt* s) {
                     task.append_child("id").text() = Sql::Text(s, 0).c_str();
                     task.append_child("send_status").text() = Sql::Text(s, 1).c_str();
                 });
    } else if (action == "overview") {
        doc = pugi::xml_document();
        pugi::xml_node r = doc.append_child("result");
        sql.Each("SELECT id, send_count, real_send, error_send, click_unique, open_unique FROM delivery_tasks "
                 "WHERE id = ? AND account = ?",
                 {Param(req, "id"), account}, [&](sqlite3_stmt* s) {
                     const char* names[] = {"task_id", "send_count", "real_send", "error_send", "click_unique", "open_unique"};
                     for (int i = 0; i < 6; ++i) r.append_child(names[i]).text() = Sql::Text(s, i).c_str();
                 });
    } else if (action == "add-tpl") {
        const auto form = Form(req.body);
        sql.Run("INSERT INTO delivery_templates(account, name, subject, content) VALUES(?, ?, ?, ?)",
                {account, FormValue(form, "name"), FormValue(form, "subject"), FormValue(form, "content")});
        root.append_child("data").text() = sql.LastId();
    } else if (action == "add-task") {
        sql.Run("INSERT INTO delivery_tasks(account, tpl_id, cate_id, domain, sender, fullname, send_time, status, "
                "created) VALUES(?, ?, ?, ?, ?, ?, ?, 0, ?)",
                {account, Param(req, "tpl_id"), Param(req, "cate_id"), Param(req, "send_domain"),
                 Param(req, "send_account"), Param(req, "send_fullname"), Param(req, "time"), Now()});
        root.append_child("id").text() = sql.LastId();
    } else if (action == "pool-cate-add") {
        sql.Run("INSERT INTO delivery_cates(account, name, description) VALUES(?, ?, ?)",
                {account, Param(req, "name"), Param(req, "description")});
        root.append_child("data").text() = sql.LastId();
    } else if (action == "pool-cate-del") {
        sql.Run("DELETE FROM delivery_cates WHERE id = ? AND account = ?", {Param(req, "cate_id"), account});
        if (sql.Changes() == 0) doc = Status("not_found");
        if (Param(req, "addr_del") == "true") sql.Run("DELETE FROM delivery_addrs WHERE cate_id = ?", {Param(req, "cate_id")});
    } else if (action == "pool-cate-edit") {
        sql.Run("UPDATE delivery_cates SET name = ?, description = ? WHERE id = ? AND account = ?",
                {Param(req, "name"), Param(req, "description"), Param(req, "cate_id"), account});
    } else if (action == "pool-addr-add") {
        const std::string cate = Param(req, "cate_id");
        if (req.has_param("address")) {
            const std::string existing =
                sql.One("SELECT id FROM delivery_addrs WHERE cate_id = ? AND address = ?", {cate, Param(req, "address")});
            if (!existing.empty()) {
                doc = Status("addr_exist");
                doc.child("result").append_child("id").text() = existing.c_str();
            } else {
                sql.Run("INSERT INTO delivery_addrs(cate_id, address, fullname) VALUES(?, ?, ?)",
                        {cate, Param(req, "address"), Param(req, "fullname")});
                root.append_child("id").text() = sql.LastId();
            }
        } else {
            // The body form answers "result", as the client reads it.
            std::istringstream lines(FormValue(Form(req.body), "pool_addr"));
            std::string line;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const size_t semi = line.find(';');
                if (line.empty() || semi == std::string::npos) continue;
                const size_t end = line.find(';', semi + 1);
                const std::string address = line.substr(0, semi);
                // An upload asked again (a retry after a lost answer) adds no address twice:
                // the category would mail it twice.
                if (!sql.One("SELECT id FROM delivery_addrs WHERE cate_id = ? AND address = ?", {cate, address}).empty())
                    continue;
                sql.Run("INSERT INTO delivery_addrs(cate_id, address, fullname) VALUES(?, ?, ?)",
                        {cate, address, line.substr(semi + 1, end == std::string::npos ? std::string::npos : end - semi - 1)});
            }
            doc = Status("result");
        }
    } else if (action == "pool-addr-del") {
        sql.Run("DELETE FROM delivery_addrs WHERE id = ?", {Param(req, "id")});
        if (sql.Changes() == 0) doc = Status("not_found");
    } else if (action == "pool-addr-edit") {
        sql.Run("UPDATE delivery_addrs SET address = ?, fullname = ? WHERE id = ?",
                {Param(req, "address"), Param(req, "fullname"), Param(req, "id")});
        if (sql.Changes() == 0) doc = Status("not_found");
    } else {
        doc = Status("unknown_action");
    }
    Xml(res, doc, true);
}

}  // namespace

bool IsMailDeliveryKey(const std::string& key) {
    for (const char* k : kDeliveryKeys)
        if (key == k) return true;
    return false;
}

void InstallMailService(Server& server) {
    {
        std::lock_guard<std::mutex> g(GuardsMutex());
        Guards().erase(&server);  // a restart begins afresh
    }
    bool fresh = false;
    {
        Sql sql(server);
        auto exists = [&](const char* table) {
            return !sql.One("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).empty();
        };
        const bool keyedBySession = exists("mail_users");
        fresh = !keyedBySession && !exists("mail_accounts");
        const char* tables[] = {
            "CREATE TABLE IF NOT EXISTS mail_accounts(uid INTEGER PRIMARY KEY, mailuser TEXT, mailpwd TEXT, "
            "domain TEXT, addr TEXT)",
            "CREATE TABLE IF NOT EXISTS mail_msgs(eid INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER, cid INTEGER, "
            "cname TEXT, title TEXT, content TEXT, createdt INTEGER, updatedt INTEGER, status INTEGER, taskid INTEGER)",
            "CREATE TABLE IF NOT EXISTS mail_save_keys(uid INTEGER, key TEXT, eid INTEGER, PRIMARY KEY(uid, key))",
            "CREATE TABLE IF NOT EXISTS mail_groups(cid INTEGER, uid INTEGER, cname TEXT)",
            "CREATE TABLE IF NOT EXISTS mail_contacts(addr_id INTEGER, uid INTEGER, cid INTEGER, eaddr TEXT, rname TEXT, "
            "rsex TEXT, phone TEXT, lmrnum TEXT, qqnum TEXT, postaddr TEXT, adesc TEXT)",
            "CREATE TABLE IF NOT EXISTS mail_vid_cid(uid INTEGER, vid INTEGER, cid INTEGER)",
            "CREATE TABLE IF NOT EXISTS mail_marks(uid INTEGER, vid INTEGER, mdt TEXT)",
            "CREATE TABLE IF NOT EXISTS mail_class_addrs(vid INTEGER, addr TEXT, name TEXT, regdt INTEGER)",
            "CREATE TABLE IF NOT EXISTS delivery_templates(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT, name TEXT, "
            "subject TEXT, content TEXT)",
            "CREATE TABLE IF NOT EXISTS delivery_tasks(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT, tpl_id INTEGER, "
            "cate_id INTEGER, domain TEXT, sender TEXT, fullname TEXT, send_time TEXT, status INTEGER, created INTEGER, "
            "ended INTEGER DEFAULT 0, send_count INTEGER DEFAULT 0, real_send INTEGER DEFAULT 0, error_send INTEGER "
            "DEFAULT 0, click_unique INTEGER DEFAULT 0, open_unique INTEGER DEFAULT 0)",
            // Category ids start far above the IM classes' ids, so the two never meet.
            "CREATE TABLE IF NOT EXISTS delivery_cates(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT, name TEXT, "
            "description TEXT)",
            "CREATE TABLE IF NOT EXISTS delivery_addrs(id INTEGER PRIMARY KEY AUTOINCREMENT, cate_id INTEGER, "
            "address TEXT, fullname TEXT)",
        };
        const bool numbered = exists("mail_meta");
        for (const char* t : tables) sql.Run(t);
        // A state file of the time the tasks were numbered 0 waiting, 1 sending, 2 done: its
        // tasks, and the mails that report them, move to sending 2 and done 3.
        sql.Run("CREATE TABLE IF NOT EXISTS mail_meta(key TEXT PRIMARY KEY, value TEXT)");
        if (!numbered && !fresh) {
            sql.Run("UPDATE delivery_tasks SET status = status + 1 WHERE status IN (1, 2)");
            sql.Run("UPDATE mail_msgs SET status = status + 1 WHERE taskid > 0 AND status IN (1, 2)");
        }
        sql.Run("INSERT OR IGNORE INTO mail_meta(key, value) VALUES('task_numbering', '3')");
        // A state file whose demo clock also moved the seeded mailings (no template) to done:
        // they go back to the state their titles name, with the figures of that state.
        for (const auto& [title, state, figures] :
             {std::tuple<const char*, int, const char*>{"Mailing waiting %", kTaskWaiting,
                                                        "send_count = 0, real_send = 0, error_send = 0, click_unique = 0, open_unique = 0"},
              {"Mailing sending %", kTaskSending,
               "send_count = 120, real_send = 60, error_send = 0, click_unique = 2, open_unique = 9"}}) {
            const std::string seeded = "SELECT taskid FROM mail_msgs WHERE taskid > 0 AND title LIKE ?";
            sql.Run(("UPDATE delivery_tasks SET status = ?, ended = 0, " + std::string(figures) +
                     " WHERE tpl_id = 0 AND status = 3 AND id IN (" + seeded + ")").c_str(),
                    {std::to_string(state), title});
            sql.Run("UPDATE mail_msgs SET status = ? WHERE taskid IN (SELECT id FROM delivery_tasks WHERE tpl_id = 0 "
                    "AND status = ?) AND title LIKE ?",
                    {std::to_string(state), std::to_string(state), title});
        }
        // A state file of the time the service kept its own session table: the accounts move
        // to their users, the made-up session ids go.
        if (keyedBySession &&
            sql.Run("INSERT OR IGNORE INTO mail_accounts(uid, mailuser, mailpwd, domain, addr) "
                    "SELECT uid, mailuser, mailpwd, domain, addr FROM mail_users"))
            sql.Run("DROP TABLE mail_users");
        if (sql.One("SELECT COUNT(*) FROM delivery_cates", {}, "0") == "0" &&
            sql.One("SELECT seq FROM sqlite_sequence WHERE name = 'delivery_cates'", {}).empty())
            sql.Run("INSERT INTO sqlite_sequence(name, seq) VALUES('delivery_cates', 700000)");
    }
    if (fresh) SeedMailDemo(server);

    static const std::pair<const char*, Handler> kProduct[] = {
        {"url_request_email_userinfo", UserInfo},   {"url_request_email_tasklist", TaskList},
        {"url_request_email_cateid", CateId},       {"url_memory_email_cid", MemoryCid},
        {"url_request_email_mdt", RequestMark},
        {"url_update_email_mdt", UpdateMark},       {"url_lmr_email_ctx", SaveMail},
        {"url_update_email_status", UpdateStatus},  {"url_request_email_msg", MsgList},
        {"url_request_email_ueaglist", GroupList},  {"url_request_email_addrinfo", AddrInfo},
        {"url_append_email_addr", AppendContact},   {"url_delete_email_addr", DeleteContact},
        {"url_update_email_addr", UpdateContact},   {"url_delete_email_cate", DeleteGroup},
        {"url_update_email_cate", RenameGroup},     {"url_request_email_userctn", ClassContacts},
        {"url_request_email_msgcount", MsgCount},   {"url_request_email_taskcontent", TaskContent},
    };
    auto pages = std::make_shared<AddrPages>();
    auto route = [&server](const std::string& key, std::function<void(int, const httplib::Request&, httplib::Response&)> handler) {
        const std::string path = "/" + key.substr(4) + ".php";
        auto serve = [&server, handler](const httplib::Request& req, httplib::Response& res) {
            if (!req.body.empty() && server.Controls().ServeScript(req, res)) return;
            const int uid = UserOf(server, req);
            if (uid <= 0) return Text(res, "-1");
            handler(uid, req, res);
        };
        server.Http().Get(path, serve);
        server.Http().Post(path, serve);
    };
    for (const auto& [key, handler] : kProduct)
        route(key, [&server, handler = handler](int uid, const httplib::Request& req, httplib::Response& res) {
            handler(server, uid, req, res);
        });
    route("url_request_email_addr", [&server, pages](int uid, const httplib::Request& req, httplib::Response& res) {
        AddrPage(server, *pages, uid, req, res);
    });
    // Test controls for another process: POST /_test/mail/advance moves every task one step;
    // POST /_test/mail/figures?id=N&figures=a,b,c,d,e sets a task's tracking figures.
    server.Http().Post("/_test/mail/advance", [&server](const httplib::Request&, httplib::Response& res) {
        if (!server.Controls().Installed()) return void(res.status = 404);
        AdvanceMailTasks(server);
    });
    server.Http().Post("/_test/mail/figures", [&server](const httplib::Request& req, httplib::Response& res) {
        if (!server.Controls().Installed()) return void(res.status = 404);
        std::vector<int> figures;
        std::istringstream in(Param(req, "figures"));
        for (std::string part; std::getline(in, part, ',');) figures.push_back(std::atoi(part.c_str()));
        SetMailTaskFigures(server, std::atoi(Param(req, "id").c_str()), figures);
    });
    auto delivery = [&server](const httplib::Request& req, httplib::Response& res) {
        if (!req.body.empty() && server.Controls().ServeScript(req, res)) return;
        Delivery(server, req, res);
    };
    server.Http().Get(kMailDeliveryPath, delivery);
    server.Http().Post(kMailDeliveryPath, delivery);
}

void AddMailUser(Server& server, int userId, const std::string& mailUser, const std::string& mailPassword,
                 const std::string& senderDomain, const std::string& senderAddr) {
    Sql(server).Run("INSERT OR REPLACE INTO mail_accounts(uid, mailuser, mailpwd, domain, addr) VALUES(?, ?, ?, ?, ?)",
                    {std::to_string(userId), mailUser, mailPassword, senderDomain, senderAddr});
}

void AddClassAddress(Server& server, int classId, const std::string& addr, const std::string& name, long long regdt) {
    Sql(server).Run("INSERT INTO mail_class_addrs(vid, addr, name, regdt) VALUES(?, ?, ?, ?)",
                    {std::to_string(classId), addr, name, std::to_string(regdt)});
}

int AddMailGroup(Server& server, int userId, const std::string& name, const std::vector<std::string>& addrs) {
    Sql sql(server);
    const std::string u = std::to_string(userId);
    const std::string account = sql.One("SELECT mailuser FROM mail_accounts WHERE uid = ?", {u});
    sql.Run("INSERT INTO delivery_cates(account, name, description) VALUES(?, ?, ?)", {account, name, name});
    const std::string cid = std::to_string(sql.LastId());
    sql.Run("INSERT INTO mail_groups(cid, uid, cname) VALUES(?, ?, ?)", {cid, u, name});
    for (const std::string& addr : addrs) {
        sql.Run("INSERT INTO delivery_addrs(cate_id, address, fullname) VALUES(?, ?, ?)", {cid, addr, addr});
        sql.Run("INSERT INTO mail_contacts(addr_id, uid, cid, eaddr, rname, rsex, phone, lmrnum, qqnum, postaddr, adesc) "
                "VALUES(?, ?, ?, ?, ?, '', '', '', '', '', '')",
                {std::to_string(sql.LastId()), u, cid, addr, addr});
    }
    return std::stoi(cid);
}

void AdvanceMailTasks(Server& server) {
    Sql sql(server);
    sql.Run("UPDATE delivery_tasks SET ended = ? WHERE status = 2", {Now()});
    sql.Run("UPDATE delivery_tasks SET status = CASE WHEN status = 2 THEN 3 ELSE 2 END WHERE status < 3");
}

void RunMailDemoClock(Server& server, long long now) {
    Sql sql(server);
    RunMailDemoClock(sql, now);
}

void SetMailTaskFigures(Server& server, int taskId, const std::vector<int>& f) {
    std::vector<std::string> p;
    for (size_t i = 0; i < 5; ++i) p.push_back(std::to_string(i < f.size() ? f[i] : 0));
    p.push_back(std::to_string(taskId));
    Sql(server).Run("UPDATE delivery_tasks SET send_count = ?, real_send = ?, error_send = ?, click_unique = ?, "
                    "open_unique = ? WHERE id = ?",
                    p);
}

std::vector<std::string> PoolAddresses(Server& server, int cateId) {
    std::vector<std::string> rows;
    Sql(server).Each("SELECT address, fullname FROM delivery_addrs WHERE cate_id = ? ORDER BY id", {std::to_string(cateId)},
                     [&](sqlite3_stmt* s) { rows.push_back(Sql::Text(s, 0) + ";" + Sql::Text(s, 1)); });
    return rows;
}

std::string StoredMark(Server& server, int userId, int classId) {
    return Sql(server).One("SELECT mdt FROM mail_marks WHERE uid = ? AND vid = ?",
                           {std::to_string(userId), std::to_string(classId)});
}

std::vector<std::string> ProductGroups(Server& server, int userId) {
    std::vector<std::string> rows;
    Sql(server).Each("SELECT cid, cname FROM mail_groups WHERE uid = ? ORDER BY rowid", {std::to_string(userId)},
                     [&](sqlite3_stmt* s) { rows.push_back(Sql::Text(s, 0) + ":" + Sql::Text(s, 1)); });
    return rows;
}

std::vector<std::string> ProductContacts(Server& server, int userId, int cateId) {
    std::vector<std::string> rows;
    Sql(server).Each("SELECT addr_id, eaddr, rname FROM mail_contacts WHERE uid = ? AND cid = ? ORDER BY rowid",
                     {std::to_string(userId), std::to_string(cateId)},
                     [&](sqlite3_stmt* s) { rows.push_back(Sql::Text(s, 0) + ":" + Sql::Text(s, 1) + ":" + Sql::Text(s, 2)); });
    return rows;
}

int ProductMailStatus(Server& server, int eid) {
    return std::atoi(Sql(server).One("SELECT status FROM mail_msgs WHERE eid = ?", {std::to_string(eid)}, "0").c_str());
}

int AddProductMail(Server& server, int userId, const std::string& title, int taskId) {
    Sql sql(server);
    sql.Run("INSERT INTO mail_msgs(uid, cid, cname, title, content, createdt, updatedt, status, taskid) VALUES "
            "(?, 0, '', ?, '<p>mail</p>', 1765000000, 1765000000, ?, ?)",
            {std::to_string(userId), title, std::to_string(taskId > 0 ? kTaskDone : 0), std::to_string(taskId)});
    return static_cast<int>(sql.LastId());
}

void SeedMailDemo(Server& server) {
    // The first demo account of the IM server mails to the IM members of its classes.
    const int uid = 10001;
    AddMailUser(server, uid, "zhangwei-mail", "demo-mail-1234", "mail.example.com",
                "news@mail.example.com");
    // Custom groups with contacts (for the address book and its picker), made before `sql`
    // below holds the state lock.
    AddMailGroup(server, uid, "Customers", {"buyer@example.com", "agent@example.com"});
    const std::string suppliers = "供应商";
    const int sentTo = AddMailGroup(server, uid, suppliers, {"factory@example.com", "parts@example.com", "sales@example.com"});
    Sql sql(server);
    const std::string u = std::to_string(uid);
    for (const char* title : {"Spring prices", "Summer offer", "Autumn news"})
        sql.Run("INSERT INTO mail_msgs(uid, cid, cname, title, content, createdt, updatedt, status, taskid) VALUES "
                "(?, 0, '', ?, '<p>New prices%LM#R@catalogue</p>', 1765000000, 1765000000, 0, 0)",
                {u, title});
    // More than one page (28 rows) of sent mails, in every state.
    const char* names[] = {"waiting", "sending", "done"};
    const int states[] = {kTaskWaiting, kTaskSending, kTaskDone};
    for (int n = 0; n < 36; ++n) {
        const int status = states[n % 3];
        // The figures a task of that state has: none before sending, part of them while sending.
        const char* figures[] = {"0", "0", "0", "0", "0"};
        const char* sending[] = {"120", "60", "0", "2", "9"};
        const char* done[] = {"120", "117", "3", "14", "52"};
        const char* const* f = status == kTaskDone ? done : status == kTaskSending ? sending : figures;
        sql.Run("INSERT INTO delivery_tasks(account, tpl_id, cate_id, status, created, ended, send_count, real_send, "
                "error_send, click_unique, open_unique) VALUES('zhangwei-mail', 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {std::to_string(sentTo), std::to_string(status), std::to_string(1765000000 + n * 3600),
                 status == kTaskDone ? std::to_string(1765003600 + n * 3600) : "0", f[0], f[1], f[2], f[3], f[4]});
        const std::string task = std::to_string(sql.LastId());
        // Each went to a group: a copy opened from the sent box is addressed to it again.
        sql.Run("INSERT INTO mail_msgs(uid, cid, cname, title, content, createdt, updatedt, status, taskid) VALUES "
                "(?, ?, ?, ?, '<p>Mailing</p>', ?, ?, ?, ?)",
                {u, std::to_string(sentTo), suppliers, std::string("Mailing ") + names[n % 3] + " " + std::to_string(n / 3 + 1),
                 std::to_string(1765000000 + n * 3600), std::to_string(1765000000 + n * 3600), std::to_string(status), task});
    }
    // A friend group already mapped to its category.
    sql.Run("INSERT INTO delivery_cates(account, name, description) VALUES('zhangwei-mail', 'class 11', 'class 11')");
    sql.Run("INSERT INTO mail_vid_cid(uid, vid, cid) VALUES(?, 11, ?)", {u, std::to_string(sql.LastId())});
}

}  // namespace services
