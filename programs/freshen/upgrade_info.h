// The upgrade service's reply to the information request: "-1" or a document whose root holds
// one `info` element per package. The reply comes from outside, so its size and its number of
// entries are bounded before anything is made of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace upgrade {

// Far beyond any reply the service sends (a few packages of a kilobyte each), and small enough
// that a hostile or broken server cannot make the upgrader hold more than a few megabytes.
constexpr size_t kMaxUpgradeInfoBytes = 1u << 20;
constexpr size_t kMaxUpgradeEntries = 1000;

struct UpgradeEntry {
    int id = 0;
    std::string url, ver, md5, udesc, filename;
    int addtime = 0;
    int subver = 0;
};

enum class UpgradeInfo {
    UpToDate,  // "-1"
    Entries,   // one entry or more, in document order
    Refused,   // not a document, no entry, or over the bounds above
};

// The reply as received (white space around it is dropped). Entries' texts are cut to the
// widths the upgrader keeps.
UpgradeInfo ParseUpgradeInfo(const std::string& reply, std::vector<UpgradeEntry>& entries);

}  // namespace upgrade
