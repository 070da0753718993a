/*
 * Gives the default Fetch: a GET through a new THttpGet per call, with the caption unused and
 * `status` optional.
 */
#include "poster/poster_ui.h"

#include "poster/http_get.h"

namespace poster {

std::string TPosterUi::Fetch(const std::string& address, const std::string&, int* status) {
    THttpGet http;
    http.SetUserAgent("X");
    std::string reply = http.Get(address);
    if (status) *status = http.LastStatus();
    return reply;
}

}  // namespace poster
