// A site run on a script given as text, with a fixed clock, a fixed random source and sleeps
// that are only counted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "poster/poster_site.h"
#include "poster/poster_xml.h"

namespace poster::testing {

// Parses the script into a document it owns, builds a TPosterSite on that document's root and
// wires the environment and callbacks to public members. A test sets the canned answers, runs
// `site` and then reads what was recorded. The lambdas capture `this`, so the object has to stay
// where it was constructed for as long as the site can call back. Recording takes no lock, so one
// thread at a time drives the site.
class SiteOnScript {
public:
    static constexpr int64_t kNow = 1700000000;

    explicit SiteOnScript(const std::string& script, const std::string& serviceBase = std::string()) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return out of a constructor;
        // a script that does not parse is reported with its text and construction goes on.
        EXPECT_TRUE(ParseGbkXml(script, doc_)) << script;
        TPosterEnv env;
        env.unixTime = [] { return kNow; };
        env.random = [](uint32_t) { return 0u; };  // always the first choice: "aaaa..."
        env.sleepSeconds = [this](int s) { sleeps.push_back(s); };
        env.serviceBase = serviceBase;
        site = std::make_unique<TPosterSite>(ScriptRoot(doc_), std::string(), std::string(), std::string(),
                                             std::string(), env);
        TSiteCallbacks callbacks;
        callbacks.log = [this](const std::string& line) { log.push_back(line); };
        callbacks.captcha = [this](const std::string& picture, const std::string& title) {
            pictures.push_back(picture);
            titles.push_back(title);
            return captchaAnswer;
        };
        callbacks.text = [this](const std::string& prompt, const std::string& title, const std::string& def) {
            prompts.push_back(prompt + "|" + def);
            titles.push_back(title);
            // An empty `textAnswer` accepts the prompt's default, so a test that sets nothing gets
            // `def` back.
            return textAnswer.empty() ? def : textAnswer;
        };
        callbacks.list = [this](const std::vector<std::string>& items, const std::string& prompt,
                                const std::string& title) {
            lists.push_back(items);
            prompts.push_back(prompt);
            titles.push_back(title);
            return listAnswer;
        };
        site->SetCallbacks(callbacks);
    }

    bool LogHas(const std::string& part) const {
        for (const std::string& l : log) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<TPosterSite> site;
    std::vector<std::string> log;
    std::vector<int> sleeps;
    // Captcha, text and list prompts all add to `titles`, but only text and list add to `prompts`,
    // so after a captcha the indexes of the two no longer match.
    std::vector<std::string> pictures, titles, prompts;
    std::vector<std::vector<std::string>> lists;
    std::string captchaAnswer = "c4ptch4";
    std::string textAnswer;
    std::string listAnswer;

private:
    pugi::xml_document doc_;
};

}  // namespace poster::testing
