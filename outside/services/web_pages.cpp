#include "outside/services/web_pages.h"

#include <map>
#include <string>

#include "outside/services/im_server.h"
#include "outside/services/server.h"

namespace services {

namespace {

std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>" + title + "</title></head><body><h1>" + title +
           "</h1>" + body + "</body></html>\n";
}

}  // namespace

void InstallWebPages(Server& server) {
    struct ServicePage {
        const char* path;
        const char* title;
    };
    static const ServicePage pages[] = {
        {"/lmr/c8", "Lumora 服务页 c8"},
        {"/lmr/c9", "Lumora 服务页 c9"},
        {"/lmr/c11", "Lumora 服务页 c11"},
    };
    for (const ServicePage& page : pages) {
        server.Http().Get(page.path, [&server, page](const httplib::Request& req, httplib::Response& res) {
            const int user = server.Im().UserOfSession(req.get_param_value("sessionid"));
            // Only the number of the session's user reaches the page, so nothing of the request is
            // written back into it.
            const std::string who = user > 0 ? "<p>已登录：" + std::to_string(user) + "</p>" : "<p>未登录</p>";
            res.set_content(Page(page.title, who), "text/html; charset=gbk");
        });
    }
    server.Http().Get("/lumora_website.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Lumora", "<p>本地服务的首页。</p>"), "text/html; charset=gbk");
    });
    // The micro-blog compose page's bind buttons and web pages, and the news page's case page.
    static const ServicePage marketing[] = {
        {"/microblog_qq_bind.php", "绑定腾讯微博"},
        {"/microblog_sina_bind.php", "绑定新浪微博"},
        {"/web_lumora_weibo_login.php", "Lumora微博登录"},
        {"/news_case_more.php", "新闻营销案例"},
        {"/mkt_seo.php", "SEO优化服务"},
        {"/web_check_comment.php", "网站诊断点评"},
    };
    for (const ServicePage& page : marketing) {
        server.Http().Get(page.path, [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(Page(page.title, "<p>本地服务的演示页。</p>"), "text/html; charset=gbk");
        });
    }
    // The introduction pages' tiles: the skin names these paths, which the pages open on the
    // service's web host.
    server.Http().Get(R"(/lumora/(media|mbcase|brdcase)/(\d{1,4})\.html)", [](const httplib::Request& req, httplib::Response& res) {
        static const std::map<std::string, std::string> kinds = {
            {"media", "合作媒体"}, {"mbcase", "微博营销案例"}, {"brdcase", "新闻营销案例"}};
        const std::string number = req.matches[2].str();
        res.set_content(Page(kinds.at(req.matches[1].str()) + " " + number, "<p>本地服务的演示页。</p>"),
                        "text/html; charset=gbk");
    });
    // The published post's check page: the client appends "/uid=<id>&sssid=<session>" to the
    // configured address.
    server.Http().Get(R"(/web_lumora_weibo_check\.php(/.*)?)", [&server](const httplib::Request& req, httplib::Response& res) {
        std::string sid;
        const std::string rest = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
        const size_t at = rest.find("sssid=");
        if (at != std::string::npos) sid = rest.substr(at + 6);
        const int user = server.Im().UserOfSession(sid);
        const std::string who = user > 0 ? "<p>已登录：" + std::to_string(user) + "</p>" : "<p>未登录</p>";
        res.set_content(Page("Lumora微博", who), "text/html; charset=gbk");
    });
}

}  // namespace services
