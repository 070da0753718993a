// The product service's routing, sessions, request log and reply forms; the answers of each
// endpoint are in product_kinds.cpp, the tables and demo data in product_demo.cpp.
#include "outside/services/product_service.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <map>
#include <optional>
#include <mutex>
#include <sstream>
#include <thread>

#include "outside/services/im_server.h"
#include "outside/services/product_internal.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"
#include "platform/base/codepage.h"

namespace services {

namespace product {

namespace {

// The limit applies to the raw body before masking, so a stored body can end up slightly longer
// where a short secret value gives way to the mask.
constexpr size_t kLogBodyBytes = 4096;
constexpr const char* kMasked = "***";
// Names whose values the log never keeps.
constexpr const char* kSecretNames[] = {"sid", "sessionid", "pwd", "password"};

// Returns -1 for a character that is no hex digit; DecodeEnc relies on that to tell a real escape
// from a stray percent sign.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hands each non-empty piece between "&" signs to onPair as name and value. Only the first "="
// splits, so "a=b=c" gives "a" and "b=c", and a piece without "=" gives its whole text as name and
// an empty value. Both are views into `text`, so a callback that keeps them must copy.
template <typename OnPair>
void SplitPairs(std::string_view text, OnPair onPair) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(at, end - at);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            onPair(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        }
        // After the last piece this becomes size() + 1, which ends the loop; an empty text runs
        // through once and yields nothing.
        at = end + 1;
    }
}

bool IsSecret(std::string_view name) {
    return std::any_of(std::begin(kSecretNames), std::end(kSecretNames),
                       [&](const char* secret) { return name == secret; });
}

// The text as it came, the values of secret names replaced.
std::string Masked(std::string_view text) {
    // Walks the pieces itself rather than through SplitPairs, which drops empty ones: here every
    // separator has to survive. "a=1&&sid=9" becomes "a=1&&sid=***".
    std::string out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && IsSecret(pair.substr(0, eq))) {
            out.append(pair.substr(0, eq + 1)).append(kMasked);
        } else {
            out.append(pair);
        }
        if (end < text.size()) out += '&';
        at = end + 1;
    }
    return out;
}

// Reads the raw request target, where the query is still percent-encoded: ParseEncForm does the
// decoding itself and the log keeps the text as it came. Empty when there is no "?".
std::string QueryOf(const httplib::Request& req) {
    const size_t q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// Writes one request to the log and trims the oldest rows. The caller holds the state lock, as the
// insert and the trim work on the shared connection.
void Log(sqlite3* db, const httplib::Request& req, int user, int status) {
    // Cutting first is enough for masking: a secret value split by the cut still has its name and
    // "=" before it, so what is left of it is replaced.
    std::string body = Masked(req.body.substr(0, kLogBodyBytes));
    Exec(db, "INSERT INTO ps_log(method, path, query, body, user, status) VALUES(?, ?, ?, ?, ?, ?)",
         {req.method, req.path, Masked(QueryOf(req)), body, int64_t{user}, int64_t{status}});
    // An unset or non-numeric setting means 1000 rows, and zero or less is raised to 1, so the row
    // just written survives the trim below. The setting is read on each call, so a change applies
    // from the next logged request.
    const int64_t limit = std::max<int64_t>(LeadingInt(Setting(db, "log_limit"), 1000), 1);
    // Trims by id rather than by counting: with a highest id of 1500 and a limit of 1000, ids up
    // to 500 go.
    Exec(db, "DELETE FROM ps_log WHERE id <= (SELECT MAX(id) FROM ps_log) - ?", {limit});
}

// Escapes what a regular expression would read otherwise.
std::string Pattern(const std::string& path) {
    // The HTTP server matches routes as regular expressions, so without the backslash the dot of
    // "/a.php" would match any character; this yields "/a\.php".
    std::string out;
    for (char c : path) {
        if (std::string_view(".+*?()[]{}|^$\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// A 16x16 icon of one colour, 32 bits a pixel.
std::string IconBytes() {
    std::string ico;
    // Icon files are little-endian, so the low byte goes first; put32 builds on this by writing
    // the low half first.
    auto put16 = [&](int v) {
        ico.push_back(static_cast<char>(v & 0xFF));
        ico.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto put32 = [&](int v) {
        put16(v & 0xFFFF);
        put16((v >> 16) & 0xFFFF);
    };
    // Header, pixels and mask: 40 + 1024 + 64 = 1128 bytes. The directory entry has to state
    // exactly what follows it, so a change of the icon's size must change this sum and the loops
    // below together.
    const int image = 40 + 16 * 16 * 4 + 16 * 4;
    for (int v : {0, 1, 1}) put16(v);  // icon directory, one image
    // Width, height, palette size (0 for none) and a reserved byte.
    ico.append({16, 16, 0, 0});
    for (int v : {1, 32}) put16(v);  // planes, bits
    put32(image);
    // Offset of the image data: the 6-byte directory plus its single 16-byte entry, 22 in all.
    put32(6 + 16);
    // The height is 32 because the header counts the colour rows and the mask rows together.
    for (int v : {40, 16, 32}) put32(v);  // BITMAPINFOHEADER (height doubled)
    for (int v : {1, 32}) put16(v);
    // The remaining header fields, from compression to the palette counts; zero means uncompressed
    // with defaults.
    for (int i = 0; i < 6; ++i) put32(0);
    // Written low byte first, each pixel comes out as C0 60 20 FF, that is blue, green, red and a
    // full alpha.
    for (int i = 0; i < 16 * 16; ++i) put32(static_cast<int>(0xFF2060C0u));
    // One mask row is 16 bits, padded to the 4 bytes a bitmap row must fill, hence one 32-bit zero
    // for each of the 16 rows.
    for (int i = 0; i < 16; ++i) put32(0);  // AND mask: all shown
    return ico;
}

// One request of an account is served at a time; its further ones wait for the place (outside
// the state lock), so that one account's many threads queue behind each other rather than in
// front of every other account's requests and sign-ins. A request waiting for its place stands
// its thread aside (HttpHost::Aside), so one account's queue holds no worker that others need.
// While its request writes out and sends a long reply, the state lock is free for everyone else.
class AccountGate {
public:
    static constexpr int kPlaces = 1;

    // Holds an account's place for as long as the object lives. The constructor may block, so it
    // must not be created while the state lock is held: the request now being served needs that
    // lock to finish and give the place back.
    class Place {
    public:
        Place(AccountGate& gate, int user, HttpHost& host) : gate_(gate), user_(user) {
            std::unique_lock<std::mutex> lock(gate_.lock_);
            // Looking an account up creates its entry with a count of 0, so this may only run
            // under the gate's lock; the wait below also calls it with the lock held.
            const auto free = [&] { return gate_.running_[user_] < kPlaces; };
            std::optional<HttpHost::Aside> aside;
            if (!free()) {
                // The gate's lock is let go while the thread is stood aside, so other accounts can
                // come and go meanwhile. The place may change hands in that gap, which is why the
                // wait below tests again instead of trusting the first look.
                lock.unlock();
                aside.emplace(host);
                lock.lock();
            }
            // Returns at once when the place is free, so the undisturbed case passes through here
            // without sleeping.
            gate_.freed_.wait(lock, free);
            ++gate_.running_[user_];
        }
        ~Place() {
            std::lock_guard<std::mutex> lock(gate_.lock_);
            // Erasing the entry at zero keeps the map from growing with every account ever served.
            if (--gate_.running_[user_] == 0) gate_.running_.erase(user_);
            // Waiters of all accounts share one condition variable. Waking just one could pick a
            // request of another account, which would go back to sleep while the one that could
            // run stays asleep.
            gate_.freed_.notify_all();
        }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        // The gate must outlive its places; the route handlers share ownership of it, which keeps
        // it alive while a request runs.
        AccountGate& gate_;
        int user_;
    };

private:
    std::mutex lock_;
    std::condition_variable freed_;
    // Requests now in service by account number, guarded by lock_.
    std::map<int, int> running_;
};

// Takes one request from routing to reply: scripted answer, session, probe, the account's place,
// body, handler with log under the state lock, and last the writing out of the reply. The order
// matters, since everything that may wait on something else happens before the state lock is
// taken.
void Serve(Server& server, AccountGate& gate, SiteFetches& fetches, const Endpoint& endpoint,
           const httplib::Request& req, httplib::Response& res) {
    // Bodies reach the routes before a script could take them (TestControls serves GETs itself).
    if (server.Controls().ServeScript(req, res)) return;
    Form query = ParseEncForm(QueryOf(req));
    // The IM server's lock is never taken under the state lock.
    const std::string sid = query.count("sid") ? Get(query, "sid") : Get(query, "sessionid");
    // 0 stands both for an endpoint that needs no session and for a session that is not known, so
    // the tests below look at endpoint.session as well.
    const int user = endpoint.session ? server.Im().UserOfSession(sid) : 0;
    // Before the account's turn: a look at a slow site keeps its own request waiting, not the
    // account's others. Past the account's share it is answered busy at once.
    if (endpoint.probe && (!endpoint.session || user != 0) && !endpoint.probe(server, fetches, user, query)) {
        // This branch leaves before the common logging further down, so it writes its own log row,
        // taking the state lock just for that.
        res.status = 503;
        res.set_header("Retry-After", "1");
        res.set_content("busy", "text/plain");
        std::lock_guard<std::mutex> g(server.StateMutex());
        Log(server.State(), req, user, res.status);
        return;
    }
    // Declared before the call, so it is destroyed after it: the account's next request starts
    // once this reply is written out. Requests without a user take no place and do not queue
    // behind each other.
    std::optional<AccountGate::Place> place;
    if (user > 0) place.emplace(gate, user, server.Http());
    Form body;
    // With a session that is not known the answer is -1 whatever the body says, so the body is not
    // parsed.
    if (!endpoint.session || user != 0) {
        if (endpoint.body == BodyForm::Encoded) body = ParseEncForm(req.body);
        else if (endpoint.body == BodyForm::Peer) body = ParsePeerForm(req.body);
    }
    // The query is moved into the call and must not be read from the local variable after this. No
    // reply document is set yet; a handler may leave one for Finish.
    Call call{server, req, res, server.State(), server.BaseUrl(), std::move(query), std::move(body), user, nullptr, false};
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        // A product endpoint that needs a session answers -1 when there is none, and its handler
        // is not run; handlers of such endpoints can count on a user other than 0.
        if (endpoint.session && user == 0) call.Number(-1);
        else endpoint.handler(call);
        // The response's status stays negative until something sets it, and the HTTP server then
        // sends 200, so that is what the log records.
        Log(call.db, req, user, res.status < 0 ? 200 : res.status);
    }
    // Runs after the state lock is released: turning a large document into text would otherwise
    // hold up every other request.
    call.Finish();
}

}  // namespace

// Undoes form encoding byte by byte and leaves the character set alone. A percent sign without two
// hex digits after it stays as it is: "a%41+b" gives "aA b", while "%4" and "%zz" come back
// unchanged.
std::string DecodeEnc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            // Skips the two digits just used; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits before decoding, so an encoded separator stays part of its value: "a=1%262" gives "a" the
// value "1&2".
Form ParseEncForm(std::string_view text) {
    Form form;
    SplitPairs(text, [&](std::string_view name, std::string_view value) {
        form.emplace(DecodeEnc(name), DecodeEnc(value));
    });
    return form;
}

// Unlike ParseEncForm, this decodes neither "+" nor percent escapes; only the peer's own sequence
// for "&" is turned back. "x=1%LM#R@2&y=+" gives "x" the value "1&2" and "y" the value "+".
Form ParsePeerForm(std::string_view text) {
    Form form;
    SplitPairs(text, [&](std::string_view name, std::string_view value) {
        // The peer's escaped "&" back to itself (built by appending: GCC 12 warns falsely on replace).
        std::string v;
        size_t from = 0;
        for (size_t at = value.find("%LM#R@"); at != std::string_view::npos; at = value.find("%LM#R@", from)) {
            v.append(value.substr(from, at - from)).push_back('&');
            // Steps over the 6 characters of the sequence. What has been appended is not searched
            // again.
            from = at + 6;
        }
        v.append(value.substr(from));
        form.emplace(std::string(name), std::move(v));
    });
    return form;
}

// A missing field and an empty one look the same here; a caller that must tell them apart asks the
// form itself, as Serve does for "sid".
std::string Get(const Form& form, const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

// Reads a number at the start of the text and ignores what follows it: " -12abc" gives -12. Text
// without a digit after the blanks and one optional sign, such as "", "-" or "abc", gives the
// fallback.
int64_t LeadingInt(std::string_view text, int64_t fallback) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before multiplying, so n * 10 + 9 cannot overflow. The largest value accepted is
        // 9223372036854775799; anything beyond gives the fallback rather than a clipped number.
        if (n > (INT64_MAX - 9) / 10) return fallback;
        n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

// The fallback covers both a missing field and one that does not start with a number.
int64_t GetInt(const Form& form, const char* name, int64_t fallback) {
    auto it = form.find(name);
    return it == form.end() ? fallback : LeadingInt(it->second, fallback);
}

std::string ToUtf8(std::string_view cp936) { return platform::Cp936ToUtf8(cp936); }
std::string ToCp936(std::string_view utf8) { return platform::Utf8ToCp936(utf8); }

std::string Row::Text(int column) const {
    // The text is fetched before its length, because the fetch may convert the column and the byte
    // count has to be that of the converted form. The pointer lasts only until the next step of
    // the statement, hence the copy below; NULL becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// Runs one statement with its values bound in order and calls onRow, if given, for each row. True
// means it ran to its end; a statement that does not compile or fails midway gives false, possibly
// after some rows were already handed out. SQLite compiles only the first statement of the text,
// so several need several calls.
bool Exec(sqlite3* db, const char* sql, std::initializer_list<SqlValue> values,
          const std::function<void(const Row&)>& onRow) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (const SqlValue& v : values) {
        if (const auto* n = std::get_if<int64_t>(&v)) {
            sqlite3_bind_int64(stmt, index++, *n);
        } else {
            const std::string& s = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on
            // how long the caller's string lives.
            sqlite3_bind_text(stmt, index++, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
    }
    int rc;
    // A view of the statement's current row: a callback must copy what it wants to keep, since the
    // next step changes it and the finalize below ends it.
    const Row row(stmt);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (onRow) onRow(row);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// The first column of the first row. The fallback comes back when there is no row and also when
// the statement fails, so a caller cannot tell these two apart.
int64_t ScalarInt(sqlite3* db, const char* sql, std::initializer_list<SqlValue> values, int64_t fallback) {
    int64_t result = fallback;
    bool first = true;
    Exec(db, sql, values, [&](const Row& r) {
        // Later rows are still stepped through but no longer change the result.
        if (first) result = r.Int(0);
        first = false;
    });
    return result;
}

// An unset name gives an empty string, which LeadingInt turns into its caller's default; that is
// how the quotas and the log limit get theirs.
std::string Setting(sqlite3* db, const std::string& name) {
    std::string value;
    Exec(db, "SELECT value FROM ps_settings WHERE name = ?", {name}, [&](const Row& r) { value = r.Text(0); });
    return value;
}

// Builds the record as a small XML text. The order of the table below is the order of the
// elements, and the fields are converted to UTF-8 one by one, so the result can be stored as it
// is.
std::string IcpInfo(const IcpRecord& record) {
    pugi::xml_document doc;
    pugi::xml_node info = doc.append_child("info");
    const std::pair<const char*, const std::string*> fields[] = {
        {"company", &record.company}, {"level", &record.level},     {"number", &record.number},
        {"sitename", &record.sitename}, {"siteurl", &record.siteurl}, {"vtime", &record.vtime},
    };
    for (const auto& [name, text] : fields) info.append_child(name).text() = ToUtf8(*text).c_str();
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// Fills the current base address into a stored one, so stored addresses keep working when the
// server's base changes: with the base "B", "{base}/site/7" becomes "B/site/7".
std::string WithBase(const std::string& stored, const std::string& base) {
    std::string text = stored;
    // The search goes on behind the inserted text, so a base that itself contained the marker
    // could not keep the loop going for ever.
    for (size_t at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at + base.size()))
        text.replace(at, 6, base);
    return text;
}

// The reverse of a lock guard: the caller must already hold the state lock, which is free while
// this object lives and taken again at its end. Other requests may change the state meanwhile, so
// whatever was read before has to be read again.
Unlocked::Unlocked(Server& server) : lock_(server.StateMutex()) {
    lock_.unlock();
    // Gives a thread that waits for the lock a chance to take it before this one goes on.
    std::this_thread::yield();
}

Unlocked::~Unlocked() { lock_.lock(); }

// Sets the content at once, unlike the XML replies, which only leave a document for Finish. A
// document left by the same handler would replace this content.
void Call::Number(int64_t n) { res.set_content(std::to_string(n), "text/plain"); }

void Call::Text(const std::string& utf8) { res.set_content(ToCp936(utf8), "text/plain; charset=gbk"); }

void Call::Utf8Xml(pugi::xml_document& doc) {
    // Moves the document out of the caller's variable and writes nothing yet: the handler still
    // holds the state lock at this point, and the text is made in Finish. A second XML reply
    // replaces the first.
    reply = std::make_unique<pugi::xml_document>(std::move(doc));
    replyCp936 = false;
}

void Call::Cp936Xml(pugi::xml_document& doc) {
    reply = std::make_unique<pugi::xml_document>(std::move(doc));
    replyCp936 = true;
}

// Must be called after the state lock is released. Does nothing when the handler left no document,
// so replies set by Number or Text stay as they are.
void Call::Finish() {
    if (!reply) return;
    std::ostringstream out;
    if (replyCp936) {
        // The XML library writes UTF-8 here and the whole text is converted afterwards, so its own
        // declaration is suppressed and one naming GBK is put in front by hand.
        reply->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        res.set_content("<?xml version=\"1.0\" encoding=\"GBK\"?>" + ToCp936(out.str()), "text/xml; charset=gbk");
    } else {
        reply->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + out.str(), "text/xml; charset=utf-8");
    }
    // Frees the document, so a further call would do nothing.
    reply.reset();
}

// Books a change in an account's stored bytes and rows, or refuses it and books nothing. The state
// lock must stay held from the read to the write, or two requests could both pass against the same
// old usage. Reaching the quota exactly is allowed: with 19990 rows used of 20000, 10 more pass
// and 11 do not. False also comes back when the write fails.
bool Charge(const Call& c, int64_t bytes, int64_t rows) {
    // Without a usable setting the limits are 32 MiB, which is 33554432 bytes, and 20000 rows.
    const int64_t quotaBytes = LeadingInt(Setting(c.db, "quota_bytes"), int64_t{32} << 20);
    const int64_t quotaRows = LeadingInt(Setting(c.db, "quota_rows"), 20000);
    // An account without a usage row counts as having used nothing.
    int64_t usedBytes = 0, usedRows = 0;
    Exec(c.db, "SELECT bytes, rows FROM ps_usage WHERE user = ?", {int64_t{c.user}},
         [&](const Row& r) { usedBytes = r.Int(0), usedRows = r.Int(1); });
    // Giving back always goes through; only growth is held to the quota.
    if ((bytes > 0 && usedBytes + bytes > quotaBytes) || (rows > 0 && usedRows + rows > quotaRows)) return false;
    // The clamps at 0 keep usage from going negative when more is given back than was booked, both
    // for a new row and for an existing one.
    return Exec(c.db,
                "INSERT INTO ps_usage(user, bytes, rows) VALUES(?1, MAX(?2, 0), MAX(?3, 0)) ON CONFLICT(user) DO "
                "UPDATE SET bytes = MAX(bytes + ?2, 0), rows = MAX(rows + ?3, 0)",
                {int64_t{c.user}, bytes, rows});
}

}  // namespace product

using namespace product;

// Only a leading "url_" is dropped: "url_abc" and "abc" both give "/abc.php".
std::string ProductPath(const std::string& key) {
    return "/" + (key.rfind("url_", 0) == 0 ? key.substr(4) : key) + ".php";
}

// Prepares the tables and then registers the routes, so no product route can meet a state without
// its tables. The handlers keep references to the server and to the entries of Endpoints(), which
// both have to outlive them.
void InstallProductService(Server& server) {
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        sqlite3* db = server.State();
        // Has to be asked before CreateTables, which would make the answer the same for a new
        // state and an old one.
        const bool fresh = ScalarInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ps_sites'") == 0;
        CreateTables(db);
        // The sites result reports stage (ReportResults), the connection's own and never in the
        // state file. In memory: the setting comes first, as a change of it drops temporary tables.
        Exec(db, "PRAGMA temp_store = MEMORY");
        Exec(db,
             "CREATE TEMP TABLE IF NOT EXISTS ps_report_sites(report INTEGER, seq INTEGER, siteid INTEGER, "
             "infoid INTEGER, url TEXT, PRIMARY KEY(report, seq)) WITHOUT ROWID");
        // Only a new state gets the demo data, so a restart does not bring back or overwrite what
        // was changed since.
        if (fresh) AddDemoData(db);
    }
    // One gate for all product endpoints and the sites' posting routes, so an account's single
    // place counts across them. The handlers hold it by shared pointer because this function
    // returns long before they run.
    auto gate = std::make_shared<AccountGate>();
    auto fetches = std::make_shared<SiteFetches>();
    for (const Endpoint& endpoint : Endpoints()) {
        auto serve = [&server, &endpoint, gate, fetches](const httplib::Request& req, httplib::Response& res) {
            Serve(server, *gate, *fetches, endpoint, req, res);
        };
        const std::string pattern = Pattern(ProductPath(endpoint.key));
        server.Http().Get(pattern, serve);
        // GET and POST share one handler: the session and query always come from the address, and
        // the endpoint's body form decides how a body is read.
        server.Http().Post(pattern, serve);
    }
    // The target sites' posting interfaces: stype 1 admin.php, the others post.ashx.
    auto post = [&server, gate](const httplib::Request& req, httplib::Response& res) {
        // Outside the state lock: a held gate keeps the request waiting, not the others.
        const std::shared_ptr<void> inside = server.Controls().PassGate();
        if (server.Controls().ServeScript(req, res)) return;
        Form query = ParseEncForm(QueryOf(req));
        const int user = server.Im().UserOfSession(Get(query, "sid"));
        std::optional<AccountGate::Place> place;
        // The same gate as the product endpoints use, so a post to a site also waits while another
        // request of the account is served.
        if (user > 0) place.emplace(*gate, user, server.Http());
        Call call{server, req, res, server.State(), server.BaseUrl(), std::move(query), ParsePeerForm(req.body), user, nullptr, false};
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            // The site's number comes from the path. Unlike Serve, no -1 is sent here for a
            // missing session: SitePost runs in any case and sees the user as it is.
            SitePost(call, std::atoi(req.matches[1].str().c_str()));
            Log(call.db, req, user, res.status < 0 ? 200 : res.status);
        }
        call.Finish();
    };
    server.Http().Post(R"(/site/(\d+)/(?:admin\.php|post\.ashx))", post);
    // A published page: one row's title and text, or 404 when the query finds none. The text is
    // the HTML the user composed and shows as such, as the target site shows it; the page runs
    // nothing of it: the policy sandboxes it (no scripts, plug-ins, forms or base address), so a
    // script in a body stays the author's text and never runs on the stand-in's origin. The
    // title is text.
    auto page = [&server](const char* sql, std::initializer_list<SqlValue> values, httplib::Response& res) {
        std::string title, content;
        bool found = false;
        {
            // Held just for the query; the page is put together from the copies once the lock is
            // free.
            std::lock_guard<std::mutex> g(server.StateMutex());
            Exec(server.State(), sql, values, [&](const Row& r) { title = r.Text(0), content = r.Text(1), found = true; });
        }
        if (!found) {
            res.status = 404;
            return;
        }
        // The title goes through the XML writer so that its markup characters are escaped: "a<b"
        // is sent as "a&lt;b". The content is inserted as it is.
        pugi::xml_document doc;
        doc.append_child("title").text() = title.c_str();
        std::ostringstream head;
        doc.save(head, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        res.set_header("Content-Security-Policy",
                       "sandbox; default-src 'none'; img-src * data:; style-src 'unsafe-inline' *; base-uri 'none'; "
                       "form-action 'none'");
        // Keeps a browser to the declared HTML type instead of guessing one from the content.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + head.str() + "</head><body><div>" + content +
                            "</div></body></html>",
                        "text/html; charset=utf-8");
    };
    // Serves the addresses AddPublishedProduct stores for its results. The helper is captured by
    // copy, as the local one is gone when requests arrive.
    server.Http().Get(R"(/site/(\d+)/a/(\d+)\.html)", [page](const httplib::Request& req, httplib::Response& res) {
        page("SELECT title, content FROM ps_articles WHERE siteid = ? AND infoid = ?",
             {int64_t{std::atoi(req.matches[1].str().c_str())}, int64_t{std::atoi(req.matches[2].str().c_str())}}, res);
    });
    // The page a forum of the module repeats a reported item on (the address the report stores
    // for it): only for an item that forum holds.
    server.Http().Get(R"(/site/(\d{1,9})/forum/(\d{1,18})\.html)", [page](const httplib::Request& req, httplib::Response& res) {
        // Rows with a negative infoid are the forum's, which keeps this route apart from the demo
        // items below. The digit limits in the pattern matter: nine digits fit an int and eighteen
        // fit 64 bits, so the conversions cannot overflow.
        page("SELECT p.title, p.description FROM ps_products p JOIN ps_results r ON r.mid = p.mid "
             "WHERE r.siteid = ? AND r.mid = ? AND r.infoid < 0 LIMIT 1",
             {int64_t{std::atoi(req.matches[1].str().c_str())}, int64_t{std::atoll(req.matches[2].str().c_str())}}, res);
    });
    // The page a site of the demo shows a demo item on (the address the demo results store):
    // only while that site holds the item.
    server.Http().Get(R"(/site/(\d{1,9})/show/(\d{1,18})\.html)", [page](const httplib::Request& req, httplib::Response& res) {
        page("SELECT p.title, p.content FROM ps_products p JOIN ps_results r ON r.mid = p.mid "
             "WHERE r.siteid = ? AND r.mid = ? AND r.infoid > 0 LIMIT 1",
             {int64_t{std::atoi(req.matches[1].str().c_str())}, int64_t{std::atoll(req.matches[2].str().c_str())}}, res);
    });
    // A site's view page of an item it holds (the address a result shows before its review ends):
    // the article a post made there, or the demo item the site's result names.
    server.Http().Get(R"(/site/(\d{1,9})/infodetail\.aspx)", [page](const httplib::Request& req, httplib::Response& res) {
        const int64_t site = std::atoi(req.matches[1].str().c_str());
        // A missing or non-numeric id reads as 0.
        const int64_t info = std::atoll(req.get_param_value("id").c_str());
        // Either half of the union can supply the row. Each has its own pair of placeholders,
        // which is why the site and the item are bound twice.
        page("SELECT title, content FROM ps_articles WHERE siteid = ? AND infoid = ? UNION ALL "
             "SELECT p.title, p.content FROM ps_products p JOIN ps_results r ON r.mid = p.mid "
             "WHERE r.siteid = ? AND r.infoid = ? AND r.infoid > 0 LIMIT 1",
             {site, info, site, info}, res);
    });
    InstallEngines(server);
    InstallDiagnosisPages(server);
    // Static, so the icon is built once and the handler can use it without capturing it after this
    // function has returned.
    static const std::string icon = IconBytes();
    server.Http().Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(icon, "image/x-icon");
    });
}

// Returns the log oldest first, as Log stored it: secrets masked, bodies cut, and no further back
// than the log limit reaches.
std::vector<ProductLogEntry> ProductRequestLog(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    std::vector<ProductLogEntry> entries;
    Exec(server.State(), "SELECT method, path, query, body, user, status FROM ps_log ORDER BY id", {},
         [&](const Row& r) {
             entries.push_back({r.Text(0), r.Text(1), r.Text(2), r.Text(3), static_cast<int>(r.Int(4)),
                                static_cast<int>(r.Int(5))});
         });
    return entries;
}

// Covers the ids from firstId to firstId + count - 1 and overwrites sites that already have one of
// them.
void AddProductSites(Server& server, int module, int level, int firstId, int count) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    for (int id = firstId; id < firstId + count; ++id) {
        // Stored with the marker instead of the real base; WithBase fills it in.
        const std::string root = "{base}/site/" + std::to_string(id);
        Exec(server.State(),
             "INSERT OR REPLACE INTO ps_sites(id, module, level, name, url, viewintf, stype) VALUES(?, ?, ?, ?, ?, ?, 0)",
             {int64_t{id}, int64_t{module}, int64_t{level}, "\xe7\xab\x99\xe7\x82\xb9" + std::to_string(id), root,
              root + "/Index.php"});
    }
}

void SetEngineCounts(Server& server, const std::string& url, const std::array<int, 5>& counts) {
    std::string lower = url;
    // The counts are filed under the lower-case address, so spellings that differ only in case
    // share a key. The parameter is unsigned because tolower is undefined for negative character
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(),
         "INSERT OR REPLACE INTO ps_engine_counts(url, baidu, google, soso, sogou, s360) VALUES(?, ?, ?, ?, ?, ?)",
         {lower, int64_t{counts[0]}, int64_t{counts[1]}, int64_t{counts[2]}, int64_t{counts[3]}, int64_t{counts[4]}});
}

int AddPublishedProduct(Server& server, int user, int module, const std::string& titleCp936, int status,
                        int firstSiteId, int sites) {
    std::vector<int> ids;
    // Turns the range into the list the other overload takes: firstSiteId 101 with 3 sites gives
    // 101, 102 and 103.
    for (int site = firstSiteId; site < firstSiteId + sites; ++site) ids.push_back(site);
    return AddPublishedProduct(server, user, module, titleCp936, status, ids);
}

int AddPublishedProduct(Server& server, int user, int module, const std::string& titleCp936, int status,
                        const std::vector<int>& siteIds) {
    const std::string base = server.BaseUrl();
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    // The product, its articles and its results belong together, so they are written in one
    // transaction.
    Exec(db, "BEGIN");
    Exec(db,
         "INSERT INTO ps_products(user, module, clsid, title, content, piclist, status, suc, sucrate, addtime, pubtime) "
         "VALUES(?, ?, 0, ?, '', '', ?, ?, 100, strftime('%s', 'now'), strftime('%s', 'now'))",
         {int64_t{user}, int64_t{module}, ToUtf8(titleCp936), int64_t{status}, int64_t(siteIds.size())});
    // Must be read before the article inserts below, each of which changes the connection's last
    // row id.
    const int64_t mid = sqlite3_last_insert_rowid(db);
    for (int site : siteIds) {
        Exec(db, "INSERT INTO ps_articles(siteid, user, mid, title, content) VALUES(?, ?, ?, ?, '')",
             {int64_t{site}, int64_t{user}, mid, ToUtf8(titleCp936)});
        // The article's own row id serves as the item's number on the site and also goes into the
        // page address, where the article route looks it up.
        const int64_t infoid = sqlite3_last_insert_rowid(db);
        Exec(db, "INSERT INTO ps_results(mid, siteid, infoid, url) VALUES(?, ?, ?, ?)",
             {mid, int64_t{site}, infoid,
              base + "/site/" + std::to_string(site) + "/a/" + std::to_string(infoid) + ".html"});
    }
    Exec(db, "COMMIT");
    return static_cast<int>(mid);
}

void SetCheckResult(Server& server, int user, int func, int score, int64_t lastdate) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_checks(user, func, score, lastdate) VALUES(?, ?, ?, ?)",
         {int64_t{user}, int64_t{func}, int64_t{score}, std::to_string(lastdate)});
}

// The scores are stored by position, so one that is not set leaves its place empty: 5, none, 7,
// none, 1 becomes "5,,7,,1".
void SetCheckSubScores(Server& server, int user, const std::array<std::optional<int>, 5>& scores) {
    std::string stored;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (i) stored += ',';
        if (scores[i]) stored += std::to_string(*scores[i]);
    }
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_check_scores(user, scores) VALUES(?, ?)", {int64_t{user}, stored});
}

std::vector<SeoServiceRequest> SeoServiceRequests(Server& server, int user) {
    std::vector<SeoServiceRequest> out;
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "SELECT site, context, contacts, tel, qq FROM ps_seo_requests WHERE user = ? ORDER BY id",
         {int64_t{user}}, [&](const Row& r) {
             out.push_back({ToCp936(r.Text(0)), ToCp936(r.Text(1)), ToCp936(r.Text(2)), ToCp936(r.Text(3)),
                            ToCp936(r.Text(4))});
         });
    return out;
}

// Empty when the user has no stored domain.
std::string StoredUserDomain(Server& server, int user) {
    std::string domain;
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "SELECT domain FROM ps_domains WHERE user = ?", {int64_t{user}},
         [&](const Row& r) { domain = ToCp936(r.Text(0)); });
    return domain;
}

// Can be called again for the same user: each check is added only if missing, and the two products
// only if the user has none in module 0.
void AddDemoMarketingItems(Server& server, int user) {
    {
        // This block has to end before the calls below: AddPublishedProduct takes the same lock
        // itself, and locking it twice on one thread would hang.
        std::lock_guard<std::mutex> g(server.StateMutex());
        const auto now = static_cast<int64_t>(std::time(nullptr));
        if (ScalarInt(server.State(), "SELECT COUNT(*) FROM ps_checks WHERE user = ? AND func = 1", {int64_t{user}}) == 0)
            Exec(server.State(), "INSERT INTO ps_checks(user, func, score, lastdate) VALUES(?, 1, 76, ?)",
                 {int64_t{user}, std::to_string(now - 86400)});
        if (ScalarInt(server.State(), "SELECT COUNT(*) FROM ps_checks WHERE user = ? AND func = 2", {int64_t{user}}) == 0)
            Exec(server.State(), "INSERT INTO ps_checks(user, func, score, lastdate) VALUES(?, 2, 2, ?)",
                 {int64_t{user}, std::to_string(now - 2 * 86400)});
        if (ScalarInt(server.State(), "SELECT COUNT(*) FROM ps_products WHERE user = ? AND module = 0", {int64_t{user}}) > 0)
            return;
    }
    AddPublishedProduct(server, user, 0, "深圳华信电子 贴片电容、电阻现货供应", 4, {101, 102});
    AddPublishedProduct(server, user, 0, "贴片电容新品上市 华信电子诚招代理", 2, {101, 102, 111, 112, 113, 114});
}

// -1 means the user has no result for this check, which keeps it apart from a score of 0.
int CheckScore(Server& server, int user, int func) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return static_cast<int>(ScalarInt(server.State(), "SELECT score FROM ps_checks WHERE user = ? AND func = ?",
                                      {int64_t{user}, int64_t{func}}, -1));
}

void SetOneKeyAnswer(Server& server, const std::string& site, int item, const std::string& dataCp936) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_onekey(site, item, data) VALUES(?, ?, ?)",
         {ToUtf8(site), int64_t{item}, ToUtf8(dataCp936)});
}

// Fills item 14 of the table SetOneKeyAnswer writes to, so each of the two replaces what the other
// set for that item. IcpInfo already returns UTF-8, so its text is not converted again.
void SetIcpRecord(Server& server, const std::string& site, const IcpRecord& record) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_onekey(site, item, data) VALUES(?, 14, ?)",
         {ToUtf8(site), IcpInfo(record)});
}

// Copies a site under a new id, with "2" added to its name, and gives the product a result there
// with the same item number and address as on the first site. If the first site or its result does
// not exist, the matching insert adds nothing.
void AddMirroredResult(Server& server, int mid, int siteId, int ofSiteId) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    Exec(db,
         "INSERT OR REPLACE INTO ps_sites(id, module, level, name, url, viewintf, stype) SELECT ?, module, level, "
         "name || '2', url, viewintf, stype FROM ps_sites WHERE id = ?",
         {int64_t{siteId}, int64_t{ofSiteId}});
    Exec(db,
         "INSERT INTO ps_results(mid, siteid, infoid, url) SELECT mid, ?, infoid, url FROM ps_results WHERE mid = ? "
         "AND siteid = ?",
         {int64_t{siteId}, int64_t{mid}, int64_t{ofSiteId}});
}

void AddDemoResults(Server& server, int user, int module, int firstMid, int count, int maxSites) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    // A fixed start time makes the same call produce the same items on every run.
    const int64_t start = 1700000000;
    std::vector<int64_t> siteIds;
    Exec(db, "SELECT id FROM ps_sites WHERE module = ? AND level <> 3 ORDER BY id", {int64_t{module}},
         [&](const Row& r) { siteIds.push_back(r.Int(0)); });
    // Without this cap the loop below could read past the end of the site list.
    if (maxSites > static_cast<int>(siteIds.size())) maxSites = static_cast<int>(siteIds.size());
    Exec(db, "BEGIN");
    for (int k = 0; k < count; ++k) {
        // The values follow from k alone. With maxSites 3, k = 4 gives status 3, unread, 2 sites
        // and a time four hours after the start.
        const int64_t mid = firstMid + k;
        const int64_t status = 2 + k % 3;
        const int64_t read = k % 4 == 0 ? 0 : 1;
        // The test also guards the remainder: with no sites to use, k % maxSites would divide by
        // zero.
        const int sites = maxSites > 0 ? 1 + k % maxSites : 0;
        Exec(db,
             "INSERT OR REPLACE INTO ps_products(mid, user, module, clsid, title, content, piclist, status, read, suc, "
             "sucrate, addtime, pubtime) VALUES(?, ?, ?, 0, ?, '', '', ?, ?, ?, 100, ?, ?)",
             {mid, int64_t{user}, int64_t{module}, "\xe6\xbc\x94\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf" + std::to_string(mid),
              status, read, int64_t{sites}, start + 3600 * k, start + 3600 * k});
        // Only items with status 3 get a comment.
        if (status == 3)
            Exec(db, "INSERT OR REPLACE INTO ps_comments(func, id, text) VALUES(1, ?, ?)",
                 {mid, "\xe6\xa0\x87\xe9\xa2\x98\xe4\xb8\x8e\xe5\x8e\x9f\xe6\x96\x87\xe4\xb8\x8d\xe7\xac\xa6" +
                           std::to_string(mid)});
        // Replacing the product leaves its old results in place, so they are removed first;
        // otherwise a second call would double them.
        Exec(db, "DELETE FROM ps_results WHERE mid = ?", {mid});
        for (int s = 0; s < sites; ++s) {
            const int64_t site = siteIds[static_cast<size_t>(s)];
            // The item number is built from the product and the position: product 205 at position
            // 1 gives 20501. It is positive, which the route for these addresses requires, and
            // does not collide between products while each has at most 100 sites.
            Exec(db, "INSERT INTO ps_results(mid, siteid, infoid, url) VALUES(?, ?, ?, ?)",
                 {mid, site, mid * 100 + s,
                  server.BaseUrl() + "/site/" + std::to_string(site) + "/show/" + std::to_string(mid) + ".html"});
        }
    }
    Exec(db, "COMMIT");
}

// Derives everything from the result's resid, so the outcome is repeatable: resid 10 is found by
// every engine but google. It works on results that already exist, so it has to run after they are
// added, and rows already present are kept.
void AddDemoInclusion(Server& server, int user, int module) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    // Every engine finds some of the pages, each engine a different share of them.
    Exec(db,
         "INSERT OR IGNORE INTO ps_inclusion(user, module, mid, resid, isforum, baidu, google, soso, sogou, s360) "
         "SELECT p.user, p.module, r.mid, r.resid, 0, (r.resid % 3 <> 0), (r.resid % 2), (r.resid % 5 = 0), "
         "(r.resid % 4 <> 1), (r.resid % 3 = 1) FROM ps_results r JOIN ps_products p ON p.mid = r.mid "
         "WHERE p.user = ? AND p.module = ?",
         {int64_t{user}, int64_t{module}});
}

namespace {

// One demo item per row of `table`, its state, comment and published places.
struct DemoItems {
    // The values are bound by position, so a statement must take them in exactly this order;
    // anything else a table needs is written into the SQL.
    const char* insert;       // (id, user, text, status, time)
    const char* places;       // (id, name, url)
    // Goes into ps_comments with the item's id and keeps the kinds apart there: 1 for products, 2
    // for releases, 3 for weibos.
    int commentFunc;
    const char* text;         // code page 936
    const char* comment;      // code page 936
    const char* placeName;    // code page 936
    const char* placePath;    // "/wb/" or "/site/news"
    bool secondLine;          // the text goes on over a line break
};

void AddDemoItems(Server& server, const DemoItems& kind, int user, int firstId, int count, int places) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    const int64_t start = 1700000000;
    const int64_t states[3] = {2, 3, 1};
    Exec(db, "BEGIN");
    for (int k = 0; k < count; ++k) {
        const int64_t id = firstId + k;
        // The states repeat as 2, 3, 1, so every second item of three is a refused one with a
        // comment.
        const int64_t status = states[k % 3];
        Exec(db, kind.insert,
             {id, int64_t{user},
              ToUtf8(std::string(kind.text) + std::to_string(id)) + (kind.secondLine ? "\r\n" + ToUtf8("第二行") : ""),
              status, start + 3600 * k});
        if (status == 3)
            Exec(db, "INSERT OR REPLACE INTO ps_comments(func, id, text) VALUES(?, ?, ?)",
                 {int64_t{kind.commentFunc}, id, ToUtf8(std::string(kind.comment) + std::to_string(id))});
        // Places count from 1, and each item gets all of them whatever its state. With the path
        // "/wb/", place 2 of item 31 is "/wb/2/31.html".
        for (int p = 1; p <= places; ++p)
            Exec(db, kind.places,
                 {id, ToUtf8(std::string(kind.placeName) + std::to_string(p)),
                  server.BaseUrl() + kind.placePath + std::to_string(p) + "/" + std::to_string(id) + ".html"});
    }
    Exec(db, "COMMIT");
}

}  // namespace

void AddDemoWeibos(Server& server, int user, int firstMbid, int count, int places) {
    // The initialisers follow the order of DemoItems' fields; a field added there in the middle
    // would shift them.
    const DemoItems posts = {
        "INSERT OR REPLACE INTO ps_weibo(mbid, user, mbtype, content, pic, status, atime) VALUES(?, ?, 2, ?, '', ?, ?)",
        "INSERT INTO ps_weibo_results(mbid, name, url) VALUES(?, ?, ?)",
        3, "演示微博", "内容不符合规范", "演示微博主", "/wb/", true};
    AddDemoItems(server, posts, user, firstMbid, count, places);
}

void AddDemoReleases(Server& server, int user, int firstBid, int count, int places) {
    const DemoItems releases = {
        "INSERT OR REPLACE INTO ps_brands(bid, user, type, func, title, keywords, body, status, addtime) "
        "VALUES(?, ?, 1, 2, ?, '', '', ?, ?)",
        "INSERT INTO ps_brand_results(bid, name, url) VALUES(?, ?, ?)",
        2, "演示新闻", "新闻来源不明", "演示媒体", "/site/news", false};
    AddDemoItems(server, releases, user, firstBid, count, places);
}

// Removes nothing by itself; the next logged request trims the log to the new limit.
void SetProductLogLimit(Server& server, int rows) { SetProductSetting(server, "log_limit", std::to_string(rows)); }

// Adds the setting or overwrites it. Values are kept as text and parsed when used, so one that is
// not a number makes the log limit or a quota fall back to its default.
void SetProductSetting(Server& server, const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(),
         "INSERT INTO ps_settings(name, value) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value",
         {name, value});
}

}  // namespace services
