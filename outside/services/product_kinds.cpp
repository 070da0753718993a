// The answers of the product service, one function per endpoint. Replies the client converts
// from UTF-8 go out as UTF-8 (Utf8Xml), the others in code page 936 (Cp936Xml, Text).
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "outside/services/product_internal.h"
#include "outside/services/product_review.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"

namespace services::product {

namespace {

// Seconds since 1970, the unit in which the handlers below store pubtime, addtime and atime, so
// that times compare and sort as plain integers.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// What the marketing-index check reads for an account that has no sub-scores set.
constexpr const char* kDemoSubScores = "72,65,58,80,45";

// The engine's module number from "module=M+1" (or another name).
int64_t Module(const Call& c, const char* name = "module") { return GetInt(c.query, name, 0) - 1; }

// The handle points into `doc`, which must outlive it. Call it once for each reply: a second call
// would append a second top-level element.
pugi::xml_node Root(pugi::xml_document& doc) { return doc.append_child("lmr"); }

// pugixml copies the name and the text, so a caller may pass temporaries or reuse its name buffer,
// as CheckSubScores does. Markup characters in the text are escaped when the document is written;
// data that is XML already cannot go through here (see OneKey).
void Data(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text() = text.c_str();
}
void Data(pugi::xml_node parent, const char* name, int64_t n) { Data(parent, name, std::to_string(n)); }

// Attributes are written in the order of the list. Their values are copied into the document, so
// the temporary strings callers build in the braces may die with the call.
pugi::xml_node Attrs(pugi::xml_node parent, const char* name,
                     std::initializer_list<std::pair<const char*, std::string>> attrs) {
    pugi::xml_node node = parent.append_child(name);
    for (const auto& [k, v] : attrs) node.append_attribute(k) = v.c_str();
    return node;
}

std::string S(int64_t n) { return std::to_string(n); }

// A page of a list: "LIMIT ? OFFSET ?" values; a count of 0 or below takes the rest.
std::pair<int64_t, int64_t> Page(const Call& c) {
    // A negative start is taken as 0.
    const int64_t begin = std::max<int64_t>(GetInt(c.query, "b", 0), 0);
    const int64_t count = GetInt(c.query, "c", 0);
    // The limit comes first, the offset second, as the statements bind them. SQLite reads a
    // negative LIMIT as no limit: b=20 and c=10 give {10, 20}, the rows 21 to 30, while b=20
    // without c gives {-1, 20}, everything from row 21 on.
    return {count > 0 ? count : -1, begin};
}

// False alike for a product that does not exist and for one of another account. Handlers whose
// later statements go by mid alone (ResultUrls, ForumResults, MarkRead, ReportResults) must ask
// this first.
bool OwnsProduct(const Call& c, int64_t mid) {
    return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_products WHERE mid = ? AND user = ?", {mid, int64_t{c.user}}) > 0;
}

// `func` says which table `id` belongs to: 1 a product, 2 a news release, 3 a micro-blog post.
// Comment reads the text back by the same pair. The result matters to ReportResults, which writes
// the comment inside its transaction and rolls back if it fails.
bool SetComment(const Call& c, int func, int64_t id, const std::string& utf8) {
    return Exec(c.db, "INSERT OR REPLACE INTO ps_comments(func, id, text) VALUES(?, ?, ?)", {int64_t{func}, id, utf8});
}

// Publications of a module today, against the daily limit.
int64_t PublishedToday(const Call& c, int64_t module) {
    // The day starts at midnight UTC, not local time. At 1,000,000,000 the remainder is 6,400, so
    // `since` is 999,993,600.
    const int64_t since = Now() - Now() % 86400;
    const int64_t user = c.user;
    // Saved posts that were never published do not count, since pubtime is written by PublishWeibo
    // and not by SaveWeibo.
    if (module == 2) return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_weibo WHERE user = ? AND pubtime >= ?", {user, since});
    // Releases go by addtime because PostRelease stores them as published at once; they have no
    // separate time of publication.
    if (module == 3) return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_brands WHERE user = ? AND addtime >= ?", {user, since});
    return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_products WHERE user = ? AND module = ? AND pubtime >= ?",
                     {user, module, since});
}

// --- products: save, report, lists ---------------------------------------------------------

void SaveProduct(Call& c) {
    // Updates the user's own product when the form names one, else adds a new one, and answers its
    // mid, or 0 when the quota refuses it. A mid that is not the user's is not an error: it falls
    // through to the insert, so the other account's row is left alone and the caller gets a new
    // mid.
    const int64_t mid = GetInt(c.body, "mid", 0);
    const int64_t clsid = GetInt(c.body, "clsid", 0);
    const std::string content = ToUtf8(Get(c.body, "content"));
    const std::string piclist = ToUtf8(Get(c.body, "piclist"));
    // Counted after the conversion, in UTF-8 bytes, because that is what is stored.
    const int64_t size = static_cast<int64_t>(content.size() + piclist.size());
    if (mid > 0 && OwnsProduct(c, mid)) {
        // SQLite's length() counts characters for text and bytes for a blob. The casts make the
        // old size comparable with the byte sizes of the new strings.
        const int64_t old = ScalarInt(c.db, "SELECT length(CAST(content AS BLOB)) + length(CAST(piclist AS BLOB)) "
                                            "FROM ps_products WHERE mid = ?", {mid});
        // Only the difference is charged: 1,500 bytes in place of 1,000 cost 500, and the reverse
        // gives 500 back. The row was charged when it was added, hence 0 rows.
        if (!Charge(c, size - old, 0)) {
            c.Number(0);  // over the account's quota: nothing saved
            return;
        }
        // Title, module, status and the stored results are left as they are; those are
        // ReportResults' to write.
        Exec(c.db, "UPDATE ps_products SET clsid = ?, content = ?, piclist = ? WHERE mid = ?", {clsid, content, piclist, mid});
        c.Number(mid);
        return;
    }
    if (!Charge(c, size, 1)) {
        c.Number(0);
        return;
    }
    // Status 1 is saved but not reported yet. The title, the keywords and the module arrive later
    // with the report.
    Exec(c.db, "INSERT INTO ps_products(user, clsid, content, piclist, status, addtime) VALUES(?, ?, ?, ?, 1, ?)",
         {int64_t{c.user}, clsid, content, piclist, Now()});
    // Read before anything else inserts on this connection, as the value is that of the
    // connection's latest insert.
    c.Number(sqlite3_last_insert_rowid(c.db));
}

// Sites a report stages at a turn of the state lock: another account's request waits for one
// slice at most, never for a whole report of thousands of sites.
constexpr size_t kReportSlice = 500;

// Keys the staged sites of each report in flight, so that reports at once never mix.
std::atomic<int64_t> lastReport{0};

// One line of a report that is worth keeping. `url` is not owned: it points into the parsed
// document or at an empty literal, so the document must live, unchanged, as long as the list does.
struct ReportedSite {
    int64_t siteid, infoid;
    const char* url;  // in the report's document
};

// Stores the outcome of one publication in three stages: the XML is parsed without the state lock,
// the sites are staged in slices, then one transaction replaces the product's old results. Answers
// 1, or 0 with the earlier results still in place. State read before an Unlocked may have changed
// after it, so what depends on the store is read once the lock is back.
void ReportResults(Call& c) {
    // The report's XML (up to the body limit, a megabyte) is read without the state lock.
    pugi::xml_document doc;
    // Stays a null node when the XML does not parse or has no msg. pugixml answers empty strings
    // and zeros for a null node, so the reads below need no check of their own until the test of
    // `msg` further down.
    pugi::xml_node msg;
    std::vector<ReportedSite> sites;
    int64_t published = 0;
    int64_t size = 0;
    {
        // Declared first in the block so that it is destroyed last: the lock is taken again only
        // after the copy of the content is freed. Nothing in this block may touch c.db.
        const Unlocked unlocked(c.server);
        const std::string content = Get(c.body, "content");
        // load_buffer parses a copy of its own, so `content` may go at the end of the block while
        // `doc` and the url pointers into it stay valid.
        if (doc.load_buffer(content.data(), content.size())) msg = doc.document_element().child("msg");
        // The title is left out here and added further down, because it may have to come from the
        // query instead. A missing attribute reads as an empty string, never a null pointer.
        size = static_cast<int64_t>(std::strlen(msg.attribute("desc").value()) +
                                    std::strlen(msg.attribute("keywords").value()));
        for (pugi::xml_node info : msg.children("info")) {
            // A missing or unreadable infoid reads as 0, which is kept only when the line also
            // says unknown="1".
            const int64_t infoid = info.attribute("infoid").as_llong();
            // A site that took the post, or one whose answer never came (unknown: it may hold
            // it), kept as info id 0 without an address; a refusal has no line.
            const bool unknown = infoid == 0 && info.attribute("unknown").as_int() == 1;
            // infoid 12 is kept, 0 with unknown="1" is kept, a plain 0 is dropped. Negative ids
            // are dropped too: in ps_results they mark the forum rows, which this handler writes
            // itself.
            if (infoid <= 0 && !unknown) continue;
            sites.push_back({info.attribute("siteid").as_llong(), infoid, unknown ? "" : info.attribute("url").value()});
            size += static_cast<int64_t>(std::strlen(sites.back().url));
            // Counts confirmed sites only, for the comment the user reads; `sites` and the quota
            // also include the unknown ones.
            if (!unknown) ++published;
        }
    }
    // 0 when `msg` is null, so the test below refuses a report that did not parse.
    const int64_t mid = msg.attribute("mid").as_llong();
    const int64_t module = Module(c);
    if (!msg || mid <= 0 || !OwnsProduct(c, mid) || module < 0 || module > 1) {
        c.Number(0);
        return;
    }
    // The attribute comes out of pugixml as UTF-8; the title in the query is in the client's code
    // page and has to be converted.
    std::string title = msg.attribute("title").value();
    if (title.empty()) title = ToUtf8(Get(c.query, "title"));
    size += static_cast<int64_t>(title.size());

    // The sites are staged a slice at a time (ps_report_sites, the connection's temporary table),
    // each slice its own transaction and the state lock let go between slices, and go into the
    // results in one short transaction at the end.
    const int64_t report = ++lastReport;
    // Carries the fate of the whole report. Every later step is chained to it with &&, so after
    // the first failure no further statement of the chain runs and control falls to the rollback.
    bool stored = true;
    // However the report ends, its staged rows go with it.
    const std::shared_ptr<void> unstage(nullptr, [&](void*) {
        // shared_ptr calls its deleter even for a null pointer, which unique_ptr would not do. The
        // lambda holds `report` and `c` by reference, which works because both were declared
        // earlier and so outlive it. It runs at each return below, with the state lock held.
        Exec(c.db, "DELETE FROM ps_report_sites WHERE report = ?", {report});
    });
    // 1,200 sites make slices starting at 0, 500 and 1,000, the last one 200 long. A report
    // without kept sites skips the loop and still goes through the final transaction, which then
    // clears the old results.
    for (size_t from = 0; stored && from < sites.size(); from += kReportSlice) {
        // No pause before the first slice. By the time of a later one the previous slice is
        // committed and its statement finalized, as letting the lock go requires: other requests
        // use the same connection meanwhile.
        if (from > 0) {
            const Unlocked turn(c.server);
            c.server.Controls().WaitWhileHeld(kReportStagedHold);
        }
        sqlite3_stmt* made = nullptr;
        // If BEGIN fails nothing is prepared and `made` stays null, which the unique_ptr below
        // leaves alone.
        stored = Exec(c.db, "BEGIN") &&
                 sqlite3_prepare_v2(c.db, "INSERT INTO ps_report_sites(report, seq, siteid, infoid, url) "
                                          "VALUES(?, ?, ?, ?, ?)", -1, &made, nullptr) == SQLITE_OK;
        // Finalizes the statement at the end of each turn of the loop, so none is left over when
        // the lock is let go before the next slice.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(made, sqlite3_finalize);
        for (size_t i = from; stored && i < std::min(sites.size(), from + kReportSlice); ++i) {
            sqlite3_bind_int64(insert.get(), 1, report);
            // The position in the whole report, not in the slice, so that the final INSERT can
            // bring the sites over in the order the client listed them.
            sqlite3_bind_int64(insert.get(), 2, static_cast<int64_t>(i));
            sqlite3_bind_int64(insert.get(), 3, sites[i].siteid);
            sqlite3_bind_int64(insert.get(), 4, sites[i].infoid);
            // SQLITE_STATIC spares a copy: SQLite keeps the pointer, which is sound as the text
            // belongs to `doc` and does not change while the statement lives.
            sqlite3_bind_text(insert.get(), 5, sites[i].url, -1, SQLITE_STATIC);
            stored = sqlite3_step(insert.get()) == SQLITE_DONE;
            // Needed before the statement can be bound and run again, and it leaves no statement
            // active when COMMIT comes. Bindings survive a reset, but all five are set anew for
            // each row.
            sqlite3_reset(insert.get());
        }
        // A failed COMMIT can leave the transaction open, so it is rolled back like a failed
        // insert. Otherwise the next BEGIN on this shared connection would be refused.
        if (!stored || !Exec(c.db, "COMMIT")) {
            Exec(c.db, "ROLLBACK");
            stored = false;
        }
    }
    // The report lands whole or not at all: a reader, or a process killed half way through it,
    // never finds the publication stored as done with only some of its sites, and a row the
    // store refuses is answered 0, so the client keeps the report and sends it again.
    if (!stored || !Exec(c.db, "BEGIN IMMEDIATE")) {
        c.Number(0);
        return;
    }
    // What the report replaces is given back, what it stores charged (the old results read once).
    size -= ScalarInt(c.db, "SELECT length(CAST(title AS BLOB)) + length(CAST(description AS BLOB)) + "
                            "length(CAST(keywords AS BLOB)) FROM ps_products WHERE mid = ?", {mid});
    int64_t rows = static_cast<int64_t>(sites.size());
    // Forum rows (infoid -1) are neither charged nor given back, hence the condition. Without old
    // results SUM is NULL, which SQLite hands over as the integer 0.
    Exec(c.db, "SELECT COUNT(*), SUM(length(CAST(url AS BLOB))) FROM ps_results WHERE mid = ? AND infoid >= 0",
         {mid}, [&](const Row& r) { rows -= r.Int(0), size -= r.Int(1); });
    // The charge stands first in the chain, so a report over the quota changes nothing and is
    // answered 0.
    stored = Charge(c, size, rows) && Exec(c.db,
         "UPDATE ps_products SET module = ?, title = ?, description = ?, keywords = ?, suc = ?, sucrate = ?, "
         "status = 2, pubtime = ? WHERE mid = ?",
         {module, title, std::string(msg.attribute("desc").value()), std::string(msg.attribute("keywords").value()),
          msg.attribute("suc").as_llong(), msg.attribute("sucrate").as_llong(), Now(), mid});
    // Removes the forum rows as well, which are made again just below; a report sent twice
    // therefore replaces its results instead of doubling them.
    stored = stored && Exec(c.db, "DELETE FROM ps_results WHERE mid = ?", {mid}) &&
             Exec(c.db,
                  "INSERT INTO ps_results(mid, siteid, infoid, url) SELECT ?, siteid, infoid, url FROM ps_report_sites "
                  "WHERE report = ? ORDER BY seq",
                  {mid, report});
    // The forums of the module repeat the information on their own.
    stored = stored &&
             Exec(c.db,
                  "INSERT INTO ps_results(mid, siteid, infoid, url) SELECT ?, id, -1, url || '/forum/' || ? || '.html' "
                  "FROM ps_sites WHERE module = ? AND level = 3 ORDER BY id",
                  {mid, S(mid), module}) &&
             SetComment(c, 1, mid, ToUtf8("信息已发布到" + S(published) + "个网站")) &&
             Exec(c.db, "COMMIT");
    // Reached with the transaction open: undoes the update, the delete and whatever was inserted,
    // so the product shows its earlier results again.
    if (!stored) {
        Exec(c.db, "ROLLBACK");
        c.Number(0);
        return;
    }
    // Only after the commit, so that no review is set up for a report that was rolled back.
    c.server.Reviewer().Schedule(c.user, mid);
    c.Number(1);
}

// Newest first by the time the list shows: ids are not in time order (items kept from another
// state or made with ids of their own come before or after the numbering of new ones).
void ProductList(Call& c) {
    const int64_t module = Module(c);
    // `limit` is -1 when the client asked for no count; see Page.
    const auto [limit, offset] = Page(c);
    const int64_t user = c.user;
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    // The length of the whole list, not of the page, so that the client can tell how many pages
    // there are.
    root.append_attribute("total") =
        ScalarInt(c.db, "SELECT COUNT(*) FROM ps_products WHERE user = ? AND module = ?", {user, module});
    Exec(c.db,
         "SELECT mid, status, read, title, keywords, addtime, suc, sucrate FROM ps_products WHERE user = ? AND "
         "module = ? ORDER BY addtime DESC, mid DESC LIMIT ? OFFSET ?",
         {user, module, limit, offset}, [&](const Row& r) {
             Attrs(root, "msg",
                   {{"mid", S(r.Int(0))}, {"status", S(r.Int(1))}, {"read", S(r.Int(2))}, {"title", r.Text(3)},
                    {"keywords", r.Text(4)}, {"addtime", S(r.Int(5))}, {"suc", S(r.Int(6))}, {"sucrate", S(r.Int(7))}});
         });
    c.Utf8Xml(doc);
}

// 1 once saved, 2 once its report is stored; 0 when the product does not exist or is not the
// user's.
void ProductStatus(Call& c) {
    c.Number(ScalarInt(c.db, "SELECT status FROM ps_products WHERE mid = ? AND user = ?",
                       {GetInt(c.query, "mid"), int64_t{c.user}}, 0));
}

// The sites the client posted to; the module's forums are listed by ForumResults. A product that
// is not the user's gives an empty root, the same as one without results. The addresses go out as
// the report gave them, with no base put in.
void ResultUrls(Call& c) {
    const int64_t mid = GetInt(c.query, "mid");
    const auto [limit, offset] = Page(c);
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    if (OwnsProduct(c, mid)) {
        Exec(c.db,
             "SELECT resid, siteid, infoid, url FROM ps_results WHERE mid = ? AND infoid >= 0 ORDER BY resid "
             "LIMIT ? OFFSET ?",
             {mid, limit, offset}, [&](const Row& r) {
                 pugi::xml_node info = Attrs(root, "info", {{"resid", S(r.Int(0))}, {"siteid", S(r.Int(1))},
                                                            {"infoid", S(r.Int(2))}, {"url", r.Text(3)}});
                 // A site the report listed as never answering its post.
                 if (r.Int(2) == 0) info.append_attribute("unknown") = "1";
             });
    }
    c.Utf8Xml(doc);
}

// The other half of ps_results: rows with a negative infoid, which ReportResults made from the
// module's forum sites. Their addresses come from stored site addresses, so "{base}" is filled in
// at reading time and follows the port of the current run.
void ForumResults(Call& c) {
    const int64_t mid = GetInt(c.query, "mid");
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    if (OwnsProduct(c, mid)) {
        Exec(c.db, "SELECT resid, siteid, url FROM ps_results WHERE mid = ? AND infoid < 0 ORDER BY resid", {mid},
             [&](const Row& r) {
                 Attrs(root, "site", {{"resid", S(r.Int(0))}, {"siteid", S(r.Int(1))}, {"url", WithBase(r.Text(2), c.base)}});
             });
    }
    c.Cp936Xml(doc);
}

// Here 0 means done and 1 means the product is not the user's, the reverse of the 1 for success
// that most handlers answer. A product marked read drops out of PendingCount.
void MarkRead(Call& c) {
    const int64_t mid = GetInt(c.query, "mid");
    if (!OwnsProduct(c, mid)) {
        c.Number(1);
        return;
    }
    Exec(c.db, "UPDATE ps_products SET read = 1 WHERE mid = ?", {mid});
    c.Number(0);
}

// The account's review notices not read yet (passed or refused).
void PendingCount(Call& c) {
    // Status 1, saved but not reported, is no notice and is left out.
    c.Number(ScalarInt(c.db, "SELECT COUNT(*) FROM ps_products WHERE user = ? AND read = 0 AND status IN (2, 3)",
                       {int64_t{c.user}}));
}

void TitleRepeat(Call& c) {
    // Stored titles are UTF-8, so the query's must be converted before they are compared. The same
    // title in another module does not count as repeated.
    const std::string title = ToUtf8(Get(c.query, "title"));
    // 1 the title is free, 801 repeated (the pages read 0 as a failed request).
    c.Number(ScalarInt(c.db, "SELECT COUNT(*) FROM ps_products WHERE user = ? AND module = ? AND title = ?",
                       {int64_t{c.user}, Module(c), title}) > 0 ? 801 : 1);
}

// --- sites ---------------------------------------------------------------------------------

// The site list's addresses carry the base of the run that answered them, and clients keep the
// list until its version changes: a run on another port moves the version on, so that a client
// holding the list of an earlier run fetches it again instead of posting to a dead port.
void FollowSiteBase(const Call& c) {
    // Empty when no run has recorded its base yet.
    const std::string last = Setting(c.db, "sites_base");
    if (last == c.base) return;
    // A new state file has handed out no list yet: nothing cached to invalidate.
    if (!last.empty())
        Exec(c.db, "UPDATE ps_settings SET value = CAST(value AS INTEGER) + 1 WHERE name = 'version'");
    // Recorded after the version has moved, so the next request of this run returns early and one
    // change of port counts once. With version 7 and a base that went from port 8001 to 8002, the
    // version becomes 8 and stays there.
    Exec(c.db, "INSERT OR REPLACE INTO ps_settings(name, value) VALUES('sites_base', ?)", {c.base});
}

// The base has to be followed before the version is read; the other way round the client would be
// told the old number once more and keep its outdated list. The version is 1 when none is set.
void SiteVersion(Call& c) {
    FollowSiteBase(c);
    c.Number(LeadingInt(Setting(c.db, "version"), 1));
}

// Reads its columns by position, so both SELECTs that use it (SiteList and Payload) must keep the
// order id, name, url, viewintf, stype.
void SiteRow(pugi::xml_node parent, const Call& c, const Row& r) {
    Attrs(parent, "site", {{"id", S(r.Int(0))}, {"name", r.Text(1)}, {"url", WithBase(r.Text(2), c.base)},
                           {"viewintf", WithBase(r.Text(3), c.base)}, {"stype", S(r.Int(4))}});
}

// Sites of one level of a module. Without a level in the query it asks for -1 rather than for all
// levels. Sent in code page 936, while Payload sends the same rows as UTF-8.
void SiteList(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db, "SELECT id, name, url, viewintf, stype FROM ps_sites WHERE module = ? AND level = ? ORDER BY id",
         {Module(c), GetInt(c.query, "level", -1)}, [&](const Row& r) { SiteRow(root, c, r); });
    c.Cp936Xml(doc);
}

void Payload(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    // Two levels in one reply, each in an element of its own. The element is added before the
    // query, so a level without sites still shows up, empty. Level 3, the forums, is not sent
    // here.
    for (int64_t level : {0, 2}) {
        pugi::xml_node cls = root.append_child("siteclass");
        cls.append_attribute("level") = level;
        Exec(c.db, "SELECT id, name, url, viewintf, stype FROM ps_sites WHERE module = ? AND level = ? ORDER BY id",
             {Module(c), level}, [&](const Row& r) { SiteRow(cls, c, r); });
    }
    c.Utf8Xml(doc);
}

// What is left of today's publications for module kModule (0 to 3, the endpoints t1 to t4). Each
// module is an instance of its own because a Handler is a plain function pointer and can carry no
// argument.
template <int kModule>
void PostRights(Call& c) {
    // A module may have a daily allowance of its own (maxinday_<module>); the others share maxinday.
    const std::string own = Setting(c.db, "maxinday_" + std::to_string(kModule));
    // The module's own setting, else the shared one, else 20. With maxinday 30, no maxinday_2 and
    // 12 posts published today, module 2 answers left 18 and maxinday 30.
    const int64_t most = LeadingInt(own.empty() ? Setting(c.db, "maxinday") : own, 20);
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Data(root, "result", 1);
    // Held at 0 because the setting may be lowered below what was already published today.
    Data(root, "left", std::max<int64_t>(most - PublishedToday(c, kModule), 0));
    Data(root, "maxinday", most);
    Data(root, "srctype", Setting(c.db, "srctype"));
    c.Utf8Xml(doc);
}

void Permissions(Call& c) {
    pugi::xml_document doc;
    // "3" stands in until the setting is given.
    Data(Root(doc), "srctype", Setting(c.db, "perms_srctype").empty() ? std::string("3") : Setting(c.db, "perms_srctype"));
    c.Utf8Xml(doc);
}

// --- micro-blog ----------------------------------------------------------------------------

void WeiboClasses(Call& c) {
    // The classes of one platform; a query without plfid asks for platform 0.
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db, "SELECT clsid, name FROM ps_mb_classes WHERE plfid = ? ORDER BY clsid", {GetInt(c.query, "plfid")},
         [&](const Row& r) { Attrs(root, "mbcls", {{"clsid", S(r.Int(0))}, {"name", r.Text(1)}}); });
    c.Utf8Xml(doc);
}

void WeiboHosts(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    const int64_t clsid = GetInt(c.query, "clsid");
    // `clsid` is bound twice: a value of 0 or below switches the class filter off, so the query
    // gives all hosts of the platform.
    Exec(c.db,
         "SELECT hid, name, url, price FROM ps_mb_hosts WHERE plfid = ? AND (? <= 0 OR clsid = ?) ORDER BY hid",
         {GetInt(c.query, "plfid"), clsid, clsid}, [&](const Row& r) {
             Attrs(root, "host", {{"hid", S(r.Int(0))}, {"name", r.Text(1)}, {"url", WithBase(r.Text(2), c.base)},
                                  {"price", S(r.Int(3))}});
         });
    c.Utf8Xml(doc);
}

// Stores a post and its chosen hosts for PublishWeibo to pick up later, and answers the post's id.
// The post is an XML document inside the form field `body`; one that does not parse is answered 0.
void SaveWeibo(Call& c) {
    pugi::xml_document doc;
    const std::string body = Get(c.body, "body");
    if (!doc.load_buffer(body.data(), body.size())) {
        c.Number(0);
        return;
    }
    pugi::xml_node lmr = doc.document_element();
    const auto hosts = lmr.child("hostlist").children("hid");
    // One row for the post and one for each chosen host: three hosts cost 4 rows. Charged before
    // the first insert, so a refusal leaves nothing behind.
    if (!Charge(c, static_cast<int64_t>(std::strlen(lmr.child("content").text().get()) +
                                        std::strlen(lmr.child("pic").text().get())),
                1 + std::distance(hosts.begin(), hosts.end()))) {
        c.Number(0);
        return;
    }
    // Status 1 makes it a candidate for PublishWeibo. The texts come out of pugixml as UTF-8 and
    // need no conversion.
    Exec(c.db, "INSERT INTO ps_weibo(user, mbtype, content, pic, status, atime) VALUES(?, ?, ?, ?, 1, ?)",
         {int64_t{c.user}, GetInt(c.query, "mbtype"), std::string(lmr.child("content").text().get()),
          std::string(lmr.child("pic").text().get()), Now()});
    // Taken before the loop, whose inserts would change the connection's last row id.
    const int64_t mbid = sqlite3_last_insert_rowid(c.db);
    for (pugi::xml_node hid : lmr.child("hostlist").children("hid"))
        Exec(c.db, "INSERT INTO ps_weibo_hosts(mbid, hid) VALUES(?, ?)", {mbid, hid.text().as_llong()});
    c.Number(mbid);
}

// Marks a post as published and writes its result rows. Always works on a post in status 1 of this
// user: the saved one of the same text, else his newest saved one, else one made on the spot.
void PublishWeibo(Call& c) {
    const std::string content = Get(c.body, "content");
    const int64_t user = c.user;
    // The publication names no post: it is the newest saved one of the same text, else the newest.
    int64_t mbid = ScalarInt(c.db, "SELECT mbid FROM ps_weibo WHERE user = ? AND status = 1 AND content = ? "
                                   "ORDER BY mbid DESC LIMIT 1", {user, content}, 0);
    if (mbid == 0)
        mbid = ScalarInt(c.db, "SELECT mbid FROM ps_weibo WHERE user = ? AND status = 1 ORDER BY mbid DESC LIMIT 1",
                         {user}, 0);
    // Nothing was saved beforehand, so the publication itself becomes the post and is charged as a
    // new row. It has no chosen hosts, so its results come from the class in the form.
    if (mbid == 0) {
        if (!Charge(c, static_cast<int64_t>(content.size() + Get(c.body, "pic").size()), 1)) {
            c.Number(0);
            return;
        }
        Exec(c.db, "INSERT INTO ps_weibo(user, mbtype, content, pic, status, atime) VALUES(?, 0, ?, ?, 1, ?)",
             {user, content, Get(c.body, "pic"), Now()});
        mbid = sqlite3_last_insert_rowid(c.db);
    }
    // Status 2 takes the post out of the two searches above; the next publication finds another
    // saved post or makes a new one.
    Exec(c.db, "UPDATE ps_weibo SET status = 2, pubtime = ? WHERE mbid = ?", {Now(), mbid});
    // Clears what the post may have had, so the insert below cannot double a host.
    Exec(c.db, "DELETE FROM ps_weibo_results WHERE mbid = ?", {mbid});
    // The chosen hosts, or those of the class when none was chosen.
    Exec(c.db,
         "INSERT INTO ps_weibo_results(mbid, hid, name, url) SELECT ?, h.hid, h.name, h.url || '/' || ? FROM "
         "ps_mb_hosts h WHERE h.hid IN (SELECT hid FROM ps_weibo_hosts WHERE mbid = ?) OR (NOT EXISTS (SELECT 1 FROM "
         "ps_weibo_hosts WHERE mbid = ?) AND h.clsid = ? AND h.plfid = 1) ORDER BY h.hid",
         {mbid, S(mbid), mbid, mbid, GetInt(c.body, "classid")});
    // 3 is the number under which Comment looks up micro-blog posts.
    SetComment(c, 3, mbid, ToUtf8("微博已发布"));
    c.Number(1);
}

// Newest first by id, saved and published posts alike; `status` tells them apart.
void WeiboList(Call& c) {
    const auto [limit, offset] = Page(c);
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db, "SELECT mbid, content, atime, status FROM ps_weibo WHERE user = ? ORDER BY mbid DESC LIMIT ? OFFSET ?",
         {int64_t{c.user}, limit, offset}, [&](const Row& r) {
             Attrs(root, "mb", {{"mbid", S(r.Int(0))}, {"content", r.Text(1)}, {"atime", S(r.Int(2))},
                                {"status", S(r.Int(3))}});
         });
    c.Utf8Xml(doc);
}

void WeiboStatus(Call& c) {
    c.Number(ScalarInt(c.db, "SELECT status FROM ps_weibo WHERE mbid = ? AND user = ?",
                       {GetInt(c.query, "mbid"), int64_t{c.user}}, 0));
}

// Where one post was published. The results table has no user, so the join with ps_weibo keeps
// another account's post from being listed: it gives an empty root instead.
void WeiboDetail(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db,
         "SELECT r.hid, r.name, r.url FROM ps_weibo_results r JOIN ps_weibo w ON w.mbid = r.mbid WHERE r.mbid = ? AND "
         "w.user = ? ORDER BY r.id",
         {GetInt(c.query, "mbid"), int64_t{c.user}}, [&](const Row& r) {
             Attrs(root, "info", {{"id", S(r.Int(0))}, {"hostname", r.Text(1)}, {"url", WithBase(r.Text(2), c.base)}});
         });
    c.Utf8Xml(doc);
}

// --- news releases -------------------------------------------------------------------------

void SourceBase(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    // The element for each kind met so far. The handles stay valid while `doc` grows.
    std::map<int64_t, pugi::xml_node> groups;
    // Kinds 0 and 1 get their elements up front, so these come first and are there even when they
    // hold no entries.
    groups[0] = root.append_child("wclass");
    groups[1] = root.append_child("channel");
    Exec(c.db, "SELECT kind, id, name FROM ps_brd_classes ORDER BY kind, id", {}, [&](const Row& r) {
        // operator[] puts a null node in for a kind seen for the first time, which the test below
        // turns into a new element. A row of kind 2 opens a `sub` with wid="2", and the following
        // rows of kind 2 go into it.
        pugi::xml_node& group = groups[r.Int(0)];
        if (!group) {
            group = root.append_child("sub");
            group.append_attribute("wid") = r.Int(0);
        }
        Attrs(group, "info", {{"id", S(r.Int(1))}, {"name", r.Text(2)}});
    });
    c.Utf8Xml(doc);
}

void NewsSites(Call& c) {
    const int64_t wid = GetInt(c.query, "wid");
    // The second-level id arrives under a name that depends on `wid`: `did` for 2, `trdid` for 3.
    // For any other wid it is 0, which switches that filter off.
    const int64_t swid = wid == 2 ? GetInt(c.query, "did") : wid == 3 ? GetInt(c.query, "trdid") : 0;
    const auto [limit, offset] = Page(c);
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    // Each filter value is bound twice, once to test for "no filter" (0 or below) and once to
    // compare.
    Exec(c.db,
         "SELECT siteid, name, url, weight FROM ps_brd_sites WHERE (? <= 0 OR wid = ?) AND (? <= 0 OR swid = ?) "
         "ORDER BY siteid LIMIT ? OFFSET ?",
         {wid, wid, swid, swid, limit, offset}, [&](const Row& r) {
             Attrs(root, "site", {{"siteid", S(r.Int(0))}, {"sitename", r.Text(1)},
                                  {"siteurl", WithBase(r.Text(2), c.base)}, {"weight", S(r.Int(3))}});
         });
    c.Utf8Xml(doc);
}

// The sources of one news site with their prices. The srcid given here is what PostRelease expects
// in its srclist.
void NewsSources(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db, "SELECT srcid, cid, url, price FROM ps_brd_sources WHERE siteid = ? ORDER BY srcid",
         {GetInt(c.query, "siteid")}, [&](const Row& r) {
             Attrs(root, "src", {{"srcid", S(r.Int(0))}, {"cid", S(r.Int(1))}, {"srcurl", WithBase(r.Text(2), c.base)},
                                 {"price", S(r.Int(3))}});
         });
    c.Utf8Xml(doc);
}

// Stores a news release and its result rows in one step and answers its id, or 0. Unlike products
// and micro-blog posts, a release is never kept as merely saved.
void PostRelease(Call& c) {
    pugi::xml_document doc;
    const std::string content = Get(c.body, "content");
    // A document that does not parse becomes a null node, whose title reads as empty, so bad XML
    // and a missing title are refused by the same test.
    pugi::xml_node lmr = doc.load_buffer(content.data(), content.size()) ? doc.document_element() : pugi::xml_node();
    const std::string title = lmr.child("title").text().get();
    if (title.empty()) {
        c.Number(0);
        return;
    }
    const int64_t func = GetInt(c.body, "func");
    const std::string keywords = lmr.child("keywords").text().get();
    // With func 1 the text is inside the XML; otherwise it comes beside it in the form field
    // `htmlbody`.
    const std::string text = func == 1 ? std::string(lmr.child("doc").text().get()) : Get(c.body, "htmlbody");
    const auto sources = lmr.child("srclist").children("src");
    // One row for the release and one for each source listed, charged before anything is inserted.
    if (!Charge(c, static_cast<int64_t>(title.size() + keywords.size() + text.size()),
                1 + std::distance(sources.begin(), sources.end()))) {
        c.Number(0);
        return;
    }
    // Status 2 straight away. That is why Published and PublishedToday count releases without
    // looking at a status or a pubtime.
    Exec(c.db, "INSERT INTO ps_brands(user, type, func, title, keywords, body, status, addtime) VALUES(?, ?, ?, ?, ?, ?, 2, ?)",
         {int64_t{c.user}, lmr.child("type").text().as_llong(), func, title, keywords, text, Now()});
    // Taken before the loop, whose inserts would change the connection's last row id.
    const int64_t bid = sqlite3_last_insert_rowid(c.db);
    for (pugi::xml_node src : lmr.child("srclist").children("src")) {
        // An INSERT from a SELECT: a srcid that is not in the store yields no row and is passed
        // over silently. The name is that of the site the source belongs to, the address the
        // source's own with the release id, such as ".../17.html" for release 17.
        Exec(c.db,
             "INSERT INTO ps_brand_results(bid, srcid, name, url) SELECT ?, s.srcid, t.name, s.url || '/' || ? || '.html' "
             "FROM ps_brd_sources s JOIN ps_brd_sites t ON t.siteid = s.siteid WHERE s.srcid = ?",
             {bid, S(bid), src.attribute("srcid").as_llong()});
    }
    SetComment(c, 2, bid, ToUtf8("新闻稿已发布"));
    c.Number(bid);
}

// Newest first by id. The release's status goes out under the attribute name `result`.
void ReleaseList(Call& c) {
    const auto [limit, offset] = Page(c);
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db,
         "SELECT b.bid, b.type, b.title, b.keywords, b.addtime, b.status FROM ps_brands b WHERE b.user = ? "
         "ORDER BY b.bid DESC LIMIT ? OFFSET ?",
         {int64_t{c.user}, limit, offset}, [&](const Row& r) {
             Attrs(root, "brd", {{"id", S(r.Int(0))}, {"type", S(r.Int(1))}, {"title", r.Text(2)},
                                 {"keywords", r.Text(3)}, {"addtime", S(r.Int(4))}, {"result", S(r.Int(5))}});
         });
    c.Utf8Xml(doc);
}

void ReleaseStatus(Call& c) {
    c.Number(ScalarInt(c.db, "SELECT status FROM ps_brands WHERE bid = ? AND user = ?",
                       {GetInt(c.query, "brdid"), int64_t{c.user}}, 0));
}

// The join with ps_brands limits the rows to the user's own release, as the results table has no
// user of its own.
void ReleaseUrls(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Exec(c.db,
         "SELECT r.id, r.name, r.url FROM ps_brand_results r JOIN ps_brands b ON b.bid = r.bid WHERE r.bid = ? AND "
         "b.user = ? ORDER BY r.id",
         {GetInt(c.query, "brdid"), int64_t{c.user}}, [&](const Row& r) {
             Attrs(root, "info", {{"id", S(r.Int(0))}, {"name", r.Text(1)}, {"url", WithBase(r.Text(2), c.base)}});
         });
    c.Utf8Xml(doc);
}

// --- comments, scores, checks, inclusion ---------------------------------------------------

void Comment(Call& c) {
    // 0 and 1 both mean a product, 3 a micro-blog post, and every other number is checked against
    // the news releases.
    const int64_t func = GetInt(c.query, "func");
    const int64_t id = GetInt(c.query, "id");
    const int64_t user = c.user;
    // Only the user's own items have comments to read.
    const char* owner = func == 1 || func == 0 ? "SELECT COUNT(*) FROM ps_products WHERE mid = ? AND user = ?"
                        : func == 3        ? "SELECT COUNT(*) FROM ps_weibo WHERE mbid = ? AND user = ?"
                                           : "SELECT COUNT(*) FROM ps_brands WHERE bid = ? AND user = ?";
    std::string text;
    // Comments carry no user, so the owner is looked up in the item's own table first. Products
    // are stored under func 1, hence the change from 0.
    if (ScalarInt(c.db, owner, {id, user}) > 0)
        Exec(c.db, "SELECT text FROM ps_comments WHERE func = ? AND id = ?", {func == 0 ? 1 : func, id},
             [&](const Row& r) { text = r.Text(0); });
    // "0" stands for no comment as well as for an item that is not the user's.
    c.Text(text.empty() ? "0" : text);
}

// Counts over all time what PublishedToday counts for one day. Products and micro-blog posts need
// status 2; releases are stored as published and need no such condition. ScoreOf and Summary build
// on it.
int64_t Published(const Call& c, int64_t module) {
    const int64_t user = c.user;
    if (module == 2) return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_weibo WHERE user = ? AND status = 2", {user});
    if (module == 3) return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_brands WHERE user = ?", {user});
    return ScalarInt(c.db, "SELECT COUNT(*) FROM ps_products WHERE user = ? AND module = ? AND status = 2", {user, module});
}

// A marketing score: 60 and 5 for each publication of the module, at most 100.
int64_t ScoreOf(const Call& c, int64_t module) { return std::min<int64_t>(60 + 5 * Published(c, module), 100); }

void LoginScore(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Data(root, "userid", c.user);
    // Module 0's score stands for the account. Three publications give 60 + 15 = 75; from eight on
    // it stays at 100.
    Data(root, "score", ScoreOf(c, 0));
    // The package's name, as the check page shows it after "套餐：".
    Data(root, "menu", ToUtf8("营销标准版"));
    c.Utf8Xml(doc);
}

// The same answer for every account: 720 hours, which is 30 days.
void AccountHours(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Data(root, "hours", 720);
    Data(root, "level", 2);
    c.Utf8Xml(doc);
}

void Score(Call& c) {
    pugi::xml_document doc;
    // The module number comes as `t`, counted from 1: t=1 scores module 0.
    Data(Root(doc), "score", ScoreOf(c, Module(c, "t")));
    c.Utf8Xml(doc);
}

void CheckResult(Call& c) {
    std::string lastdate;
    // Marks that no row was found. A stored score of 0 is a result of its own and is still
    // answered.
    int64_t score = -1;
    Exec(c.db, "SELECT score, lastdate FROM ps_checks WHERE user = ? AND func = ?",
         {int64_t{c.user}, GetInt(c.query, "func")}, [&](const Row& r) { score = r.Int(0), lastdate = r.Text(1); });
    if (score < 0) {
        c.Number(0);
        return;
    }
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    Data(root, "lastdate", lastdate);
    Data(root, "score", score);
    c.Cp936Xml(doc);
}

// Stores what CheckResult later hands back for the same `func`. The score is the client's own
// figure and is taken as sent.
void UploadCheckResult(Call& c) {
    // The client reads lastdate as seconds since 1970, not as a date text.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    Exec(c.db, "INSERT OR REPLACE INTO ps_checks(user, func, score, lastdate) VALUES(?, ?, ?, ?)",
         {int64_t{c.user}, GetInt(c.query, "func"), GetInt(c.query, "score"), std::to_string(now)});
    c.Number(1);
}

// The account's five marketing sub-scores as children T1 to T5; a missing one has no child.
void CheckSubScores(Call& c) {
    // Stays in place when the account has no row; an empty string that was stored replaces it and
    // leaves no children at all.
    std::string stored = kDemoSubScores;
    Exec(c.db, "SELECT scores FROM ps_check_scores WHERE user = ?", {int64_t{c.user}},
         [&](const Row& r) { stored = r.Text(0); });
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    std::istringstream parts(stored);
    std::string part;
    // A writable copy whose digit is changed at each turn; Data copies the name into the document,
    // so the buffer can be used again.
    char name[] = "T0";
    // Stops at the fifth part or at the end of the text. "72,,58" gives T1 = 72 and T3 = 58: an
    // empty part is skipped but still uses up its number.
    for (int i = 1; i <= 5 && std::getline(parts, part, ','); ++i) {
        name[1] = static_cast<char>('0' + i);
        if (!part.empty()) Data(root, name, part);
    }
    c.Cp936Xml(doc);
}

void InclusionData(Call& c) {
    // In the order of the columns summed below; the two are matched by index.
    static const char* const names[] = {"inc_baidu", "inc_google", "inc_soso", "inc_sogou", "inc_360"};
    int64_t sums[5] = {};
    // TOTAL answers 0.0 where SUM would answer NULL, so an account without figures gets five
    // zeros. The values are read back as whole numbers.
    Exec(c.db,
         "SELECT TOTAL(baidu), TOTAL(google), TOTAL(soso), TOTAL(sogou), TOTAL(s360) FROM ps_inclusion WHERE "
         "user = ? AND module = ?",
         {int64_t{c.user}, Module(c)}, [&](const Row& r) {
             for (int i = 0; i < 5; ++i) sums[i] = r.Int(i);
         });
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    for (int i = 0; i < 5; ++i) Data(root, names[i], sums[i]);
    c.Cp936Xml(doc);
}

void UploadInclusion(Call& c) {
    const int64_t mid = GetInt(c.query, "mid");
    // -2 stands for "no such product of this user"; the modules ReportResults stores are 0 and 1.
    // The module comes from the stored product and not from the query, so InclusionData sums the
    // figures under the right one.
    const int64_t module = ScalarInt(c.db, "SELECT module FROM ps_products WHERE mid = ? AND user = ?",
                                     {mid, int64_t{c.user}}, -2);
    if (module == -2) {
        c.Number(0);
        return;
    }
    Exec(c.db,
         "INSERT OR REPLACE INTO ps_inclusion(user, module, mid, resid, isforum, baidu, google, soso, sogou, s360) "
         "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {int64_t{c.user}, module, mid, GetInt(c.query, "resid"), GetInt(c.query, "isforum"),
          GetInt(c.query, "inc_baidu"), GetInt(c.query, "inc_google"), GetInt(c.query, "inc_soso"),
          GetInt(c.query, "inc_sogou"), GetInt(c.query, "inc_360")});
    c.Number(1);
}

void Summary(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    const int64_t user = c.user;
    // Modules 0 and 1 are products, 2 the micro-blog, 3 the news releases; they go out counted
    // from 1, as t1 to t4.
    for (int64_t module = 0; module < 4; ++module) {
        int64_t total = 0, suc = 0;
        if (module < 2) {
            // For products `suc` adds up the figure each report carried, so it may exceed `total`;
            // for the other two modules it is the number of items published.
            Exec(c.db, "SELECT COUNT(*), TOTAL(suc) FROM ps_products WHERE user = ? AND module = ?", {user, module},
                 [&](const Row& r) { total = r.Int(0), suc = r.Int(1); });
        } else {
            total = module == 2 ? ScalarInt(c.db, "SELECT COUNT(*) FROM ps_weibo WHERE user = ?", {user})
                                : ScalarInt(c.db, "SELECT COUNT(*) FROM ps_brands WHERE user = ?", {user});
            suc = Published(c, module);
        }
        Attrs(root, "sum", {{"module", std::string("t").append(S(module + 1))}, {"total", S(total)}, {"suc", S(suc)}});
    }
    // Business applications: how often the user opened one.
    const int64_t opens = ScalarInt(c.db, "SELECT COUNT(*) FROM ps_app_opens WHERE user = ?", {user});
    Attrs(root, "sum", {{"module", "t5"}, {"total", S(opens)}, {"suc", S(opens)}});
    c.Cp936Xml(doc);
}

// The demo site of a whole diagnosis (/home/4): a world rank the service does not know ("0",
// asked again by the engine), a domain of 750 days and an ICP record whose company name breaks
// inside a character at byte 16 (a query after the path is not looked at). UTF-8; empty for
// anything else.
std::string DemoOneKeyData(std::string site, int64_t item) {
    // Without a '?' find gives npos and the whole string is kept.
    site = site.substr(0, site.find('?'));
    const std::string tail = "/home/4";
    // The length is tested first, as the unsigned subtraction would wrap round for a shorter site.
    // "x.cn/home/4?a=1" has lost its query by now and matches; "x.cn/home/41" does not.
    if (site.size() < tail.size() || site.compare(site.size() - tail.size(), tail.size(), tail) != 0) return {};
    switch (item) {
        case 2: return "0";
        case 3: return "2011-05-01;750";
        case 14:
            // Begins with "<info>" as OneKey tests for, so the record is sent as XML and not as
            // escaped text.
            return IcpInfo({"A华信电子深圳公司", "企业", "粤ICP备12345678号-1", "华信电子商城", "www.huaxin-example.cn",
                            "2012-03-05"});
        case 19: return "127.0.0.1";
        default: return {};
    }
}

// Answers one item of the diagnosis for one site. The first source that has something wins: a
// stored answer, the demo site's data, then "-1" for a site that did not answer its last look,
// then what the item itself gives. The look was taken by ProbeDiagnosedSite before the state lock;
// here only its outcome is read.
void OneKey(Call& c) {
    // Items of the one-key diagnosis and a fixed answer for each, for a site that answers.
    static const std::map<int64_t, const char*> answers = {
        {1, "1,234"}, {2, "56"}, {3, "abc;365"}, {5, "3"}, {7, "10~30"}, {8, "12"}, {10, "1"}, {19, "2"},
    };
    const int64_t item = GetInt(c.query, "func");
    const std::string site = Get(c.query, "site");
    // Remains the answer for a site that did not respond and for an item that nothing below
    // covers.
    std::string data = "-1";
    bool stored = false;
    Exec(c.db, "SELECT data FROM ps_onekey WHERE site = ? AND item = ?", {ToUtf8(site), item},
         [&](const Row& r) { data = r.Text(0), stored = true; });
    // A stored row takes precedence, even over the demo site's data.
    if (!stored) {
        const std::string demo = DemoOneKeyData(site, item);
        if (!demo.empty()) data = demo, stored = true;
    }
    // A site that gave no answer has nothing to tell: no rank, no traffic, no record.
    const bool known = stored || DiagnosedSiteAnswers(c.db, site);
    // Put together by hand because Data would escape the record's tags. Other values of item 14,
    // such as the sentence made below, go the ordinary way.
    if (stored && item == 14 && data.rfind("<info>", 0) == 0) {
        // An ICP record: a present value, then the record itself in a data of its own.
        c.res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><lmr><result>14</result><data>1</data><data>" +
                              data + "</data></lmr>",
                          "text/xml; charset=utf-8");
        return;
    }
    if (stored || !known) {
        // kept as UTF-8 already, or "-1"
    } else if (item == 14) {
        // The site is still in the client's code page, like the literals round it, so the sentence
        // is joined first and converted as a whole.
        data = ToUtf8("站点" + site + "已收录");
    } else if (item == 5) {
        // The weight kept for the site, or 3 for a site without one.
        data = std::to_string(SiteRank(c.db, site, 5, 3));
    } else if (auto it = answers.find(item); it != answers.end()) {
        data = it->second;
    }
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    // The item number is sent back with the answer, so a reply says which question it belongs to.
    Data(root, "result", item);
    Data(root, "data", data);
    c.Utf8Xml(doc);
}

void ScorePage(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node html = doc.append_child("html");
    html.append_child("head").append_child("title").text() = ToUtf8("营销积分").c_str();
    html.append_child("body").append_child("p").text() = ToUtf8("当前积分：" + S(ScoreOf(c, 0))).c_str();
    std::ostringstream out;
    // Raw and without the XML declaration, as the result is sent as an HTML page. It bypasses
    // Utf8Xml and sets the content itself.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    c.res.set_content(out.str(), "text/html; charset=utf-8");
}

void SensitiveWords(Call& c) {
    // Sent without conversion: the bytes of the literal must already be in the code page the
    // header names. The table of endpoints lets this one be asked without a session.
    c.res.set_content(std::string("违禁词\r\n假冒伪劣\r\n\r\n 最高级 \r\n"), "text/plain; charset=gbk");
}

// --- forms the user sends in ---------------------------------------------------------------

// The site the client is to diagnose: the host of what it sent, without scheme or path.
std::string DomainSite(std::string domain) {
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (domain.size() >= n && std::equal(scheme, scheme + n, domain.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            domain.erase(0, n);
            // One scheme at most is removed; what follows it is not looked at again.
            break;
        }
    }
    return domain.substr(0, domain.find_first_of("/?#"));
}

// Keeps the domain as it arrived (so a client's encoding can be checked) and answers its host.
void UserDomain(Call& c) {
    const std::string sent = ToUtf8(Get(c.query, "domain"));
    const std::string site = DomainSite(sent);
    if (site.empty()) {
        c.Number(0);
        return;
    }
    Exec(c.db, "INSERT OR REPLACE INTO ps_domains(user, domain) VALUES(?, ?)", {int64_t{c.user}, sent});
    c.Text(site);
}

void SeoService(Call& c) {
    const std::string site = ToUtf8(Get(c.query, "site"));
    if (site.empty()) {
        c.Number(0);
        return;
    }
    // Charged by the length of the whole request target, which holds all the fields stored below,
    // rather than field by field.
    if (!Charge(c, static_cast<int64_t>(c.req.target.size()), 1)) {
        c.Number(0);
        return;
    }
    Exec(c.db, "INSERT INTO ps_seo_requests(user, site, context, contacts, tel, qq) VALUES(?, ?, ?, ?, ?, ?)",
         {int64_t{c.user}, site, ToUtf8(Get(c.query, "context")), ToUtf8(Get(c.query, "contacts")),
          ToUtf8(Get(c.query, "tel")), ToUtf8(Get(c.query, "qq"))});
    c.Number(1);
}

// The counterpart of SeoService for a form sent in the body, so the quota is charged by the body's
// length. Only the content is required; the other fields may be empty.
void Contact(Call& c) {
    const std::string content = ToUtf8(Get(c.body, "content"));
    if (content.empty()) {
        c.Number(0);
        return;
    }
    if (!Charge(c, static_cast<int64_t>(c.req.body.size()), 1)) {
        c.Number(0);
        return;
    }
    Exec(c.db, "INSERT INTO ps_contacts(user, srvtype, contacts, tel, qq, content) VALUES(?, ?, ?, ?, ?, ?)",
         {int64_t{c.user}, GetInt(c.body, "srvtype"), ToUtf8(Get(c.body, "contacts")), ToUtf8(Get(c.body, "tel")),
          ToUtf8(Get(c.body, "qq")), content});
    c.Number(1);
}

// Adds one row for each opening, which Summary counts as t5. The name and total are the client's
// and are stored as sent, the name in UTF-8.
void AppOpen(Call& c) {
    if (!Charge(c, static_cast<int64_t>(c.req.target.size()), 1)) {
        c.Number(0);
        return;
    }
    Exec(c.db, "INSERT INTO ps_app_opens(user, appid, appname, total) VALUES(?, ?, ?, ?)",
         {int64_t{c.user}, GetInt(c.query, "appid"), ToUtf8(Get(c.query, "appname")), GetInt(c.query, "total")});
    c.Number(1);
}

// --- trade platforms -----------------------------------------------------------------------

void PlatformClasses(Call& c) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    const int64_t user = c.user;
    // num1 is how many platforms of the class are offered to the user, those of owner 0 and his
    // own; num2 is how many he has taken over. Both are counted per class, so a class without
    // platforms still appears with zeros.
    Exec(c.db,
         "SELECT k.cid, k.name, (SELECT COUNT(*) FROM ps_platforms p WHERE p.cid = k.cid AND p.owner IN (0, ?)), "
         "(SELECT COUNT(*) FROM ps_user_platforms u JOIN ps_platforms p ON p.pid = u.pid WHERE u.user = ? AND "
         "p.cid = k.cid) FROM ps_platform_classes k ORDER BY k.cid",
         {user, user}, [&](const Row& r) {
             Attrs(root, "cls", {{"cid", S(r.Int(0))}, {"cname", r.Text(1)}, {"num1", S(r.Int(2))}, {"num2", S(r.Int(3))}});
         });
    c.Cp936Xml(doc);
}

void Platforms(Call& c) {
    const int64_t cid = GetInt(c.query, "cid");
    // 2 (and the older 3): only the user's own list. In the offered list aid "1" marks a
    // platform the user has taken over already; his own list leaves every row selectable.
    const int64_t hid = GetInt(c.query, "hid");
    // hid 2 lists the user's own platforms unmarked, hid 3 lists the same ones marked, and any
    // other value lists everything offered with the taken ones marked.
    const int64_t mine = hid == 2 || hid == 3 ? 1 : 0;
    const bool markTaken = hid != 2;
    const auto [limit, offset] = Page(c);
    const int64_t user = c.user;
    // Shared by the count and the page so that `total` always fits the rows. The user is tested in
    // the join itself: the LEFT JOIN then keeps platforms he has not taken, with u.user NULL, and
    // the last condition drops those when only his own are asked for.
    const char* where =
        " FROM ps_platforms p LEFT JOIN ps_user_platforms u ON u.pid = p.pid AND u.user = ? WHERE p.owner IN (0, ?) "
        "AND (? <= 0 OR p.cid = ?) AND (? = 0 OR u.user IS NOT NULL)";
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    root.append_attribute("total") =
        ScalarInt(c.db, (std::string("SELECT COUNT(*)") + where).c_str(), {user, user, cid, cid, mine});
    Exec(c.db,
         (std::string("SELECT p.pid, p.name, p.site, p.url, IFNULL(u.username, ''), u.user IS NOT NULL") + where +
          " ORDER BY p.pid LIMIT ? OFFSET ?")
             .c_str(),
         {user, user, cid, cid, mine, limit, offset}, [&](const Row& r) {
             // A password given once is never handed back.
             Attrs(root, "plf", {{"pid", S(r.Int(0))}, {"pname", r.Text(1)}, {"psite", WithBase(r.Text(2), c.base)},
                                 {"purl", WithBase(r.Text(3), c.base)}, {"username", r.Text(4)}, {"pwd", ""},
                                 {"aid", markTaken && r.Int(5) ? "1" : "0"}});
         });
    c.Cp936Xml(doc);
}

// Numbers of 0 or below and parts without a number are left out: "3;x;0;7" gives 3 and 7. Order
// and duplicates are kept.
std::vector<int64_t> Ids(const std::string& text, char separator) {
    std::vector<int64_t> ids;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) {
        const int64_t id = LeadingInt(part, 0);
        if (id > 0) ids.push_back(id);
    }
    return ids;
}

// Answers how many platforms were newly taken over. The ids are separated by ';' here but by ','
// in RemovePlatforms.
void AddPlatforms(Call& c) {
    int64_t added = 0;
    for (int64_t pid : Ids(Get(c.query, "pid"), ';')) {
        // Only platforms of owner 0 or the user's own can be taken; other ids are passed over
        // without failing the rest.
        if (ScalarInt(c.db, "SELECT COUNT(*) FROM ps_platforms WHERE pid = ? AND owner IN (0, ?)", {pid, int64_t{c.user}}) == 0)
            continue;
        Exec(c.db, "INSERT OR IGNORE INTO ps_user_platforms(user, pid) VALUES(?, ?)", {int64_t{c.user}, pid});
        // An ignored insert changes no row, so a platform the user already had adds 0.
        added += sqlite3_changes(c.db);
    }
    c.Number(added);
}

// Adds a platform of the user's own, or moves his platform of the same name to a new address, and
// stores his account on it.
void UpdatePlatform(Call& c) {
    const std::string name = ToUtf8(Get(c.query, "pname"));
    const std::string site = ToUtf8(Get(c.query, "psite"));
    if (name.empty() || site.empty()) {
        c.Number(0);
        return;
    }
    const int64_t user = c.user;
    // 1 added, 2 the address is listed already (as the client reads the answer).
    if (ScalarInt(c.db, "SELECT COUNT(*) FROM ps_platforms WHERE owner IN (0, ?) AND lower(site) = lower(?)",
                  {user, site}) > 0) {
        c.Number(2);
        return;
    }
    // Looks among the user's own platforms only, so a shared one of the same name is never
    // changed; he gets his own beside it.
    int64_t pid = ScalarInt(c.db, "SELECT pid FROM ps_platforms WHERE owner = ? AND name = ?", {user, name}, 0);
    if (pid == 0) {
        Exec(c.db, "INSERT INTO ps_platforms(cid, name, site, url, owner) VALUES(?, ?, ?, ?, ?)",
             {GetInt(c.query, "cid"), name, site, site, user});
        pid = sqlite3_last_insert_rowid(c.db);
    } else {
        Exec(c.db, "UPDATE ps_platforms SET cid = ?, site = ?, url = ? WHERE pid = ?", {GetInt(c.query, "cid"), site, site, pid});
    }
    // Only whether a password came is kept, as has_pwd, not the password itself. It travels in the
    // body while the other fields are in the query, which is why the endpoint has an encoded body.
    Exec(c.db, "INSERT OR REPLACE INTO ps_user_platforms(user, pid, username, has_pwd) VALUES(?, ?, ?, ?)",
         {user, pid, ToUtf8(Get(c.query, "username")), int64_t{Get(c.body, "pwd").empty() ? 0 : 1}});
    c.Number(1);
}

// Takes platforms off the user's list and answers how many were on it. The platforms themselves
// stay in ps_platforms, so they are still offered and can be added again.
void RemovePlatforms(Call& c) {
    int64_t removed = 0;
    for (int64_t pid : Ids(Get(c.query, "pid"), ',')) {
        Exec(c.db, "DELETE FROM ps_user_platforms WHERE user = ? AND pid = ?", {int64_t{c.user}, pid});
        removed += sqlite3_changes(c.db);
    }
    c.Number(removed);
}

void PlatformAccount(Call& c) {
    const int64_t user = c.user;
    const int64_t pid = GetInt(c.query, "pid");
    // An account may be stored on any platform offered to the user, as the platform manager
    // offers it on every row: an account is kept with the user's own platforms, so storing one
    // on an offered platform takes that platform over as well.
    if (ScalarInt(c.db, "SELECT COUNT(*) FROM ps_platforms WHERE pid = ? AND owner IN (0, ?)", {pid, user}) == 0) {
        c.Number(0);
        return;
    }
    // Makes sure there is a row for the UPDATE below and leaves an existing one untouched. The two
    // steps keep the row's other columns, which a REPLACE would reset.
    Exec(c.db, "INSERT OR IGNORE INTO ps_user_platforms(user, pid) VALUES(?, ?)", {user, pid});
    Exec(c.db, "UPDATE ps_user_platforms SET username = ?, has_pwd = ? WHERE user = ? AND pid = ?",
         {ToUtf8(Get(c.query, "username")), int64_t{Get(c.body, "pwd").empty() ? 0 : 1}, user, pid});
    // Refers to the UPDATE just run, so nothing may be put between the two.
    c.Number(sqlite3_changes(c.db) > 0 ? 1 : 0);
}

}  // namespace

// Plays the posting interface of a target site and answers in its terms: value 1 with the
// article's id and address, -1 without a user, -2 when the mid, title or content is missing. A
// site id that is not in the store gets a bare 404.
void SitePost(Call& c, int siteId) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc);
    const bool known = ScalarInt(c.db, "SELECT COUNT(*) FROM ps_sites WHERE id = ?", {int64_t{siteId}}) > 0;
    if (!known) {
        c.res.status = 404;
        return;
    }
    const std::string title = Get(c.body, "btitle");
    const std::string content = Get(c.body, "content");
    if (c.user == 0) {
        Data(root, "value", -1);
    } else if (GetInt(c.body, "mid", 0) <= 0 || title.empty() || content.empty()) {
        Data(root, "value", -2);
    } else {
        Exec(c.db, "INSERT INTO ps_articles(siteid, user, mid, title, content) VALUES(?, ?, ?, ?, ?)",
             {int64_t{siteId}, int64_t{c.user}, GetInt(c.body, "mid"), title, content});
        // The article's row id serves as the info id, which the client reports back to
        // ReportResults, and as the name of its page: article 17 is "/a/17.html".
        const int64_t infoid = sqlite3_last_insert_rowid(c.db);
        Data(root, "value", 1);
        Data(root, "id", infoid);
        Data(root, "url", "/a/" + S(infoid) + ".html");
    }
    c.Cp936Xml(doc);
}

const std::vector<Endpoint>& Endpoints() {
    // Built on the first call and shared from then on; the reference stays valid for the rest of
    // the program. The BodyForm decides how c.body is filled, so a handler that reads the body
    // must not be listed with None. The sensitive words are the only entry without a session, the
    // one-key query the only one with a probe.
    static const std::vector<Endpoint> endpoints = {
        {"url_post_marketing_save_v6", BodyForm::Encoded, SaveProduct},
        {"url_post_marketing_mbsave", BodyForm::Peer, SaveWeibo},
        {"url_post_marketing_wb", BodyForm::Peer, PublishWeibo},
        {"url_post_marketing_brand", BodyForm::Peer, PostRelease},
        {"url_post_marketing_result_v6", BodyForm::Peer, ReportResults},
        {"url_request_marketing_date", BodyForm::None, SiteVersion},
        {"url_request_marketing_site", BodyForm::None, SiteList},
        {"url_request_marketing_result", BodyForm::None, ProductList},
        {"url_request_marketing_status", BodyForm::None, ProductStatus},
        {"url_request_marketing_url", BodyForm::None, ResultUrls},
        {"url_request_marketing_payload", BodyForm::None, Payload},
        {"url_request_score_perms_t1", BodyForm::None, PostRights<0>},
        {"url_request_score_perms_t2", BodyForm::None, PostRights<1>},
        {"url_request_score_perms_t3", BodyForm::None, PostRights<2>},
        {"url_request_score_perms_t4", BodyForm::None, PostRights<3>},
        {"url_request_marketing_forum", BodyForm::None, ForumResults},
        {"url_request_marketing_mbcls", BodyForm::None, WeiboClasses},
        {"url_request_marketing_mbhost", BodyForm::None, WeiboHosts},
        {"url_request_marketing_mbresult", BodyForm::None, WeiboList},
        {"url_request_marketing_mbstatus", BodyForm::None, WeiboStatus},
        {"url_request_marketing_mbdetail", BodyForm::None, WeiboDetail},
        {"url_request_marketing_srcbase", BodyForm::None, SourceBase},
        {"url_request_marketing_brdsite", BodyForm::None, NewsSites},
        {"url_request_marketing_brdsrc", BodyForm::None, NewsSources},
        {"url_request_marketing_brdlist", BodyForm::None, ReleaseList},
        {"url_request_marketing_brdstatus", BodyForm::None, ReleaseStatus},
        {"url_request_marketing_brdurl", BodyForm::None, ReleaseUrls},
        {"url_request_marketing_comment", BodyForm::None, Comment},
        {"url_save_marketing_ars", BodyForm::None, MarkRead},
        {"url_request_marketing_arc_pending", BodyForm::None, PendingCount},
        {"url_score_clientisflogin", BodyForm::None, LoginScore},
        {"url_request_account_days", BodyForm::None, AccountHours},
        {"url_score_calculate", BodyForm::None, Score},
        {"url_request_checkresult", BodyForm::None, CheckResult},
        {"url_upload_checkresult", BodyForm::None, UploadCheckResult},
        {"url_v6_check_db", BodyForm::None, CheckSubScores},
        {"url_request_incdata", BodyForm::None, InclusionData},
        {"url_upload_incdata", BodyForm::None, UploadInclusion},
        {"url_upload_userdomain", BodyForm::None, UserDomain},
        {"url_request_mkt_v6sum", BodyForm::None, Summary},
        {"url_mkt_upload_seoservice", BodyForm::None, SeoService},
        {"url_request_mkt_bpltcls", BodyForm::None, PlatformClasses},
        {"url_request_mkt_bsnsplatform", BodyForm::None, Platforms},
        {"url_add_mkt_userplatform", BodyForm::None, AddPlatforms},
        {"url_update_mkt_userplatform", BodyForm::Encoded, UpdatePlatform},
        {"url_remove_mkt_userplatform", BodyForm::None, RemovePlatforms},
        {"url_mkt_post_v6contacts", BodyForm::Encoded, Contact},
        {"url_mod_bplt_account", BodyForm::Encoded, PlatformAccount},
        {"url_check_title_repeat", BodyForm::None, TitleRepeat},
        {"url_request_marketing_id", BodyForm::None, InformationId},
        {"url_mkt_upv6open", BodyForm::None, AppOpen},
        {"url_request_marketing_onekey", BodyForm::None, OneKey, true, ProbeDiagnosedSite},
        {"url_request_marketing_perms", BodyForm::None, Permissions},
        {"maket_sensitive", BodyForm::None, SensitiveWords, false},
        {"url_get_V6_score", BodyForm::None, ScorePage},
    };
    return endpoints;
}

}  // namespace services::product
