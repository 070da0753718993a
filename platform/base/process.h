// Processes: starting programs with an argument vector (never through a shell), waiting for
// them, finding them by executable name and ending them.
#pragma once

#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/handles.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#define PROCESS_ALL_ACCESS 0x001FFFFFu

namespace platform {

struct SpawnOptions {
    // Program and arguments are UTF-8 already; otherwise they are code page 936 and converted,
    // so a started program reads UTF-8 from its command line like any Linux program.
    bool nativeText = false;
    std::string workingFolder;  // native; empty: this process's
    // Descriptors the child gets as its standard input, output and error; -1 inherits ours.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
};

// The file a Windows program name stands for: '\\' becomes '/', a ".exe" ending is dropped
// (unless only the name with it exists), a relative name is looked up in the program folder and
// a bare name, failing that, on PATH. Native result; empty when nothing executable is found.
std::string ResolveProgram(const std::string& program, bool nativeText = false);

// Starts the program with `args` after its own name; returns its pid, or -1 with the last error
// set. The child inherits the environment (and so the program folder override). Reap it with
// WaitProcess, or it lingers as a zombie until this process ends.
int SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options = {});

// SpawnProcess for a program nobody waits on: a detached thread reaps it, so it leaves no
// zombie. Returns its pid, or -1 with the last error set.
int SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                  const SpawnOptions& options = {});

// True when the process has ended within the time; for a child of this process it is reaped and
// `exitCode` gets its exit status (128 + signal number when a signal ended it), otherwise -1.
bool WaitProcess(int pid, DWORD timeoutMs, int* exitCode = nullptr);

// Running processes (zombies excluded) whose executable has the name of the Windows program
// `exeName` ("LMR.exe" finds a process of the file LMR). An executable replaced on disk while it
// runs still counts. Names match exactly, as the suite compares them; `matchCase` false ignores
// letter case.
std::vector<int> ListProcesses(const char* exeName, bool matchCase = true);

bool ProcessExists(int pid);
// Whether the process runs as this user from an executable directly inside `nativeFolder` (a
// program of this installation, not merely one of the same name). False when it is gone.
bool ProcessRunsFrom(int pid, const std::string& nativeFolder);
// SIGKILL; false with the last error when the process is gone or not ours to end.
bool TerminateProcessById(int pid);

}  // namespace platform

DWORD GetCurrentProcessId();
// The handle is waitable (WaitForSingleObject returns once the process has ended) and stays
// bound to that process even if its pid is reused.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
// Ends the process with SIGKILL; Linux has no way to give it `exitCode`.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

PLATFORM_PUBLIC_END
