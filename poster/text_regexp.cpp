/*
 * Each search compiles its pattern, converts pattern and text from code page 936 to UTF-16,
 * matches there, and converts what it returns back. Search and ReplaceAll both go through MatchAt,
 * which copies the library's offsets into a Found; Fill then expands a replacement from those
 * spans, so the spans are valid only for the subject kept beside them. Between calls the object
 * keeps just the limits, the flag saying that the last search reached one, and the text Execute
 * stored for Match.
 */
#include "poster/text_regexp.h"

// Must stand before the include: it decides that the unsuffixed pcre2_ names mean the 16-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

#include "platform/base/codepage.h"

namespace poster {

namespace {

struct CodeFree {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};

// char16_t and the library's unit are distinct types of the same width, hence the cast. The
// pointer is good only while the string lives unchanged.
PCRE2_SPTR16 Units(const std::u16string& s) { return reinterpret_cast<PCRE2_SPTR16>(s.data()); }

}  // namespace

// The limits travel in the context, and each match overwrites data, so offsets have to be copied
// out before the next one.
struct TTextRegExp::Compiled {
    std::unique_ptr<pcre2_code, CodeFree> code;
    std::unique_ptr<pcre2_match_context, MatchContextFree> context;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data;
};

std::shared_ptr<TTextRegExp::Compiled> TTextRegExp::Compile(std::string_view pattern) {
    const std::u16string wide = platform::Cp936ToUtf16(pattern);
    std::unique_ptr<pcre2_compile_context, CompileContextFree> cctx(pcre2_compile_context_create(nullptr));
    // Line terminators as the scripts' engine knew them: CR, LF and CR LF end a line for "^",
    // "$" and ".".
    pcre2_set_newline(cctx.get(), PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // \uXXXX as in ECMAScript; UTF-16 subjects; no \C that could split a character.
    const uint32_t options = PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_NEVER_BACKSLASH_C;
    auto c = std::make_shared<Compiled>();
    // The length is passed, so a zero unit inside the pattern does not end it. The compile context
    // is needed only for this call and is freed on return.
    c->code.reset(pcre2_compile(Units(wide), wide.size(), options, &error, &offset, cctx.get()));
    if (!c->code) {
        PCRE2_UCHAR16 message[256];
        // The 256 counts 16-bit units, not bytes.
        pcre2_get_error_message(error, message, 256);
        std::u16string m;
        for (const PCRE2_UCHAR16* p = message; *p; ++p) m += static_cast<char16_t>(*p);
        throw RegExpError("bad pattern: " + platform::Utf16ToCp936(m));
    }
    c->context.reset(pcre2_match_context_create(nullptr));
    // The limits are taken over here, so SetLimits affects the next search.
    pcre2_set_match_limit(c->context.get(), matchLimit_);
    pcre2_set_depth_limit(c->context.get(), depthLimit_);
    // Sized from the pattern: one pair for the whole match and one for each capturing group, so no
    // group lacks room.
    c->data.reset(pcre2_match_data_create_from_pattern(c->code.get(), nullptr));
    return c;
}

// Searches from start onwards, not only at it. The whole subject is handed over, so "^" and
// lookbehind still see the text before start. The old spans are cleared first and a false result
// leaves none.
bool TTextRegExp::MatchAt(Compiled& c, const std::u16string& subject, size_t start, Found* f) {
    f->groups.clear();
    f->matched = false;
    const int rc = pcre2_match(c.code.get(), Units(subject), subject.size(), start, 0, c.data.get(), c.context.get());
    // A search cut short by a limit looks like no match to the caller; only the flag tells the two
    // apart.
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
        limitReached_ = true;
        return false;
    }
    if (rc < 0) return false;
    f->matched = true;
    const uint32_t pairs = pcre2_get_ovector_count(c.data.get());
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(c.data.get());
    // Walks all pairs rather than the count in rc, which stops at the last group that took part.
    // For (a)|(b) on "a" rc is 2, yet three spans are stored, the last as -1, so Fill can tell a
    // group that took no part from one the pattern lacks.
    for (uint32_t i = 0; i < pairs; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) {
            f->groups.emplace_back(-1, -1);
        } else {
            f->groups.emplace_back(static_cast<long>(ov[2 * i]), static_cast<long>(ov[2 * i + 1]));
        }
    }
    return true;
}

TTextRegExp::Found TTextRegExp::Search(std::string_view pattern, std::string_view text) {
    limitReached_ = false;
    auto c = Compile(pattern);
    Found f;
    f.subject = platform::Cp936ToUtf16(text);
    MatchAt(*c, f.subject, 0, &f);
    return f;
}

std::string TTextRegExp::ReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement) {
    limitReached_ = false;
    auto c = Compile(pattern);
    const std::u16string r = platform::Cp936ToUtf16(replacement);
    Found f;
    f.subject = platform::Cp936ToUtf16(text);
    std::u16string out;
    size_t at = 0;
    // at may equal the size, so that an empty match at the very end is found too. If a limit stops
    // the loop midway, the replacements made so far stay and the rest is copied as it was.
    while (at <= f.subject.size() && MatchAt(*c, f.subject, at, &f)) {
        const size_t b = static_cast<size_t>(f.groups[0].first);
        const size_t e = static_cast<size_t>(f.groups[0].second);
        out += f.subject.substr(at, b - at);
        out += Fill(f, r);
        // Without the step past an empty match the loop would find it again for ever. "x*" on "ab"
        // with "-" matches empty at 0, 1 and 2, at ends as 3, and the result is "-a-b-".
        if (e == b) {
            // An empty match: keep the character after it and search on behind it.
            if (e < f.subject.size()) out += f.subject[e];
            at = e + 1;
        } else {
            at = e;
        }
    }
    // at can be one past the size after an empty match at the end, where substr would throw.
    if (at < f.subject.size()) out += f.subject.substr(at);
    return platform::Utf16ToCp936(out);
}

// Copies the replacement unit by unit and expands the "$" forms; expanded text is not scanned
// again, so a "$" inside a group stays plain.
std::u16string TTextRegExp::Fill(const Found& f, std::u16string_view r) {
    std::u16string out;
    // Span 0 is the whole match and is not counted.
    const long groupCount = static_cast<long>(f.groups.size()) - 1;
    auto group = [&](long g) -> std::u16string {
        const auto& span = f.groups[static_cast<size_t>(g)];
        if (span.first < 0) return {};
        return f.subject.substr(static_cast<size_t>(span.first), static_cast<size_t>(span.second - span.first));
    };
    for (size_t i = 0; i < r.size(); ++i) {
        const char16_t c = r[i];
        // A "$" as the last character has nothing to name and is kept.
        if (c != u'$' || i + 1 >= r.size()) {
            out += c;
            continue;
        }
        const char16_t n = r[i + 1];
        if (n == u'$') {
            out += u'$';
            ++i;
        } else if (n == u'&') {
            out += group(0);
            ++i;
        } else if (n == u'`') {
            out += f.subject.substr(0, static_cast<size_t>(f.groups[0].first));
            ++i;
        } else if (n == u'\'') {
            out += f.subject.substr(static_cast<size_t>(f.groups[0].second));
            ++i;
        } else if (n >= u'0' && n <= u'9') {
            // Two digits when they name a group, else one digit when that does, else as written.
            const long one = n - u'0';
            // "$12" is group 12 when the pattern has twelve groups; with three it is group 1
            // followed by "2". "$01" is group 1.
            if (i + 2 < r.size() && r[i + 2] >= u'0' && r[i + 2] <= u'9') {
                const long two = one * 10 + (r[i + 2] - u'0');
                if (two >= 1 && two <= groupCount) {
                    out += group(two);
                    i += 2;
                    continue;
                }
            }
            if (one >= 1 && one <= groupCount) {
                out += group(one);
                ++i;
            } else {
                // Only the "$" is written and i stays on it, so the digit follows as ordinary
                // text: "$0" comes out as "$0".
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string TTextRegExp::Replace(std::string_view pattern, std::string_view text, std::string_view replacement) {
    Found f = Search(pattern, text);
    // Without a match the caller's bytes come back as they were, not converted to UTF-16 and back.
    if (!f.matched) return std::string(text);
    std::u16string out = f.subject.substr(0, static_cast<size_t>(f.groups[0].first));
    out += Fill(f, platform::Cp936ToUtf16(replacement));
    out += f.subject.substr(static_cast<size_t>(f.groups[0].second));
    return platform::Utf16ToCp936(out);
}

std::string TTextRegExp::ReplaceMatch(std::string_view pattern, std::string_view text, std::string_view replacement) {
    Found f = Search(pattern, text);
    if (!f.matched) return {};
    return platform::Utf16ToCp936(Fill(f, platform::Cp936ToUtf16(replacement)));
}

int TTextRegExp::Execute(std::string_view pattern, std::string_view text) {
    // Cleared before the search, so neither a failed search nor a pattern that throws leaves an
    // older match for Match to return.
    matches_.clear();
    Found f = Search(pattern, text);
    if (!f.matched) return 0;
    const auto& span = f.groups[0];
    matches_.push_back(platform::Utf16ToCp936(
        f.subject.substr(static_cast<size_t>(span.first), static_cast<size_t>(span.second - span.first))));
    return 1;
}

std::string TTextRegExp::Match(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= matches_.size()) return {};
    return matches_[static_cast<size_t>(index)];
}

// Leaves the match kept by Execute alone, but does reset the limit flag.
bool TTextRegExp::Test(std::string_view pattern, std::string_view text) { return Search(pattern, text).matched; }

}  // namespace poster
