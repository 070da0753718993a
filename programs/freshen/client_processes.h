// Finding and ending the client's processes: only this user's, and only those whose executable
// lies in the program folder (another installation's client, or anyone else's, is left alone).
#pragma once

#include <string>
#include <vector>

namespace upgrade {

// Processes named exactly exeName ("LMR.exe" finds the file LMR) of this user whose executable
// is in nativeProgramFolder (a trailing '/' optional).
std::vector<int> ClientProcesses(const char* exeName, const std::string& nativeProgramFolder);
// Ends them; the count ended.
int EndClientProcesses(const char* exeName, const std::string& nativeProgramFolder);

}  // namespace upgrade
