// Text routines of the engine: replacement in texts and records, the HTTP status texts of the
// website diagnosis, post addresses of target sites and result addresses for display.
#pragma once

#include <string>

#include "promodesk/engine/mkt_records.h"

namespace promodesk {

// A copy of `source`; with `strip` every '<' and '>' goes first, then every `oldText` becomes
// `newText`.
std::string ReplaceText(const std::string& source, const char* oldText, const char* newText, int strip);

// "%d(%s)" of a code in the table and the code; -1 and an empty text otherwise.
int ErrorCodeText(std::string& out, int code);

// Replace in the free-text fields of a record, each cut to its width - 1.
void ReplaceInProductText(tagPRD_INFO& info, const char* oldText, const char* newText);
void ReplaceInWeiboText(tagMB_INFO& info, const char* oldText, const char* newText);
void ReplaceInNewsText(tagBRD_INFO& info, const char* oldText, const char* newText);

// The posting interface of a target site with the session id the site verifies; the length.
int FormatPostUrl(std::string& out, const tagMKT_SITEINFO& site, const char* sessionId);

// Lower case, cut before an "/index." standing after position 6, trailing '/' removed.
std::string StripIndexPage(const std::string& url);

// Copies `text` into a fixed-width field, cut at width - 1 bytes and NUL-terminated; a cut never
// splits a two-byte character of code page 936.
void CopyField(char* field, size_t width, const char* text);
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    CopyField(field, N, text);
}
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    CopyField(field, N, text.c_str());
}

// XML text and attribute escaping for the documents the engine builds.
std::string XmlEscape(const std::string& text);

}  // namespace promodesk
