// What stands between password guessers and the IM server's processor: failed sign-ins per
// account and per peer address earn growing waits (an attempt inside one is held a while, then
// checked when the wait has passed or else refused without a check), and only a few password
// checks run at once; a check whose connection has gone is never started. An address's wait
// holds back unknown accounts and accounts that failed lately, not an account without failures
// of its own (one check each), since every local client shares the loopback address.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace services {

struct SignInPolicy {
    int accountFreeFailures = 5;   // failures of one account before it must wait
    int addressFreeFailures = 20;  // failures from one peer address before it must wait
    int firstDelayMs = 1000;       // the first wait; each further failure doubles it
    int maxDelayMs = 60000;
    int forgetMs = 15 * 60 * 1000;  // failures this old no longer count
    int maxChecks = 2;              // password checks running at once
    int holdMs = 2000;              // longest an attempt inside a wait is held before its answer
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
    int Begin(int userId, uint32_t address);
    // The attempt begun succeeded: the account's failures are forgotten and the address's count
    // goes back to what it was (a guesser would sign in to an account of its own between
    // guesses: the address's earlier failures stay).
    void Succeeded(int userId, uint32_t address);

    // Waits `ms` of real time, less once `abandon` is true.
    void Hold(int ms, const std::function<bool()>& abandon);

    // Holds one of the password-check places for its life. Waiting for one ends early, without
    // the place, once `abandon` is true (the connection has closed, the server stops).
    class Check {
    public:
        Check(SignInGuard& guard, const std::function<bool()>& abandon);
        ~Check();
        Check(const Check&) = delete;
        Check& operator=(const Check&) = delete;
        bool Held() const { return held_; }

    private:
        SignInGuard& guard_;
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

    mutable std::mutex lock_;
    std::condition_variable freed_;
    SignInPolicy policy_;
    std::map<int64_t, Failures> accounts_;
    std::map<int64_t, Failures> addresses_;
    int running_ = 0;
    int started_ = 0;
    std::function<void()> hook_;
};

}  // namespace services
