/*
 * Keeps a list of named values and a stamp in SQLite tables and answers both over two HTTP GET
 * routes. InstallConfigService has to run first: it creates the tables, then either fills in the
 * defaults or upgrades a kept state file. Values are stored with their placeholders, which are
 * filled in only while a reply is built. Each request is counted and may move the stamp before
 * anything is read for the reply. The helpers in the unnamed namespace take no lock, so their
 * callers hold the state mutex around database work; the exported functions take it themselves.
 */
#include "outside/services/config_service.h"

#include <pugixml.hpp>

#include <mutex>
#include <sstream>

#include "outside/services/mail_service.h"
#include "outside/services/server.h"

namespace services {

namespace {

// Every url_* key the suite reads, pointed at this host (the marketing ones served by the
// product service).
constexpr const char* kUrlKeys[] = {
    "url_add_mkt_userplatform", "url_append_email_addr", "url_check_title_repeat", "url_delete_email_addr",
    "url_delete_email_cate", "url_get_V6_score", "url_lmr_email_ctx", "url_lmsg", "url_lumora_website",
    "url_memory_email_cid",
    "url_mkt_post_v6contacts", "url_mkt_seo", "url_mkt_upload_seoservice", "url_mkt_upv6open",
    "url_mod_bplt_account", "url_news_case_more", "url_online_service", "url_post_marketing_brand", "url_post_marketing_mbsave",
    "url_post_marketing_result_v6", "url_post_marketing_save_v6", "url_post_marketing_wb", "url_query_userface",
    "url_remove_mkt_userplatform", "url_request_account_days", "url_request_checkresult",
    "url_request_email_addcate", "url_request_email_addr", "url_request_email_addrinfo",
    "url_request_email_addtpl", "url_request_email_cateid", "url_request_email_mdt", "url_request_email_msg",
    "url_request_email_msgcount", "url_request_email_task", "url_request_email_taskcontent",
    "url_request_email_tasklist", "url_request_email_track", "url_request_email_ueaglist",
    "url_request_email_userctn", "url_request_email_userinfo", "url_request_incdata", "url_request_lmr_plugin",
    "url_request_marketing_arc_pending", "url_request_marketing_brdlist", "url_request_marketing_brdsite",
    "url_request_marketing_brdsrc", "url_request_marketing_brdstatus", "url_request_marketing_brdurl",
    "url_request_marketing_comment", "url_request_marketing_date", "url_request_marketing_forum",
    "url_request_marketing_id", "url_request_marketing_mbcls", "url_request_marketing_mbdetail",
    "url_request_marketing_mbhost", "url_request_marketing_mbresult", "url_request_marketing_mbstatus",
    "url_request_marketing_onekey", "url_request_marketing_payload", "url_request_marketing_perms",
    "url_request_marketing_result", "url_request_marketing_site", "url_request_marketing_srcbase",
    "url_request_marketing_status", "url_request_marketing_url", "url_request_mkt_bpltcls",
    "url_request_mkt_bsnsplatform", "url_request_mkt_v6sum", "url_request_score_perms_t1",
    "url_request_score_perms_t2", "url_request_score_perms_t3", "url_request_score_perms_t4",
    "url_save_marketing_ars", "url_score_calculate", "url_score_clientisflogin", "url_update_email_addr",
    "url_update_email_cate", "url_update_email_mdt", "url_update_email_status", "url_update_mkt_userplatform",
    "url_upload_checkresult", "url_upload_incdata", "url_upload_userdomain", "url_upload_userface",
    "url_v6_check_db", "url_web_check_comment", "url_web_lumora_weibo_check", "url_web_lumora_weibo_login",
};

// The other values the suite reads, as stored: addresses of pages the marketing service will
// answer, and the hosts of the upload server and the transfer relay.
constexpr std::pair<const char*, const char*> kOtherKeys[] = {
    {"maket_sensitive", "{base}/maket_sensitive.php"},
    {"microblog_qq_bind", "{base}/microblog_qq_bind.php"},
    {"microblog_sina_bind", "{base}/microblog_sina_bind.php"},
    {"upload_srv_ip", "127.0.0.1"},
    {"upload_srv_port", "{upload_port}"},
    {"tcp_transfer_srv_ip", "127.0.0.1"},
    {"tcp_transfer_srv_port", "{relay_port}"},
};

// Where the marketing engine finds the search engines and the toolbar PageRank query: here,
// where their stand-in pages are.
constexpr const char* kEngineKeys[] = {"mkt_engine_baidu", "mkt_engine_google", "mkt_engine_soso",
                                       "mkt_engine_sogou", "mkt_engine_360",    "mkt_engine_toolbar"};

// Both paths also serve as the keys of cfg_hits, so ConfigRequestCount finds a count only when
// given exactly the same text.
constexpr const char* kStampPath = "/reqcfgtime.php";
constexpr const char* kListPath = "/reqcfg.php";

// One statement with text parameters bound in order; calls onRow for each row.
template <typename OnRow>
bool Run(sqlite3* db, const char* sql, std::initializer_list<std::string> params, OnRow onRow) {
    // A statement that does not prepare, for instance because its table is missing, gives false
    // before any parameter is bound or any row is seen.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    int index = 1;
    // SQLite numbers parameters from 1, so the first text fills the first "?". SQLITE_TRANSIENT
    // makes SQLite take its own copy, so the binding does not depend on the lifetime of the
    // string.
    for (const std::string& p : params)
        sqlite3_bind_text(stmt, index++, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    // onRow runs while the statement stands on the row, so it must copy out what it wants to keep
    // before the next step.
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) onRow(stmt);
    sqlite3_finalize(stmt);
    // Only SQLITE_DONE counts as success. An error in mid-query also ends the loop, and then false
    // is returned although onRow may already have seen some rows.
    return rc == SQLITE_DONE;
}

// For statements whose rows do not matter. It hands an empty callback to the template above, so
// binding and error handling stay in one place.
bool Run(sqlite3* db, const char* sql, std::initializer_list<std::string> params = {}) {
    return Run(db, sql, params, [](sqlite3_stmt*) {});
}

// SQL NULL comes back as an empty string. The length is asked after the text, so it is the size in
// bytes of the UTF-8 form, and a zero byte inside the value does not cut it short.
std::string Column(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Gives an empty string when there is no stamp row, which is how InstallConfigService recognises a
// new state file.
std::string ReadStamp(sqlite3* db) {
    std::string stamp;
    Run(db, "SELECT value FROM cfg_meta WHERE key = 'stamp'", {}, [&](sqlite3_stmt* s) { stamp = Column(s, 0); });
    return stamp;
}

// Ordering by the autoincrement id gives the order of insertion, and entries sharing a name come
// out as separate pairs.
std::vector<std::pair<std::string, std::string>> ReadValues(sqlite3* db) {
    std::vector<std::pair<std::string, std::string>> values;
    Run(db, "SELECT cfgname, cfgvalue FROM cfg_values ORDER BY id", {},
        [&](sqlite3_stmt* s) { values.emplace_back(Column(s, 0), Column(s, 1)); });
    return values;
}

// The primary key on cfg_meta.key allows a single stamp row, so the insert turns into an update
// once that row exists; "excluded" is the row that was to be inserted.
void WriteStamp(sqlite3* db, const std::string& stamp) {
    Run(db, "INSERT INTO cfg_meta(key, value) VALUES('stamp', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {stamp});
}

// The first request for a path inserts a row with 1, and each later one adds 1 to the count
// already stored.
void CountRequest(sqlite3* db, const std::string& path) {
    Run(db, "INSERT INTO cfg_hits(path, count) VALUES(?, 1) ON CONFLICT(path) DO UPDATE SET count = count + 1",
        {path});
}

// The search goes on behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty, since an empty one matches at every
// position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The addresses this run fills into the values. The values a client caches hold them, so when
// they differ from those of the run that last answered, the stamp moves on: a client whose
// cache came from an earlier run on other ports then fetches the list again.
void FollowAddresses(Server& server) {
    // The three parts are joined by spaces into one text, so a change in the base URL or in either
    // port makes the comparison below fail.
    sqlite3* db = server.State();
    const std::string addresses = server.BaseUrl() + " " + std::to_string(server.UploadPort()) + " " +
                                  std::to_string(server.RelayPort());
    std::string last;
    // Tells a missing row apart from a stored empty text. With no row the stamp moves; with an
    // empty one the addresses are only recorded; with other addresses the stamp moves and they are
    // recorded.
    bool known = false;
    Run(db, "SELECT value FROM cfg_meta WHERE key = 'addresses'", {}, [&](sqlite3_stmt* s) {
        last = Column(s, 0);
        known = true;
    });
    if (known && last == addresses) return;
    // A new state file (marked empty at its making) has handed out no addresses yet.
    if (!known || !last.empty()) Run(db, "UPDATE cfg_meta SET value = CAST(value AS INTEGER) + 1 WHERE key = 'stamp'");
    // Recording the addresses lets the next request return early, so the stamp moves once per
    // change and not on every request.
    Run(db, "INSERT INTO cfg_meta(key, value) VALUES('addresses', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {addresses});
}

// Works on values already copied out of the database, so it needs no lock. Entries with the same
// name each get a cfg element of their own, in the order given.
std::string ListDocument(Server& server, const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string base = server.BaseUrl();
    const std::string uploadPort = std::to_string(server.UploadPort());
    const std::string relayPort = std::to_string(server.RelayPort());
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("cfglist");
    for (const auto& [name, stored] : values) {
        // The placeholders are replaced in a copy. The stored text keeps "{base}" and the port
        // marks, so a later run on other ports can fill them anew.
        std::string value = stored;
        ReplaceAll(value, "{base}", base);
        ReplaceAll(value, "{upload_port}", uploadPort);
        ReplaceAll(value, "{relay_port}", relayPort);
        pugi::xml_node item = root.append_child("cfg");
        item.append_attribute("cfgname") = name.c_str();
        item.append_attribute("cfgvalue") = value.c_str();
    }
    std::ostringstream out;
    // The raw format writes no indentation or line breaks between the elements. The output
    // encoding has to agree with the one named in the declaration above.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

void InstallConfigService(Server& server) {
    {
        // The lock covers creating and filling the tables and is released before the routes are
        // added, whose handlers take the same mutex.
        std::lock_guard<std::mutex> g(server.StateMutex());
        sqlite3* db = server.State();
        Run(db, "CREATE TABLE IF NOT EXISTS cfg_values(id INTEGER PRIMARY KEY AUTOINCREMENT, cfgname TEXT NOT NULL, "
                "cfgvalue TEXT NOT NULL)");
        Run(db, "CREATE TABLE IF NOT EXISTS cfg_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        Run(db, "CREATE TABLE IF NOT EXISTS cfg_hits(path TEXT PRIMARY KEY, count INTEGER NOT NULL)");
        // A state file kept from an earlier run keeps its values; a new one gets the defaults.
        if (ReadStamp(db).empty()) {
            // One transaction holds the defaults and the stamp. If the process stops before
            // COMMIT, no stamp is left behind, and the next start fills the tables from the
            // beginning.
            Run(db, "BEGIN");
            for (const char* key : kUrlKeys) {
                const std::string name = key;
                // The client appends "&sid=" to this one, so it carries a query of its own.
                const char* query = name == "url_post_marketing_wb" ? "?op=wb" : "";
                // substr(4) drops "url_", so each name in kUrlKeys has to start with it:
                // "url_mkt_seo" is stored as "{base}/mkt_seo.php", and "url_post_marketing_wb" as
                // "{base}/post_marketing_wb.php?op=wb".
                Run(db, "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)",
                    {name, IsMailDeliveryKey(name) ? "{base}" + std::string(kMailDeliveryPath)
                                                   : "{base}/" + name.substr(4) + ".php" + query});
            }
            for (const auto& [name, value] : kOtherKeys)
                Run(db, "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)", {name, value});
            for (const char* name : kEngineKeys)
                Run(db, "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)", {name, "{base}"});
            WriteStamp(db, "1");
            // The empty text marks a file whose addresses were not handed out yet, so
            // FollowAddresses leaves the stamp at 1 on the first request.
            Run(db, "INSERT INTO cfg_meta(key, value) VALUES('addresses', '')");
            Run(db, "COMMIT");
        } else {
            // A state file kept from before the delivery service had its own path: its four keys
            // still hold the old defaults. Only those exact values move (a value set by hand stays),
            // and the stamp moves with them so that the clients' caches refresh.
            bool moved = false;
            for (const char* key : kUrlKeys) {
                const std::string name = key;
                if (!IsMailDeliveryKey(name)) continue;
                Run(db, "UPDATE cfg_values SET cfgvalue = ? WHERE cfgname = ? AND cfgvalue = ?",
                    {"{base}" + std::string(kMailDeliveryPath), name, "{base}/" + name.substr(4) + ".php"});
                // sqlite3_changes speaks of the latest completed change, so it has to be read
                // before another statement alters rows.
                moved = moved || sqlite3_changes(db) > 0;
            }
            // A state file from before the engine keys: they are added, the rest stays.
            for (const char* name : kEngineKeys) {
                bool present = false;
                Run(db, "SELECT 1 FROM cfg_values WHERE cfgname = ?", {name}, [&](sqlite3_stmt*) { present = true; });
                if (present) continue;
                // The new row gets the highest id, so an added key appears at the end of the list
                // and not beside its neighbours in the table above.
                Run(db, "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)", {name, "{base}"});
                moved = true;
            }
            // A state file from before a url_* key was added: the key is added, the rest stays.
            for (const char* key : kUrlKeys) {
                const std::string name = key;
                bool present = false;
                Run(db, "SELECT 1 FROM cfg_values WHERE cfgname = ?", {name}, [&](sqlite3_stmt*) { present = true; });
                // The delivery keys were handled by the first loop, which changes old values but
                // adds no rows. Any other url_* name without a row gets its default here,
                // including one taken out earlier with RemoveConfigValue.
                if (present || IsMailDeliveryKey(name)) continue;
                const char* query = name == "url_post_marketing_wb" ? "?op=wb" : "";
                Run(db, "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)",
                    {name, "{base}/" + name.substr(4) + ".php" + query});
                moved = true;
            }
            // One step is enough however many entries changed. When nothing changed the stamp
            // stays, and clients can go on using their caches.
            if (moved) Run(db, "UPDATE cfg_meta SET value = CAST(value AS INTEGER) + 1 WHERE key = 'stamp'");
        }
    }

    server.Http().Get(kStampPath, [&server](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> g(server.StateMutex());
        CountRequest(server.State(), kStampPath);
        // This comes before the stamp is read, so the reply already carries the number that
        // belongs to the current addresses.
        FollowAddresses(server);
        res.set_content(ReadStamp(server.State()), "text/plain");
    });
    server.Http().Get(kListPath, [&server](const httplib::Request&, httplib::Response& res) {
        std::vector<std::pair<std::string, std::string>> values;
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            CountRequest(server.State(), kListPath);
            // Needed here too, because a client may ask for the list without asking for the stamp
            // first.
            FollowAddresses(server);
            values = ReadValues(server.State());
        }
        // The document is built after the lock is released, from the copied values, so other
        // requests need not wait for the XML.
        res.set_content(ListDocument(server, values), "text/xml; charset=utf-8");
    });
}

void SetConfigValue(Server& server, const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    Run(db, "UPDATE cfg_values SET cfgvalue = ? WHERE cfgname = ?", {value, name});
    // SQLite counts the rows matched, even when the new value equals the old one, so setting the
    // same value twice does not append a second entry. The stamp is left alone; call
    // BumpConfigStamp if clients should fetch the list again.
    if (sqlite3_changes(db) == 0) Run(db, "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)", {name, value});
}

void AddConfigValue(Server& server, const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Run(server.State(), "INSERT INTO cfg_values(cfgname, cfgvalue) VALUES(?, ?)", {name, value});
}

// Removes every entry with this exact spelling, duplicates included; names that differ in letter
// case stay.
void RemoveConfigValue(Server& server, const std::string& name) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Run(server.State(), "DELETE FROM cfg_values WHERE cfgname = ?", {name});
}

// Only the entries go. The stamp, the recorded addresses and the request counts remain, so the
// next start does not take the file for a new one.
void ClearConfigValues(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Run(server.State(), "DELETE FROM cfg_values");
}

std::vector<std::pair<std::string, std::string>> ConfigValues(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return ReadValues(server.State());
}

// If the recorded addresses differ from the current ones, the next request still adds one to the
// text set here.
void SetConfigStamp(Server& server, const std::string& stamp) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    WriteStamp(server.State(), stamp);
}

// Reads the stored text without comparing addresses, so the next request may answer a later stamp
// than this one.
std::string ConfigStamp(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return ReadStamp(server.State());
}

// The cast reads the leading number of the text: "41" becomes "42", while a stamp without leading
// digits counts as 0 and becomes "1".
void BumpConfigStamp(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Run(server.State(), "UPDATE cfg_meta SET value = CAST(value AS INTEGER) + 1 WHERE key = 'stamp'");
}

int ConfigRequestCount(Server& server, const std::string& path) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    // Stays 0 for a path that has no row yet. The counts live in the state database, so a kept
    // state file carries them over from earlier runs.
    int count = 0;
    Run(server.State(), "SELECT count FROM cfg_hits WHERE path = ?", {path},
        [&](sqlite3_stmt* s) { count = sqlite3_column_int(s, 0); });
    return count;
}

}  // namespace services
