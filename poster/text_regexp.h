// Regular expressions of the site scripts: the ECMAScript-like syntax the scripts are written
// in, always case-insensitive and multi-line, first match only, on PCRE2 with match and depth
// limits so that a downloaded pattern cannot hold a worker by backtracking.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

// A pattern that does not compile.
class RegExpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TTextRegExp {
public:
    static constexpr uint32_t kDefaultMatchLimit = 1000000;
    static constexpr uint32_t kDefaultDepthLimit = 10000;

    TTextRegExp() = default;
    // Smaller limits for tests; a search that reaches one finds nothing (LimitReached()).
    void SetLimits(uint32_t matchLimit, uint32_t depthLimit) {
        matchLimit_ = matchLimit;
        depthLimit_ = depthLimit;
    }

    // The text with the first match replaced: "$1".."$99" the groups, "$&" the match, "$`" and
    // "$'" the text before and after it, "$$" a dollar sign.
    std::string Replace(std::string_view pattern, std::string_view text, std::string_view replacement);
    // Every match replaced, left to right.
    std::string ReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement);
    // Only the replacement filled from the first match; empty when nothing matches.
    std::string ReplaceMatch(std::string_view pattern, std::string_view text, std::string_view replacement);
    // 0 or 1: the first match is the only one searched. Keeps it for Match.
    int Execute(std::string_view pattern, std::string_view text);
    // The text of match `index` of the last Execute ("" when there is none).
    std::string Match(int index) const;
    bool Test(std::string_view pattern, std::string_view text);

    bool LimitReached() const { return limitReached_; }

private:
    // Group spans of the first match in UTF-16 units (-1 for a group that took no part).
    struct Found {
        bool matched = false;
        std::u16string subject;
        std::vector<std::pair<long, long>> groups;
    };
    Found Search(std::string_view pattern, std::string_view text);
    // The compiled pattern; raises RegExpError.
    struct Compiled;
    std::shared_ptr<Compiled> Compile(std::string_view pattern);
    bool MatchAt(Compiled& c, const std::u16string& subject, size_t start, Found* f);
    static std::u16string Fill(const Found& f, std::u16string_view replacement);

    uint32_t matchLimit_ = kDefaultMatchLimit;
    uint32_t depthLimit_ = kDefaultDepthLimit;
    bool limitReached_ = false;
    std::vector<std::string> matches_;
};

}  // namespace poster
