// The fixed-size records the marketing pages and the engine exchange. Plain structures, zero-
// filled before use and copied whole; texts are NUL-terminated code page 936 bytes, cut at
// their width - 1. The layouts carry no padding (every field is a 32-bit int or a char array
// whose size is a multiple of four), which the checks at the end hold.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct tagPRD_INFO {
    int32_t mid;
    char title[256];
    char description[1024];
    int32_t type;
    int32_t limit_;
    int32_t clsid;
    char keywords[1024];
    char content[32768];
    char pic[32768];
    int32_t time;
    int32_t suc;
    int32_t sucrate;
    int32_t status;
    char remarks[1024];
    int32_t read;
} PRD_INFO;

typedef struct tagBRD_INFO {
    int32_t bid;
    char title[256];
    int32_t type;
    int32_t func;
    char doc[256];
    char abstract[1024];
    char content[32768];
    char keywords[1024];
    char pic[32768];
    int32_t time;
    int32_t status;
    char remarks[1024];
} BRD_INFO;

typedef struct tagMB_INFO {
    int32_t mbid;
    int32_t clsid;
    char content[32768];
    char pic[256];
    int32_t sina;
    int32_t qq;
    int32_t status;
    int32_t time;
    char remarks[1024];
    int32_t mbtype;
} MB_INFO;

typedef struct tagMKT_SITEINFO {
    int32_t siteid;
    char sitename[256];
    char siteurl[256];
    char viewintf[256];
    char icon[256];
    int32_t level;
    int32_t module;
    int32_t stype;
} MKT_SITEINFO;

typedef struct tagMKT_SITE {
    int32_t id;
    char name[256];
    int32_t plfid;
    int32_t clsid;
    int32_t price;
    char url[256];
} MKT_SITE;

typedef struct tagBRD_SITE {
    int32_t siteid;
    int32_t wid;
    int32_t swid;
    char sitename[256];
    char siteurl[256];
    int32_t weight;
} BRD_SITE;

typedef struct tagBRD_SRC {
    int32_t srcid;
    char name[256];
    int32_t cid;
    char channel[256];
    char url[256];
    int32_t price;
} BRD_SRC;

// `static_` is the published page's address (`static` is a keyword here, as `limit_` is).
typedef struct tagMKT_RESULTURL {
    int32_t resid;
    int32_t mid;
    int32_t siteid;
    int32_t infoid;
    char sitename[256];
    char url[256];
    char static_[256];
    char icon[256];
    char error[256];
} MKT_RESULTURL;

typedef struct tagMKT_PIC {
    char url[1024];
    char desc[1024];
} MKT_PIC;

typedef struct tagMKT_CLASS {
    int32_t id;
    char name[256];
} MKT_CLASS;

typedef struct tagMB_PLATFORM {
    int32_t plfid;
    char name[256];
    char url[256];
} MB_PLATFORM;

typedef struct tagBSM_CLASS {
    int32_t cid;
    char cname[64];
    int32_t num1;
    int32_t num2;
} BSM_CLASS;

typedef struct tagBSM_PLATFORM {
    int32_t pid;
    int32_t cid;
    int32_t hid;
    char pname[64];
    char psite[256];
    char purl[256];
    char username[256];
    char pwd[128];
    char icon[256];
} BSM_PLATFORM;

typedef struct tagMKT_RIGHTS {
    int32_t left;
    int32_t maxinday;
} MKT_RIGHTS;

typedef struct tagCHK_SCORE {
    int32_t userid;
    int32_t score;
    int32_t level;
    int32_t hours;
    char menu[256];
} CHK_SCORE;

typedef struct tagCHK_RESULT {
    int32_t score;
    int32_t lastdate;
} CHK_RESULT;

typedef struct tagMKT_INCLUSION {
    int32_t inc_baidu;
    int32_t inc_google;
    int32_t inc_soso;
    int32_t inc_sogou;
    int32_t inc_360;
    int32_t reqtime;
} MKT_INCLUSION;

typedef struct tagMKT_SUMMARY {
    int32_t module;
    int32_t total;
    int32_t suc;
} MKT_SUMMARY;

typedef struct tagMKT_CONTACT {
    int32_t srvtype;
    char contacts[64];
    char tel[24];
    char qq[24];
    char content[32768];
} MKT_CONTACT;

typedef struct tagCHK_SEOSERVICE {
    char contacts[256];
    char tel[24];
    char qq[32];
    char site[256];
    char context[1024];
} CHK_SEOSERVICE;

// One check item of one site under diagnosis.
typedef struct tagMKT_SEODATA {
    char site[256];
    int32_t seoid;
    int32_t intftype;
    char src[1024];
    int32_t valuetype;
    int32_t intvalue;
    char charvalue[1024];
    int32_t sig;
} MKT_SEODATA;

// Engine-side entries of the caches (not handed to pages as such).
// A host on which a micro-blog post was published.
typedef struct tagMKT_WBDETAIL {
    int32_t mbid;
    int32_t hid;
    char name[256];
    char url[256];
} MKT_WBDETAIL;

// A source on which a news release was published.
typedef struct tagMKT_BRDRESULT {
    int32_t bid;
    int32_t srcid;
    char name[256];
    char url[256];
} MKT_BRDRESULT;

// The version of one site list.
typedef struct tagMKT_SITEDATE {
    int32_t module;
    int32_t level;
    int32_t date;
} MKT_SITEDATE;

// A media class (swid 0) or sub-class of the news pages.
typedef struct tagMKT_MEDIACLASS {
    int32_t wid;
    int32_t swid;
    char wname[256];
} MKT_MEDIACLASS;

// One platform authorisation.
typedef struct tagMKT_OAUTH {
    char name[32];
    char client_id[64];
    char oauth_token[64];
} MKT_OAUTH;

// Layouts are shared with the pages field for field; a size change is a layout change.
static_assert(sizeof(tagPRD_INFO) == 68900);
static_assert(offsetof(tagPRD_INFO, content) == 2320 && offsetof(tagPRD_INFO, read) == 68896);
static_assert(sizeof(tagBRD_INFO) == 69140);
static_assert(offsetof(tagBRD_INFO, doc) == 268 && offsetof(tagBRD_INFO, remarks) == 68116);
static_assert(sizeof(tagMB_INFO) == 34076);
static_assert(offsetof(tagMB_INFO, mbtype) == 34072);
static_assert(sizeof(tagMKT_SITEINFO) == 1040);
static_assert(sizeof(tagMKT_SITE) == 528);
static_assert(sizeof(tagBRD_SITE) == 528);
static_assert(sizeof(tagBRD_SRC) == 780);
static_assert(sizeof(tagMKT_RESULTURL) == 1296);
static_assert(offsetof(tagMKT_RESULTURL, static_) == 528);
static_assert(sizeof(tagMKT_PIC) == 2048);
static_assert(sizeof(tagMKT_CLASS) == 260);
static_assert(sizeof(tagMB_PLATFORM) == 516);
static_assert(sizeof(tagBSM_CLASS) == 76);
static_assert(sizeof(tagBSM_PLATFORM) == 1228);
static_assert(sizeof(tagMKT_RIGHTS) == 8);
static_assert(sizeof(tagCHK_SCORE) == 272);
static_assert(sizeof(tagCHK_RESULT) == 8);
static_assert(sizeof(tagMKT_INCLUSION) == 24);
static_assert(sizeof(tagMKT_SUMMARY) == 12);
static_assert(sizeof(tagMKT_CONTACT) == 32884);
static_assert(sizeof(tagCHK_SEOSERVICE) == 1592);
static_assert(sizeof(tagMKT_SEODATA) == 2324);
