// Internals the transfer side shares between its files and with its tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace wirelink::detail {

// What an offer may announce, on either path (direct or relayed).
constexpr long long kMaxTransferBuffer = 16LL << 20;
constexpr long long kMaxTransferOrigLen = 64LL << 20;
constexpr long long kMaxTransferFile = 64LL << 20;  // the suite's own limit for a sent file

// A message, picture or object file (nothing shows the user its progress) whose rate would take
// longer than this to bring all of it fails on both sides, on either path, as a dead link does:
// a trickle counted as progress kept it unseen on both sides for minutes, and the friend may
// ask for it again. Ordinary files show their progress and speed, and go on.
constexpr int kSlowLimitMs = 120000;
// True when `got` of `size` bytes in `elapsedMs` says all of it would come after `limitMs`:
// judged only once an eighth of the limit has passed, so the first moments of a stream do not
// decide. A limit of 0 or less never judges.
bool TooSlowToFinish(long long elapsedMs, long long got, long long size, long long limitMs);
// Tests: the relay's bound for what the user does not watch; 0 restores kSlowLimitMs.
void SetRelaySlowLimitForTest(int ms);
int RelaySlowLimitMs();

// The user's folder in code page 936: the override when set, else the session's.
std::string TransferUserDir();
// Tests that run without a signed-in session name the folder themselves; empty clears.
void SetTransferUserDirForTest(const std::string& folder);
// Tests stand in for a full disk: while refused, every history store's writes fail as SQLite
// fails them (reads go on), told as the system error `cause` (ENOSPC a full disk, EACCES or
// EROFS a store that may not be written).
void SetHistoryWritesRefusedForTest(bool refused, int cause = ENOSPC);
// The bytes of history rows kept in memory while stores refuse them; 0 restores the default.
void SetHistoryKeptBoundForTest(size_t bytes);
// Whether a store checks the whole file at its first open in the process (benchmarks time the
// first uses with and without it); true restores the default.
void SetHistoryCheckedForTest(bool checked);

// The receive folder of files accepted without asking: users/image/recv of the program folder
// (interfaces/wirelink/image_folders.h), in code page 936.
std::string ReceiveFolder();

// True when text[i] starts a double-byte code page 936 character: a lead byte followed by a
// byte that can follow it. A lead byte before '/', ':' or a control byte is a stray byte and
// must not hide that byte from a scan for separators.
bool StartsPair(const std::string& text, size_t i);

// Reduces a file name from a peer to one safe base name (code page 936): no folders, no
// separators, no leading dots, no control characters, at most 240 bytes as the file system
// stores it (UTF-8), cut between characters keeping the extension; `fallback` when nothing
// usable is left.
std::string SafeBaseName(const std::string& peerName, const std::string& fallback);

// Sends a command text to a peer as a chat text; the session's CMD_TextUp unless a test
// replaced it. False when it could not be sent.
using CommandTextSender = std::function<bool(int peerId, const std::string& text)>;
bool SendCommandText(int peerId, const std::string& text);
void SetCommandTextSenderForTest(CommandTextSender sender);

}  // namespace wirelink::detail
