#include "outside/services/leave_service.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "corekit/md5.h"

#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"

namespace services {

namespace {

constexpr const char* kPath = "/lmsg.php";
// Where the receiver fetches a listed message's text: /lmsg/<token>/<name>.
constexpr const char* kFetchPath = "/lmsg/";
constexpr size_t kTokenBytes = 16;
// A list answers the oldest waiting messages, this many, and says when more wait: a client
// asks again once it has fetched them.
constexpr int kListPage = 50;
// Fields of a stored message, at most as long as the receiving client keeps them.
constexpr size_t kMaxDate = 127, kMaxUrl = 1023, kMaxMd5 = 127;
// Delivered messages kept per receiver (the newest); older ones go as new ones are delivered.
constexpr int kKeptDelivered = 50;
// A message's `fetched`: 0 waiting (listed), 1 delivered, from 2 up being sent (to fetched - 1
// readers at once). Being sent is not listed: a reader that has the whole text may list again
// before the service learns the transfer ended, and must not be given the message a second time.

std::string Column(sqlite3_stmt* stmt, int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, c))) : std::string();
}

bool HasColumn(sqlite3* db, const char* column) {
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(leave_messages)", -1, &stmt, nullptr) == SQLITE_OK)
        while (!found && sqlite3_step(stmt) == SQLITE_ROW) found = Column(stmt, 1) == column;
    sqlite3_finalize(stmt);
    return found;
}

std::string NewToken() {
    unsigned char bytes[kTokenBytes];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) token += {digits[b >> 4], digits[b & 15]};
    return token;
}

bool IsToken(const std::string& text) {
    return text.size() == 2 * kTokenBytes && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The last segment of a stored address as a plain file name, else "<token>.txt".
std::string FileName(const std::string& url, const std::string& token) {
    std::string name = url.substr(url.find_last_of("/\\") == std::string::npos ? 0 : url.find_last_of("/\\") + 1);
    name = name.substr(0, name.find_first_of("?#"));
    std::string safe;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') safe += c;
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos) safe = token + ".txt";
    return safe;
}

std::string Md5Of(const std::string& data) {
    char digest[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), digest);
    return digest;
}

// Called with the state lock held.
bool Insert(sqlite3* db, int from, int to, const std::string& date, const std::string& url, const std::string& md5,
            const std::string* body) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO leave_messages (sender, receiver, date, url, md5, token, body) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const std::string token = NewToken();
    sqlite3_bind_int(stmt, 1, from);
    sqlite3_bind_int(stmt, 2, to);
    const std::string* values[] = {&date, &url, &md5, &token};
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(stmt, 3 + i, values[i]->data(), static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
    if (body) sqlite3_bind_blob(stmt, 7, body->data(), static_cast<int>(body->size()), SQLITE_TRANSIENT);
    const bool stored = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return stored;
}

// Messages not yet delivered to `receiver` (?1) that also meet `where` (?2 the sender). One being
// sent still counts: a cut transfer makes it wait again.
int Waiting(sqlite3* db, const char* where, int receiver, int sender = 0) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT COUNT(*) FROM leave_messages WHERE fetched <> 1 AND ") + where;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return 0;
    sqlite3_bind_int(stmt, 1, receiver);
    sqlite3_bind_int(stmt, 2, sender);
    const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return count;
}

// Whether `id` is an account of the IM server; the state lock is held.
bool IsAccount(sqlite3* db, int id) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM im_users WHERE id = ?", -1, &stmt, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int(stmt, 1, id);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

// A message a sender leaves, within the caps on what waits for one receiver. Called with the
// state lock held.
ImStore::Held Store(sqlite3* db, int from, int to, const std::string& date, const std::string& url,
                    const std::string& md5, const ImStore::HeldLimits& limits) {
    if (Waiting(db, "receiver = ?1", to) >= limits.leavePerRecipient) return ImStore::Held::RecipientFull;
    if (Waiting(db, "receiver = ?1 AND sender = ?2", to, from) >= limits.leavePerSenderToRecipient)
        return ImStore::Held::SenderFull;
    // And in all: one account leaving ten each for thousands of receivers grew the store without end.
    if (Waiting(db, "sender = ?2", to, from) >= limits.leavePerSender) return ImStore::Held::SenderFull;
    return Insert(db, from, to, date, url, md5, nullptr) ? ImStore::Held::Stored : ImStore::Held::Failed;
}

std::string DemoEnvelope() {
    // "你好，报价单已经发到你的邮箱，请查收。" as rich text, in the leave-message envelope.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n"
           "<msg_guid>7d3f0c52-demo-4a1e-9b61-000000010002</msg_guid>\r\n<date>2026-12-14 09:30:00</date>\r\n"
           "<type>1</type>\r\n<param_msg>\r\n<transfer_type>8</transfer_type>\r\n<lmr><rtf>{\\rtf1\\ansi\\deff0"
           "{\\fonttbl{\\f0 SimSun;}}\\f0\\fs20 \\u20320?\\u22909?\\u-244?\\u25253?\\u20215?\\u21333?\\u24050?"
           "\\u32463?\\u21457?\\u21040?\\u20320?\\u30340?\\u-28498?\\u31665?\\u-244?\\u-29705?\\u26597?"
           "\\u25910?\\u12290?\\par}</rtf></lmr></param_msg></command></lmr>";
}

bool Prepare(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    sqlite3_stmt* stmt = nullptr;
    bool exists = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'leave_messages'", -1, &stmt,
                           nullptr) == SQLITE_OK)
        exists = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS leave_messages (id INTEGER PRIMARY KEY, sender INTEGER, "
                     "receiver INTEGER, date TEXT, url TEXT, md5 TEXT)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // A state file of the time the store kept no delivery: its messages are all still to come.
    const std::pair<const char*, const char*> added[] = {
        {"fetched", "ALTER TABLE leave_messages ADD COLUMN fetched INTEGER NOT NULL DEFAULT 0"},
        {"token", "ALTER TABLE leave_messages ADD COLUMN token TEXT"},
        {"body", "ALTER TABLE leave_messages ADD COLUMN body BLOB"},
    };
    for (const auto& [column, sql] : added)
        if (!HasColumn(db, column)) sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // Sends a stopped process left unfinished were never delivered.
    sqlite3_exec(db, "UPDATE leave_messages SET fetched = 0 WHERE fetched >= 2", nullptr, nullptr, nullptr);
    // Every store counts a receiver's waiting messages.
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS leave_messages_waiting ON leave_messages (receiver, fetched, sender)",
                 nullptr, nullptr, nullptr);
    // And what one sender has waiting in all.
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS leave_messages_sent ON leave_messages (sender, fetched)", nullptr,
                 nullptr, nullptr);
    if (!exists) {
        // The demo: lina left zhangwei a message while he was away.
        const std::string text = DemoEnvelope();
        Insert(db, 10002, 10001, "2026-12-14 09:30:00", "lmsg-demo.txt", Md5Of(text), &text);
    }
    return true;
}

// A value of the query, else of the form body.
std::string Value(const httplib::Request& req, const std::multimap<std::string, std::string>& form, const char* name) {
    if (req.has_param(name)) return req.get_param_value(name);
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

void Reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/xml");
}

// The messages left for `user` whose text has not been fetched and is not being sent, oldest
// first, each with the address that serves its text and marks it delivered.
void ListWaiting(Server& server, int user, httplib::Response& res) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("lmr");
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        sqlite3* db = server.State();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, sender, receiver, date, url, md5, token FROM leave_messages "
                           "WHERE receiver = ? AND fetched = 0 ORDER BY id LIMIT ?",
                           -1, &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, user);
        sqlite3_bind_int(stmt, 2, kListPage + 1);
        std::vector<std::pair<long long, std::string>> newTokens;
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (++rows > kListPage) {
                root.append_child("more").text() = 1;
                break;
            }
            std::string token = Column(stmt, 6);
            if (!IsToken(token)) {
                token = NewToken();
                if (token.empty()) continue;
                newTokens.emplace_back(sqlite3_column_int64(stmt, 0), token);
            }
            pugi::xml_node row = root.append_child("row");
            row.append_child("from").text() = sqlite3_column_int(stmt, 1);
            row.append_child("to").text() = sqlite3_column_int(stmt, 2);
            row.append_child("date").text() = Column(stmt, 3).c_str();
            row.append_child("url").text() =
                (server.BaseUrl() + kFetchPath + token + "/" + FileName(Column(stmt, 4), token)).c_str();
            row.append_child("md5").text() = Column(stmt, 5).c_str();
        }
        sqlite3_finalize(stmt);
        for (const auto& [id, token] : newTokens) {
            sqlite3_prepare_v2(db, "UPDATE leave_messages SET token = ? WHERE id = ?", -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, token.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(stmt, 2, id);
            sqlite3_step(stmt);
            sqlite3_finalize(stmt);
        }
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    Reply(res, 200, out.str());
}

// The text of a stored message: kept in the store, or the upload server's file its address
// names on this host. Nothing else is fetched on the service's behalf.
bool MessageText(Server& server, const std::string& token, std::string* text) {
    std::string url;
    bool stored = false;
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(server.State(), "SELECT body IS NOT NULL, body, url FROM leave_messages WHERE token = ?", -1,
                           &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, token.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            stored = true;
            if (sqlite3_column_int(stmt, 0)) {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
                text->assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
                sqlite3_finalize(stmt);
                return true;
            }
            url = Column(stmt, 2);
        }
        sqlite3_finalize(stmt);
    }
    const std::string uploads = server.BaseUrl() + "/upload/";
    if (!stored || url.rfind(uploads, 0) != 0) return false;
    const std::string file = url.substr(uploads.size()).substr(0, 2 * kTokenBytes);
    if (!IsToken(file)) return false;
    std::ifstream in(server.FilesFolder() + "/" + file, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    *text = data.str();
    return true;
}

// Runs `sql` with ?1 the token, under the state lock.
void Mark(Server& server, const std::string& token, const char* sql) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(server.State(), sql, -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, token.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

void Fetch(Server& server, const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.matches[1];
    auto text = std::make_shared<std::string>();
    if (!IsToken(token) || !MessageText(server, token, text.get())) {
        res.status = 404;
        return;
    }
    // Delivered once the whole text has gone out: a cut transfer leaves it listed for the next
    // sign-in. Meanwhile it is being sent, so not listed, from before the first byte goes out
    // until after the last: the service learns of the end only after the reader may have it
    // all. A delivered one stays delivered.
    Mark(server, token,
         "UPDATE leave_messages SET fetched = CASE fetched WHEN 0 THEN 2 ELSE fetched + 1 END "
         "WHERE token = ?1 AND fetched <> 1");
    res.set_content_provider(
        text->size(), "text/plain",
        [text](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(text->data() + offset, std::min(length, text->size() - offset));
        },
        [&server, token](bool success) {
            if (!success) {
                // Waiting again once no other reader is still being sent it.
                return Mark(server, token,
                            "UPDATE leave_messages SET fetched = CASE fetched WHEN 2 THEN 0 ELSE fetched - 1 END "
                            "WHERE token = ?1 AND fetched >= 2");
            }
            Mark(server, token, "UPDATE leave_messages SET fetched = 1 WHERE token = ?1");
            std::lock_guard<std::mutex> g(server.StateMutex());
            sqlite3_stmt* stmt = nullptr;
            // Delivered messages stay for a while only: a pair of accounts storing and fetching
            // in turn would grow the store without end.
            sqlite3_prepare_v2(server.State(),
                               "DELETE FROM leave_messages WHERE fetched = 1 AND receiver = "
                               "(SELECT receiver FROM leave_messages WHERE token = ?1) AND id NOT IN (SELECT id FROM "
                               "leave_messages WHERE fetched = 1 AND receiver = (SELECT receiver FROM leave_messages "
                               "WHERE token = ?1) ORDER BY id DESC LIMIT ?2)",
                               -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, token.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 2, kKeptDelivered);
            sqlite3_step(stmt);
            sqlite3_finalize(stmt);
        });
}

void Serve(Server& server, const httplib::Request& req, httplib::Response& res) {
    // A test holds the answers here to act on the client while its requests wait.
    const std::shared_ptr<void> inside = server.Controls().PassGate();
    if (!req.body.empty() && server.Controls().ServeScript(req, res)) return;
    std::multimap<std::string, std::string> form;
    httplib::detail::parse_query_text(req.body, form);
    const int user = server.Im().UserOfSession(Value(req, form, "sessionid"));
    if (user <= 0) return Reply(res, 403, "<lmr><error>session</error></lmr>");
    const std::string to = Value(req, form, "to");
    const int type = std::atoi(Value(req, form, "type").c_str());
    // A request speaks only for the session's own user: as the sender, or for the list as the
    // receiver.
    if (type == 1) {
        if (std::atoi(to.c_str()) != user) return Reply(res, 403, "<lmr><error>to</error></lmr>");
        return ListWaiting(server, user, res);
    }
    if (std::atoi(Value(req, form, "from").c_str()) != user) return Reply(res, 403, "<lmr><error>from</error></lmr>");
    const int receiver = std::atoi(to.c_str());
    if (type == 0) {
        std::lock_guard<std::mutex> g(server.StateMutex());
        const int count = Waiting(server.State(), "sender = ?2 AND receiver = ?1", receiver, user);
        return Reply(res, 200, "<lmr><count>" + std::to_string(count) + "</count></lmr>");
    }
    if (type == 2) {
        const std::string date = Value(req, form, "date"), url = Value(req, form, "url"), md5 = Value(req, form, "md5");
        if (receiver <= 0 || date.size() > kMaxDate || url.size() > kMaxUrl || md5.size() > kMaxMd5)
            return Reply(res, 400, "<lmr><result>0</result></lmr>");
        // The IM server's lock is never taken under the state lock.
        const ImStore::HeldLimits limits = server.Im().Limits().held;
        std::lock_guard<std::mutex> g(server.StateMutex());
        // Nobody would ever fetch a message for a receiver who does not exist.
        if (!IsAccount(server.State(), receiver)) return Reply(res, 404, "<lmr><result>0</result><error>receiver</error></lmr>");
        const ImStore::Held held = Store(server.State(), user, receiver, date, url, md5, limits);
        if (held == ImStore::Held::Stored) return Reply(res, 200, "<lmr><result>1</result></lmr>");
        if (held == ImStore::Held::Failed) return Reply(res, 500, "<lmr><result>0</result></lmr>");
        // As the IM server refuses a held text past its caps.
        return Reply(res, 403,
                     std::string("<lmr><result>0</result><error>") +
                         (held == ImStore::Held::RecipientFull ? "mailbox full" : "too many held messages") +
                         "</error></lmr>");
    }
    Reply(res, 400, "<lmr><error>type</error></lmr>");
}

}  // namespace

void InstallLeaveService(Server& server) {
    Prepare(server);
    auto serve = [&server](const httplib::Request& req, httplib::Response& res) { Serve(server, req, res); };
    server.Http().Get(kPath, serve);
    server.Http().Post(kPath, serve);
    server.Http().Get(R"(/lmsg/([0-9a-f]+)/[^/]+)",
                      [&server](const httplib::Request& req, httplib::Response& res) { Fetch(server, req, res); });
}

bool SeedLeaveMessage(Server& server, int from, int to, const std::string& date, const std::string& name,
                      const std::string& text) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return Insert(server.State(), from, to, date, name, Md5Of(text), &text);
}

std::vector<WaitingLeaveText> WaitingLeaveTexts(Server& server, int to) {
    std::vector<std::pair<std::string, std::string>> rows;  // token, stored address
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(server.State(),
                               "SELECT token, url FROM leave_messages WHERE receiver = ? AND fetched = 0 ORDER BY id", -1,
                               &stmt, nullptr) != SQLITE_OK)
            return {};
        sqlite3_bind_int(stmt, 1, to);
        while (sqlite3_step(stmt) == SQLITE_ROW) rows.emplace_back(Column(stmt, 0), Column(stmt, 1));
        sqlite3_finalize(stmt);
    }
    std::vector<WaitingLeaveText> texts;
    for (const auto& [token, url] : rows) {
        WaitingLeaveText t;
        if (!IsToken(token) || !MessageText(server, token, &t.text)) continue;
        t.path = kFetchPath + token + "/" + FileName(url, token);
        texts.push_back(std::move(t));
    }
    return texts;
}

std::vector<LeaveMessageRow> StoredLeaveMessages(Server& server, int from, int to) {
    std::vector<LeaveMessageRow> rows;
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(server.State(),
                           "SELECT date, url, md5 FROM leave_messages WHERE sender = ? AND receiver = ? ORDER BY id", -1,
                           &stmt, nullptr) != SQLITE_OK)
        return rows;
    sqlite3_bind_int(stmt, 1, from);
    sqlite3_bind_int(stmt, 2, to);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        LeaveMessageRow row;
        row.from = from;
        row.to = to;
        auto text = [&](int c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, c))) : std::string();
        };
        row.date = text(0);
        row.url = text(1);
        row.md5 = text(2);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

}  // namespace services
