// The chief header of the marketing engine: the records, the modules and events pages receive,
// the event callback and how two numbers share one event value.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/base/wintypes.h"
#include "promodesk/engine/mkt_records.h"

// Modules, the first argument of every event.
enum {
    MKT_MODULE_SEARCH = 0,
    MKT_MODULE_TRADE = 1,
    MKT_MODULE_WEIBO = 2,
    MKT_MODULE_NEWS = 3,
    MKT_MODULE_APPS = 4,
    MKT_MODULE_CHECK = 5,
    MKT_MODULE_DIAGNOSIS = 6,
};

// Events, the second argument.
enum {
    MKT_EV_SESSION = 0,
    MKT_EV_POSTPROGRESS = 2,
    MKT_EV_POSTDONE = 3,
    MKT_EV_LIST = 4,
    MKT_EV_URLS = 6,
    MKT_EV_SAVED = 7,
    MKT_EV_STATUS = 8,
    MKT_EV_POSTRIGHTS = 9,
    MKT_EV_CLASSES = 10,
    MKT_EV_HOSTS = 11,
    MKT_EV_NEWSSITES = 12,
    MKT_EV_NEWSSOURCES = 13,
    MKT_EV_PLATFORMS = 14,
    MKT_EV_OFFLINE = 15,  // module 0: the session was lost; value 0, or 2 when the account signed in elsewhere
    MKT_EV_COMMENTS = 16,
    MKT_EV_COUNT = 17,
    MKT_EV_SEOITEM = 18,
    MKT_EV_CHECKSTOPPED = 19,
    MKT_EV_SCORE = 22,
    MKT_EV_CHECKRESULT = 23,
    MKT_EV_CHECKUPLOADED = 24,
    MKT_EV_INCLUSION = 25,
    MKT_EV_INCLUSIONUPLOADED = 26,
    MKT_EV_URLINCLUSION = 27,
    MKT_EV_TEXT = 28,
    MKT_EV_DOMAINUPLOADED = 29,
    MKT_EV_SUMMARY = 30,
    MKT_EV_SEOSERVICE = 31,
    MKT_EV_PLATFORMCLASSES = 32,
    MKT_EV_PLATFORMLIST = 33,
    MKT_EV_PLATFORMADDED = 34,
    MKT_EV_PLATFORMUPDATED = 35,
    MKT_EV_PLATFORMREMOVED = 36,
    MKT_EV_CONTACTSENT = 37,
    MKT_EV_ACCOUNTSET = 38,
    MKT_EV_TITLEREPEAT = 39,
    MKT_EV_APPOPENED = 40,
};

// The event value is pointer-sized: it carries a plain number, an address (an item record, a
// kept text) or a pair of numbers. Ids from the service are 32-bit, so a pair keeps each number
// whole: the id or total in the upper 32 bits, the count or id in the lower 32 bits. A pair is
// never -1 or -2 as a whole unless its upper number is negative, and pages read a pair only
// through the accessors below.
typedef LONG_PTR MKT_EVENT_VALUE;
static_assert(sizeof(MKT_EVENT_VALUE) == sizeof(void*) && sizeof(MKT_EVENT_VALUE) >= 8);

// Whole-value meanings shared by most answers.
constexpr MKT_EVENT_VALUE MKT_EV_SESSIONINVALID = -1;  // the service refused the session
constexpr MKT_EVENT_VALUE MKT_EV_DOWNLOADFAILED = -2;  // the request could not be made or failed

// How a publication of a product ended, beside the mid (complete, MKT_EV_POSTDONE): every
// publication ends with exactly one MKT_EV_POSTDONE.
constexpr MKT_EVENT_VALUE MKT_EV_POSTSTOPPED = -4;   // stopped; the posts in flight have answered
constexpr MKT_EVENT_VALUE MKT_EV_POSTNOTARGET = -5;  // no target site: nothing was posted
constexpr MKT_EVENT_VALUE MKT_EV_POSTTOOLONG = -6;   // the post is longer than a request carries
// Held: the service stopped answering (posts one after another got no answer at all), so nothing
// more was posted; the posts in flight have ended. Results say which sites took it, which never
// answered (MKT_ResultUnknown) and the rest were not posted. Publishing the product again posts
// only to the sites never posted.
constexpr MKT_EVENT_VALUE MKT_EV_POSTNOANSWER = -7;
// Every site answered, but the result report did not reach the service: the results list it
// only once it has. It is sent again at every sign-in until the service takes it.
constexpr MKT_EVENT_VALUE MKT_EV_POSTUNREPORTED = -8;

// The error text of a site's result whose post got no answer at all: the site may or may not
// have taken it. Such a site is not posted again by a later publication of the product.
constexpr const char MKT_RESULT_UNKNOWN[] = "无响应，结果未知";
inline bool MKT_ResultUnknown(const tagMKT_RESULTURL& result) {
    return result.infoid == 0 && std::strcmp(result.error, MKT_RESULT_UNKNOWN) == 0;
}

// The lower number of a pair reported from the engine's cache before the service was asked.
constexpr int32_t MKT_EV_FROMCACHE = INT32_MIN;

constexpr MKT_EVENT_VALUE MKT_EvPair(int32_t high, int32_t low) {
    return static_cast<MKT_EVENT_VALUE>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                        static_cast<uint32_t>(low));
}
constexpr int32_t MKT_EvHigh(MKT_EVENT_VALUE value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}
constexpr int32_t MKT_EvLow(MKT_EVENT_VALUE value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
constexpr bool MKT_EvIsFromCache(MKT_EVENT_VALUE value) { return MKT_EvLow(value) == MKT_EV_FROMCACHE; }

// A page's event callback; user data is pointer-sized (a page passes itself).
typedef void(CALLBACK* MKT_EVENT_CALLBACK)(int module, int event, MKT_EVENT_VALUE value, LONG_PTR userData);
