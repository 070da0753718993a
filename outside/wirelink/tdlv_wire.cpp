/*
 * Turns a field map into text lines and back, escaping values so that their line breaks and
 * backslashes survive the trip.
 */
#include "outside/wirelink/tdlv_wire.h"

namespace wirelink::detail {

// Keys go out unescaped, so a key must be non-empty and hold no '=' or line feed.
std::string EncodeFields(const std::map<std::string, std::string>& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        out += key;
        out += '=';
        for (char c : value) {
            if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else out += c;
        }
        out += '\n';
    }
    return out;
}

// An empty payload gives true and no fields; a repeated key keeps its last value. A malformed line
// leaves the fields read before it in the map.
bool DecodeFields(const std::string& payload, std::map<std::string, std::string>* fields) {
    if (payload.size() > kMaxDirectMessage) return false;
    fields->clear();
    size_t at = 0;
    while (at < payload.size()) {
        size_t end = payload.find('\n', at);
        if (end == std::string::npos) return false;
        size_t eq = payload.find('=', at);
        // The search can run into a later line: "ab\nc=d\n" gives eq 4 past end 2, so the first
        // line has no '='.
        if (eq == std::string::npos || eq > end || eq == at) return false;
        std::string value;
        for (size_t i = eq + 1; i < end; ++i) {
            if (payload[i] != '\\') {
                value += payload[i];
                continue;
            }
            if (++i >= end) return false;
            char c = payload[i];
            value += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        (*fields)[payload.substr(at, eq - at)] = std::move(value);
        at = end + 1;
    }
    return true;
}

}  // namespace wirelink::detail
