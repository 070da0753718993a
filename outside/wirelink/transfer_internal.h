// Internals the transfer side shares between its files and with its tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace wirelink::detail {

// What an offer may announce, on either path (direct or relayed).
constexpr long long kMaxTransferBuffer = 16LL << 20;
constexpr long long kMaxTransferOrigLen = 64LL << 20;
constexpr long long kMaxTransferFile = 64LL << 20;  // the suite's own limit for a sent file

// A message, picture or object file (nothing shows the user its progress) that at its recent
// rate would still take longer than this to bring the rest fails on both sides, on either path,
// as a dead link does: a trickle counted as progress kept it unseen on both sides for minutes,
// and the friend may ask for it again. Ordinary files show their progress and speed, and go on.
constexpr int kSlowLimitMs = 120000;

// Judges one stream the user does not watch from its recent progress (FinishJudge::TooSlow):
// judged only once a sixth of the bound has passed since the stream began and bytes have come
// for at least a twenty-fourth of it, it is too slow when the rest, at the better of its rate
// over the last sixth of the bound and over the last twenty-fourth (each counted from its first
// byte at the earliest), would come later than the bound from now. A stall before the first
// byte or a pause that ends thus costs nothing once the bytes run again, and a stream that at
// its present pace ends within the bound is never failed, however long it took so far: judged
// on the average since the stream began, a few seconds of stall at the start, or a steady link
// a little slower than the bound asks of the whole, failed pictures that would have come.
// A stream with no byte at all is left to the rules of silence.
class FinishJudge {
public:
    // `size` bytes are to come; `startMs` on the caller's clock (milliseconds, never going
    // back) is when the stream began. A limit of 0 or less never judges.
    FinishJudge(long long size, long long limitMs, long long startMs);
    // `got` bytes have come by `nowMs`; true when at its recent rate the rest comes too late.
    bool TooSlow(long long nowMs, long long got);

private:
    struct Sample {
        long long at, got;
    };
    long long GotAt(long long at) const;
    long long size_, limit_, start_;
    long long firstByteAt_ = -1;
    std::vector<Sample> samples_;  // oldest first; one at or before the longer window's start
};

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
