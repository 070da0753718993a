// The buddy list's small decisions, kept free of windows so that they can be checked on their
// own: where the notifier goes, which menu a row gets, what the search edit's command names,
// which address a menu item opens, and how a name from the service becomes a local file name.
#pragma once

#include <string>

#include "platform/base/geometry.h"

namespace palbook {

constexpr int kNotifierWidth = 230;
constexpr int kNotifierMaxHeight = 300;

// The notifier's rectangle beside the taskbar, from the cursor, the work area and the taskbar's
// rectangle (empty when there is none) and the notifier's list height.
RECT PlaceNotifierRect(POINT cursor, const RECT& workArea, const RECT& taskbar, int listHeight);
// The strip of the screen outside the work area where a panel sits; empty when the work area
// is the whole screen.
RECT TaskbarRect(const RECT& screen, const RECT& workArea);

// "rslfmenu" for the own row, "rfrdmenu" for a row of the friends group, else "rgrpmenu".
const char* MenuNameFor(int friendId, int ownId, int groupId, int defaultGroup);
// The height a menu is shown with.
int MenuHeight(const std::string& name, int itemCount);

// The user id of a search-edit command "name(id)"; 0 when there is none above 0.
int SearchCommandId(const char* text);
// The leading number of the search text; 0 when it does not start with one.
int LeadingNumber(const char* text);

// The scheme and authority of an http(s) address ("http://host:port"); empty otherwise.
std::string WebOrigin(const std::string& address);
// The service page of a menu item (1001, 1002, 1006) on the service at `origin`; empty for
// other items or without an origin.
std::string ServicePage(int item, const std::string& origin, const std::string& sessionId);

// A text as one value of a query string: everything but letters, digits and "-_.~" percent-encoded.
std::string QueryEncode(const std::string& text);

// The last segment of a URL reduced to a safe file name: no separator of either kind, no "..",
// no control characters, never empty ("file" then).
std::string SafeBaseName(const std::string& url);
// The extension of a face picture's name when it is png, jpg, jpeg, gif or bmp (lower case);
// else "png".
std::string FaceExtension(const std::string& name);

}  // namespace palbook
