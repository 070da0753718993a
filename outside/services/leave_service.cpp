#include "outside/services/leave_service.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"

namespace services {

namespace {

constexpr const char* kPath = "/lmsg.php";

bool Prepare(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return sqlite3_exec(server.State(),
                        "CREATE TABLE IF NOT EXISTS leave_messages (id INTEGER PRIMARY KEY, sender INTEGER, "
                        "receiver INTEGER, date TEXT, url TEXT, md5 TEXT)",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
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

void Serve(Server& server, const httplib::Request& req, httplib::Response& res) {
    if (!req.body.empty() && server.Controls().ServeScript(req, res)) return;
    std::multimap<std::string, std::string> form;
    httplib::detail::parse_query_text(req.body, form);
    const int user = server.Im().UserOfSession(Value(req, form, "sessionid"));
    if (user <= 0) return Reply(res, 403, "<lmr><error>session</error></lmr>");
    // A request speaks only for the session's own user.
    if (std::atoi(Value(req, form, "from").c_str()) != user) return Reply(res, 403, "<lmr><error>from</error></lmr>");
    const std::string to = Value(req, form, "to");
    const int type = std::atoi(Value(req, form, "type").c_str());
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3_stmt* stmt = nullptr;
    if (type == 0) {
        sqlite3_prepare_v2(server.State(), "SELECT COUNT(*) FROM leave_messages WHERE sender = ? AND receiver = ?", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, user);
        sqlite3_bind_int(stmt, 2, std::atoi(to.c_str()));
        const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        return Reply(res, 200, "<lmr><count>" + std::to_string(count) + "</count></lmr>");
    }
    if (type == 2) {
        sqlite3_prepare_v2(server.State(),
                           "INSERT INTO leave_messages (sender, receiver, date, url, md5) VALUES (?, ?, ?, ?, ?)", -1,
                           &stmt, nullptr);
        const std::string values[] = {Value(req, form, "date"), Value(req, form, "url"), Value(req, form, "md5")};
        sqlite3_bind_int(stmt, 1, user);
        sqlite3_bind_int(stmt, 2, std::atoi(to.c_str()));
        for (int i = 0; i < 3; ++i)
            sqlite3_bind_text(stmt, 3 + i, values[i].data(), static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        const bool stored = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        return Reply(res, stored ? 200 : 500, stored ? "<lmr><result>1</result></lmr>" : "<lmr><result>0</result></lmr>");
    }
    Reply(res, 400, "<lmr><error>type</error></lmr>");
}

}  // namespace

void InstallLeaveService(Server& server) {
    Prepare(server);
    auto serve = [&server](const httplib::Request& req, httplib::Response& res) { Serve(server, req, res); };
    server.Http().Get(kPath, serve);
    server.Http().Post(kPath, serve);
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
