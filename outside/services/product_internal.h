// What the product service's files share: request forms, bound SQL, one call's reply.
#pragma once

#include <sqlite3.h>

#include <pugixml.hpp>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "outside/services/http_host.h"
#include "outside/services/product_service.h"

namespace services {
class Server;
}

namespace services::product {

// Values by name; the first of a name counts.
using Form = std::map<std::string, std::string>;

// "%XX" to its byte and '+' to a space, as the client's URL encoding makes them.
std::string DecodeEnc(std::string_view text);
// "a=b&c=d" of a query or of an encoded body; values decoded, in the client's code page.
Form ParseEncForm(std::string_view text);
// The bodies the client sends as the peer writes them: split at '&', then at the first '=',
// and "%LM#R@" back to '&'. Nothing else is decoded.
Form ParsePeerForm(std::string_view text);

std::string Get(const Form& form, const char* name);
// The leading decimal number (sign allowed); `fallback` when there is none.
int64_t GetInt(const Form& form, const char* name, int64_t fallback = 0);
int64_t LeadingInt(std::string_view text, int64_t fallback = 0);

std::string ToUtf8(std::string_view cp936);
std::string ToCp936(std::string_view utf8);

// One statement with its values bound in order; onRow for each row.
using SqlValue = std::variant<int64_t, std::string>;
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const;

private:
    sqlite3_stmt* stmt_;
};
bool Exec(sqlite3* db, const char* sql, std::initializer_list<SqlValue> values = {},
          const std::function<void(const Row&)>& onRow = nullptr);
// The first column of the first row; `fallback` without one.
int64_t ScalarInt(sqlite3* db, const char* sql, std::initializer_list<SqlValue> values = {}, int64_t fallback = 0);
std::string Setting(sqlite3* db, const std::string& name);

// How an endpoint's body is written.
enum class BodyForm { None, Encoded, Peer };

// One request as a handler sees it. The handler runs under the state lock; it may let the lock
// go for a while (Unlocked), with no transaction of its own open meanwhile.
struct Call {
    Server& server;
    const httplib::Request& req;
    httplib::Response& res;
    sqlite3* db;
    std::string base;  // "http://127.0.0.1:<port>"
    Form query;
    Form body;
    int user = 0;

    void Number(int64_t n);
    // Text in the client's code page (from UTF-8).
    void Text(const std::string& utf8);
    // XML sent as UTF-8 (the client converts it) or in code page 936 (read as it came).
    // Taken over from the handler and written out once the state lock is let go (Finish): a
    // long list costs its readers' wait, not everyone's.
    void Utf8Xml(pugi::xml_document& doc);
    void Cp936Xml(pugi::xml_document& doc);
    // Writes a reply the handler left for after the lock.
    void Finish();

    std::unique_ptr<pugi::xml_document> reply;
    bool replyCp936 = false;
};

// Lets the state lock go for its life and takes it again at its end: for a handler's work that
// reads no state (a long body's XML), or between the steps of a long write so that requests
// waiting for the lock get in. The connection is everyone's meanwhile: no transaction may be
// left open nor a statement part way through its rows across it.
class Unlocked {
public:
    explicit Unlocked(Server& server);
    ~Unlocked();
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    std::mutex& lock_;
};

// Where a result report waits, its state lock let go, between the slices of sites it stages,
// while a test holds it (TestControls::HoldPath): no request path has a '#'.
inline constexpr const char* kReportStagedHold = "/post_marketing_result_v6.php#staged";

// Every account's stored items (products and their results, posts, releases, requests) are
// held to a quota, so that one account cannot fill the store or make its lists the length of
// everyone's wait. Charges `bytes` and `rows` (negative: given back) to the call's user unless
// that passes the quota ("quota_bytes", "quota_rows" settings; 32 MB and 20,000 rows until
// set); false, and nothing charged, when it would.
bool Charge(const Call& c, int64_t bytes, int64_t rows);

// Looks at sites in progress, by account: an account has a few at once.
class SiteFetches {
public:
    static constexpr int kPerAccount = 3;
    // False, and nothing taken, when the account has its share already.
    bool Begin(int user);
    void End(int user);

private:
    std::mutex lock_;
    std::map<int, int> running_;
};

using Handler = void (*)(Call&);
struct Endpoint {
    const char* key;  // the configuration value naming it
    BodyForm body;
    Handler handler;
    bool session = true;  // wants a signed-in session
    // Runs before the account's turn and the state lock are taken, for work that waits on the
    // network; false when the account has its share of such work already and the request is
    // to be answered busy at once.
    bool (*probe)(Server& server, SiteFetches& fetches, int user, const Form& query) = nullptr;
};
// The one-key query's look at the site it is asked about: the site is fetched once (within
// seconds; what it gave is kept for a minute, the length of a diagnosis) without a worker, the
// account's turn or the state lock (diagnosis_pages.cpp).
bool ProbeDiagnosedSite(Server& server, SiteFetches& fetches, int user, const Form& query);
// Under the state lock: false when the last look at the site found no whole 2xx answer (no
// connection, a redirect loop or one off loopback, an error status, a reply that stalled or
// passed its bounds); true when it answered or was never looked at.
bool DiagnosedSiteAnswers(sqlite3* db, const std::string& site);
// Every endpoint of the catalogue (product_kinds.cpp).
const std::vector<Endpoint>& Endpoints();
// A target site's posting interface (product_kinds.cpp).
void SitePost(Call& call, int siteId);
// url_request_marketing_id: "id;time" of a reserved item (product_trade.cpp).
void InformationId(Call& call);

// The search engines' result pages and the diagnosis pages (product_engines.cpp).
void InstallEngines(Server& server);
// The PageRank toolbar query and the user's own sites a website diagnosis reads.
void InstallDiagnosisPages(Server& server);

// A site's PageRank (item 4) or weight (item 5), `fallback` for a site without one
// (platform_stand_in.cpp).
std::string RankSiteKey(const std::string& site);
int SiteRank(sqlite3* db, const std::string& site, int item, int fallback);

// An ICP record's <info> element as the one-key answer of item 14 carries it (UTF-8).
std::string IcpInfo(const IcpRecord& record);

// "{base}" in a stored address becomes the host's base URL.
std::string WithBase(const std::string& stored, const std::string& base);

// Tables and demo data (product_demo.cpp).
bool CreateTables(sqlite3* db);
void AddDemoData(sqlite3* db);

}  // namespace services::product
