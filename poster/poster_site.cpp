// The site-script interpreter: sections, named functions, variables, document conversion.
#include "poster/poster_site.h"

#include <algorithm>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "poster/md5_string.h"
#include "poster/poster_text.h"
#include "poster/poster_xml.h"
#include "poster/text_regexp.h"

namespace poster {

namespace {

const char* const kNextDocument = "$nextdocument$";
const char* const kHidden = "******";

// Of all workers, one prompt at a time is on its way to the user.
std::mutex& SitePromptLock() {
    static std::mutex lock;
    return lock;
}

// Picture formats the captcha prompt can show, by their first two bytes.
bool IsPicture(const std::string& bytes) {
    if (bytes.size() < 2) return false;
    const unsigned char a = static_cast<unsigned char>(bytes[0]);
    const unsigned char b = static_cast<unsigned char>(bytes[1]);
    return (a == 'B' && b == 'M') || (a == 0xFF && b == 0xD8) || (a == 'G' && b == 'I') || (a == 0x89 && b == 0x50);
}

}  // namespace

TPosterSite::TPosterSite(pugi::xml_node root, const std::string& siteName, const std::string& email,
                         const std::string& password, const std::string& userName, TPosterEnv env)
    : root_(root),
      siteName_(siteName),
      env_(std::move(env)),
      http_(std::make_unique<THttpGet>()),
      userName_(userName),
      password_(password),
      email_(email),
      generator_(std::random_device{}()) {
    if (!root_ || !HasAttr(root_, "url") || !HasAttr(root_, "encoding")) {
        throw SiteError("站点脚本缺少 url 或 encoding");
    }
    if (siteName_.empty()) siteName_ = NodeName(root_);
    url_ = Attr(root_, "url");
    encoding_ = Attr(root_, "encoding");
    html_ = Attr(root_, "html") == "1";
    ubb_ = !html_ && Attr(root_, "ubb") == "1";
    http_->SetUserAgent(kUserAgent);
    http_->SetReadTimeout(env_.readTimeoutMs > 0 ? env_.readTimeoutMs : kReadTimeoutMs);
    if (env_.totalTimeoutMs > 0) http_->SetTotalTimeout(env_.totalTimeoutMs);
    http_->SetUtf8(platform::EqualsNoCase(encoding_, "UTF-8"));
    http_->SetCaFile(env_.caFile);
    if (env_.stop) http_->SetCancelled([stop = env_.stop] { return stop->Stopped(); });
    http_->SetOffline(env_.offline);
    Remember(password_);
}

TPosterSite::~TPosterSite() = default;

std::string TPosterSite::ScriptName() const { return NodeName(root_); }

void TPosterSite::SetAccount(const std::string& userName, const std::string& password, const std::string& email) {
    userName_ = userName;
    password_ = password;
    email_ = email;
    Remember(password_);
}

void TPosterSite::Remember(const std::string& secret) {
    // Short answers (a choice "1") would blank out every digit of later lines.
    if (secret.size() < 4) return;
    for (const std::string& s : secrets_) {
        if (s == secret) return;
    }
    secrets_.push_back(secret);
}

std::string TPosterSite::Redact(const std::string& line) const {
    std::string out = line;
    for (const std::string& s : secrets_) out = ReplaceAll(out, s, kHidden);
    return out;
}

void TPosterSite::Log(const std::string& line) {
    if (!callbacks_.log) return;
    // A line carries values of the script's making: the log shows their start, not megabytes.
    // Redacted before the cut, so that no cut leaves the start of a secret standing.
    constexpr size_t kMaxLine = 2048;
    const std::string redacted = Redact(line);
    if (redacted.size() <= kMaxLine) {
        callbacks_.log(redacted);
        return;
    }
    size_t cut = 0;
    while (cut < kMaxLine) {
        const size_t n = platform::GbkCharLength(redacted, cut);
        if (cut + n > kMaxLine) break;
        cut += n;
    }
    callbacks_.log(redacted.substr(0, cut) + "……(" + std::to_string(line.size()) + " bytes)");
}

std::string TPosterSite::InputVerify(const std::string& picture, const std::string& title) {
    Log("InputVerify等待临界区");
    std::lock_guard<std::mutex> g(SitePromptLock());
    Log("InputVerify已进入临界区");
    std::string answer = callbacks_.captcha ? callbacks_.captcha(picture, title) : std::string();
    Log("InputVerify离开临界区");
    return answer;
}

std::string TPosterSite::InputText(const std::string& prompt, const std::string& title, const std::string& def) {
    Log("InputText等待临界区");
    std::lock_guard<std::mutex> g(SitePromptLock());
    Log("InputText已进入临界区");
    std::string answer = callbacks_.text ? callbacks_.text(prompt, title, def) : std::string();
    Log("InputText离开临界区");
    return answer;
}

std::string TPosterSite::SelectValue(const std::vector<std::string>& items, const std::string& prompt) {
    Log("SelectValue等待临界区");
    std::lock_guard<std::mutex> g(SitePromptLock());
    Log("SelectValue已进入临界区");
    std::string answer = callbacks_.list ? callbacks_.list(items, prompt, siteName_) : std::string();
    Log("SelectValue离开临界区");
    return answer;
}

bool TPosterSite::RunSection(const std::string& name) {
    bool result = false;
    const bool utf8 = http_->Utf8();
    try {
        RunSectionOnce(name, Child(root_, name), &result);
    } catch (...) {
        http_->SetUtf8(utf8);
        throw;
    }
    http_->SetUtf8(utf8);
    return result;
}

std::string TPosterSite::RunSectionOnce(const std::string& s, pugi::xml_node section, bool* result) {
    Log("P|" + s + " start");
    *result = false;
    if (HasAttr(section, "enable") && Attr(section, "enable") == "0") {
        Log("P|" + s + " disabled");
        *result = true;
        return {};
    }
    const std::string encoding = Attr(section, "encoding");
    if (encoding == "1") http_->SetUtf8(false);
    if (encoding == "2") http_->SetUtf8(true);
    Log("P|" + s);

    std::string reply;
    try {
        // A template fault in the body fails this section only, like one in the address.
        const std::string body = ExpandVariables(NodeText(section.child("para")), true);
        if (body.empty()) {
            // A stale reason of another step would stand for this one.
            lastError_ = "站点脚本中 " + s + " 没有要发送的内容";
            return {};
        }
        if (HasAttr(section, "referer")) http_->SetReferer(ExpandVariables(Attr(section, "referer")));
        const int kind = ParseIntOr(Attr(section, "contenttype"), 0);
        const std::string address = ExpandVariables(Attr(section, "action"));
        reply = http_->Post(address, body, kind == 1 || kind == 2 ? kind : 0);
        // No answer at all: a form that may have published is not tested against `done`,
        // whatever that expression would make of "".
        if (http_->LastStatus() == 0) Unanswered(s, section);
    } catch (const SiteAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The reply stays out of the line: it can carry the site's session tokens.
        Log("P|" + s + " error:" + e.what());
        // The message itself is in the redacted line above; the failure line is not redacted.
        lastError_ = "站点脚本中 " + s + " 有错误";
        return {};
    }
    reply = RemoveFirstLineBreak(reply);

    TTextRegExp re;
    const pugi::xml_node done = section.child("done");
    const std::string doneText = NodeText(done);
    const TPosterDocument* document = documents_.Items(documentIndex_);
    if (!doneText.empty() && re.Test(doneText, reply)) {
        *result = true;
        if (HasAttr(done, "url")) {
            readingAnswer_ = true;
            std::string replacement;
            try {
                replacement = ExpandVariables(Attr(done, "url"));
            } catch (...) {
                readingAnswer_ = false;
                throw;
            }
            readingAnswer_ = false;
            // The address is the filled template, never the page around it.
            std::string address = re.ReplaceMatch("^.*?" + doneText + ".*?$", reply, replacement);
            if (address.empty()) address = re.ReplaceMatch(doneText, reply, replacement);
            address = Trim(address);
            if (!address.empty()) results_.push_back({address, document ? document->id : 0});
        }
        // An answer that came after the cancel was taken; nothing more goes out.
        CheckStop();
        if (Attr(done, "do") == kNextDocument && documentIndex_ < documents_.Count() - 1) {
            ++documentIndex_;
            *result = RunSection(s);
        }
        return reply;
    }
    // An answer cut off before it said so is no word that the post failed.
    if (!http_->LastAnswered()) Unanswered(s, section);
    const pugi::xml_node error = section.child("error");
    // Every failure says why in words: what the forum's answer says where the `error`
    // expression finds it, else what was seen of the request (never "" nor a stale reason).
    std::string why = http_->LastFailure();
    if (why.empty()) why = "站点的应答与脚本不符";
    if (error) {
        const std::string errorText = NodeText(error);
        lastError_ = why;
        if (!errorText.empty() && re.Execute(errorText, reply) > 0 && !Trim(re.Match(0)).empty())
            lastError_ = re.Match(0);
    } else {
        lastError_ = "函数 " + s + " 失败：" + why + "\r" + lastError_;
    }
    CheckStop();
    if (Attr(error, "do") == kNextDocument && documentIndex_ < documents_.Count() - 1) {
        ++documentIndex_;
        *result = RunSection(s);
    }
    return reply;
}

void TPosterSite::Unanswered(const std::string& name, pugi::xml_node section) {
    // Every way a form that left whole gets no whole answer meets here: the response bound
    // passed, the request's total bound passed (an answer that trickles on), the connection
    // closed or reset, the answer cut off, the cancel. The forum may
    // have published it, so its site stands in the report as such, and nothing more of this run
    // goes out after it (no next document, no other account): a post that may stand would be
    // posted twice. A form that never left, or one that publishes nothing, is a plain failure.
    const bool publishes = name == "post" || HasAttr(section.child("done"), "url");
    if (!http_->LastSent() || !publishes) {
        CheckStop();
        return;
    }
    const TPosterDocument* document = documents_.Items(documentIndex_);
    results_.push_back({kUnknownResult, document ? document->id : 0, TResultKind::Unknown});
    CheckStop();
    // The documents the section would have gone on to stand in the report too: the user sees
    // which never reached the forum, where the run ended without a word of them.
    const bool movesOn = Attr(section.child("done"), "do") == kNextDocument ||
                         Attr(section.child("error"), "do") == kNextDocument;
    for (int i = documentIndex_ + 1; movesOn && i < documents_.Count(); ++i)
        results_.push_back({kNotSentResult, documents_.Items(i)->id, TResultKind::NotSent});
    Log("P|" + name + " unanswered");
    throw SiteUnanswered(std::string(kUnknownResult) + "：表单已发出，站点没有完整应答（" + http_->LastFailure() + "）");
}

std::string TPosterSite::RunFunction(const std::string& name) {
    const std::string f = Trim(name);
    if (f.empty()) return {};
    const pugi::xml_node fn = ChildOrCreate(ChildOrCreate(root_, "function"), f);
    std::string type = platform::LowerAscii(Attr(fn, "type"));
    if (type.empty()) type = "text";
    int number = -1;
    static const char* const kTypes[] = {"text", "image", "select", "html", "htmlpost", "pattern"};
    for (int i = 0; i < 6; ++i) {
        if (type == kTypes[i]) number = i;
    }
    Log("F|" + f + " type is " + type + "(" + std::to_string(number) + ")");
    const std::string written = NodeText(fn);
    const std::string v = ExpandVariables(written);
    std::string result;
    bool answered = false;  // the user's answer: never into the log
    TTextRegExp re;
    switch (number) {
        case 0: {
            // A question of nothing is not asked (nor looked up).
            if (Trim(v).empty()) break;
            std::string suggestion;
            if (!env_.serviceBase.empty()) {
                CountRequest();
                THttpGet lookup;
                lookup.SetCaFile(env_.caFile);
                if (env_.stop) lookup.SetCancelled([stop = env_.stop] { return stop->Stopped(); });
                lookup.SetOffline(env_.offline);
                if (env_.totalTimeoutMs > 0) lookup.SetTotalTimeout(env_.totalTimeoutMs);
                suggestion = lookup.Get(env_.serviceBase + "answer?m=" + PercentEncode(MD5String(v)) +
                                        "&q=" + PercentEncode(v) + "&s=" + PercentEncode(siteName_));
            }
            result = InputText(v, siteName_, suggestion);
            answered = true;
            break;
        }
        case 1: {
            std::string picture;
            CountRequest();
            http_->GetStream(v, picture);
            CheckStop();
            // Anything but a picture gives no prompt and no answer.
            if (IsPicture(picture)) result = InputVerify(picture, siteName_);
            answered = true;
            break;
        }
        case 2: {
            const std::string caption = ExpandVariables(Attr(fn, "caption"));
            const std::vector<std::string> items = SplitDelimited(v, '&');
            Log("Faa|" + f + " type is " + type + "(2)");
            result = SelectValue(items, caption);
            answered = true;
            break;
        }
        case 3: {
            result = written;
            if (!HasAttr(fn, "url")) return result;
            if (!Attr(fn, "referer").empty()) http_->SetReferer(Attr(fn, "referer"));
            const std::string address = ExpandVariables(Attr(fn, "url"));
            if (address.empty()) return result;
            CountRequest();
            const std::string page = RemoveFirstLineBreak(http_->Get(address));
            CheckStop();
            if (v == "nil") {
                result.clear();
            } else {
                result = re.Execute(written, page) > 0 ? re.Match(0) : std::string();
            }
            break;
        }
        case 4: {
            result = written;
            if (!HasAttr(fn, "url") || !HasAttr(fn, "para")) return result;
            const std::string address = ExpandVariables(Attr(fn, "url"));
            const std::string body = ExpandVariables(Attr(fn, "para"), true);
            if (!Attr(fn, "referer").empty()) http_->SetReferer(Attr(fn, "referer"));
            const std::string formdata = Attr(fn, "formdata");
            const int kind = formdata == "1" ? 1 : formdata == "2" ? 2 : 0;
            if (address.empty()) return result;
            CountRequest();
            const std::string reply = RemoveFirstLineBreak(http_->Post(address, body, kind));
            CheckStop();
            if (v == "nil") {
                result.clear();
            } else {
                Log("处理正则：" + v + "\r----------------------\n(" + std::to_string(reply.size()) + " bytes)");
                result = re.Execute(v, reply) > 0 ? re.Match(0) : std::string();
            }
            break;
        }
        case 5: {
            const std::string text = RemoveFirstLineBreak(ExpandVariables(Attr(fn, "para")));
            result = re.Execute(v, text) > 0 ? re.Match(0) : std::string();
            break;
        }
        default: result = v; break;
    }
    if (answered) Remember(result);
    Log("F|" + f + "=" + (answered && !result.empty() ? std::string(kHidden) : Redact(result)));
    return ReplaceAll(ReplaceAll(result, "$", kTextDollar), "^", kTextCaret);
}

std::string TPosterSite::GetVariable(const std::string& name) {
    const std::string key = platform::LowerAscii(name);
    auto cached = variables_.find(key);
    if (cached != variables_.end() && !cached->second.empty()) return cached->second;
    const pugi::xml_node node = ChildOrCreate(ChildOrCreate(root_, "var"), name);
    const std::string written = NodeText(node);
    Log("V|C|" + name + "=" + written);
    if (written.empty()) throw SiteError("variable " + name + " has no value");
    std::string value = ExpandVariables(written);
    if (value.size() > kMaxStoredBytes - std::min(storedBytes_, kMaxStoredBytes))
        OverLimit("变量总计超过 " + std::to_string(kMaxStoredBytes >> 20) + " MB");
    storedBytes_ += value.size();
    variables_[key] = value;
    Log("V|R|" + name + "=" + value);
    return value;
}

std::string TPosterSite::ConvertDocumentText(const std::string& text) {
    if (text.empty()) return text;
    TTextRegExp re;
    // Every occurrence is converted: a body is posted converted, not only its first tag.
    struct Step {
        const char* pattern;
        const char* replacement;
    };
    static const Step kCommon[] = {
        {"&nbsp;", " "},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&copy;", "C"},
        {"<style.*?>.*?</style>", ""},
        {"<select.*?>.*?</select>", ""},
        {"<script.*?>.*?</script>", ""},
        {"<iframe.*?>.*?</iframe>", ""},
        {"<!--.*?-->", ""},
        {"<br.*?>", "\r\n"},
        {"<p.*?>", "\r\n"},
        {"</p.*?>", ""},
        {"&", ""},
    };
    static const Step kUbbToHtml[] = {
        {"\\[i\\](.*?)\\[/i\\]", "<i>$1</i>"},
        {"\\[u\\](.*?)\\[/u\\]", "<u>$1</u>"},
        {"\\[b\\](.*?)\\[/b\\]", "<b>$1</b>"},
        {"\\[img=(.*?)\\]", "<img src=\"$1\" border=\"0\">"},
        {"\\[url=(.*?)\\](.*?)\\[/url\\]", "<a href=\"$1\" target=\"_blank\">$2</a>"},
        {"\\[strong\\](.*?)\\[/strong\\]", "<strong>$1</strong>"},
    };
    static const Step kHtmlToUbb[] = {
        {"<i>(.+?)</i>", "[i]$1[/i]"},
        {"<u>(.*?)</u>", "[u]$1[/u]"},
        {"<b>(.*?)</b>", "[b]$1[/b]"},
        {"<img.*?src=['|\"]*(.*?)['|\"| ].*?>", "[img]$1[/img]"},
        {"<a .*?href=['|\"]*(.*?)['|\"| ].*?>(.*?)</a>", "[url=$1]$2[/url]"},
        {"<strong>(.*?)</strong>", "[b]$1[/b]"},
    };
    std::string out = text;
    for (const Step& s : kCommon) out = re.ReplaceAll(s.pattern, out, s.replacement);
    if (html_) {
        for (const Step& s : kUbbToHtml) out = re.ReplaceAll(s.pattern, out, s.replacement);
    } else if (ubb_) {
        for (const Step& s : kHtmlToUbb) out = re.ReplaceAll(s.pattern, out, s.replacement);
    } else {
        out = re.ReplaceAll("<.+?>", out, "");
    }
    return out;
}

}  // namespace poster
