// Internals the transfer side shares between its files and with its tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wirelink::detail {

// What an offer may announce, on either path (direct or relayed).
constexpr long long kMaxTransferBuffer = 16LL << 20;
constexpr long long kMaxTransferOrigLen = 64LL << 20;
constexpr long long kMaxTransferFile = 64LL << 20;  // the suite's own limit for a sent file

// The pace a message, picture or object file must keep (nothing shows the user its progress),
// on either path (direct or relayed), judged by its receiver, who then ends it on both sides as
// a dead link does. Each rule is one bound:
// - a stall: no byte for `stallMs` fails it (a pause shorter than that costs nothing);
// - a trickle: fewer than `floorBytes` in the last `windowMs` fails it (1 KB a second), judged
//   once the stream has run that long;
// - a total bound: a stream still running `totalMs` after it began fails, however it moves.
// Nothing else fails on pace. Ordinary files show their progress and speed, and go on.
// Chosen so that a 1 MB picture on a steady link of 8 KB/s (131 s, 262 s through the relay on a
// link both halves share) arrives with pauses shorter than the stall anywhere in it, that a
// trickle of 1 kbit/s fails 30 s in, and that no peer holds one longer than five minutes.
struct PaceBounds {
    long long stallMs = 20000;
    long long floorBytes = 30 * 1024;
    long long windowMs = 30000;
    long long totalMs = 300000;
};

// Judges one stream by PaceBounds, from its bytes at each look (a read, a tick of a timer).
class FinishJudge {
public:
    enum class Verdict { kGoing, kStalled, kTrickling, kTooLong };
    // `size` bytes are to come; `startMs` on the caller's clock (milliseconds, never going
    // back) is when the stream began. Without bounds (an ordinary file) it never fails.
    FinishJudge(long long size, std::optional<PaceBounds> bounds, long long startMs);
    // `got` bytes have come by `nowMs`.
    Verdict Judge(long long nowMs, long long got);
    bool TooSlow(long long nowMs, long long got) { return Judge(nowMs, got) != Verdict::kGoing; }
    bool Bounded() const { return bounds_.has_value(); }

private:
    struct Sample {
        long long at, got;
    };
    long long size_;
    std::optional<PaceBounds> bounds_;
    long long start_;
    long long lastGot_ = 0, lastByteAt_;
    std::deque<Sample> samples_;  // oldest first; the first at or before the window's start
};

// The relay's bounds (tests make them short); reset restores PaceBounds().
void SetRelayPaceForTest(const PaceBounds& bounds);
void ResetRelayPaceForTest();
PaceBounds RelayPace();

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
