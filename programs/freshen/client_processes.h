// Finding and ending the client's processes: only this user's, and only those whose executable
// lies in the program folder (another installation's client, or anyone else's, is left alone).
#pragma once

#include <string>
#include <vector>

namespace upgrade {

// Processes named exactly exeName ("LMR.exe" finds the file LMR) of this user whose executable
// is in nativeProgramFolder (a trailing '/' optional).
std::vector<int> ClientProcesses(const char* exeName, const std::string& nativeProgramFolder);
// How long the clients are given to end their sessions once asked: LMR's end on SIGTERM keeps
// what its windows hold typed without asking anyone and waits for no answer, so it is over in a
// moment; only a client that hangs reaches the bound.
constexpr int kClientEndBoundMs = 10000;

// Ends them as the program's own end of a session does: each is asked (SIGTERM, which LMR turns
// into its quit that keeps typed mail on disk), then given up to `boundMs` to end. What is left
// after the bound is killed, and a line on standard output says so. The count ended.
int EndClientProcesses(const std::vector<const char*>& exeNames, const std::string& nativeProgramFolder,
                       int boundMs = kClientEndBoundMs);
int EndClientProcesses(const char* exeName, const std::string& nativeProgramFolder, int boundMs = kClientEndBoundMs);

}  // namespace upgrade
