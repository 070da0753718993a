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

// These marks replace characters while the rounds of Evaluate run: SplitDelimited would drop
// spaces and line breaks, and a bare "$" or "^" has a meaning in the round logic. They are turned
// back before ExpandVariables returns.
const char* const TPosterSite::kProtectedSpace = "<-!-@jdkasfljlkjladsjjcvxzj@-!->";
const char* const TPosterSite::kProtectedLf = "<-!-@izxvcijiojasdjfiouioasdufoi@-!->";
const char* const TPosterSite::kProtectedCr = "<-!-@cv009asdf09jiovczxujiouf@-!->";
const char* const TPosterSite::kTextDollar = "<-!-@0dviu0jasdifu0vz@-!->";
const char* const TPosterSite::kTextCaret = "<-!-@jlkdu09iuvxczjou980alzkjcv@-!->";
// CallFunction returns this when a call has no result. It is distinct from the empty string, which
// is a valid result and removes the call from the text.
const char* const TPosterSite::kUnknown = "<-!-@zxlckjfoiuaufojvciouasd09f8@-!->";

namespace {

// Characters of inserted values that the cut into pieces would drop or read as quotes.
const char* const kValueTab = "<-!-@value-tab-51f0@-!->";
const char* const kValueQuote = "<-!-@value-quote-e28b@-!->";

constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* kMixed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";

// Every round of an expansion goes through its whole text here, so the text between spaces and
// line breaks is copied in one piece, not a character at a time.
std::string ProtectSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t hit; (hit = text.find_first_of(" \n\r", at)) != std::string::npos; at = hit + 1) {
        out.append(text, at, hit - at);
        const char c = text[hit];
        out += c == ' ' ? TPosterSite::kProtectedSpace : c == '\n' ? TPosterSite::kProtectedLf : TPosterSite::kProtectedCr;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string UnprotectSpaces(const std::string& text) {
    return ReplaceAll(ReplaceAll(ReplaceAll(text, TPosterSite::kProtectedSpace, " "), TPosterSite::kProtectedLf, "\n"),
                      TPosterSite::kProtectedCr, "\r");
}

// The deepest nesting of braces in a text; every level costs a round and a frame holding a
// copy of the text.
int BraceDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    for (char c : text) {
        // A closing brace without an opening one is ignored, so "}}{a}" still gives 1.
        if (c == '{') deepest = std::max(deepest, ++depth);
        else if (c == '}' && depth > 0) --depth;
    }
    return deepest;
}

}  // namespace

// Counts the bytes one Evaluate frame holds into liveBytes_, which the nested frames share. The
// destructor gives the share back, also when an exception unwinds the frame.
class TPosterSite::LiveBytes {
public:
    explicit LiveBytes(TPosterSite& site) : site_(site) {}
    ~LiveBytes() { site_.liveBytes_ -= held_; }
    LiveBytes(const LiveBytes&) = delete;
    LiveBytes& operator=(const LiveBytes&) = delete;
    // Replaces this frame's share rather than adding to it: with 30 in total, 10 of them held
    // here, Hold(25) makes the total 45. held_ is set before the limit is tested, so the
    // destructor subtracts the right amount when OverLimit throws.
    void Hold(size_t bytes) {
        site_.liveBytes_ = site_.liveBytes_ - held_ + bytes;
        held_ = bytes;
        if (site_.liveBytes_ > kMaxLiveBytes)
            site_.OverLimit("展开占用内存超过 " + std::to_string(kMaxLiveBytes >> 20) + " MB");
    }

private:
    TPosterSite& site_;
    size_t held_ = 0;
};

// SiteAbort, unlike other exceptions, is passed on by ExpandVariables and CallFunction, so a limit
// ends the run instead of turning into text. The flag is false here and true for a cancel.
void TPosterSite::OverLimit(const std::string& what) const {
    throw SiteAbort("站点脚本超出限制：" + what, false);
}

// Polled at every round, request and wait. While readingAnswer_ is set a cancel is held back, and
// without a stop signal there is nothing to ask.
void TPosterSite::CheckStop() const {
    if (!readingAnswer_ && env_.stop && env_.stop->Stopped()) throw SiteAbort("发布已取消", true);
}

void TPosterSite::CheckValue(size_t bytes) const {
    if (bytes > kMaxValue) OverLimit("一个值超过 " + std::to_string(kMaxValue >> 20) + " MB");
}

// Compares before subtracting, so the budget cannot wrap below zero. ExpandVariables does not
// refill workLeft_, unlike roundsLeft_ and fieldRequests_.
void TPosterSite::Charge(size_t bytes) {
    if (bytes > workLeft_) OverLimit("展开的文字超过 " + std::to_string(kWorkBudget >> 20) + " MB");
    workLeft_ -= bytes;
}

void TPosterSite::CountRequest() {
    CheckStop();
    if (++fieldRequests_ > kMaxFieldRequests)
        OverLimit("一个字段的请求超过 " + std::to_string(kMaxFieldRequests) + " 次");
}

// Returns 0 to bound - 1. A bound of 0 is answered first, because the modulo would divide by zero
// and bound - 1 would wrap; the modulo keeps an injected source in range.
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

// The list also splits at spaces, so "a,b c" offers three items. An empty list gives an empty
// result.
std::string TPosterSite::PickRandomItem(const std::string& list) {
    const std::vector<std::string> items = SplitDelimited(list, ',');
    if (items.empty()) return {};
    return items[Random(static_cast<uint32_t>(items.size()))];
}

std::string TPosterSite::SleepSeconds(const std::string& text) {
    // Text that is no number counts as 0 and is raised to 1 second; "60" is cut to 20.
    const int seconds = std::clamp(ParseIntOr(Trim(text), 0), 1, 20);
    // The wait is booked before it starts, so many short sleeps in a script add up against one
    // budget. The empty return value makes the call vanish from the text.
    if (sleptSeconds_ + seconds > kSleepBudget) OverLimit("等待总计超过 " + std::to_string(kSleepBudget) + " 秒");
    sleptSeconds_ += seconds;
    if (env_.sleepSeconds) {
        env_.sleepSeconds(seconds);
    } else if (env_.stop) {
        if (!env_.stop->SleepFor(std::chrono::seconds(seconds))) CheckStop();
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    CheckStop();
    return {};
}

// A value from the account, the documents or the user: text, never template.
std::string TPosterSite::Protect(const std::string& value) const {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            // Values go in before ExpandVariables marks the template's own dollars. A password
            // such as "$name$" therefore neither matches a later variable nor starts a call.
            case '$': out += kTextDollar; break;
            case '^': out += kTextCaret; break;
            case '\t': out += kValueTab; break;
            case '"': out += kValueQuote; break;
            case '\r':
                // With valueBreaks_ set, line breaks of values get marks of their own, which
                // ExpandVariables leaves in its result, so the caller can tell them from the
                // template's line breaks.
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
    // Functions must work on the real characters: MD5 of a mark would differ from MD5 of the
    // character it replaces.
    std::string out = ReplaceAll(text, kTextDollar, "$");
    out = ReplaceAll(out, kTextCaret, "^");
    out = ReplaceAll(out, kValueTab, "\t");
    out = ReplaceAll(out, kValueQuote, "\"");
    out = ReplaceAll(out, THttpGet::ValueCr(), "\r");
    return ReplaceAll(out, THttpGet::ValueLf(), "\n");
}

// Replaces the fixed variables, marks the remaining dollars and lets Evaluate run the calls. It
// can be entered again while an expansion is running; nesting_ tells the outermost call from inner
// ones.
std::string TPosterSite::ExpandVariables(const std::string& text, bool valueBreaks) {
    // Account data that is still empty is drawn once and kept, so later texts of the same site
    // object insert the same name, password and address.
    if (userName_.empty()) userName_ = RandomString(kLower, 8);
    if (password_.empty()) password_ = RandomString(kMixed, 8);
    if (email_.empty()) email_ = RandomString(kLower, 8) + "@" + RandomString(kLower, 6) + ".com";
    Remember(password_);

    const bool outerBreaks = valueBreaks_;
    // Only the outermost expansion sets the line break mode and refills the round and request
    // budgets. An inner one shares them, otherwise nesting would get round the limits.
    if (nesting_ == 0) {
        valueBreaks_ = valueBreaks;
        roundsLeft_ = kRoundBudget;
        fieldRequests_ = 0;
    }
    CheckStop();
    CheckValue(text.size());
    Charge(text.size());
    // Tested before any round runs, since Evaluate calls itself once per round and deep nesting
    // would use up the stack.
    if (BraceDepth(text) > kMaxNesting) OverLimit("嵌套超过 " + std::to_string(kMaxNesting) + " 层");
    std::string t = text;
    t = ReplaceAllNoCase(t, "$password$", Protect(password_));
    t = ReplaceAllNoCase(t, "$username$", Protect(userName_));
    t = ReplaceAllNoCase(t, "$email$", Protect(email_));
    t = ReplaceAllNoCase(t, "$url$", Protect(url_));
    // The document's title and body are converted only for a text that names one of them (the
    // conversion is some twenty regular expressions over the document, and a script may expand
    // thousands of texts in a run), and once per document text (CurrentTitleAndBody).
    const std::string lower = platform::LowerAscii(t);
    if (lower.find("$title$") != std::string::npos || lower.find("$body$") != std::string::npos) {
        std::string title, body;
        try {
            title = CurrentTitleAndBody(false);
            body = CurrentTitleAndBody(true);
        } catch (const SiteAbort&) {
            // A cancel or an exceeded limit must end the run; other conversion errors put a fixed
            // text in place of title and body.
            throw;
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
    // The string is drawn once per text, so several "$randomchar$" in it become the same eight
    // letters. Without a dollar left, no random numbers are used up.
    if (t.find('$') != std::string::npos) t = ReplaceAllNoCase(t, "$randomchar$", RandomString(kLower, 8));

    // Carets of the text are marked before the dollars get theirs; in the other order the new
    // carets would be marked too. "a^b $md5{x}$" becomes "a", the caret mark, "b $^md5{x}$^". From
    // here on a bare "^" belongs to a template dollar.
    t = ReplaceAll(t, "^", kTextCaret);
    t = ReplaceAll(t, "$", "$^");
    ++nesting_;
    try {
        // The starting depth grows by 100 per nesting level: 100, then 200. An eleventh level
        // would start at 1100, above the 1000 of Evaluate, and get its text back without a round.
        t = Evaluate(t, 100 * nesting_);
    } catch (...) {
        // The counter and the line break mode are restored on this path as well; otherwise the
        // next expansion would take itself for an inner one and keep used-up budgets.
        --nesting_;
        if (nesting_ == 0) valueBreaks_ = outerBreaks;
        throw;
    }
    --nesting_;
    if (nesting_ == 0) valueBreaks_ = outerBreaks;
    t = ReplaceAll(t, kTextDollar, "$");
    t = ReplaceAll(t, kTextCaret, "^");
    t = ReplaceAll(t, kValueTab, "\t");
    t = ReplaceAll(t, kValueQuote, "\"");
    CheckValue(t.size());
    return t;
}

std::string TPosterSite::CurrentTitleAndBody(bool body) {
    const TPosterDocument* d = documents_.Items(documentIndex_);
    if (!d) throw SiteError("no document");
    const std::string& text = body ? d->body : d->title;
    Converted& slot = body ? convertedBody_ : convertedTitle_;
    if (!slot.valid || slot.text != text) {
        // The slot stays invalid until the conversion has succeeded, so an exception cannot leave
        // an old result beside a new text. Comparing the text itself also catches a change of
        // document.
        slot.valid = false;
        slot.converted = ConvertDocumentText(text);
        slot.text = text;
        slot.valid = true;
    }
    return slot.converted;
}

// Where the rounds stop without an end of their own: every dollar still standing is text.
std::string TPosterSite::StopHere(const std::string& out) const {
    // An unknown call ends here: "$foo{x}$" first becomes the dollar mark, "foo{x}" and "$^". The
    // next round changes nothing, so the last caret becomes a dollar mark too and the text comes
    // out as it went in.
    return UnprotectSpaces(ReplaceAll(out, "^", kTextDollar));
}

// One round cuts the text at its dollars, and a piece starting with "^" came after a template
// dollar. In "$^var{$^md5{x}$^}$^" the piece "^var{" does not end in a brace and is copied, while
// "^md5{x}" is called, so the inner call comes first. The changed text goes to a recursive call
// for the next round, and its result is looked through again until nothing is left to do.
std::string TPosterSite::Evaluate(const std::string& text, int depth) {
    if (depth > 1000) return text;
    std::string w = text;
    LiveBytes live(*this);
    for (;;) {
        CheckStop();
        CheckValue(w.size());
        std::string protectedText = ProtectSpaces(w);
        Charge(protectedText.size());
        // The round's pieces, its output and the text of the next round, each about this size.
        const size_t held = w.size() + 3 * protectedText.size();
        live.Hold(held);
        std::vector<std::string> pieces = SplitDelimited(protectedText, '$');
        // Taken now because the text is released on the next line, before the pieces are worked
        // on.
        const size_t roundBytes = protectedText.size();
        protectedText = std::string();
        std::string out;
        bool again = false;
        bool consumed = false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string& p = pieces[i];
            // Once a call has been replaced, consumed stays true and the rest of the round is
            // copied as it is. The copied pieces keep their carets, from which the next round gets
            // its dollars back.
            if (consumed || p.empty() || p[0] != '^') {
                out += p;
                continue;
            }
            const size_t brace = p.find('{');
            const bool endsBrace = p.back() == '}';
            // No name means no brace at all or one directly after the caret, as in "^{x}".
            const bool nameless = brace == std::string::npos || brace == 1;
            if (endsBrace && nameless) {
                if (i + 1 >= pieces.size()) throw SiteError("template: a brace group without a name ends the text");
                // Drops the dollar before the group and keeps the one after it: "$var{$x}$"
                // becomes "$var{x}$", which the next round can call.
                out += p.substr(1);
                out += '^';
                if (!pieces[i + 1].empty()) pieces[i + 1].erase(0, 1);
                again = true;
                consumed = false;
            } else if (endsBrace) {
                const std::string name = p.substr(1, brace - 1);
                // For "^md5{x}" the brace is at 4 and the size is 7, so the name has 3 characters
                // and the argument 7 - 4 - 2 = 1.
                const std::string argument = p.substr(brace + 1, p.size() - brace - 2);
                const std::string r = CallFunction(name, argument, depth + 1);
                again = true;
                consumed = false;
                // The call has already run when its closing dollar is looked for. Without one, or
                // without a result, the call stays in the text behind a marked dollar, so later
                // rounds do not try it again.
                if (r != kUnknown && i + 1 < pieces.size() && !pieces[i + 1].empty() && pieces[i + 1][0] == '^') {
                    pieces[i + 1].erase(0, 1);
                    consumed = true;
                    out += r;
                    // Results can make the output far longer than the round's text.
                    if (out.size() > roundBytes) live.Hold(held + 2 * out.size());
                } else {
                    out += kTextDollar;
                    out += name + "{" + argument + "}";
                }
            } else if (p == "^" && !out.empty() && out.back() == '}') {
                // This dollar closes something that ends in a brace, so it is kept for the next
                // round.
                out += '^';
                again = true;
                consumed = false;
            } else if (nameless && p.find('}') == std::string::npos) {
                // A dollar with no braces after it is plain text: "price $5" arrives as "^5" and
                // gets the dollar mark.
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
        // No piece needed work, so the text is final.
        if (!again) return UnprotectSpaces(out);
        std::string next = ReplaceAll(out, "^", "$^");
        // A round that changed nothing would repeat for ever; so would rounds past the budget.
        if (UnprotectSpaces(next) == w || --roundsLeft_ < 0) return StopHere(out);
        // While the next round runs, this frame holds its text only.
        std::vector<std::string>().swap(pieces);
        std::string().swap(out);
        std::string().swap(w);
        live.Hold(next.size());
        w = UnprotectSpaces(Evaluate(next, depth + 1));
    }
}

// Evaluates name and argument, runs the function and returns text that later rounds cannot take
// for template. Names match in any case.
std::string TPosterSite::CallFunction(const std::string& name, const std::string& argument, int depth) {
    // An empty argument is no call, so "$md5{}$" stays in the text.
    if (name.empty() || argument.empty()) return kUnknown;
    if (--callsLeft_ < 0) OverLimit("函数调用超过 " + std::to_string(kCallBudget) + " 次");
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
    } catch (const SiteAbort&) {
        throw;
    } catch (const std::exception&) {
        // A failing script function leaves nothing behind; any other failing function leaves its
        // call standing as text.
        return n == "function" ? std::string() : std::string(kUnknown);
    }
    // Also the way out for a name that none of the branches knows.
    if (r == kUnknown) return std::string(kUnknown);
    CheckValue(r.size());
    Charge(a.size() + r.size());
    // A result is text: its "$" and "^" must not start calls in the next round.
    return ReplaceAll(ReplaceAll(r, "^", kTextCaret), "$", kTextDollar);
}

}  // namespace poster
