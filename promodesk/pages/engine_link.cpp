/*
 * Carries engine events to a page's window and checks numbers that arrive as text. Register hands
 * the engine a static callback with the link's own address, Callback filters and posts, and Remove
 * ends this before the link goes. The parsers return 0 for refused input, which is never a valid
 * id or page.
 */
#include "promodesk/pages/engine_link.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/afx/afxwin.h"
#include "promodesk/engine/mkt_flat.h"

namespace promodesk {

int TPageEngineLink::Register(HWND page) {
    // Stored before registering, since an event may arrive as soon as the engine knows the
    // callback.
    page_ = page;
    const int answer = MKT_SetEventCallback(&TPageEngineLink::Callback, reinterpret_cast<LONG_PTR>(this));
    registered_ = answer >= 0;
    return answer;
}

void TPageEngineLink::Remove() {
    // Done only after a successful registration, so repeated calls are harmless.
    if (registered_) MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    registered_ = false;
    page_ = nullptr;
}

void CALLBACK TPageEngineLink::Callback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TPageEngineLink*>(user);
    if (!self || module != self->module_ || value == MKT_EV_SESSIONINVALID) return;
    // Read once into a local, so that the handle tested is the one posted to even if Remove clears
    // the member meanwhile.
    const HWND page = self->page_.load();
    if (page) ::PostMessage(page, self->message_, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

int ParseMarketingId(const std::string& answer) {
    // "123;456" gives "123"; without a semicolon find returns npos and the whole text is taken.
    const std::string number = answer.substr(0, answer.find(';'));
    // strtoll alone would accept leading blanks, a sign and trailing text.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return 0;
    errno = 0;
    const long long id = std::strtoll(number.c_str(), nullptr, 10);
    // errno catches numbers too long for long long, the last test those too large for int, such as
    // 2147483648.
    return errno == 0 && id > 0 && id <= INT_MAX ? static_cast<int>(id) : 0;
}

// With 25 rows in pages of 10 there are 3 pages: 3 is accepted, 0 and 4 leave the current page
// alone.
bool TResultPaging::Go(int page) {
    if (page < 1 || page > Pages()) return false;
    current_ = page;
    return true;
}

int TResultPaging::ParseTypedPage(const char* text) const {
    if (!text || !*text) return 0;
    const std::string typed(text);
    // Nine digits at most keep the value within int, so atoi cannot overflow.
    if (typed.size() > 9 || typed.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int page = std::atoi(typed.c_str());
    return page >= 1 && page <= Pages() ? page : 0;
}

}  // namespace promodesk
