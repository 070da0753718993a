// The trade platforms of the product service beyond its first demo rows: classes and platforms a
// test or the services program adds, and the PageRank and weight the one-key stand-ins answer
// for a platform's site.
#pragma once

#include <string>

namespace services {

class Server;

// A platform class named `nameCp936`, after the ones present; returns its cid.
int AddPlatformClass(Server& server, const std::string& nameCp936);
// A platform offered to everyone in class `cid`; "{base}" in the addresses is the services'
// base address. Returns its pid.
int AddPlatform(Server& server, int cid, const std::string& nameCp936, const std::string& site,
                const std::string& url);
// Check item 4 (the toolbar PageRank) answers `pr` and item 5 (the one-key weight) `weight` for
// `site`, written with or without "http://", in any case, with or without trailing slashes.
void SetSiteRank(Server& server, const std::string& site, int pr, int weight);
// The services program's demo: four more classes (six in all) with Chinese names, one of them
// holding another's name, twenty-five platforms in the first added class, and ranks for their
// sites. Added once.
void AddDemoPlatforms(Server& server);

}  // namespace services
