// One site run: the interpreter of a site script (its sections, named functions, variables and
// document conversion) and the template expansion every text it sends goes through.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "poster/http_get.h"
#include "poster/poster_documents.h"
#include "poster/stop_signal.h"

namespace poster {

// An error that ends what the site run was doing (a section, or the site).
class SiteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error that ends the whole site run, not only the section or call it arose in: the run
// passed one of its limits, or the posting was cancelled. No catch of a call or a section
// swallows it.
class SiteAbort : public SiteError {
public:
    SiteAbort(const std::string& what, bool cancelled) : SiteError(what), cancelled_(cancelled) {}
    bool Cancelled() const { return cancelled_; }

private:
    bool cancelled_;
};

// The forum took a form that publishes and gave no whole answer (silent past the response bound,
// the answer not over within the request's total bound, the connection closed or reset, the
// answer cut off): it may have published it. The site run ends there, its result standing as
// kUnknownResult and each document it would have gone on to as kNotSentResult; it is no failure
// of the site, and nothing of the run posts again where it may already stand.
class SiteUnanswered : public SiteAbort {
public:
    explicit SiteUnanswered(const std::string& what) : SiteAbort(what, false) {}
};

struct TUserInfo {
    std::string company;
    std::string name;
    std::string phone;
    std::string usermail;
};

// What a site run needs from outside, replaceable by tests.
struct TPosterEnv {
    std::function<int64_t()> unixTime;         // seconds since 1970 (UTC); time() when empty
    std::function<uint32_t(uint32_t)> random;  // uniform in [0, bound); a seeded generator when empty
    std::function<void(int)> sleepSeconds;     // a real wait (ended by `stop`) when empty
    // Set when the posting is cancelled: the run then ends at its next wait, request or round.
    std::shared_ptr<TStopSignal> stop;
    // On: no request leaves the process; each fails as an unreachable site would (fuzzing).
    bool offline = false;
    std::string serviceBase;                   // the posting service, for answer lookups
    std::string caFile;                        // a test certificate bundle
    // How long the site's requests wait for the next byte of an answer (0: kReadTimeoutMs).
    long readTimeoutMs = 0;
    // How long each request of the posting may take in all, connect to last byte
    // (0: THttpGet::kDefaultTotalTimeoutMs).
    long totalTimeoutMs = 0;
};

struct TSiteCallbacks {
    std::function<void(const std::string&)> log;
    // The prompts; each gets the site name as title.
    std::function<std::string(const std::string& picture, const std::string& title)> captcha;
    std::function<std::string(const std::string& prompt, const std::string& title, const std::string& def)> text;
    std::function<std::string(const std::vector<std::string>& items, const std::string& prompt,
                              const std::string& title)>
        list;
};

// What became of one document at a site: its address, or a row that says why there is none.
enum class TResultKind {
    Address,  // published: `url` is where
    Unknown,  // the form went out whole and no whole answer came: kUnknownResult
    NotSent,  // the run would have gone on to it after an Unknown one: kNotSentResult
};

struct TSiteResult {
    std::string url;  // the report row's text: the address, or the words of its kind
    int documentId = 0;
    TResultKind kind = TResultKind::Address;
};

class TPosterSite {
public:
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Windows; U; Windows NT 6.1; zh-CN; rv:1.9.2.3) Gecko/20100401 Firefox/3.6.3";
    static constexpr long kReadTimeoutMs = 10000;
    // Evaluation rounds one expansion may take, over all its depths, before it stops where it is.
    static constexpr int kRoundBudget = 20000;
    // What one site run may spend, so that a hostile or broken script ends with a clear failure
    // instead of holding a worker or the memory of the process. Well above what real scripts use.
    static constexpr int kCallBudget = 5000;                    // template calls per site run
    // Each byte charged is gone through a dozen times (marks, pieces, the next round's text), so
    // this is what bounds a run's time: 70 MB took 9.5 s of a sanitized build, 128 MB some 20 s.
    static constexpr uint64_t kWorkBudget = 32ull << 20;        // bytes the rounds go through per run
    static constexpr size_t kMaxValue = 2u << 20;               // one value, argument or expansion
    static constexpr size_t kMaxLiveBytes = 64u << 20;          // held by the evaluation at once
    static constexpr size_t kMaxStoredBytes = 16u << 20;        // the values of the variables
    static constexpr int kMaxNesting = 40;                      // braces inside braces in one text
    static constexpr int kSleepBudget = 60;                     // seconds of "sleep" per site run
    static constexpr int kMaxFieldRequests = 16;                // requests of one expanded text

    // Raises SiteError when the root lacks `url` or `encoding`. `siteName` is the name the site
    // is known by (the site pack's); the script's own root name does not choose it.
    TPosterSite(pugi::xml_node root, const std::string& siteName, const std::string& email,
                const std::string& password, const std::string& userName, TPosterEnv env = TPosterEnv());
    ~TPosterSite();
    TPosterSite(const TPosterSite&) = delete;
    TPosterSite& operator=(const TPosterSite&) = delete;

    void SetCallbacks(TSiteCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    void SetUserInfo(const TUserInfo& info) { user_ = info; }
    TPosterDocuments& Documents() { return documents_; }

    bool RunSection(const std::string& name);
    std::string RunFunction(const std::string& name);
    std::string GetVariable(const std::string& name);
    std::string ConvertDocumentText(const std::string& text);
    const std::string& SiteName() const { return siteName_; }
    std::string ScriptName() const;
    void Log(const std::string& line);

    std::string InputVerify(const std::string& picture, const std::string& title);
    std::string InputText(const std::string& prompt, const std::string& title, const std::string& def);
    std::string SelectValue(const std::vector<std::string>& items, const std::string& prompt);

    // Template expansion. With `valueBreaks`, line breaks inside inserted values are kept as the
    // client's value marks, so that a form field keeps them instead of splitting there.
    std::string ExpandVariables(const std::string& text, bool valueBreaks = false);
    std::string Evaluate(const std::string& text, int depth);
    std::string CallFunction(const std::string& name, const std::string& argument, int depth);
    std::string RandomString(const std::string& alphabet, int count);
    int64_t UnixTime();
    std::string PickRandomItem(const std::string& list);
    std::string SleepSeconds(const std::string& text);

    // Read by the worker after the sections ran.
    const std::vector<TSiteResult>& Results() const { return results_; }
    // Why the last step failed, in words ("" before any failure): what the `error` expression
    // cut out of the reply, or what was seen of the request.
    const std::string& LastError() const { return lastError_; }
    void SetLastError(const std::string& why) { lastError_ = why; }
    const std::string& UserName() const { return userName_; }
    const std::string& Password() const { return password_; }
    const std::string& Email() const { return email_; }
    void SetAccount(const std::string& userName, const std::string& password, const std::string& email);
    int DocumentIndex() const { return documentIndex_; }
    void SetDocumentIndex(int index) { documentIndex_ = index; }
    THttpGet& Http() { return *http_; }

    // The marker strings of the expansion.
    static const char* const kProtectedSpace;
    static const char* const kProtectedLf;
    static const char* const kProtectedCr;
    static const char* const kTextDollar;
    static const char* const kTextCaret;
    static const char* const kUnknown;
    static constexpr const char* kUnknownResult = "结果未知";
    static constexpr const char* kNotSentResult = "未发送：本站前面一篇结果未知";

private:
    uint32_t Random(uint32_t bound);
    std::string Protect(const std::string& value) const;
    std::string Unmark(const std::string& text) const;
    std::string StopHere(const std::string& out) const;
    // A text for the log: secrets this run knows replaced, so no password or answer is written.
    std::string Redact(const std::string& line) const;
    void Remember(const std::string& secret);
    std::string RunSectionOnce(const std::string& name, pugi::xml_node section, bool* result);
    // The form of `section` got no whole answer: raises SiteUnanswered (SiteAbort when cancelled)
    // where it may have been published, else returns and the section fails as usual.
    void Unanswered(const std::string& name, pugi::xml_node section);
    // The current document's title or body as ConvertDocumentText gives it, kept for the text
    // it was made from.
    std::string CurrentTitleAndBody(bool body);
    struct Converted {
        bool valid = false;
        std::string text, converted;
    };
    Converted convertedTitle_, convertedBody_;
    // The limits: each raises SiteAbort when passed.
    [[noreturn]] void OverLimit(const std::string& what) const;
    void CheckStop() const;
    void CheckValue(size_t bytes) const;
    void CountRequest();
    void Charge(size_t bytes);  // bytes gone through, against the run's work budget
    // Bytes the evaluation frames hold while one runs; released when it returns.
    class LiveBytes;

    pugi::xml_node root_;
    std::string siteName_;
    TPosterEnv env_;
    TSiteCallbacks callbacks_;
    TUserInfo user_;
    std::unique_ptr<THttpGet> http_;
    std::string userName_, password_, email_;
    std::string url_, encoding_;
    bool html_ = false, ubb_ = false;
    TPosterDocuments documents_;
    int documentIndex_ = 0;
    std::map<std::string, std::string> variables_;  // names in lower case
    std::vector<TSiteResult> results_;
    std::string lastError_;
    int nesting_ = 0;
    int roundsLeft_ = kRoundBudget;
    int callsLeft_ = kCallBudget;
    uint64_t workLeft_ = kWorkBudget;
    size_t liveBytes_ = 0;
    int sleptSeconds_ = 0;
    size_t storedBytes_ = 0;
    int fieldRequests_ = 0;
    bool valueBreaks_ = false;
    // An answer that came is read to its end (its address made) though the cancel came meanwhile;
    // a request it would make is still cut.
    bool readingAnswer_ = false;
    std::vector<std::string> secrets_;
    std::mt19937 generator_;
};

}  // namespace poster
