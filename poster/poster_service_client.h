// The posting service as the module addresses it: its base address, the request addresses
// (every value percent-encoded) and the readers of its replies.
#pragma once

#include <string>
#include <vector>

#include "poster/poster_documents.h"
#include "poster/poster_site.h"

namespace poster {

struct TSiteEntry {
    std::string name;  // the element's name in the pack: the name the site is known by
    std::string id;    // the `id` attribute as written
};

struct TSitePack {
    std::string name;
    std::vector<TSiteEntry> sites;
};

class TPosterService {
public:
    // The base address set in the program folder's syscfg.xml (`lmr`/`param`/`poster_url`),
    // with a final '/'; empty when none is set.
    static std::string BaseFromSettings(const std::string& programFolder);

    TPosterService(std::string base, std::string session) : base_(std::move(base)), session_(std::move(session)) {}
    const std::string& Base() const { return base_; }
    const std::string& Session() const { return session_; }

    std::string UserInfoUrl() const;
    std::string DocumentUrl(int page) const;
    std::string SitePackUrl() const;
    std::string ScriptUrl(int siteId) const;
    std::string ResultUrl(int documentId, const std::string& address) const;

    // The user's id, or -1 when the service rejected the session. False when the reply is no
    // XML of the expected root (the caller ends its wait and shows the failure).
    static bool ParseUserInfo(const std::string& reply, int* userId, TUserInfo* info);
    // Every sibling element from the first `doc` on; false when the reply does not parse.
    static bool ParseDocuments(const std::string& reply, std::vector<TPosterDocument>* documents);
    static bool ParseSitePacks(const std::string& reply, std::vector<TSitePack>* packs);

private:
    std::string base_;
    std::string session_;
};

// One line of Poster.log in the folder: local date and time, a TAB, the text. Errors are
// ignored.
void AppendPosterLog(const std::string& folder, const std::string& text);

}  // namespace poster
