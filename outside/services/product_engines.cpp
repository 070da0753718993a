// The third parties the client engine reads besides the service: the result pages of five search
// engines (is a published URL included? with the counts a test set for a URL, or 1 for a page
// the farm published) and the web search's site, domain and snapshot queries
// of a website diagnosis (its other pages: diagnosis_pages.cpp). Pages are code page 936 and declare
// no UTF-8, as the engine reads such pages as they stand. Variants (captcha, gateway time-out,
// odd titles) are the test controls' scripts.
#include <cctype>
#include <mutex>

#include "corekit/markup.h"
#include "outside/services/product_internal.h"
#include "outside/services/server.h"

namespace services::product {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Escape(const std::string& text) {
    return std::string(static_cast<const char*>(corekit::CMarkup::EscapeText(text.c_str(), true)));
}

// A URL some target site of the farm published, or one a report named.
bool Included(Server& server, const std::string& url) {
    if (url.empty()) return false;
    const std::string wanted = Lower(url);
    const std::string base = Lower(server.BaseUrl());
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    if (ScalarInt(db, "SELECT COUNT(*) FROM ps_results WHERE lower(url) = ?", {wanted}) > 0) return true;
    // base/site/<id>/a/<infoid>.html
    const std::string prefix = base + "/site/";
    if (wanted.rfind(prefix, 0) != 0) return false;
    const std::string rest = wanted.substr(prefix.size());
    const size_t slash = rest.find("/a/");
    if (slash == std::string::npos) return false;
    return ScalarInt(db, "SELECT COUNT(*) FROM ps_articles WHERE siteid = ? AND infoid = ?",
                     {LeadingInt(rest.substr(0, slash)), LeadingInt(rest.substr(slash + 3))}) > 0;
}

// The count a test set for this URL in one engine (0 Baidu .. 4 360), or -1 when none is set.
int KnownCount(Server& server, const std::string& url, int engine) {
    static const char* const sql[] = {"SELECT baidu FROM ps_engine_counts WHERE url = ?",
                                      "SELECT google FROM ps_engine_counts WHERE url = ?",
                                      "SELECT soso FROM ps_engine_counts WHERE url = ?",
                                      "SELECT sogou FROM ps_engine_counts WHERE url = ?",
                                      "SELECT s360 FROM ps_engine_counts WHERE url = ?"};
    if (url.empty()) return -1;
    std::lock_guard<std::mutex> g(server.StateMutex());
    return static_cast<int>(ScalarInt(server.State(), sql[engine], {Lower(url)}, -1));
}

std::string ResultLinks(const std::string& url, int n) {
    std::string links;
    for (int i = 0; i < n; ++i) links += "<h3><a href=\"" + Escape(url) + "\">" + Escape(url) + "</a></h3>";
    return links;
}

void Page(httplib::Response& res, const std::string& cp936Title, const std::string& cp936Body) {
    res.set_content("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>" +
                        Escape(cp936Title) + "</title></head><body>" + cp936Body + "</body></html>",
                    "text/html; charset=gb2312");
}

std::string Param(const httplib::Request& req, const char* name) {
    const size_t q = req.target.find('?');
    return Get(ParseEncForm(q == std::string::npos ? std::string() : req.target.substr(q + 1)), name);
}

std::string ResultLink(const std::string& url) {
    return "<h3><a href=\"" + Escape(url) + "\">" + Escape(url) + "</a></h3>";
}

// A site the one-key query looked at and found without an answer: the engine knows nothing of
// it either, so its diagnosis items read the values for none.
bool Unanswered(Server& server, const std::string& site) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return !DiagnosedSiteAnswers(server.State(), site);
}

// "/s?wd=": the URL inclusion page, or a diagnosis query ("site:", "domain:", a bare site).
void Baidu(Server& server, const std::string& wd, httplib::Response& res) {
    const std::string title = wd + "_百度搜索";
    const std::string nothing = "<div>很抱歉，没有找到与“" + Escape(wd) + "”相关的网页。</div>";
    if (wd.rfind("site:", 0) == 0)
        return Page(res, title, Unanswered(server, wd.substr(5)) ? nothing : "<strong>找到相关结果数128个</strong>");
    if (wd.rfind("domain:", 0) == 0)
        return Page(res, title,
                    Unanswered(server, wd.substr(7)) ? nothing : "<span>百度为您找到相关结果约1,234个</span>");
    // A site without a scheme (a path allowed: a user's site may live under one) stands for the
    // diagnosis' snapshot query: known unless the site gave no answer. Inclusion checks ask
    // whole URLs.
    const bool site = wd.find("://") == std::string::npos && !wd.empty();
    if (const int known = KnownCount(server, wd, 0); known > 0)
        return Page(res, title, "<span>百度为您找到相关结果" + std::to_string(known) + "个</span>" + ResultLink(wd));
    else if (known == 0)
        return Page(res, title, "<strong>很抱歉，没有找到该URL。您可以直接访问：" + Escape(wd) + "</strong>");
    if (site && Unanswered(server, wd))
        return Page(res, title, "<strong>很抱歉，没有找到该URL。您可以直接访问：" + Escape(wd) + "</strong>");
    if (site || Included(server, wd))
        return Page(res, title,
                    "<span>百度为您找到相关结果1个</span><div><b>" + Escape(wd) + "</b> 2小时前</div>" + ResultLink(wd));
    Page(res, title, "<strong>很抱歉，没有找到该URL。您可以直接访问：" + Escape(wd) + "</strong>");
}

}  // namespace

void InstallEngines(Server& server) {
    auto& http = server.Http();
    // Baidu and 360 search share the path; 360's query names q.
    http.Get("/s", [&server](const httplib::Request& req, httplib::Response& res) {
        const std::string q = Param(req, "q");
        if (Param(req, "wd").empty() && !q.empty()) {
            if (const int known = KnownCount(server, q, 4); known > 0)
                return Page(res, q + "_360搜索", ResultLinks(q, known));
            else if (known == 0)
                return Page(res, q + "_360搜索", "<h3>没有找到该URL，请换个词试试</h3>");
            if (Included(server, q)) return Page(res, q + "_360搜索", ResultLink(q));
            return Page(res, q + "_360搜索", "<h3>没有找到该URL，请换个词试试</h3>");
        }
        // The query may come raw or percent-encoded (the client encodes it so that a '&' or '#'
        // of the URL cannot end it): "%XX" is decoded, a '+' is the URL's own.
        const std::string target = req.target.substr(req.target.find('?') + 1);
        const size_t at = target.find("wd=");
        std::string wd = at == std::string::npos ? std::string() : target.substr(at + 3);
        wd = wd.substr(0, wd.find('&'));
        std::string decoded;
        for (size_t i = 0; i < wd.size(); ++i) {
            if (wd[i] == '%' && i + 2 < wd.size() && std::isxdigit(static_cast<unsigned char>(wd[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(wd[i + 2]))) {
                decoded.push_back(static_cast<char>(std::stoi(wd.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                decoded.push_back(wd[i]);
            }
        }
        Baidu(server, decoded, res);
    });
    http.Get("/search", [&server](const httplib::Request& req, httplib::Response& res) {
        const std::string q = Param(req, "q");
        if (const int known = KnownCount(server, q, 1); known >= 0)
            return Page(res, q + " - 谷歌搜索",
                        "<div>获得 " + std::to_string(known) + " 条结果</div>" + ResultLinks(q, known > 0 ? 1 : 0));
        Page(res, q + " - 谷歌搜索",
             std::string("<div>获得 ") + (Included(server, q) ? "1" : "0") + " 条结果</div>" +
                 (Included(server, q) ? ResultLink(q) : std::string()));
    });
    http.Get("/q", [&server](const httplib::Request& req, httplib::Response& res) {
        const std::string w = Param(req, "w");
        if (const int known = KnownCount(server, w, 2); known > 0)
            return Page(res, w + " - 搜搜", "<div>" + ResultLinks(w, known) + "</div>");
        else if (known == 0)
            return Page(res, w + " - 搜搜", "<h3>抱歉，找不到与“" + Escape(w) + "”相关的网页。</h3>");
        if (Included(server, w)) return Page(res, w + " - 搜搜", "<div>" + ResultLink(w) + "</div>");
        Page(res, w + " - 搜搜", "<h3>抱歉，找不到与“" + Escape(w) + "”相关的网页。</h3>");
    });
    http.Get("/web", [&server](const httplib::Request& req, httplib::Response& res) {
        const std::string query = Param(req, "query");
        if (const int known = KnownCount(server, query, 3); known >= 0)
            return Page(res, query + " - 搜狗搜索", known > 0 ? ResultLinks(query, known) : std::string("<p>0</p>"));
        Page(res, query + " - 搜狗搜索", Included(server, query) ? ResultLink(query) : std::string("<p>0</p>"));
    });
}

}  // namespace services::product
