#include "outside/services/poster_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "platform/gfx/pictures/picture.h"

namespace services {

namespace {

constexpr const char* kXmlType = "text/xml; charset=GBK";
// Anyone may ask: what is kept of reports, answers and target sites stays within these.
constexpr size_t kMaxKept = 4096;                // reports, and answers
constexpr size_t kMaxKeptBytes = 1u << 20;       // of reports, and of answers
// Past a bound, room is made from the requester's own state (the account's oldest logins or
// posts) or the request is refused: nobody's registration, login or post removes another's.
// A new site counts as the account its registration names and as the registration's sender
// (its address); past either's count that one's new sites are refused, nobody else's.
constexpr size_t kMaxSitesPerAccount = 1024;
constexpr size_t kMaxSitesPerSender = 4096;
// What a site's state costs beside its texts, counted in the sites' bytes: they bound how
// many sites there are in all.
constexpr size_t kSiteOverhead = 512;
constexpr size_t kMaxSiteAccounts = 1000;        // per site; registration closes past it
constexpr size_t kMaxUserPostBytes = 8u << 20;   // of one account's posts at a site; its oldest go
constexpr size_t kMaxAccountSessions = 256;      // per account at a site; its own oldest login goes
constexpr size_t kMaxSiteField = 256;            // a user name or password
constexpr size_t kMaxSiteName = 64;              // of a site with state
constexpr size_t kMaxSiteBytes = 64u << 20;      // everything the sites hold
constexpr int64_t kMaxStoredPostBytes = 64 << 20;  // the published posts in the state database
constexpr const char* kTextType = "text/plain; charset=GBK";

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string Cookie(const httplib::Request& req, const std::string& name) {
    const std::string header = req.get_header_value("Cookie");
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string pair = header.substr(at, end - at);
        while (!pair.empty() && pair[0] == ' ') pair.erase(0, 1);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        at = end + 1;
    }
    return {};
}

// A captcha picture: 60 x 20 of one colour in each still format, and a two-frame animated GIF.
std::string Encoded(platform::gfx::PictureFormat format) {
    platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(60, 20);
    std::vector<uint8_t> bytes;
    if (!surface || !platform::gfx::EncodePicture(surface.get(), format, 80, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

std::string AnimatedGif() {
    static const unsigned char kGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // 1 x 1, two global colours
        0xFF, 0xFF, 0xFF, 0, 0, 0,                             // white, black
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,  // loop
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,  // white
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,  // black
        0x3B};
    return std::string(reinterpret_cast<const char*>(kGif), sizeof(kGif));
}

size_t SizeOf(const PosterService::Report& r) {
    return r.rawQuery.size() + r.session.size() + r.docid.size() + r.url.size() + r.typeid_.size();
}
size_t SizeOf(const PosterService::Answer& a) { return a.m.size() + a.q.size() + a.s.size(); }

// Adds the newest entry, dropping the oldest past the count or the size.
template <typename Entry>
void Keep(std::deque<Entry>& kept, size_t& bytes, Entry entry) {
    bytes += SizeOf(entry);
    kept.push_back(std::move(entry));
    while (kept.size() > kMaxKept || (bytes > kMaxKeptBytes && kept.size() > 1)) {
        bytes -= SizeOf(kept.front());
        kept.pop_front();
    }
}

std::string Picture(const std::string& kind) {
    static const std::map<std::string, std::string> pictures = {
        {"bmp", Encoded(platform::gfx::PictureFormat::Bmp)},
        {"jpg", Encoded(platform::gfx::PictureFormat::Jpeg)},
        {"png", Encoded(platform::gfx::PictureFormat::Png)},
        {"gif", AnimatedGif()},
    };
    auto it = pictures.find(kind);
    return it != pictures.end() ? it->second : "<html><body>no picture here</body></html>";
}

}  // namespace

PosterService::PosterService(Server& server)
    : server_(server),
      maxSiteBytes_(kMaxSiteBytes),
      maxUserPostBytes_(kMaxUserPostBytes),
      maxStoredPostBytes_(kMaxStoredPostBytes),
      maxSitesPerAccount_(kMaxSitesPerAccount),
      maxSitesPerSender_(kMaxSitesPerSender) {
    documents_ = DemoDocuments();
    packs_ = DemoSitePacks();
}

std::string PosterService::BaseUrl() const { return server_.BaseUrl() + "/poster/"; }

std::string PosterService::DemoDocuments() {
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<document>"
           "<doc id=\"101\"><title>新品发布：节能灯</title>"
           "<body>&lt;p&gt;第一行&lt;br&gt;第二行&amp;nbsp;价格 $5 } 起&lt;/p&gt;</body>"
           "<url>{base}/own/101</url></doc>"
           "<doc id=\"102\"><title>公司动态 AT&amp;T</title><body>\"引号开头\" 正文\t有制表符</body></doc>"
           "<doc id=\"103\"><title>招聘</title><body>欢迎加入</body></doc>"
           "</document>";
}

std::string PosterService::DemoSitePacks() {
    std::string twelve;
    for (int i = 1; i <= 12; ++i) twelve += "<站点" + std::to_string(i) + " id=\"" + std::to_string(i) + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<sitepack>"
           "<空站点包/>"
           "<三站点包><站点1 id=\"1\"/><站点2 id=\"2\"/><站点3 id=\"3\"/></三站点包>"
           "<十二站点包>" + twelve + "</十二站点包>"
           "<坏站点包><站点1 id=\"1\"/><坏站点 id=\"x1\"/><站点2 id=\"2\"/></坏站点包>"
           "</sitepack>";
}

std::string PosterService::StandardScript(int id) {
    const std::string n = std::to_string(id);
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
           "<站点" + n + " url=\"{base}/target/s" + n + "\" encoding=\"GBK\" author=\"demo\">"
           "<var><mail>$email$</mail></var>"
           "<register action=\"$url$/register\"><para>username=$username$\npassword=$password$\nemail=$var{mail}$"
           "</para><done>ok id=(\\d+)</done><error>error: .*</error></register>"
           "<login action=\"$url$/login\"><para>username=$username$\npassword=$password$</para>"
           "<done>login ok</done><error>error: .*</error></login>"
           "<post action=\"$url$/post\" referer=\"$url$/form\"><para>title=$title$\nbody=$body$\ndocid=$id$</para>"
           "<done url=\"$url$/t/$1\" do=\"$nextdocument$\">ok post=(\\d+)</done>"
           "<error do=\"$nextdocument$\">error: .*</error></post>"
           "</站点" + n + ">";
}

void PosterService::AddSession(const std::string& session, const User& user) {
    std::lock_guard<std::mutex> g(lock_);
    sessions_[session] = user;
}

void PosterService::SetDocuments(const std::string& xml) {
    std::lock_guard<std::mutex> g(lock_);
    documents_ = xml;
}

void PosterService::SetSitePacks(const std::string& xml) {
    std::lock_guard<std::mutex> g(lock_);
    packs_ = xml;
}

void PosterService::SetScript(int id, const std::string& script) {
    std::lock_guard<std::mutex> g(lock_);
    scripts_[id] = script;
}

void PosterService::SetAnswer(const std::string& answer) {
    std::lock_guard<std::mutex> g(lock_);
    answer_ = answer;
}

void PosterService::SetTargetDelayMs(int ms) {
    std::lock_guard<std::mutex> g(lock_);
    targetDelayMs_ = ms;
}

void PosterService::HoldPostAnswers(bool hold) {
    std::lock_guard<std::mutex> g(lock_);
    holdPostAnswers_ = hold;
    if (!hold) postAnswersReleased_.notify_all();
}

int PosterService::HeldPostAnswers() const {
    std::lock_guard<std::mutex> g(lock_);
    int held = 0;
    for (const auto& [site, count] : heldPostAnswers_) held += count;
    return held;
}

void PosterService::ReleasePostAnswers(const std::vector<std::string>& answered) {
    std::lock_guard<std::mutex> g(lock_);
    releasedPostAnswers_.insert(releasedPostAnswers_.end(), answered.begin(), answered.end());
    postAnswersReleased_.notify_all();
}

std::vector<PosterService::Report> PosterService::Reports() const {
    std::lock_guard<std::mutex> g(lock_);
    return {reports_.begin(), reports_.end()};
}

std::vector<PosterService::Answer> PosterService::Answers() const {
    std::lock_guard<std::mutex> g(lock_);
    return {answers_.begin(), answers_.end()};
}

std::vector<PosterService::Fields> PosterService::Posts(const std::string& site) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = sites_.find(site);
    std::vector<Fields> posts;
    if (it != sites_.end())
        for (const Post& post : it->second.posts) posts.push_back(post.fields);
    return posts;
}

void PosterService::SetSiteLimits(size_t siteBytes, size_t userPostBytes, int64_t storedPostBytes) {
    std::lock_guard<std::mutex> g(lock_);
    maxSiteBytes_ = siteBytes;
    maxUserPostBytes_ = userPostBytes;
    maxStoredPostBytes_ = storedPostBytes;
}

void PosterService::SetSiteCounts(size_t perAccount, size_t perSender) {
    std::lock_guard<std::mutex> g(lock_);
    maxSitesPerAccount_ = perAccount;
    maxSitesPerSender_ = perSender;
}

void PosterService::DropPostLocked(Site& site, size_t index) {
    Post& post = site.posts[index];
    siteBytes_ -= std::min(siteBytes_, post.bytes);
    auto bytes = site.postBytes.find(post.user);
    if (bytes != site.postBytes.end() && (bytes->second -= std::min(bytes->second, post.bytes)) == 0)
        site.postBytes.erase(bytes);
    site.posts.erase(site.posts.begin() + static_cast<std::ptrdiff_t>(index));
}

bool PosterService::DropOldestLoginLocked(Site& site, const std::string& user) {
    for (auto token = site.sessionOrder.begin(); token != site.sessionOrder.end(); ++token) {
        auto session = site.sessions.find(*token);
        if (session == site.sessions.end() || session->second != user) continue;
        siteBytes_ -= std::min(siteBytes_, token->size() + user.size());
        site.sessions.erase(session);
        site.sessionOrder.erase(token);
        auto count = site.sessionCount.find(user);
        if (count != site.sessionCount.end() && --count->second == 0) site.sessionCount.erase(count);
        return true;
    }
    return false;
}

size_t PosterService::KeptBytes() const {
    std::lock_guard<std::mutex> g(lock_);
    return reportBytes_ + answerBytes_ + siteBytes_;
}

std::map<std::string, std::string> PosterService::SiteAccounts(const std::string& site) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = sites_.find(site);
    return it == sites_.end() ? std::map<std::string, std::string>() : it->second.accounts;
}

bool PosterService::SessionUser(const std::string& session, User* user) const {
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = sessions_.find(session);
        if (it != sessions_.end()) {
            *user = it->second;
            return true;
        }
    }
    const int id = server_.Im().UserOfSession(session);
    if (id == 0) return false;
    const auto record = server_.Im().Store().User(id);
    if (!record) return false;
    user->id = id;
    user->company = record->company;
    user->name = record->name;
    user->phone = record->telephone.empty() ? record->mobile : record->telephone;
    user->usermail = record->email;
    return true;
}

std::string PosterService::Fill(const std::string& text) const {
    std::string out = text;
    const std::string base = server_.BaseUrl();
    for (size_t at = out.find("{base}"); at != std::string::npos; at = out.find("{base}", at + base.size())) {
        out.replace(at, 6, base);
    }
    return out;
}

void PosterService::Delay() const {
    int ms = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        ms = targetDelayMs_;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PosterService::ServeUserInfo(const httplib::Request& req, httplib::Response& res) {
    User user;
    std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<userinfo>";
    if (SessionUser(req.get_param_value("SessionID"), &user)) {
        xml += "<result>200</result><id>" + std::to_string(user.id) + "</id><company>" + Escape(user.company) +
               "</company><name>" + Escape(user.name) + "</name><phone>" + Escape(user.phone) + "</phone><usermail>" +
               Escape(user.usermail) + "</usermail>";
    } else {
        xml += "<result>403</result>";
    }
    res.set_content(xml + "</userinfo>", kXmlType);
}

void PosterService::Install() {
    {
        std::lock_guard<std::mutex> g(server_.StateMutex());
        sqlite3_exec(server_.State(),
                     "CREATE TABLE IF NOT EXISTS poster_posts(site TEXT NOT NULL, number INTEGER NOT NULL, "
                     "title BLOB, body BLOB, PRIMARY KEY(site, number))",
                     nullptr, nullptr, nullptr);
        // Who posted (the site's account): room for a post is made from its poster's own. The
        // posts of an earlier layout have none and go for nobody.
        sqlite3_exec(server_.State(), "ALTER TABLE poster_posts ADD COLUMN poster TEXT", nullptr, nullptr, nullptr);
    }
    HttpHost& http = server_.Http();
    http.Get("/poster/UserInfo", [this](const httplib::Request& req, httplib::Response& res) { ServeUserInfo(req, res); });
    // Documents and packs only for a known session; anyone else gets an empty list.
    http.Get("/poster/document", [this](const httplib::Request& req, httplib::Response& res) {
        User user;
        const bool known = SessionUser(req.get_param_value("SessionID"), &user);
        std::lock_guard<std::mutex> g(lock_);
        res.set_content(known ? Fill(documents_) : std::string("<?xml version=\"1.0\"?>\n<document/>"), kXmlType);
    });
    // A document's own page, which a row of the list opens: there while the list names it.
    http.Get(R"(/own/(\d{1,9}))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string id = req.matches[1].str();
        bool listed = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            listed = documents_.find("{base}/own/" + id + "<") != std::string::npos;
        }
        if (!listed) {
            res.status = 404;
            return;
        }
        res.set_content("<html><head><meta charset=\"gbk\"><title>文档 " + id + "</title></head><body><p>文档 " + id +
                            "</p></body></html>",
                        "text/html; charset=gbk");
    });
    http.Get("/poster/sitepack", [this](const httplib::Request& req, httplib::Response& res) {
        User user;
        const bool known = SessionUser(req.get_param_value("SessionID"), &user);
        std::string packs;
        {
            std::lock_guard<std::mutex> g(lock_);
            packs = known ? packs_ : std::string("<?xml version=\"1.0\"?>\n<sitepack/>");
        }
        res.set_content(Fill(packs), kXmlType);
    });
    http.Get(R"(/poster/site_(-?\d+)\.xml)", [this](const httplib::Request& req, httplib::Response& res) {
        const int id = std::atoi(req.matches[1].str().c_str());
        std::string script;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto it = scripts_.find(id);
            if (it != scripts_.end()) script = it->second;
        }
        if (script.empty() && ((id >= 1 && id <= 12) || (id >= 1000 && id < 1200))) script = StandardScript(id);
        if (script.empty()) {
            res.status = 404;
            res.set_content("no such site", kTextType);
            return;
        }
        res.set_content(Fill(script), kXmlType);
    });
    http.Get("/poster/resulturl", [this](const httplib::Request& req, httplib::Response& res) {
        Report r;
        const size_t q = req.target.find('?');
        r.rawQuery = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        r.session = req.get_param_value("SessionID");
        r.docid = req.get_param_value("docid");
        r.url = req.get_param_value("url");
        r.typeid_ = req.get_param_value("typeid");
        User user;
        if (!SessionUser(r.session, &user)) {
            res.status = 403;
            res.set_content("rejected", kTextType);
            return;
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            Keep(reports_, reportBytes_, std::move(r));
        }
        res.set_content("ok", kTextType);
    });
    // The client looks answers up without a session.
    http.Get("/poster/answer", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> g(lock_);
        Keep(answers_, answerBytes_, Answer{req.get_param_value("m"), req.get_param_value("q"), req.get_param_value("s")});
        res.set_content(answer_, kTextType);
    });

    const auto target = [this](const httplib::Request& req, httplib::Response& res) {
        Delay();
        ServeTarget(req.matches[1].str(), req.matches[2].str(), req, res);
    };
    http.Post(R"(/target/([A-Za-z0-9_]+)/(register|login|post|form|fail))", target);
    http.Get(R"(/target/([A-Za-z0-9_]+)/(page|fail|form))", target);
    http.Get(R"(/target/([A-Za-z0-9_]+)/t/(\d{1,9}))", [this](const httplib::Request& req, httplib::Response& res) {
        Delay();
        ServePublished(req.matches[1].str(), req.matches[2].str(), res);
    });
    http.Get(R"(/target/captcha\.(bmp|jpg|png|gif|html))", [this](const httplib::Request& req, httplib::Response& res) {
        Delay();
        res.set_content(Picture(req.matches[1].str()), "application/octet-stream");
    });
}

void PosterService::ServeTarget(const std::string& name, const std::string& action, const httplib::Request& req,
                                httplib::Response& res) {
    std::lock_guard<std::mutex> g(lock_);
    // Only an accepted registration makes a site's state; every other action reads it, or an
    // empty one.
    auto found = sites_.find(name);
    const bool known = found != sites_.end();
    Site none;
    Site& site = known ? found->second : none;
    const std::string user = req.get_param_value("username");
    const std::string password = req.get_param_value("password");
    if (action == "register") {
        const size_t adds = user.size() + password.size() + (known ? 0 : name.size() + kSiteOverhead);
        const std::string& sender = req.remote_addr;
        const auto made = [](const std::map<std::string, size_t>& counts, const std::string& key) {
            auto it = counts.find(key);
            return it == counts.end() ? size_t{0} : it->second;
        };
        if (user.empty() || password.empty()) {
            res.set_content("error: name and password required", kTextType);
        } else if (user.size() > kMaxSiteField || password.size() > kMaxSiteField) {
            res.set_content("error: name or password too long", kTextType);
        } else if (site.accounts.count(user)) {
            res.set_content("error: name taken", kTextType);
        } else if ((!known && (made(sitesByAccount_, user) >= maxSitesPerAccount_ ||
                               made(sitesBySender_, sender) >= maxSitesPerSender_ || name.size() > kMaxSiteName)) ||
                   site.accounts.size() >= kMaxSiteAccounts ||
                   siteBytes_ + adds > maxSiteBytes_) {
            res.set_content("error: registration closed", kTextType);
        } else {
            if (!known) {
                ++sitesByAccount_[user];
                ++sitesBySender_[sender];
            }
            Site& kept = known ? site : sites_[name];
            kept.accounts[user] = password;
            siteBytes_ += adds;
            res.set_header("Set-Cookie", "reg_" + name + "=" + user + "; Path=/");
            const std::string line = "ok id=" + std::to_string(++kept.nextId);
            res.set_content(req.has_param("multi") ? "<html>\r\n<p>welcome</p>\r\n" + line + "\r\n</html>" : line,
                            kTextType);
        }
    } else if (action == "login") {
        auto it = site.accounts.find(user);
        if (req.has_param("needcookie") && Cookie(req, "reg_" + name) != user) {
            res.set_content("error: no register cookie", kTextType);
        } else if (it == site.accounts.end() || it->second != req.get_param_value("password")) {
            res.set_content("<p>error: bad password</p>", kTextType);
        } else {
            const std::string token = "t" + std::to_string(site.nextToken + 1) + user;
            // The account's own oldest login makes room, past its count or the sites' bytes;
            // another account's logins never go for it.
            if (site.sessionCount[user] >= kMaxAccountSessions) DropOldestLoginLocked(site, user);
            while (siteBytes_ + token.size() + user.size() > maxSiteBytes_ && DropOldestLoginLocked(site, user)) {
            }
            if (site.sessionCount[user] == 0) site.sessionCount.erase(user);
            if (siteBytes_ + token.size() + user.size() > maxSiteBytes_) {
                res.set_content("error: site full", kTextType);
                return;
            }
            ++site.nextToken;
            site.sessions[token] = user;
            site.sessionOrder.push_back(token);
            ++site.sessionCount[user];
            siteBytes_ += token.size() + user.size();
            res.set_header("Set-Cookie", "sess_" + name + "=" + token + "; Path=/");
            if (req.has_param("redirect")) {
                res.status = 302;
                res.set_header("Location", "/target/" + name + "/page");
                res.set_content("login ok, moved", kTextType);
            } else {
                res.set_content("login ok", kTextType);
            }
        }
    } else if (action == "post") {
        const std::string referer = req.get_header_value("Referer");
        const std::string form = "/target/" + name + "/form";
        if (!site.sessions.count(Cookie(req, "sess_" + name))) {
            res.status = 403;
            res.set_content("error: not logged in", kTextType);
        } else if (referer.size() < form.size() || referer.compare(referer.size() - form.size(), form.size(), form) != 0) {
            res.status = 403;
            res.set_content("error: bad referer", kTextType);
        } else if (req.get_param_value("title") == "reject") {
            res.set_content("error: rejected", kTextType);
        } else {
            Fields fields;
            size_t bytes = 0;
            for (const auto& [k, v] : req.params) {
                fields[k] = v;
                bytes += k.size() + v.size();
            }
            const std::string poster = site.sessions[Cookie(req, "sess_" + name)];
            // One account's posts are bounded at the site, and the sites' bytes in all: its own
            // oldest make room, never anyone else's. Without room of its own the post is refused.
            const bool fits = bytes <= maxUserPostBytes_ && bytes <= maxSiteBytes_;
            for (size_t i = 0; fits && i < site.posts.size() &&
                                (site.postBytes[poster] + bytes > maxUserPostBytes_ || siteBytes_ + bytes > maxSiteBytes_);) {
                if (site.posts[i].user == poster) DropPostLocked(site, i);
                else ++i;
            }
            if (site.postBytes[poster] == 0) site.postBytes.erase(poster);
            const bool room = fits && siteBytes_ + bytes <= maxSiteBytes_;
            const int number = room ? StorePost(name, poster, fields) : 0;
            if (number <= 0) {
                res.status = 500;
                res.set_content("error: not stored", kTextType);
            } else {
                site.posts.push_back(Post{poster, bytes, std::move(fields)});
                site.postBytes[poster] += bytes;
                siteBytes_ += bytes;
                res.set_content("ok post=" + std::to_string(number), kTextType);
                if (holdPostAnswers_) {
                    ++heldPostAnswers_[name];
                    const auto released = [&] {
                        return !holdPostAnswers_ || std::find(releasedPostAnswers_.begin(), releasedPostAnswers_.end(),
                                                              name) != releasedPostAnswers_.end();
                    };
                    std::unique_lock<std::mutex> held(lock_, std::adopt_lock);
                    postAnswersReleased_.wait_for(held, std::chrono::minutes(1), released);
                    held.release();
                    if (--heldPostAnswers_[name] == 0) heldPostAnswers_.erase(name);
                }
            }
        }
    } else if (action == "page") {
        res.set_content("<html>\r\n<input name=\"token\" value=\"tk-" + name + "\">\r\n</html>", kTextType);
    } else if (action == "form") {
        res.set_content("\r\n<p>code=C0DE-" + req.get_param_value("q") + "</p>", kTextType);
    } else {
        res.status = 500;
        res.set_content("<html>error: maintenance window</html>", kTextType);
    }
}

int PosterService::StorePost(const std::string& site, const std::string& poster, const Fields& fields) {
    const auto field = [&fields](const char* name) {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    const std::string title = field("title"), body = field("body");
    const int64_t limit = maxStoredPostBytes_;  // under lock_, as ServeTarget calls it
    std::lock_guard<std::mutex> g(server_.StateMutex());
    sqlite3* db = server_.State();
    sqlite3_stmt* insert = nullptr;
    // The state database outlives the run: its posts stay within a size of their own.
    sqlite3_stmt* total = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COALESCE(SUM(LENGTH(title) + LENGTH(body)), 0) FROM poster_posts", -1, &total,
                           nullptr) != SQLITE_OK)
        return 0;
    int64_t stored = sqlite3_step(total) == SQLITE_ROW ? sqlite3_column_int64(total, 0) : limit;
    sqlite3_finalize(total);
    const int64_t adds = static_cast<int64_t>(title.size() + body.size());
    if (adds > limit) return 0;
    if (stored + adds > limit) {
        // The poster's own oldest posts at the site make room; another's page is never taken
        // down for it. Without enough of its own the post is refused.
        std::vector<int64_t> rows;
        sqlite3_stmt* oldest = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT rowid, LENGTH(title) + LENGTH(body) FROM poster_posts WHERE site = ? AND "
                               "poster = ? ORDER BY rowid",
                               -1, &oldest, nullptr) != SQLITE_OK)
            return 0;
        sqlite3_bind_text(oldest, 1, site.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(oldest, 2, poster.c_str(), -1, SQLITE_TRANSIENT);
        while (stored + adds > limit && sqlite3_step(oldest) == SQLITE_ROW) {
            rows.push_back(sqlite3_column_int64(oldest, 0));
            stored -= sqlite3_column_int64(oldest, 1);
        }
        sqlite3_finalize(oldest);
        if (stored + adds > limit) return 0;
        sqlite3_stmt* drop = nullptr;
        if (sqlite3_prepare_v2(db, "DELETE FROM poster_posts WHERE rowid = ?", -1, &drop, nullptr) != SQLITE_OK) return 0;
        for (int64_t row : rows) {
            sqlite3_bind_int64(drop, 1, row);
            sqlite3_step(drop);
            sqlite3_reset(drop);
        }
        sqlite3_finalize(drop);
    }
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO poster_posts(site, number, title, body, poster) SELECT ?1, "
                           "COALESCE(MAX(number), 0) + 1, ?2, ?3, ?4 FROM poster_posts WHERE site = ?1 RETURNING number",
                           -1, &insert, nullptr) != SQLITE_OK)
        return 0;
    sqlite3_bind_text(insert, 1, site.c_str(), -1, SQLITE_TRANSIENT);
    // The site's own code page, as posted: kept as bytes.
    sqlite3_bind_blob(insert, 2, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, poster.c_str(), -1, SQLITE_TRANSIENT);
    const int number = sqlite3_step(insert) == SQLITE_ROW ? sqlite3_column_int(insert, 0) : 0;
    sqlite3_finalize(insert);
    return number;
}

void PosterService::ServePublished(const std::string& site, const std::string& number, httplib::Response& res) {
    std::string title, body;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(server_.StateMutex());
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(server_.State(), "SELECT title, body FROM poster_posts WHERE site = ? AND number = ?",
                               -1, &select, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(select, 1, site.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(select, 2, std::atoi(number.c_str()));
            if (sqlite3_step(select) == SQLITE_ROW) {
                const auto bytes = [select](int column) {
                    const void* data = sqlite3_column_blob(select, column);
                    return data ? std::string(static_cast<const char*>(data),
                                              static_cast<size_t>(sqlite3_column_bytes(select, column)))
                                : std::string();
                };
                title = bytes(0), body = bytes(1);
                found = true;
            }
            sqlite3_finalize(select);
        }
    }
    if (!found) {
        res.status = 404;
        res.set_content("<html>no such post</html>", "text/html; charset=GBK");
        return;
    }
    // What the poster sent is shown as text: a posted document never runs as this host's page.
    res.set_content("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>" +
                        Escape(title) + "</title></head><body><h1>" + Escape(title) + "</h1><pre>" + Escape(body) +
                        "</pre></body></html>",
                    "text/html; charset=GBK");
}

}  // namespace services
