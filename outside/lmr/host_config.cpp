/*
 * Takes the IM server's address from the configuration XML: one function walks down to the host
 * element, the other splits its text into name and port.
 */
#include "outside/lmr/host_config.h"

#include <cstdlib>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"

namespace lmr {

bool ParseHostPort(const std::string& text, ImServer* out) {
    // The last colon divides the text: "srv:5222" gives "srv" and 5222, while ":5222" and "srv:"
    // are refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    char* end = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    // Characters after the digits ("5222x"), zero and an overflowing number all fail here, before
    // out is touched.
    if (!end || *end || port <= 0 || port > 65535) return false;
    out->host = text.substr(0, colon);
    out->port = static_cast<int>(port);
    return true;
}

bool ReadImServer(ImServer* out) {
    char folder[1024] = {};
    if (!GetCurModulePath(folder, sizeof(folder))) return false;
    corekit::CMarkup xml;
    if (!xml.Load((std::string(folder) + "/syscfg.xml").c_str())) return false;
    if (!xml.FindElem("lmr") || !xml.IntoElem() || !xml.FindElem("imsrv") || !xml.IntoElem() ||
        !xml.FindElem("host"))
        return false;
    return ParseHostPort(static_cast<const char*>(xml.GetData()), out);
}

}  // namespace lmr
