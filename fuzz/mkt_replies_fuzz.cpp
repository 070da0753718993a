// The marketing engine's reading of the service's answers, every kind: the first byte says
// whether the answer comes as UTF-8 and the page size asked for, the rest is the answer. It is
// read as a document, as every typed list, as a site's answer to a post, as posting rights and
// as a bare number. No list keeps more than its page and its byte budget, and no answer under
// the download limit makes the engine hold more than 64 MB or take more than 20 s.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_bounds.h"
#include "promodesk/engine/request_catalogue.h"

namespace {

template <typename Record>
void Check(const std::vector<Record>& list, int pageSize = 0, size_t budget = promodesk::kMaxReplyRecordBytes) {
    if (list.size() > promodesk::ReplyEntryCap<Record>(pageSize, budget)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace promodesk;
    if (size == 0 || size > (4u << 20)) return 0;
    const bool utf8 = data[0] & 1;
    const int pageSize = (data[0] >> 1) % 32;  // 0: no page asked for
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzzing::InputBounds bounds(64u << 20, 20.0);

    const MktXmlReply reply = ParseXmlReply(text, utf8);
    int total = 0;
    Check(ParseSiteList(reply, 0, 0), 0, kMaxSiteListBytes);
    Check(ParseProductList(reply, &total, pageSize), pageSize);
    Check(ParseResultUrls(reply, 1));
    Check(ParseForumResults(reply, 1));
    Check(ParseWeiboClasses(reply));
    Check(ParseWeiboHosts(reply, 1, 1));
    Check(ParseWeiboList(reply, pageSize), pageSize);
    Check(ParseWeiboDetail(reply, 1));
    Check(ParseNewsSites(reply, 1, 1));
    Check(ParseNewsSources(reply));
    Check(ParseNewsList(reply, pageSize), pageSize);
    Check(ParseNewsUrls(reply));
    Check(ParsePlatformClasses(reply));
    Check(ParsePlatformList(reply, 1, 1, &total));
    Check(ParseSummary(reply));
    Check(ParsePayloadSites(reply, 0), 0, kMaxSiteListBytes);
    const MktSourceBase base = ParseSourceBase(reply);
    if (base.classes.size() + base.channels.size() + base.subclasses.size() > kMaxReplyNodes) __builtin_trap();
    const MktSitePostAnswer answer = ParseSitePostAnswer(text);
    if (answer.url.size() > text.size()) __builtin_trap();
    tagMKT_RIGHTS rights{};
    int level2 = 0, level0 = 0;
    ParsePostRights(text, &rights, &level2, &level0);
    ParseNumberReply(text);
    return 0;
}
