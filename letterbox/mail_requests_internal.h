// The request table of the mail-service client and the helpers that turn a row into a URL and
// a body. Inside the core library only.
#pragma once

#include <string>
#include <vector>

#include "letterbox/mail_records.h"

namespace letterbox::detail {

enum Party { kOwn, kDelivery };
enum BodyKind { kNoBody, kTemplateBody, kAddressBody, kMailBody };

struct RequestSpec {
    int kind;
    const char* key;     // configuration value of the base URL
    Party party;         // own: "sid"; delivery: "do", user name and password
    const char* action;  // the delivery service's "do"
    const char* fields;  // query fields after the party's, in order (see kRequests)
    BodyKind body;
    bool utf8Url;        // the whole URL in UTF-8
};

const RequestSpec* FindRequest(int kind);
std::string ComposeUrl(const RequestSpec& spec, bool utf8Url, const std::string& base, const std::string& sessionId,
                       const MAIL_ACCOUNT& account, const std::vector<std::string>& values);
std::string ComposeBody(const RequestSpec& spec, const std::vector<std::string>& bodyValues);
// application/x-www-form-urlencoded value.
std::string FormEncode(const std::string& text);
// Text that stays inside one CDATA section.
std::string CdataText(const std::string& text);
// GetCfg of the key, "" when it is missing.
std::string BaseUrl(const char* key);

}  // namespace letterbox::detail
