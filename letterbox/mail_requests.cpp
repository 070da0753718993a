// The request table: every kind's endpoint, query fields, body and conversions in one place.
#include <cstring>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "letterbox/mail_requests_internal.h"
#include "letterbox/mail_service.h"

namespace letterbox::detail {

namespace {

// Query fields: a leading '#' is a number (sent as given), '^' a text converted to UTF-8 before
// it is encoded whatever the kind, '?' a text left out when empty; every text is encoded with
// TStr2Url, as UTF-8 bytes in the kinds marked kUtf8Url and as code page 936 bytes elsewhere.
constexpr RequestSpec kRequests[] = {
    {0, "url_request_email_userinfo", kOwn, nullptr, "", kNoBody, false},
    {3, "url_request_email_tasklist", kOwn, nullptr, "#b #c", kNoBody, false},
    {4, "url_request_email_task", kDelivery, "task-list", "#id", kNoBody, false},
    {5, "url_request_email_track", kDelivery, "overview", "#id", kNoBody, false},
    {6, "url_request_email_addtpl", kDelivery, "add-tpl", "", kTemplateBody, false},
    {7, "url_request_email_cateid", kOwn, nullptr, "#vid", kNoBody, false},
    {8, "url_request_email_addcate", kDelivery, "pool-cate-add", "name description", kNoBody, true},
    {9, "url_memory_email_cid", kOwn, nullptr, "#vid #cid cname", kNoBody, true},
    {10, "url_request_email_mdt", kOwn, nullptr, "#vid #cid", kNoBody, false},
    {11, "url_request_email_addr", kOwn, nullptr, "#vid mdt #b #c", kNoBody, false},
    {12, "url_request_email_addcate", kDelivery, "pool-addr-add", "#cate_id", kAddressBody, false},
    {13, "url_update_email_mdt", kOwn, nullptr, "#vid mdt", kNoBody, false},
    {14, "url_lmr_email_ctx", kOwn, nullptr, "func #?eid ?key", kMailBody, false},
    {15, "url_request_email_task", kDelivery, "add-task",
     "#tpl_id send_domain send_account send_fullname #cate_id ?time", kNoBody, false},
    {16, "url_update_email_status", kOwn, nullptr, "#eid #taskid #status", kNoBody, false},
    {17, "url_request_email_msg", kOwn, nullptr, "#b #c", kNoBody, false},
    {18, "url_request_email_ueaglist", kOwn, nullptr, "", kNoBody, false},
    {19, "url_request_email_addrinfo", kOwn, nullptr, "#cid #b #c", kNoBody, false},
    {20, "url_request_email_addcate", kDelivery, "pool-addr-add", "#cate_id address fullname #return_id", kNoBody,
     true},
    {21, "url_append_email_addr", kOwn, nullptr,
     "#addr_id #cid eaddr rname rsex phone lmrnum qqnum postaddr adesc", kNoBody, false},
    {22, "url_delete_email_addr", kOwn, nullptr, "#addr_id", kNoBody, false},
    {23, "url_request_email_addcate", kDelivery, "pool-addr-del", "#id", kNoBody, false},
    {24, "url_update_email_addr", kOwn, nullptr, "#addr_id eaddr rname rsex phone lmrnum qqnum postaddr", kNoBody,
     false},
    {25, "url_request_email_addcate", kDelivery, "pool-addr-edit", "#id address fullname", kNoBody, true},
    {26, "url_request_email_addcate", kDelivery, "pool-cate-add", "^name ^description", kNoBody, false},
    {27, "url_memory_email_cid", kOwn, nullptr, "#vid #cid cname", kNoBody, false},
    {28, "url_delete_email_cate", kOwn, nullptr, "#cid", kNoBody, false},
    {29, "url_request_email_addcate", kDelivery, "pool-cate-del", "#cate_id addr_del", kNoBody, true},
    {30, "url_request_email_addcate", kDelivery, "pool-cate-edit", "name description #cate_id", kNoBody, true},
    {31, "url_update_email_cate", kOwn, nullptr, "#cid cname", kNoBody, false},
    {32, "url_request_email_userctn", kOwn, nullptr, "#vid #b #c", kNoBody, true},
    {33, "url_request_email_msgcount", kOwn, nullptr, "", kNoBody, false},
    {34, "url_request_email_taskcontent", kOwn, nullptr, "#eid", kNoBody, false},
    {35, "url_update_email_status", kOwn, nullptr, "#eid #taskid #status", kNoBody, false},
};

// With utf8 set the text goes through TStr2Utf8 first; otherwise its code page 936 bytes are
// encoded as they stand. The same character can therefore give different escapes in different
// kinds.
std::string Url(const std::string& text, bool utf8) {
    CString converted;
    if (utf8) TStr2Utf8(converted, text.c_str());
    CString out;
    TStr2Url(out, utf8 ? converted.GetString() : text.c_str());
    return out.GetString();
}

// Splits on spaces and treats the closing zero as one more separator. "#b #c" gives "#b" and "#c";
// an empty list, or several spaces in a row, adds no empty words.
std::vector<std::string> Words(const char* list) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = list;; ++p) {
        if (*p == ' ' || *p == 0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            // The end is tested only after the push above, otherwise the last word of the list
            // would be lost.
            if (!*p) break;
        } else {
            word.push_back(*p);
        }
    }
    return words;
}

std::string Utf8(const std::string& text) {
    CString out;
    TStr2Utf8(out, text.c_str());
    return out.GetString();
}

}  // namespace

// A linear scan that returns a pointer into the constant table, so it stays valid and must not be
// freed. A kind without a row, such as 1 or 2, gives nullptr, which callers have to check.
const RequestSpec* FindRequest(int kind) {
    for (const RequestSpec& spec : kRequests)
        if (spec.kind == kind) return &spec;
    return nullptr;
}

// Encodes byte by byte in a single pass, so text that is already encoded gets encoded again: "a
// b&c" becomes "a+b%26c", and a second call would turn its '%' into "%25".
std::string FormEncode(const std::string& text) {
    // Everything a form decoder would read as structure is escaped; other bytes (UTF-8 above
    // 0x7F included) go as they are, so a mail keeps its size.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned on purpose: as a signed char a UTF-8 byte above 0x7F would be negative, pass the "<
    // 0x20" test and index hex[] out of range.
    for (unsigned char c : text) {
        if (c == ' ') {
            out.push_back('+');
        } else if (c < 0x20 || c == 0x7F || c == '%' || c == '&' || c == '=' || c == '+' || c == '#' || c == ';') {
            out.push_back('%');
            // High half first, then the low one: '&' is 0x26, so 0x26 >> 4 gives '2' and 0x26 & 15
            // gives '6'.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// The result goes between an opening and a closing CDATA mark that the caller writes. "a]]>b"
// becomes "a]]]]><![CDATA[>b", which a parser reads back as "a]]" followed by ">b".
std::string CdataText(const std::string& text) {
    // A "]]>" in the text closes the section and opens the next one between "]]" and ">".
    std::string out;
    size_t from = 0;
    // Each search resumes behind the three characters just replaced, so the inserted marks are
    // never searched. Text without "]]>" skips the loop and is returned whole.
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 3)
        out += text.substr(from, at - from) + "]]]]><![CDATA[>";
    return out + text.substr(from);
}

// Values are matched to the row's fields by position, so a caller's list must follow the order in
// kRequests. Kind 3 with "0" and "20" ends in "&b=0&c=20" after the party's own fields.
std::string ComposeUrl(const RequestSpec& spec, bool utf8Url, const std::string& base, const std::string& sessionId,
                       const MAIL_ACCOUNT& account, const std::vector<std::string>& values) {
    std::string url = utf8Url ? Utf8(base) : base;
    url += '?';
    if (spec.party == kOwn) {
        url += "sid=" + Url(sessionId, utf8Url);
    } else {
        url += std::string("do=") + spec.action;
        url += "&username=" + Url(account.userName, utf8Url);
        url += "&password=" + Url(account.password, utf8Url);
    }
    const std::vector<std::string> fields = Words(spec.fields);
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string name = fields[i];
        // A list shorter than the row is allowed: the missing values count as empty. Values beyond
        // the last field are ignored.
        const std::string value = i < values.size() ? values[i] : std::string();
        bool number = false, utf8 = utf8Url, optional = false;
        // Markers may be combined in any order and are stripped from the name: "#?eid" sets number
        // and optional and leaves "eid".
        while (!name.empty() && (name[0] == '#' || name[0] == '^' || name[0] == '?')) {
            if (name[0] == '#') number = true;
            if (name[0] == '^') utf8 = true;
            if (name[0] == '?') optional = true;
            name.erase(0, 1);
        }
        // Skipping a field does not shift the others, because i indexes both lists. Kind 14 with
        // "save", "" and a key drops eid and still sends the third value as key.
        if (optional && value.empty()) continue;
        // Numbers bypass the encoding, so a '#' field must be given plain digits, as the service
        // does with std::to_string.
        url += '&' + name + '=' + (number ? value : Url(value, utf8));
    }
    return url;
}

// Converts from code page 936 to UTF-8 first and form-encodes second; FormEncode passes high bytes
// through, so the body stays UTF-8 even when the URL is not.
std::string ComposeBody(const RequestSpec& spec, const std::vector<std::string>& bodyValues) {
    // A missing body value reads as empty, so the field names are sent even when the caller gave
    // too few.
    auto value = [&](size_t i) { return i < bodyValues.size() ? bodyValues[i] : std::string(); };
    switch (spec.body) {
    case kTemplateBody:
        return "name=" + FormEncode(Utf8(value(0))) + "&subject=" + FormEncode(Utf8(value(1))) +
               "&content=" + FormEncode(Utf8(value(2)));
    case kAddressBody:
    case kMailBody:
        // One value, prepared by the caller in code page 936: the address lines or the mail XML.
        return std::string(spec.body == kAddressBody ? "pool_addr=" : "body=") + FormEncode(Utf8(value(0)));
    // An empty result means no body at all: the service then hands a null pointer to the
    // downloader.
    case kNoBody:
        break;
    }
    return std::string();
}

std::string BaseUrl(const char* key) {
    // Zeroed first, so the result is an empty string if GetCfg writes nothing. There is room for
    // 1023 characters and the terminator.
    char base[1024] = {};
    GetCfg(key, base, sizeof(base));
    return base;
}

}  // namespace letterbox::detail
