// What stands between password guessers and the IM server's processor: failed sign-ins per
// account and per peer address earn growing waits, and only a few password checks run at once,
// one per account, in the order they were asked for; a check whose connection has gone is never
// started. Every local client shares the loopback address, so a stranger's guesses must not keep
// an account's owner out:
// - an address's wait holds back unknown accounts only (an attempt inside it is held a while,
//   then checked when the wait has passed or else refused without a check);
// - inside an account's wait its attempts are checked one at a time (the account's turn); the
//   right password gets in, a wrong one is refused after a pause that holds the guesser's own
//   connection, not the turn, so the owner's attempt is checked behind the attempts ahead of it,
//   not behind their pauses;
// - an account's line takes its addresses in turn: an attempt is checked after at most one
//   attempt of each other address for each attempt of its own address ahead of it, so a crowd
//   from other addresses delays the owner by a round of checks, not by the line;
// - whoever gives way in a line is the attempt it would check last: when the line is full, and
//   when the server needs a place for a newcomer (GiveWay: the longest line's last), so a crowd
//   at any set of accounts never keeps a newcomer out, and an owner whose address holds fewer
//   attempts in her line than another address is never the one that goes;
// - a wait for the turn has no deadline: the line is bounded and moves at the checks' speed, and
//   a deadline answered the owner "try later" unchecked whenever the machine was slow;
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
    int maxInLine = 128;            // attempts in one account's line (the one checked included);
                                    // past it the attempt the line would check last gives way
    int maxInLinesPerAddress = 128; // attempts from one address in every line together: no fewer
                                    // than an address's connections not signed in and those
                                    // pausing (`ImLimits`, 64 each)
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

    // An account's turn inside its wait: one attempt at a time is checked, the addresses in
    // turn and each address's attempts in the order they came. Waiting for it ends without it
    // once `abandon` is true; at once when the address has no place for it; and when it is the
    // attempt its line would check last and gives way (the line full, or GiveWay). `key` names
    // the attempt to GiveWay's caller (the IM server: its connection).
    class Turn {
    public:
        Turn(SignInGuard& guard, int userId, uint32_t address, const std::function<bool()>& abandon,
             uint64_t key = 0);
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
        // one account signing in without end leaves the other places to everyone else. Places
        // go in the order asked for, among those whose account has none running: an account
        // without a line waits behind the lines' heads that asked before it, not behind luck.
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

    // A place is wanted for a newcomer: the longest line (of those holding attempts of
    // `address` when `ofAddress`) gives up the attempt it would check last (of `address`), which
    // then ends without its turn. Its key, or 0 when no line has an attempt to give (the one
    // being checked never gives way).
    uint64_t GiveWay(bool ofAddress, uint32_t address);

    // Test controls: attempts in `userId`'s line (the one holding the turn included).
    int InLine(int userId) const;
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
    struct Attempt {
        uint64_t ticket;
        uint32_t address;
        uint64_t round;  // the line's round it is checked in: one past its address's latest
        uint64_t key;
    };
    struct Line {
        std::deque<Attempt> order;  // by round, then as they came; the first holds the turn
        uint64_t round = 0;         // the round of the attempt checked last
    };
    using Lines = std::map<int, Line>;
    // A place in the account's line, or 0 when there is none for `address` (or it gave way at
    // once, as the attempt the full line would check last).
    uint64_t JoinLineLocked(int userId, uint32_t address, uint64_t key);
    // Whether the check asked for with `ticket` may start now.
    bool MayCheckLocked(uint64_t ticket) const;
    // Takes the attempt out of its line (and the ticket among those that gave way when `gives`).
    void LeaveLineLocked(Lines::iterator line, std::deque<Attempt>::iterator entry, bool gives = false);

    mutable std::mutex lock_;
    std::condition_variable freed_;
    SignInPolicy policy_;
    std::map<int64_t, Failures> accounts_;
    std::map<int64_t, Failures> addresses_;
    int running_ = 0;
    std::set<int> checking_;  // accounts with a check running
    std::deque<std::pair<uint64_t, int>> checkWaiters_;  // tickets and accounts, as they asked
    Lines turns_;                      // by account
    std::map<uint32_t, int> inLines_;  // by address: its attempts in every line
    std::set<uint64_t> gaveWay_;       // attempts that gave way, until they see it
    uint64_t nextTicket_ = 0;
    int started_ = 0;
    std::function<void()> hook_;
};

}  // namespace services
