// The records the suite shares with the library: userinfo, tpacket and CHAT_MSG.
#include <charconv>
#include <cstring>

#include "corekit/markup.h"
#include "interfaces/wirelink/im.h"
#include "outside/wirelink/client.h"
#include "outside/wirelink/text_copy.h"
#include "platform/base/codepage.h"

namespace wirelink {

// Writing a zero to the first byte is enough to make each text an empty C string. The bytes behind
// it are not cleared here, so read these fields up to their terminator and not as whole arrays.
userinfo::userinfo() {
    userId = sex = industryClass = industrySubClass = online = 0;
    companyName[0] = name[0] = email[0] = mobile[0] = address[0] = postcode[0] = fax[0] = position[0] = 0;
    product[0] = reserved[0] = telephone[0] = homepage[0] = introduction[0] = 0;
}

userinfo::~userinfo() = default;

tpacket::tpacket() = default;
tpacket::~tpacket() = default;

// True means the field exists, not that it fitted: CopyText cuts a long value, and with a null buf
// or a size of 0 nothing is written, yet the result is still true.
bool tpacket::get(const char* name, char* buf, int size) const {
    if (!name) return false;
    for (const auto& [key, value] : fields_) {
        if (key != name) continue;
        detail::CopyText(buf, size, value);
        return true;
    }
    return false;
}

bool tpacket::getint(const char* name, int* out) const {
    if (!name || !out) return false;
    for (const auto& [key, value] : fields_) {
        if (key != name) continue;
        int parsed = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // The whole value must be one decimal number that fits an int. "12" is taken; "12a" stops
        // before the end, " 12" and "+12" fail at their first character, and "3000000000" is out
        // of range. On failure *out keeps its old value.
        if (ec != std::errc() || ptr != value.data() + value.size() || value.empty()) return false;
        *out = parsed;
        return true;
    }
    return false;
}

bool tpacket::getdoc(char* buf, int size) const {
    // A stored doc_ wins over the fields, which are turned into XML only while it is empty.
    const std::string doc = doc_.empty() ? detail::PacketXml(fields_) : doc_;
    if (!buf || size <= 0) return false;
    // A cut document would not parse; say so rather than hand over half of it.
    if (doc.size() + 1 > static_cast<size_t>(size)) {
        // The terminator counts too: a document of 100 bytes needs a size of 101.
        buf[0] = 0;
        return false;
    }
    std::memcpy(buf, doc.c_str(), doc.size() + 1);
    return true;
}

// Replaces the value of a name already there, so fields added through here stay unique and the
// first match in get and getint is the only one.
void tpacket::set(const char* name, const std::string& value) {
    for (auto& f : fields_) {
        if (f.first == name) {
            f.second = value;
            return;
        }
    }
    // Events carry a few fields: room for them at the first, not a move at every one.
    if (fields_.empty()) fields_.reserve(4);
    fields_.emplace_back(name, value);
}

void tpacket::setint(const char* name, int value) { set(name, std::to_string(value)); }

namespace detail {

// One byte is kept for the terminator, so a size of 8 leaves at most 7 for text. The check for
// size <= 0 must come first: 0 - 1 as size_t would wrap to a huge limit.
void CopyText(char* buf, int size, std::string_view text) {
    if (!buf || size <= 0) return;
    const size_t n = platform::GbkCutLength(text, static_cast<size_t>(size) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
}

// Values are escaped but keys are written as they are, so a key must itself be a valid element
// name. A value is read as a C string and ends at its first zero byte.
std::string PacketXml(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string xml = "<packet>";
    for (const auto& [key, value] : fields)
        xml += "<" + key + ">" + std::string(corekit::CMarkup::EscapeText(value.c_str()).GetString()) + "</" + key + ">";
    return xml + "</packet>";
}

}  // namespace detail

}  // namespace wirelink

CHAT_MSG::CHAT_MSG() : senderId(0), time(0) {}
CHAT_MSG::~CHAT_MSG() = default;
