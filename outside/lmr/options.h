// What the main program is told when it starts: kickoff's command line, and the switches and
// environment that let it run unattended (sign in, take screenshots, end).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lmr {

struct Options {
    int bootType = 0;        // "boot_type=%d" of kickoff's command line
    int startupProcess = 0;  // "startupprocess=%d": kickoff's process id
    // Unattended sign-in: both must be set. The password only ever comes from the environment
    // (LMR_PASSWORD), never from the command line, which other users can read.
    std::string account;
    std::string password;
    // Screenshots of the sign-in and main windows go here (native path); then the program ends.
    std::string screenshotDir;
    // The unattended run's input program (LMR_SHOT_INPUT): with it, the run also types and
    // pastes through the display as a user does and takes those windows.
    std::string shotInput;
    // The watchdog's heartbeat port on 127.0.0.1.
    int wardenPort = 9773;

    bool AutoSignIn() const { return !account.empty() && !password.empty(); }
};

// Returns the value of an environment variable, or null.
using EnvLookup = std::function<const char*(const char*)>;

// Reads the command line (kickoff's "boot_type=%d;startupprocess=%d" in any argument,
// --account NAME, --screenshots DIR) and the environment (LMR_ACCOUNT, LMR_PASSWORD,
// LMR_SCREENSHOTS); a switch wins over the environment. False with a message for an unknown
// switch or a missing value.
bool ParseOptions(const std::vector<std::string>& args, const EnvLookup& env, Options* out, std::string* error);

}  // namespace lmr
