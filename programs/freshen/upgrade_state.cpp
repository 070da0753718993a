/*
 * Reads and writes single values in upzipinfo.xml and syscfg.xml, and orders version texts.
 * Nothing is cached: each call loads its file afresh, and a setter changes one child and saves the
 * whole document again. GetUpzipPrg and the setters go through LoadOrCreateUpzip and may therefore
 * write the default file, while GetUpzipField and UpzipInfoLoads leave the disk alone.
 * CompareVersions splits both texts at the dots and lets ComparePart settle the first part that
 * differs.
 */
#include "programs/freshen/upgrade_state.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace upgrade {

namespace {

bool LoadOrCreateUpzip(const UpgradePaths& paths, corekit::CMarkup& doc, bool* created = nullptr) {
    if (created) *created = false;
    if (doc.Load(Cp936(paths.upzipinfo).c_str())) return true;
    if (created) *created = true;
    platform::CreateFolders(Cp936(paths.upgrade).c_str());
    // Runs for a file that exists but does not parse as well as for a missing one, so a damaged
    // file is replaced by the defaults.
    if (!platform::WriteFileReplacing(paths.upzipinfo, kDefaultUpzipInfo, std::strlen(kDefaultUpzipInfo))) return false;
    return doc.Load(Cp936(paths.upzipinfo).c_str());
}

std::vector<std::string> SplitDots(const std::string& v) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty
        // part.
        const size_t dot = v.find('.', start);
        parts.push_back(v.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool AllDigits(const std::string& s) {
    // An empty part is not a number, so "1." against "1.0" compares "" with "0" as text and comes
    // out older.
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int ComparePart(const std::string& a, const std::string& b) {
    if (AllDigits(a) && AllDigits(b)) {
        // Leading zeros are dropped, so "007" equals "7", and "0" becomes an empty text that sorts
        // below any other number.
        size_t ia = a.find_first_not_of('0'), ib = b.find_first_not_of('0');
        const std::string na = ia == std::string::npos ? "" : a.substr(ia);
        const std::string nb = ib == std::string::npos ? "" : b.substr(ib);
        // With the zeros gone, the longer text is the larger number and equal lengths compare
        // digit by digit. "10" beats "9" by length, and no part is too long, since nothing is
        // converted to an integer.
        if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
        return na.compare(nb) < 0 ? -1 : (na == nb ? 0 : 1);
    }
    // One part that is not a number is enough to come here: "10a" against "9" is older, because
    // '1' sorts before '9'.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int GetUpzipPrg(const UpgradePaths& paths) {
    corekit::CMarkup doc;
    bool created = false;
    // A file that had to be created carries no earlier progress, so it answers kPrgNew without a
    // lookup.
    if (!LoadOrCreateUpzip(paths, doc, &created) || created) return kPrgNew;
    int prg = kPrgNew;
    if (!MkGetInt(&doc, "prg", &prg)) return kPrgNew;
    return prg;
}

bool SetUpzipPrg(const UpgradePaths& paths, int prg) {
    corekit::CMarkup doc;
    // On a file that did not load, the change is made to the default text, so the other fields
    // start again from their defaults.
    if (!LoadOrCreateUpzip(paths, doc)) return false;
    return MkSetInt(&doc, "prg", prg) && doc.Save(Cp936(paths.upzipinfo).c_str());
}

bool SetUpzipField(const UpgradePaths& paths, const char* name, const std::string& value) {
    corekit::CMarkup doc;
    if (!LoadOrCreateUpzip(paths, doc)) return false;
    return MkSet(&doc, name, value.c_str()) && doc.Save(Cp936(paths.upzipinfo).c_str());
}

std::string GetUpzipField(const UpgradePaths& paths, const char* name) {
    corekit::CMarkup doc;
    if (!doc.Load(Cp936(paths.upzipinfo).c_str())) return {};
    char buffer[1024] = {};
    return MkGet(&doc, name, buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

bool UpzipInfoLoads(const UpgradePaths& paths) {
    corekit::CMarkup doc;
    return doc.Load(Cp936(paths.upzipinfo).c_str());
}

int LoadSysCfg(const UpgradePaths& paths) {
    const std::string cfg = Cp936(paths.syscfg);
    // The default text is written just when the file is absent. An existing file that does not
    // parse is left as it is and answers baseline 1.
    if (!PathFileExistsA(cfg.c_str()) &&
        !platform::WriteFileReplacing(paths.syscfg, kDefaultSysCfg, std::strlen(kDefaultSysCfg))) {
        return 1;
    }
    int baseline = 1;
    corekit::CMarkup doc;
    if (doc.Load(cfg.c_str()) && doc.FindElem() && doc.FindChildElem("param")) {
        MkGetInt(&doc, "baseline", &baseline);
    }
    return baseline;
}

int LocalDebugFlag(const UpgradePaths& paths) {
    corekit::CMarkup doc;
    if (!doc.Load(Cp936(paths.syscfg).c_str()) || !doc.FindElem() || !doc.FindChildElem("param")) {
        // -1 keeps a configuration that cannot be read apart from a debug value of 0.
        return -1;
    }
    int debug = 0;
    MkGetInt(&doc, "debug", &debug);
    return debug;
}

UpgradeAddresses ReadUpgradeAddresses(const UpgradePaths& paths) {
    UpgradeAddresses out;
    corekit::CMarkup doc;
    if (!doc.Load(Cp936(paths.syscfg).c_str()) || !doc.FindElem() || !doc.FindChildElem("upgradesrv")) {
        return out;
    }
    char host[1024] = {}, installer[1024] = {}, ca[1024] = {};
    MkGet(&doc, "host", host, sizeof(host));
    MkGet(&doc, "installer", installer, sizeof(installer));
    MkGet(&doc, "cafile", ca, sizeof(ca));
    std::string base = host;
    // Without a host the whole result stays empty, even when installer or cafile is set.
    if (base.empty()) return out;
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) base = "http://" + base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    out.infoUrl = base + "/requpgradeinfo.php";
    out.installerUrl = *installer ? std::string(installer) : base + "/download/LMRSetup.exe";
    out.caFile = ca;
    return out;
}

int CompareVersions(const std::string& a, const std::string& b) {
    const std::vector<std::string> pa = SplitDots(a), pb = SplitDots(b);
    const size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        // The shorter version is filled up with "0", so "1.2" equals "1.2.0" and is older than
        // "1.2.1".
        const std::string x = i < pa.size() ? pa[i] : "0";
        const std::string y = i < pb.size() ? pb[i] : "0";
        const int c = ComparePart(x, y);
        if (c) return c;
    }
    return 0;
}

}  // namespace upgrade
