// The application list, its icons and module archives, the online-service page, and the
// records of opened applications and contact messages.
#include "outside/services/app_service.h"

#include <cairo.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "corekit/md5.h"
#include "outside/services/im_server.h"
#include "outside/services/product_internal.h"
#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"
#include "platform/gfx/pictures/picture_codecs.h"
#include "tools/skingen/logo_tile.h"

namespace services {

using namespace product;

namespace {

namespace fs = std::filesystem;

constexpr const char* kVariants[] = {"demo", "update", "empty", "broken"};

// How a module archive is made: one binary of the module folder under the entry name the
// client installs, and for the refused archive an entry that climbs out of its folder.
struct ArchiveSpec {
    const char* name;    // /apps/module/<name>.zip
    const char* source;  // in the module folder
    const char* entry;
    bool climbs;
};
constexpr ArchiveSpec kArchives[] = {
    {"app_demo_module", "app_demo_module.so", "app_demo_module.so", false},
    {"app_demo_plugin", "app_demo_plugin.so", "app_demo_plugin.so", false},
    {"app_demo_tool", "app_demo_tool", "app_demo_tool", false},
    {"app_escape", "app_demo_module.so", "app_escape.so", true},
};

constexpr const char* kWrongMd5 = "0123456789abcdef0123456789abcdef";

// One application of a list variant. Narrow literals are compiled to code page 936, the reply's
// own, so the names go out as they stand; "{base}" in `param` is the host's address.
struct AppDef {
    int id;
    const char* name;
    const char* desc;
    int type;  // 1 page, 2 host plug-in, 3 module library, 4 web address, 5 program
    const char* classname;
    const char* module;  // modulename
    const char* param;
    int isdefault;
    const char* archive;  // kArchives name; empty: no module_url
    // What the list changes of the files' truth.
    enum Fault { None, IconWrong, ModuleWrong, Md5Upper, OtherUrlsAndTimes } fault = None;
};

const std::vector<AppDef>& DemoList() {
    static const std::vector<AppDef> list = {
        {1, "产品营销", "产品信息的发布与推广", 1, "", "", "1", 1, ""},
        {2, "品牌推广", "新闻、微博与品牌的推广", 1, "", "", "2", 1, ""},
        // A real account has a default application for every marketing page (page codes 0 to
        // 4), as the check's result rows and the page buttons look one up for each.
        {3, "搜索营销", "搜索引擎中的信息发布与收录", 1, "", "", "0", 1, ""},
        {4, "新闻营销", "新闻稿件的撰写与媒体发布", 1, "", "", "3", 1, ""},
        {5, "商务应用", "商务应用的安装与管理", 1, "", "", "4", 1, ""},
        {11, "客户管理", "客户资料与跟进记录", 3, "", "app_demo_module", "", 0, "app_demo_module"},
        {12, "微博助手", "定时发布与互动提醒", 2, "TProbe", "app_demo_plugin", "", 0, "app_demo_plugin"},
        {13, "企业官网", "打开企业的官方网站", 4, "", "", "{base}/lumora_website.php", 0, ""},
        {14, "数据工具", "营销数据的导出与整理", 5, "", "app_demo_tool", "", 0, "app_demo_tool"},
        {15, "在线客服", "与客服人员在线交流", 4, "", "", "{base}/online_service.php?from=app", 0, ""},
        {16, "营销日报", "每天的营销效果汇总", 1, "", "", "3", 0, ""},
    };
    return list;
}

// The demo list changed in each way the client's merge tells apart.
const std::vector<AppDef>& UpdateList() {
    static const std::vector<AppDef> list = [] {
        std::vector<AppDef> l;
        for (AppDef a : DemoList()) {
            switch (a.id) {
                case 2: a.isdefault = 0; break;                      // the default flag only
                case 11: a.name = "客户管理专业版"; break;           // a descriptive change
                case 12: a.fault = AppDef::Md5Upper; break;          // MD5s differing in case only
                case 13: a.fault = AppDef::OtherUrlsAndTimes; break;  // times, URLs and size only
                case 15: continue;                                   // removed
                default: break;
            }
            l.push_back(a);
        }
        l.push_back({17, "新闻发布", "新闻稿件的撰写与发布", 1, "", "", "4", 0, ""});
        l.push_back({17, "重复的应用", "", 1, "", "", "4", 0, ""});  // a second row of an id: ignored
        l.push_back({18, "缺少模块", "", 3, "", "app_missing", "", 0, ""});  // kind 3 without module_url
        AppDef badIcon{19, "图标有误", "", 1, "", "", "5", 0, ""};
        badIcon.fault = AppDef::IconWrong;
        l.push_back(badIcon);
        AppDef badModule{20, "模块有误", "", 3, "", "app_demo_module", "", 0, "app_demo_module"};
        badModule.fault = AppDef::ModuleWrong;
        l.push_back(badModule);
        l.push_back({21, "越界模块", "", 3, "", "app_escape", "", 0, "app_escape"});
        l.push_back({22, "坏模块名", "", 3, "", "../corekit", "", 0, "app_demo_module"});
        return l;
    }();
    return list;
}

std::string Md5(const std::string& bytes) {
    char out[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), out);
    return out;
}

// The character an application's icon carries: the first of its name, as the main window's
// tiles carry theirs.
std::string IconGlyph(int id) {
    for (const auto* list : {&DemoList(), &UpdateList()})
        for (const AppDef& a : *list) {
            const auto lead = static_cast<unsigned char>(a.name[0]);
            if (a.id != id || !a.name[0]) continue;
            return std::string(a.name, lead >= 0x81 && a.name[1] ? 2 : 1);
        }
    return "?";
}

// A 48 x 48 logo tile of a colour of its own: the application's icon.
std::string IconPng(int id) {
    static std::mutex lock;
    static std::map<int, std::string> made;
    std::lock_guard<std::mutex> g(lock);
    auto it = made.find(id);
    if (it != made.end()) return it->second;
    skingen::Canvas canvas(48, 48);
    if (!canvas.Ok()) return {};
    const double hue = std::fmod(id * 0.173, 1.0);
    const auto channel = [](double v) { return static_cast<skingen::Argb>(std::lround(v * 255)); };
    const skingen::Argb colour = 0xFF000000u | channel(0.2 + 0.6 * hue) << 16 | channel(0.5) << 8 | channel(0.8 - 0.6 * hue);
    skingen::DrawLogoTile(canvas, 2, 2, 44, 26, IconGlyph(id).c_str(), colour);
    cairo_surface_flush(canvas.Surface());
    std::vector<uint8_t> png;
    platform::gfx::codecs::EncodePng(canvas.Surface(), png);
    return made[id] = std::string(png.begin(), png.end());
}

std::string ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const ArchiveSpec* FindArchive(const std::string& name) {
    for (const ArchiveSpec& a : kArchives)
        if (name == a.name) return &a;
    return nullptr;
}

// The archive's bytes, made once for each version of its binary and each edition of the
// addresses (see FollowAppsBase).
std::string Archive(const ArchiveSpec& spec, const std::string& folder, const std::string& scratch, int64_t edition) {
    const std::string source = folder + "/" + spec.source;
    std::error_code ec;
    const auto size = fs::file_size(source, ec);
    const auto stamp = ec ? 0 : fs::last_write_time(source, ec).time_since_epoch().count();
    const std::string key =
        std::string(spec.name) + "|" + source + "|" + std::to_string(ec ? 0 : size) + "|" + std::to_string(stamp) +
        "|" + std::to_string(edition);
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> g(lock);
    auto it = made.find(key);
    if (it != made.end()) return it->second;

    std::vector<std::pair<std::string, std::string>> entries;
    std::string binary = ReadFile(source);
    if (binary.empty()) {
        entries.emplace_back("missing.txt", "The module's binary was not found beside the services.\n");
    } else {
        if (spec.climbs) entries.emplace_back(std::string("../../") + spec.entry, binary);
        entries.emplace_back(spec.entry, std::move(binary));
    }
    fs::create_directories(scratch, ec);
    const std::string path = scratch + "/" + spec.name + "." + std::to_string(::getpid()) + ".zip";
    zipFile zip = zipOpen64(path.c_str(), 0);
    bool ok = zip != nullptr;
    for (const auto& [name, bytes] : entries) {
        if (!ok) break;
        zip_fileinfo info{};
        ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        zipCloseFileInZip(zip);
    }
    // A later edition differs in the archive's comment only: its MD5 tells clients to take it.
    const std::string comment = edition > 1 ? "edition " + std::to_string(edition) : std::string();
    if (zip) ok = zipClose(zip, comment.empty() ? nullptr : comment.c_str()) == ZIP_OK && ok;
    std::string bytes = ok ? ReadFile(path) : std::string();
    fs::remove(path, ec);
    return made[key] = bytes;
}

std::string ModuleFolder(sqlite3* db) {
    const std::string set = Setting(db, "app_modules");
    return set.empty() ? ProgramFolder() : set;
}

std::string Variant(sqlite3* db) {
    const std::string v = Setting(db, "applist");
    return v.empty() ? "demo" : v;
}

// Clients keep an application's module address until its MD5 changes (a new address alone
// changes nothing there), so a run on another port moves the archives' edition on: the list then
// names archives with new MD5s at the new addresses, and a client takes both. The first list a
// state file answers moves nothing.
int64_t FollowAppsBase(sqlite3* db, const std::string& base) {
    const std::string last = Setting(db, "apps_base");
    int64_t edition = LeadingInt(Setting(db, "apps_edition"), 1);
    if (last != base) {
        if (!last.empty()) {
            ++edition;
            Exec(db, "INSERT OR REPLACE INTO ps_settings(name, value) VALUES('apps_edition', ?)",
                 {std::to_string(edition)});
        }
        Exec(db, "INSERT OR REPLACE INTO ps_settings(name, value) VALUES('apps_base', ?)", {base});
    }
    return edition;
}

int64_t Edition(sqlite3* db) { return LeadingInt(Setting(db, "apps_edition"), 1); }

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The list reply, code page 936 as the client reads it.
std::string ListReply(Server& server, const std::string& variant, const std::string& modules, int64_t edition) {
    if (variant == "broken") return "服务器忙 <applist><app id=";  // a cut tag
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("lmr").append_child("applist");
    const std::vector<AppDef>* apps = variant == "update" ? &UpdateList() : variant == "demo" ? &DemoList() : nullptr;
    const std::string base = server.BaseUrl();
    for (const AppDef& a : apps ? *apps : std::vector<AppDef>()) {
        const bool others = a.fault == AppDef::OtherUrlsAndTimes;
        std::string iconMd5 = Md5(IconPng(a.id)), moduleMd5, moduleUrl;
        int moduleSize = 0;
        if (const ArchiveSpec* spec = *a.archive ? FindArchive(a.archive) : nullptr) {
            const std::string zip = Archive(*spec, modules, server.FilesFolder() + "/apps", edition);
            moduleMd5 = Md5(zip);
            moduleSize = static_cast<int>(zip.size());
            moduleUrl = base + "/apps/module/" + spec->name + ".zip" + (others ? "?v=2" : "");
        }
        if (a.fault == AppDef::IconWrong) iconMd5 = kWrongMd5;
        if (a.fault == AppDef::ModuleWrong) moduleMd5 = kWrongMd5;
        if (a.fault == AppDef::Md5Upper) iconMd5 = Upper(iconMd5), moduleMd5 = Upper(moduleMd5);
        std::string param = a.param;
        if (param.rfind("{base}", 0) == 0) param = WithBase(param, base);
        pugi::xml_node app = list.append_child("app");
        auto attr = [&](const char* name, const std::string& value) { app.append_attribute(name) = value.c_str(); };
        attr("id", std::to_string(a.id));
        attr("app_name", a.name);
        attr("app_desc", a.desc);
        attr("app_type", std::to_string(a.type));
        attr("windows_type", "0");
        attr("classname", a.classname);
        attr("modulename", a.module);
        attr("param", param);
        attr("icon_url", base + "/apps/icon/" + std::to_string(a.id) + ".png" + (others ? "?v=2" : ""));
        attr("module_url", moduleUrl);
        attr("module_size", std::to_string(moduleSize + (others ? 1 : 0)));
        attr("isdefault", std::to_string(a.isdefault));
        attr("infotime", others ? "1700000100" : "1700000000");
        attr("icontime", others ? "1700000100" : "1700000000");
        attr("moduletime", others ? "1700000100" : "1700000000");
        attr("sortid", std::to_string(a.id));
        attr("icon_md5", iconMd5);
        attr("module_md5", moduleMd5);
    }
    std::ostringstream out;
    // pugixml writes the bytes as they are: the texts stay code page 936.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>" + out.str();
}

std::string OnlineServicePage(int user) {
    const std::string who = user > 0 ? "<p>已登录：" + std::to_string(user) + "</p>" : "";
    return std::string(
        "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>在线客服</title></head>"
        "<body style=\"font-family:sans-serif;margin:8px\"><h2 style=\"color:#2060c0\">在线客服</h2>" +
        who +
        "<p>工作时间：周一至周五 9:00-18:00</p><p>客服热线：400-000-0000</p>"
        "<p>常见问题：</p><ul><li>如何添加营销应用？</li><li>如何发布产品信息？</li><li>如何查看推广效果？</li></ul>"
        "</body></html>\n");
}

}  // namespace

void InstallAppService(Server& server) {
    server.Http().Get(R"(/request_lmr_plugin\.php)", [&server](const httplib::Request& req,
                                                                                 httplib::Response& res) {
        // The IM server's lock is never taken under the state lock.
        const int user = server.Im().UserOfSession(req.get_param_value("sid"));
        if (user == 0) {
            res.set_content("-1", "text/plain");
            return;
        }
        std::string variant, modules;
        int64_t edition = 1;
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            variant = Variant(server.State());
            modules = ModuleFolder(server.State());
            edition = FollowAppsBase(server.State(), server.BaseUrl());
        }
        res.set_content(ListReply(server, variant, modules, edition), "text/xml; charset=gbk");
    });
    server.Http().Get(R"(/apps/icon/(\d{1,4})\.png)", [](const httplib::Request& req, httplib::Response& res) {
        // Only the lists' own ids: the icons are kept once made.
        const int id = std::atoi(req.matches[1].str().c_str());
        const auto listed = [id](const std::vector<AppDef>& list) {
            return std::any_of(list.begin(), list.end(), [id](const AppDef& a) { return a.id == id; });
        };
        if (!listed(DemoList()) && !listed(UpdateList())) {
            res.status = 404;
            return;
        }
        res.set_content(IconPng(id), "image/png");
    });
    server.Http().Get(R"(/apps/module/(\w+)\.zip)", [&server](const httplib::Request& req, httplib::Response& res) {
        const ArchiveSpec* spec = FindArchive(req.matches[1].str());
        if (!spec) {
            res.status = 404;
            return;
        }
        std::string modules;
        int64_t edition = 1;
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            modules = ModuleFolder(server.State());
            edition = Edition(server.State());
        }
        res.set_content(Archive(*spec, modules, server.FilesFolder() + "/apps", edition), "application/zip");
    });
    server.Http().Get(R"(/online_service\.php)", [&server](const httplib::Request& req,
                                                                             httplib::Response& res) {
        // Only the number of the session's user reaches the page; nothing of the request is echoed.
        const int user = server.Im().UserOfSession(req.get_param_value("sessionid"));
        res.set_content(OnlineServicePage(user), "text/html; charset=gbk");
    });
    server.Http().Post("/_test/applist", [&server](const httplib::Request& req, httplib::Response& res) {
        if (!server.Controls().Installed()) {
            res.status = 404;
            return;
        }
        const bool ok = SetAppList(server, req.get_param_value("name"));
        res.status = ok ? 200 : 400;
        res.set_content(ok ? "1" : "0", "text/plain");
    });
}

bool SetAppList(Server& server, const std::string& variant) {
    if (std::find(std::begin(kVariants), std::end(kVariants), variant) == std::end(kVariants)) return false;
    SetProductSetting(server, "applist", variant);
    return true;
}

void SetAppModuleFolder(Server& server, const std::string& folder) { SetProductSetting(server, "app_modules", folder); }

std::vector<AppOpenRecord> AppOpenRecords(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    std::vector<AppOpenRecord> out;
    Exec(server.State(), "SELECT user, appid, appname, total FROM ps_app_opens ORDER BY id", {}, [&](const Row& r) {
        out.push_back({static_cast<int>(r.Int(0)), static_cast<int>(r.Int(1)), r.Text(2), static_cast<int>(r.Int(3))});
    });
    return out;
}

std::vector<ContactRecord> ContactRecords(Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    std::vector<ContactRecord> out;
    Exec(server.State(), "SELECT user, srvtype, contacts, tel, qq, content FROM ps_contacts ORDER BY id", {},
         [&](const Row& r) {
             out.push_back({static_cast<int>(r.Int(0)), static_cast<int>(r.Int(1)), r.Text(2), r.Text(3), r.Text(4),
                            r.Text(5)});
         });
    return out;
}

}  // namespace services
