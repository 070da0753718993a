#include "outside/services/web_pages.h"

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
}

}  // namespace services
