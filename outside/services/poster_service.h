// The posting service and the target sites it posts to, on the services' HTTP server.
// Posting service under /poster/: UserInfo, document, sitepack, site_<id>.xml, resulturl and
// answer, replying in code page 936 (GBK), answering only for sessions the IM server issued
// (or that a test added). Target sites under /target/<site>/: register, login (cookies, a
// redirect variant), post (needs the login cookie and the form's Referer; records the decoded
// fields), page and form for the html functions, captcha pictures, a failing route.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace services {

class Server;

class PosterService {
public:
    struct User {
        int id = 0;
        std::string company, name, phone, usermail;  // code page 936
    };
    struct Report {
        std::string rawQuery;  // as received, to check its encoding
        std::string session, docid, url, typeid_;
    };
    struct Answer {
        std::string m, q, s;
    };
    using Fields = std::map<std::string, std::string>;

    explicit PosterService(Server& server);
    void Install();

    // "http://127.0.0.1:<port>/poster/": the base address Poster is given.
    std::string BaseUrl() const;

    // Test controls. Texts are code page 936; "{base}" in a script, pack or document list becomes the
    // server's "http://127.0.0.1:<port>".
    void AddSession(const std::string& session, const User& user);
    void SetDocuments(const std::string& xml);
    void SetSitePacks(const std::string& xml);
    void SetScript(int id, const std::string& script);
    void SetAnswer(const std::string& answer);
    // Every target route waits this long before it answers (the benchmark's sites).
    void SetTargetDelayMs(int ms);
    // On: a post the target sites take is stored at once and its answer waits, until released
    // (or for a minute at most), as on a slow link the answer follows the published post.
    void HoldPostAnswers(bool hold);
    // Posts stored whose answer waits.
    int HeldPostAnswers() const;
    // The answers held for the sites `answered` names go; the others wait on.
    void ReleasePostAnswers(const std::vector<std::string>& answered);
    std::vector<Report> Reports() const;
    std::vector<Answer> Answers() const;
    std::vector<Fields> Posts(const std::string& site) const;
    // Bytes held of reports, answers and target sites' state: bounded whatever anyone asks.
    size_t KeptBytes() const;
    // Accounts a target site has, by user name.
    std::map<std::string, std::string> SiteAccounts(const std::string& site) const;
    // What the target sites hold in all, of one account's posts at a site, and of published
    // posts in the state database (test controls; 64 MB, 8 MB and 64 MB unless set).
    void SetSiteLimits(size_t siteBytes, size_t userPostBytes, int64_t storedPostBytes = 64 << 20);
    // New sites one account (the name a registration makes) and one sender (an address) may
    // make (test control; 1,024 and 4,096 unless set).
    void SetSiteCounts(size_t perAccount, size_t perSender);

    // The demo data: three documents, packs of 0, 3 and 12 sites and one with a bad id, and the
    // standard script for sites 1 to 12 and 1000 to 1199.
    static std::string DemoDocuments();
    static std::string DemoSitePacks();
    static std::string StandardScript(int id);

private:
    struct Post {
        std::string user;
        size_t bytes = 0;
        Fields fields;
    };
    struct Site {
        std::map<std::string, std::string> accounts;  // user name -> password
        std::map<std::string, std::string> sessions;  // login token -> user name
        std::deque<std::string> sessionOrder;         // tokens, oldest first
        std::map<std::string, size_t> sessionCount;   // logins by user name
        std::deque<Post> posts;                       // oldest first
        std::map<std::string, size_t> postBytes;      // by user
        int nextId = 0;
        int nextToken = 0;
    };

    // What makes room in the sites' state, under lock_: only the requesting account's own.
    void DropPostLocked(Site& site, size_t index);
    // The account's oldest login goes; false when it has none.
    bool DropOldestLoginLocked(Site& site, const std::string& user);

    bool SessionUser(const std::string& session, User* user) const;
    std::string Fill(const std::string& text) const;
    void Delay() const;
    void ServeUserInfo(const httplib::Request& req, httplib::Response& res);
    void ServeTarget(const std::string& site, const std::string& action, const httplib::Request& req,
                     httplib::Response& res);
    // A published post's page, at the address the post's answer names; 404 for any other.
    void ServePublished(const std::string& site, const std::string& number, httplib::Response& res);
    // Keeps a post in the state database (so its address outlives the run); its number, or 0.
    int StorePost(const std::string& site, const std::string& poster, const Fields& fields);

    Server& server_;
    mutable std::mutex lock_;
    std::map<std::string, User> sessions_;
    std::string documents_;
    std::string packs_;
    std::map<int, std::string> scripts_;
    std::string answer_ = "42";
    int targetDelayMs_ = 0;
    bool holdPostAnswers_ = false;
    std::map<std::string, int> heldPostAnswers_;  // by site: answers waiting
    std::vector<std::string> releasedPostAnswers_;  // sites whose held answers go
    std::condition_variable postAnswersReleased_;
    // Kept for tests to read: the newest only, within a count and a size.
    std::deque<Report> reports_;
    std::deque<Answer> answers_;
    size_t reportBytes_ = 0;
    size_t answerBytes_ = 0;
    std::map<std::string, Site> sites_;
    size_t siteBytes_ = 0;  // what sites_ holds of names, accounts, sessions and posts
    size_t maxSiteBytes_;
    size_t maxUserPostBytes_;
    int64_t maxStoredPostBytes_;
    size_t maxSitesPerAccount_;
    size_t maxSitesPerSender_;
    std::map<std::string, size_t> sitesByAccount_;  // new sites by the account that made them
    std::map<std::string, size_t> sitesBySender_;   // ... by the address that asked
};

}  // namespace services
