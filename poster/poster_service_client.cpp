#include "poster/poster_service_client.h"

#include <ctime>
#include <fstream>

#include "platform/base/file_io.h"
#include "poster/poster_text.h"
#include "poster/poster_xml.h"

namespace poster {

std::string TPosterService::BaseFromSettings(const std::string& programFolder) {
    std::string bytes;
    if (!platform::ReadWholeFile(programFolder + "syscfg.xml", bytes, 1 << 20)) return {};
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) return {};
    std::string base = Trim(doc.child("lmr").child("param").child("poster_url").text().get());
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

std::string TPosterService::UserInfoUrl() const { return base_ + "UserInfo?SessionID=" + PercentEncode(session_); }

std::string TPosterService::DocumentUrl(int page) const {
    return base_ + "document?SessionID=" + PercentEncode(session_) + "&Page=" + std::to_string(page);
}

std::string TPosterService::SitePackUrl() const { return base_ + "sitepack?SessionID=" + PercentEncode(session_); }

std::string TPosterService::ScriptUrl(int siteId) const { return base_ + "site_" + std::to_string(siteId) + ".xml"; }

std::string TPosterService::ResultUrl(int documentId, const std::string& address) const {
    return base_ + "resulturl?SessionID=" + PercentEncode(session_) + "&docid=" + std::to_string(documentId) +
           "&url=" + PercentEncode(address) + "&typeid=0";
}

bool TPosterService::ParseUserInfo(const std::string& reply, int* userId, TUserInfo* info) {
    *userId = -1;
    pugi::xml_document doc;
    if (!ParseGbkXml(reply, doc) || !doc.child("userinfo")) return false;
    const pugi::xml_node u = doc.child("userinfo");
    if (NodeText(u.child("result")) != "200") return true;
    int id = -1;
    if (!ParseInt(Trim(NodeText(u.child("id"))), &id)) return true;
    *userId = id;
    if (!NodeText(u.child("company")).empty()) info->company = NodeText(u.child("company"));
    if (!NodeText(u.child("name")).empty()) info->name = NodeText(u.child("name"));
    if (!NodeText(u.child("phone")).empty()) info->phone = NodeText(u.child("phone"));
    if (!NodeText(u.child("usermail")).empty()) info->usermail = NodeText(u.child("usermail"));
    return true;
}

bool TPosterService::ParseDocuments(const std::string& reply, std::vector<TPosterDocument>* documents) {
    pugi::xml_document doc;
    if (reply.empty() || !ParseGbkXml(reply, doc)) return false;
    for (pugi::xml_node d = doc.child("document").child("doc"); d; d = d.next_sibling()) {
        if (d.type() != pugi::node_element) continue;
        TPosterDocument item;
        if (!ParseInt(Attr(d, "id"), &item.id)) break;  // the list ends at an entry it cannot read
        item.title = NodeText(d.child("title"));
        item.body = NodeText(d.child("body"));
        item.url = NodeText(d.child("url"));
        documents->push_back(std::move(item));
    }
    return true;
}

bool TPosterService::ParseSitePacks(const std::string& reply, std::vector<TSitePack>* packs) {
    pugi::xml_document doc;
    if (reply.empty() || !ParseGbkXml(reply, doc)) return false;
    for (pugi::xml_node p : doc.child("sitepack").children()) {
        if (p.type() != pugi::node_element) continue;
        TSitePack pack;
        pack.name = NodeName(p);
        for (pugi::xml_node s : p.children()) {
            if (s.type() != pugi::node_element) continue;
            pack.sites.push_back({NodeName(s), Attr(s, "id")});
        }
        packs->push_back(std::move(pack));
    }
    return true;
}

void AppendPosterLog(const std::string& folder, const std::string& text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream out(folder + "Poster.log", std::ios::app | std::ios::binary);
    if (out) out << stamp << '\t' << text << "\r\n";
}

}  // namespace poster
