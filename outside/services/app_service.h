// The business-application side of the product service: the application list the client's
// manager requests (url_request_lmr_plugin), the icons and module archives it names with their
// MD5s, the online-service page (url_online_service), and what the service kept of the
// applications opened (url_mkt_upv6open) and of the contact messages (url_mkt_post_v6contacts).
//
// The list comes in named variants so that tests (and a person trying the client) can drive
// every case of the client's merge: "demo" (every kind, Chinese names; the default), "update"
// (the demo list changed in each way a merge tells apart, with broken icons and archives),
// "empty" (an applist without applications) and "broken" (a reply that is not XML).
// docs/product-service.md describes the list and its files.
#pragma once

#include <string>
#include <vector>

namespace services {

class Server;

// Adds the routes; after InstallProductService (its tables hold the records).
void InstallAppService(Server& server);

// The list variant answered from now on; false (nothing changed) for an unknown name. With the
// test controls on, POST /_test/applist?name=<variant> does the same from another process.
bool SetAppList(Server& server, const std::string& variant);

// The folder the module archives take their binaries from (app_demo_module.so, the host plug-in
// app_demo_plugin.so, the program app_demo_tool); until set, the folder of
// the running program. An archive whose binary is missing holds a note instead, so the client's
// installation fails as it would for a bad archive.
void SetAppModuleFolder(Server& server, const std::string& folder);

// What the service received, oldest first; texts as UTF-8.
struct AppOpenRecord {
    int user = 0;
    int appid = 0;
    std::string appname;
    int total = 0;
};
std::vector<AppOpenRecord> AppOpenRecords(Server& server);

struct ContactRecord {
    int user = 0;
    int srvtype = 0;
    std::string contacts;
    std::string tel;
    std::string qq;
    std::string content;
};
std::vector<ContactRecord> ContactRecords(Server& server);

}  // namespace services
