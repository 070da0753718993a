// Template expansion: the fixed variables, then the calls "$name{argument}$", innermost first,
// in rounds.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/base/text_case.h"
#include "poster/md5_string.h"
#include "poster/poster_site.h"
#include "poster/poster_text.h"

namespace poster {

const char* const TPosterSite::kProtectedSpace = "<-!-@jdkasfljlkjladsjjcvxzj@-!->";
const char* const TPosterSite::kProtectedLf = "<-!-@izxvcijiojasdjfiouioasdufoi@-!->";
const char* const TPosterSite::kProtectedCr = "<-!-@cv009asdf09jiovczxujiouf@-!->";
const char* const TPosterSite::kTextDollar = "<-!-@0dviu0jasdifu0vz@-!->";
const char* const TPosterSite::kTextCaret = "<-!-@jlkdu09iuvxczjou980alzkjcv@-!->";
const char* const TPosterSite::kUnknown = "<-!-@zxlckjfoiuaufojvciouasd09f8@-!->";

namespace {

// Characters of inserted values that the cut into pieces would drop or read as quotes.
const char* const kValueTab = "<-!-@value-tab-51f0@-!->";
const char* const kValueQuote = "<-!-@value-quote-e28b@-!->";

constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* kMixed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";

std::string ProtectSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            out += TPosterSite::kProtectedSpace;
        else if (c == '\n')
            out += TPosterSite::kProtectedLf;
        else if (c == '\r')
            out += TPosterSite::kProtectedCr;
        else
            out += c;
    }
    return out;
}

std::string UnprotectSpaces(const std::string& text) {
    return ReplaceAll(ReplaceAll(ReplaceAll(text, TPosterSite::kProtectedSpace, " "), TPosterSite::kProtectedLf, "\n"),
                      TPosterSite::kProtectedCr, "\r");
}

}  // namespace

uint32_t TPosterSite::Random(uint32_t bound) {
    if (bound == 0) return 0;
    if (env_.random) return env_.random(bound) % bound;
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(generator_);
}

std::string TPosterSite::RandomString(const std::string& alphabet, int count) {
    std::string out;
    for (int i = 0; i < count && !alphabet.empty(); ++i) {
        out += alphabet[Random(static_cast<uint32_t>(alphabet.size()))];
    }
    return out;
}

int64_t TPosterSite::UnixTime() {
    if (env_.unixTime) return env_.unixTime();
    return static_cast<int64_t>(std::time(nullptr));
}

std::string TPosterSite::PickRandomItem(const std::string& list) {
    const std::vector<std::string> items = SplitDelimited(list, ',');
    if (items.empty()) return {};
    return items[Random(static_cast<uint32_t>(items.size()))];
}

std::string TPosterSite::SleepSeconds(const std::string& text) {
    const int seconds = std::clamp(ParseIntOr(Trim(text), 0), 1, 20);
    if (env_.sleepSeconds)
        env_.sleepSeconds(seconds);
    else
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return {};
}

// A value from the account, the documents or the user: text, never template.
std::string TPosterSite::Protect(const std::string& value) const {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '$': out += kTextDollar; break;
            case '^': out += kTextCaret; break;
            case '\t': out += kValueTab; break;
            case '"': out += kValueQuote; break;
            case '\r':
                if (valueBreaks_)
                    out += THttpGet::ValueCr();
                else
                    out += c;
                break;
            case '\n':
                if (valueBreaks_)
                    out += THttpGet::ValueLf();
                else
                    out += c;
                break;
            default: out += c; break;
        }
    }
    return out;
}

// Every mark of a protected character back to the character.
std::string TPosterSite::Unmark(const std::string& text) const {
    std::string out = ReplaceAll(text, kTextDollar, "$");
    out = ReplaceAll(out, kTextCaret, "^");
    out = ReplaceAll(out, kValueTab, "\t");
    out = ReplaceAll(out, kValueQuote, "\"");
    out = ReplaceAll(out, THttpGet::ValueCr(), "\r");
    return ReplaceAll(out, THttpGet::ValueLf(), "\n");
}

std::string TPosterSite::ExpandVariables(const std::string& text, bool valueBreaks) {
    if (userName_.empty()) userName_ = RandomString(kLower, 8);
    if (password_.empty()) password_ = RandomString(kMixed, 8);
    if (email_.empty()) email_ = RandomString(kLower, 8) + "@" + RandomString(kLower, 6) + ".com";
    Remember(password_);

    const bool outerBreaks = valueBreaks_;
    if (nesting_ == 0) {
        valueBreaks_ = valueBreaks;
        roundsLeft_ = kRoundBudget;
    }
    std::string t = text;
    t = ReplaceAllNoCase(t, "$password$", Protect(password_));
    t = ReplaceAllNoCase(t, "$username$", Protect(userName_));
    t = ReplaceAllNoCase(t, "$email$", Protect(email_));
    t = ReplaceAllNoCase(t, "$url$", Protect(url_));
    if (t.find('$') != std::string::npos) {
        std::string title, body;
        try {
            title = CurrentTitleAndBody(false);
            body = CurrentTitleAndBody(true);
        } catch (const std::exception&) {
            title = "Input title error.";
            body = "Input body error.";
        }
        t = ReplaceAllNoCase(t, "$title$", Protect(title));
        t = ReplaceAllNoCase(t, "$body$", Protect(body));
    }
    t = ReplaceAllNoCase(t, "$unixtime$", std::to_string(UnixTime()));
    t = ReplaceAllNoCase(t, "$company$", Protect(user_.company));
    t = ReplaceAllNoCase(t, "$name$", Protect(user_.name));
    t = ReplaceAllNoCase(t, "$phone$", Protect(user_.phone));
    t = ReplaceAllNoCase(t, "$usermail$", Protect(user_.usermail));
    if (const TPosterDocument* d = documents_.Items(documentIndex_)) {
        t = ReplaceAllNoCase(t, "$id$", std::to_string(d->id));
    } else {
        t = ReplaceAllNoCase(t, "$id$", "");
    }
    if (t.find('$') != std::string::npos) t = ReplaceAllNoCase(t, "$randomchar$", RandomString(kLower, 8));

    t = ReplaceAll(t, "^", kTextCaret);
    t = ReplaceAll(t, "$", "$^");
    ++nesting_;
    try {
        t = Evaluate(t, 100 * nesting_);
    } catch (...) {
        --nesting_;
        if (nesting_ == 0) valueBreaks_ = outerBreaks;
        throw;
    }
    --nesting_;
    if (nesting_ == 0) valueBreaks_ = outerBreaks;
    t = ReplaceAll(t, kTextDollar, "$");
    t = ReplaceAll(t, kTextCaret, "^");
    t = ReplaceAll(t, kValueTab, "\t");
    return ReplaceAll(t, kValueQuote, "\"");
}

std::string TPosterSite::CurrentTitleAndBody(bool body) {
    const TPosterDocument* d = documents_.Items(documentIndex_);
    if (!d) throw SiteError("no document");
    return ConvertDocumentText(body ? d->body : d->title);
}

// Where the rounds stop without an end of their own: every dollar still standing is text.
std::string TPosterSite::StopHere(const std::string& out) const {
    return UnprotectSpaces(ReplaceAll(out, "^", kTextDollar));
}

std::string TPosterSite::Evaluate(const std::string& text, int depth) {
    if (depth > 1000) return text;
    std::string w = text;
    for (;;) {
        std::vector<std::string> pieces = SplitDelimited(ProtectSpaces(w), '$');
        std::string out;
        bool again = false;
        bool consumed = false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string& p = pieces[i];
            if (consumed || p.empty() || p[0] != '^') {
                out += p;
                continue;
            }
            const size_t brace = p.find('{');
            const bool endsBrace = p.back() == '}';
            const bool nameless = brace == std::string::npos || brace == 1;
            if (endsBrace && nameless) {
                if (i + 1 >= pieces.size()) throw SiteError("template: a brace group without a name ends the text");
                out += p.substr(1);
                out += '^';
                if (!pieces[i + 1].empty()) pieces[i + 1].erase(0, 1);
                again = true;
                consumed = false;
            } else if (endsBrace) {
                const std::string name = p.substr(1, brace - 1);
                const std::string argument = p.substr(brace + 1, p.size() - brace - 2);
                const std::string r = CallFunction(name, argument, depth + 1);
                again = true;
                consumed = false;
                if (r != kUnknown && i + 1 < pieces.size() && !pieces[i + 1].empty() && pieces[i + 1][0] == '^') {
                    pieces[i + 1].erase(0, 1);
                    consumed = true;
                    out += r;
                } else {
                    out += kTextDollar;
                    out += name + "{" + argument + "}";
                }
            } else if (p == "^" && !out.empty() && out.back() == '}') {
                out += '^';
                again = true;
                consumed = false;
            } else if (nameless && p.find('}') == std::string::npos) {
                out += kTextDollar;
                out += p.substr(1);
                again = true;
                consumed = false;
            } else if (nameless) {
                out += p;
                again = true;
                consumed = false;
            } else {
                out += p;
                consumed = false;
            }
        }
        if (!again) return UnprotectSpaces(out);
        std::string next = ReplaceAll(out, "^", "$^");
        // A round that changed nothing would repeat for ever; so would rounds past the budget.
        if (UnprotectSpaces(next) == w || --roundsLeft_ < 0) return StopHere(out);
        w = UnprotectSpaces(Evaluate(next, depth + 1));
    }
}

std::string TPosterSite::CallFunction(const std::string& name, const std::string& argument, int depth) {
    if (name.empty() || argument.empty()) return kUnknown;
    const std::string n = platform::LowerAscii(Evaluate(name, depth));
    const std::string a = Unmark(Evaluate(argument, depth));
    std::string r = kUnknown;
    try {
        if (n == "sleep") {
            r = SleepSeconds(a);
        } else if (n == "md5") {
            r = MD5String(a);
        } else if (n == "lcase") {
            r = platform::LowerAscii(a);
        } else if (n == "ucase") {
            r = UpperAscii(a);
        } else if (n == "var") {
            r = GetVariable(a);
        } else if (n == "random") {
            r = PickRandomItem(a);
        } else if (n == "function") {
            r = RunFunction(a);
        }
    } catch (const std::exception&) {
        return n == "function" ? std::string() : std::string(kUnknown);
    }
    if (r == kUnknown) return r;
    // A result is text: its "$" and "^" must not start calls in the next round.
    return ReplaceAll(ReplaceAll(r, "^", kTextCaret), "$", kTextDollar);
}

}  // namespace poster
