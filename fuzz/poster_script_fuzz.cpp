// Poster site scripts and templates over outside bytes. Bytes that make a script (a root with
// url and encoding) are run as a site: register, login and post for two documents, with no
// request leaving the process, a fixed clock and sleeps only counted. Any other bytes are a
// template expanded on a small site. A run may end on a limit of its own, never on a crash; it
// must stay inside its sleep budget, and the heap it holds at its peak inside a bound set by the
// site run's limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fuzz/input_bounds.h"
#include "poster/poster_site.h"
#include "poster/poster_xml.h"

namespace {

// Four times what the evaluation may hold plus the values a run keeps: far below what the
// hostile scripts took without limits, far above what the limits let through.
constexpr size_t kPeakBound = 4 * poster::TPosterSite::kMaxLiveBytes + poster::TPosterSite::kMaxStoredBytes;

void Fail(const char* what, size_t figure) {
    std::fprintf(stderr, "poster_script_fuzz: %s (%zu)\n", what, figure);
    __builtin_trap();
}

void RunSite(pugi::xml_node root, const std::string& templateText) {
    int slept = 0;
    poster::TPosterEnv env;
    env.unixTime = [] { return int64_t{1700000000}; };
    env.random = [](uint32_t bound) { return bound - 1; };
    env.sleepSeconds = [&slept](int seconds) { slept += seconds; };
    env.offline = true;
    try {
        poster::TPosterSite site(root, "fuzz", std::string(), std::string(), std::string(), env);
        poster::TSiteCallbacks callbacks;
        callbacks.captcha = [](const std::string&, const std::string&) { return std::string("c0de"); };
        callbacks.text = [](const std::string&, const std::string&, const std::string& def) { return def + "x"; };
        callbacks.list = [](const std::vector<std::string>& items, const std::string&, const std::string&) {
            return items.empty() ? std::string() : items.front();
        };
        site.SetCallbacks(callbacks);
        site.Documents().Add(1, "标题 one", "<p>body &nbsp; [b]x[/b]</p>");
        site.Documents().Add(2, "two $ ^", "second\tbody");
        if (!templateText.empty()) {
            site.ExpandVariables(templateText, true);
        } else {
            site.RunSection("register");
            site.RunSection("login");
            site.RunSection("post");
        }
    } catch (const std::exception& e) {
        if (std::getenv("POSTER_FUZZ_VERBOSE")) std::fprintf(stderr, "site ended: %s\n", e.what());
        // A script's fault or a limit (a bad regular expression among them): the site fails,
        // as the posting thread has it.
    }
    if (slept > poster::TPosterSite::kSleepBudget) Fail("slept past the budget", static_cast<size_t>(slept));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The time bound is the work budget's with room for a sanitized debug build; the fuzzer's own
    // time-out watches the finer one.
    fuzzing::InputBounds bounds(kPeakBound + 64 * size, 120.0);
    pugi::xml_document doc;
    pugi::xml_node root;
    if (poster::ParseGbkXml(bytes, doc)) root = poster::ScriptRoot(doc);
    if (root && root.attribute("url") && root.attribute("encoding")) {
        RunSite(root, std::string());
    } else {
        pugi::xml_document plain;
        poster::ParseGbkXml("<?xml version=\"1.0\"?>\n<t url=\"http://127.0.0.1:9\" encoding=\"UTF-8\" html=\"1\">"
                            "<var><v>$md5{$username$}$</v></var><function><f type=\"plain\">$var{v}$</f>"
                            "</function></t>",
                            plain);
        RunSite(poster::ScriptRoot(plain), bytes.empty() ? std::string(" ") : bytes);
    }
    return 0;
}
