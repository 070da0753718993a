// What stands between password guessers and the IM server's processor: failed sign-ins per
// account and per peer address earn growing waits, and only a few password checks run at once,
// one per account; a check whose connection has gone is never started. Every local client
// shares the loopback address, so a stranger's guesses must not keep an account's owner out:
// - an address's wait holds back unknown accounts only (an attempt inside it is held a while,
//   then checked when the wait has passed or else refused without a check);
// - inside an account's wait its attempts are checked one at a time, in the order they came
//   (the account's turn); the right password gets in, a wrong one is refused after a pause that
//   holds the guesser's own connection, not the turn, so the owner's attempt is checked behind
//   the attempts ahead of it, not behind their pauses;
// - an account's line is bounded: an attempt waiting there holds a place of the server, and a
//   crowd at one account must leave half the places to everyone else; the line takes its
//   addresses in turn, and an address with fewer attempts in a full line takes the place of the
//   newest attempt of the address with the most, so a crowd from other addresses leaves the
//   owner a place near the front;
// - an address's attempts in lines are bounded by no fewer than the connections it may hold, so
//   an attempt the server took in is never refused for want of a place in its line: a crowd from
//   the owner's own address (every local client's) cannot be told from the owner, and a smaller
//   bound answered the owner "try later" unchecked whenever the crowd had filled it;
// - a success undoes only its own attempt's count: the failures may be a stranger's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace services {

struct SignInPolicy {
    int accountFreeFailures = 5;   // failures of one account before it must wait
    int addressFreeFailures = 20;  // failures from one peer address before it must wait
    int firstDelayMs = 1000;       // the first wait; each further failure doubles it
    int maxDelayMs = 60000;
    int forgetMs = 15 * 60 * 1000;  // failures this old no longer count
    int maxChecks = 2;              // password checks running at once
    int holdMs = 2000;              // longest an attempt inside a wait is held before its answer;
                                    // also the longest pause of a wrong guess inside a wait
    int maxInLine = 128;            // attempts in one account's line (the one checked included)
    int maxInLinesPerAddress = 128; // attempts from one address in every line together: no fewer
                                    // than an address's connections not signed in and those
                                    // pausing (`ImLimits`, 64 each)
    int turnWaitMs = 30000;         // longest wait for the account's turn (behind the checks ahead)
};

class SignInGuard {
public:
    void SetPolicy(const SignInPolicy& policy);
    SignInPolicy Policy() const;

    // 0 when an attempt on `userId` (0: no such account) from `address` may go on now, else the
    // milliseconds it must wait. Times are the platform clock's.
    int RetryAfterMs(int userId, uint32_t address);
    // Starts an attempt when it may go on (returns 0), counting it as failed until it succeeds,
    // so that attempts held for the same wait do not all go on together; else the wait left.
    // An attempt that holds its account's turn goes on inside the wait.
    int Begin(int userId, uint32_t address, bool inTurn = false);
    // The attempt begun succeeded: its own count is taken back from the account and the address
    // (their earlier failures stay: they may be a stranger's, or a guesser's who signs in to an
    // account of its own between guesses).
    void Succeeded(int userId, uint32_t address);

    // An account's turn inside its wait: one attempt at a time is checked, first come first
    // served, the addresses in turn. Waiting for it ends without it after `turnWaitMs`, or
    // once `abandon` is true; at once when the line or the address has no place for it, or when
    // a later attempt from an address with fewer in the full line takes its place.
    class Turn {
    public:
        Turn(SignInGuard& guard, int userId, uint32_t address, const std::function<bool()>& abandon);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        bool Held() const { return held_; }
        // After a wrong password: gives the turn to the next in line, then waits out the
        // account's wait, at most `holdMs`.
        void Pause(const std::function<bool()>& abandon);

    private:
        void ReleaseLocked();
        SignInGuard& guard_;
        int userId_;
        bool held_ = false;
    };

    // Waits `ms` of real time, less once `abandon` is true.
    void Hold(int ms, const std::function<bool()>& abandon);

    // Holds one of the password-check places for its life. Waiting for one ends early, without
    // the place, once `abandon` is true (the connection has closed, the server stops).
    class Check {
    public:
        // `userId` 0 for an attempt without an account; an account has one check at a time, so
        // one account signing in without end leaves the other places to everyone else.
        Check(SignInGuard& guard, int userId, const std::function<bool()>& abandon);
        ~Check();
        Check(const Check&) = delete;
        Check& operator=(const Check&) = delete;
        bool Held() const { return held_; }

    private:
        SignInGuard& guard_;
        int userId_;
        bool held_ = false;
    };

    // Test controls: password checks started since the start; a hook run inside each check's
    // place before the hash is computed (a test holds the place with it).
    int ChecksStarted() const;
    void SetCheckHook(std::function<void()> hook);

private:
    struct Failures {
        int count = 0;
        uint64_t lastMs = 0;
    };
    // Milliseconds left to wait after `f`, given `free` failures without a wait.
    int WaitLeft(const Failures& f, int free, uint64_t now) const;
    int RetryAfterLocked(int userId, uint32_t address, uint64_t now) const;
    void Note(std::map<int64_t, Failures>& table, int64_t key, uint64_t now);
    struct InLine {
        uint64_t ticket;
        uint32_t address;
        int round;  // attempts of its address in the line when it came
    };
    // A place at the end of the account's line, or 0 when there is none for `address`.
    uint64_t JoinLineLocked(int userId, uint32_t address);
    void LeaveLineLocked(std::map<int, std::deque<InLine>>::iterator line, std::deque<InLine>::iterator entry);

    mutable std::mutex lock_;
    std::condition_variable freed_;
    SignInPolicy policy_;
    std::map<int64_t, Failures> accounts_;
    std::map<int64_t, Failures> addresses_;
    int running_ = 0;
    std::set<int> checking_;  // accounts with a check running
    std::map<int, std::deque<InLine>> turns_;  // by account: the attempts in line, the first holds the turn
    std::map<uint32_t, int> inLines_;          // by address: its attempts in every line
    std::set<uint64_t> bumped_;                // attempts whose place a later one took, until they see it
    uint64_t nextTicket_ = 0;
    int started_ = 0;
    std::function<void()> hook_;
};

}  // namespace services
