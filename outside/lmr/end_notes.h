// Every end of the program leaves one line on its error output that says why: main's return
// with the reason the session ended for, a signal that ends it (a session's SIGTERM or SIGHUP,
// Ctrl-C, an abort), an exception nobody caught, and exit() called from anywhere (a library, a
// plug-in). A write to a pipe or socket whose reader has gone fails with EPIPE instead of ending
// the program without a word. Only SIGKILL (and a crash the sanitizer reports) is left unsaid.
#pragma once

#include <string>

namespace lmr {

// Installs the handlers; once, at the start of main.
void WatchProgramEnds();
// A SIGTERM (freshen's 立即更新, a session's end, another program) ends the program through its
// own end of a session while `request` is set: the signal handler only wakes a thread of this
// file, which calls `request` (it posts the end to the UI thread; false when nobody took it, and
// the signal then ends the program as before). A second SIGTERM while the first is ending the
// program ends it at once. Null (at the host's end) restores the plain end.
void SetTerminateRequest(bool (*request)());
// Why the program is ending, kept for the line (the latest given wins).
void SetEndReason(const std::string& why);
// The line for main's own return; later ends (exit() from a destructor) say nothing more.
void SayEnd(int code);

}  // namespace lmr
