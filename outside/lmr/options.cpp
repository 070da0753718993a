/*
 * Builds one Options from two sources in a fixed order: the environment fills a local copy first,
 * then the arguments are applied over it, which is what lets a switch win. The copy is moved to
 * the caller after the last argument has been accepted, so a failed parse leaves *out as it was
 * and sets *error.
 */
#include "outside/lmr/options.h"

#include <cstdlib>
#include <cstring>

namespace lmr {
namespace {

// The decimal number after `key` anywhere in `text`, as kickoff writes it; 0 when absent.
int NumberAfter(const std::string& text, const char* key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    // atoi stops at the first character that is not a digit, so "boot_type=2;startupprocess=314"
    // gives 2 for the first key and 314 for the second.
    return std::atoi(text.c_str() + at + std::strlen(key));
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, const EnvLookup& env, Options* out, std::string* error) {
    Options options;
    if (const char* v = env("LMR_ACCOUNT")) options.account = v;
    if (const char* v = env("LMR_PASSWORD")) options.password = v;
    if (const char* v = env("LMR_SCREENSHOTS")) options.screenshotDir = v;
    if (const char* v = env("LMR_SHOT_INPUT")) options.shotInput = v;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--account" || arg == "--screenshots") {
            if (!hasValue) {
                *error = arg + " needs a value";
                return false;
            }
            (arg == "--account" ? options.account : options.screenshotDir) = args[++i];
        } else if (arg.find("boot_type=") != std::string::npos || arg.find("startupprocess=") != std::string::npos) {
            options.bootType = NumberAfter(arg, "boot_type=");
            options.startupProcess = NumberAfter(arg, "startupprocess=");
        } else if (arg == "--password") {
            *error = "the password is read from LMR_PASSWORD only";
            return false;
        } else {
            *error = "unknown argument: " + arg;
            return false;
        }
    }
    *out = std::move(options);
    return true;
}

}  // namespace lmr
