#include "outside/services/im_sign_in_guard.h"

#include <algorithm>
#include <chrono>

#include "platform/base/clock.h"

namespace services {

namespace {

// Tables grow with the guessers' accounts and addresses; past this many, the entries that no
// longer hold anyone back go.
constexpr size_t kMaxEntries = 10000;
// How often a waiting check looks whether its connection is still there.
constexpr auto kAbandonPoll = std::chrono::milliseconds(20);

// Milliseconds from `last` to `now`. Each caller reads the clock before it takes the lock, so
// another attempt may have noted a later time meanwhile: that is no time at all, not an
// unsigned wrap to ages ago (which let an attempt pass as outside the wait, then be refused).
uint64_t Since(uint64_t last, uint64_t now) { return now > last ? now - last : 0; }

}  // namespace

void SignInGuard::SetPolicy(const SignInPolicy& policy) {
    std::lock_guard<std::mutex> lock(lock_);
    policy_ = policy;
    freed_.notify_all();
}

SignInPolicy SignInGuard::Policy() const {
    std::lock_guard<std::mutex> lock(lock_);
    return policy_;
}

int SignInGuard::WaitLeft(const Failures& f, int free, uint64_t now) const {
    if (f.count < free || Since(f.lastMs, now) >= static_cast<uint64_t>(policy_.forgetMs)) return 0;
    const int doublings = std::min(f.count - free, 30);
    const uint64_t delay =
        std::min<uint64_t>(static_cast<uint64_t>(policy_.firstDelayMs) << doublings, policy_.maxDelayMs);
    const uint64_t due = f.lastMs + delay;
    return due > now ? static_cast<int>(due - now) : 0;
}

int SignInGuard::RetryAfterLocked(int userId, uint32_t address, uint64_t now) const {
    int wait = 0;
    const auto account = userId != 0 ? accounts_.find(userId) : accounts_.end();
    const bool accountFailed = account != accounts_.end() && account->second.count > 0 &&
                               Since(account->second.lastMs, now) < static_cast<uint64_t>(policy_.forgetMs);
    // An address's wait holds back unknown accounts only. Every local client has the address
    // 127.0.0.1: a wait on its accounts would let one guesser shut out every sign-in, the owner
    // of the account guessed at included; an account's guessers meet its own wait.
    if (auto it = addresses_.find(address); it != addresses_.end() && userId == 0)
        wait = WaitLeft(it->second, policy_.addressFreeFailures, now);
    if (accountFailed) wait = std::max(wait, WaitLeft(account->second, policy_.accountFreeFailures, now));
    return wait;
}

int SignInGuard::RetryAfterMs(int userId, uint32_t address) {
    const uint64_t now = platform::NowMs();
    std::lock_guard<std::mutex> lock(lock_);
    return RetryAfterLocked(userId, address, now);
}

int SignInGuard::Begin(int userId, uint32_t address, bool inTurn) {
    const uint64_t now = platform::NowMs();
    std::lock_guard<std::mutex> lock(lock_);
    if (const int wait = RetryAfterLocked(userId, address, now); wait > 0 && !(inTurn && userId != 0)) return wait;
    Note(addresses_, address, now);
    if (userId != 0) Note(accounts_, userId, now);
    return 0;
}

void SignInGuard::Note(std::map<int64_t, Failures>& table, int64_t key, uint64_t now) {
    if (table.size() >= kMaxEntries && !table.count(key)) {
        const int free = &table == &accounts_ ? policy_.accountFreeFailures : policy_.addressFreeFailures;
        std::erase_if(table, [&](const auto& entry) { return WaitLeft(entry.second, free, now) == 0; });
        if (table.size() >= kMaxEntries) table.erase(table.begin());
    }
    Failures& f = table[key];
    if (Since(f.lastMs, now) >= static_cast<uint64_t>(policy_.forgetMs)) f.count = 0;
    ++f.count;
    f.lastMs = std::max(f.lastMs, now);
}

void SignInGuard::Succeeded(int userId, uint32_t address) {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = accounts_.find(userId); it != accounts_.end() && --it->second.count <= 0) accounts_.erase(it);
    if (auto it = addresses_.find(address); it != addresses_.end() && --it->second.count <= 0) addresses_.erase(it);
}

void SignInGuard::Hold(int ms, const std::function<bool()>& abandon) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(lock_);
    while (!abandon() && std::chrono::steady_clock::now() < end)
        freed_.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + kAbandonPoll));
}

int SignInGuard::ChecksStarted() const {
    std::lock_guard<std::mutex> lock(lock_);
    return started_;
}

void SignInGuard::SetCheckHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(lock_);
    hook_ = std::move(hook);
}

SignInGuard::Check::Check(SignInGuard& guard, int userId, const std::function<bool()>& abandon)
    : guard_(guard), userId_(userId) {
    std::function<void()> hook;
    {
        std::unique_lock<std::mutex> lock(guard_.lock_);
        const uint64_t ticket = ++guard_.nextTicket_;
        guard_.checkWaiters_.emplace_back(ticket, userId_);
        const auto leave = [&] {
            std::erase_if(guard_.checkWaiters_, [&](const auto& w) { return w.first == ticket; });
        };
        for (;;) {
            if (abandon()) {
                leave();
                // The places it was ahead for may go to those behind it.
                guard_.freed_.notify_all();
                return;
            }
            if (guard_.MayCheckLocked(ticket)) break;
            guard_.freed_.wait_for(lock, kAbandonPoll);
        }
        leave();
        if (userId_ != 0) guard_.checking_.insert(userId_);
        ++guard_.running_;
        ++guard_.started_;
        held_ = true;
        hook = guard_.hook_;
    }
    if (hook) hook();
}

bool SignInGuard::MayCheckLocked(uint64_t ticket) const {
    int free = std::max(1, policy_.maxChecks) - running_;
    // First asked, first checked, among those whose account has no check running (nor one
    // asked before theirs that goes first).
    std::set<int> ahead;
    for (const auto& [waiter, user] : checkWaiters_) {
        const bool may = user == 0 || (!checking_.count(user) && !ahead.count(user));
        if (waiter == ticket) return may && free > 0;
        if (!may) continue;
        if (--free <= 0) return false;
        if (user != 0) ahead.insert(user);
    }
    return false;
}

SignInGuard::Check::~Check() {
    if (!held_) return;
    std::lock_guard<std::mutex> lock(guard_.lock_);
    --guard_.running_;
    guard_.checking_.erase(userId_);
    // Every waiter looks: the first in line may be of the account whose check is still running.
    guard_.freed_.notify_all();
}

uint64_t SignInGuard::JoinLineLocked(int userId, uint32_t address, uint64_t key) {
    if (const auto it = inLines_.find(address); it != inLines_.end() && it->second >= std::max(1, policy_.maxInLinesPerAddress))
        return 0;
    const auto line = turns_.try_emplace(userId).first;
    std::deque<Attempt>& order = line->second.order;
    // The addresses in turn: one round past its address's latest attempt in line, or past the
    // round being checked; it goes behind every attempt of its round or an earlier one.
    uint64_t round = order.empty() ? line->second.round : std::max(line->second.round, order.front().round);
    for (const Attempt& e : order)
        if (e.address == address) round = std::max(round, e.round);
    ++round;
    const uint64_t ticket = ++nextTicket_;
    const auto at = order.empty() ? order.end()
                                  : std::find_if(std::next(order.begin()), order.end(),
                                                 [&](const Attempt& e) { return e.round > round; });
    order.insert(at, Attempt{ticket, address, round, key});
    ++inLines_[address];
    if (order.size() > static_cast<size_t>(std::max(1, policy_.maxInLine))) {
        // A full line: the attempt it would check last gives way, the newcomer itself when
        // that is it; never one checked sooner, so the owner is not the one who goes while
        // another address holds more in her line than hers.
        const auto last = std::prev(order.end());
        const bool itself = last->ticket == ticket;
        LeaveLineLocked(line, last, !itself);
        freed_.notify_all();
        if (itself) return 0;
    }
    return ticket;
}

void SignInGuard::LeaveLineLocked(Lines::iterator line, std::deque<Attempt>::iterator entry, bool gives) {
    if (const auto it = inLines_.find(entry->address); it != inLines_.end() && --it->second <= 0) inLines_.erase(it);
    if (gives) gaveWay_.insert(entry->ticket);
    line->second.order.erase(entry);
    if (line->second.order.empty()) turns_.erase(line);
}

uint64_t SignInGuard::GiveWay(bool ofAddress, uint32_t address) {
    std::lock_guard<std::mutex> lock(lock_);
    // The longest line (the one being checked not counted), or the one holding the most
    // attempts of the address.
    auto from = turns_.end();
    size_t most = 0;
    for (auto it = turns_.begin(); it != turns_.end(); ++it) {
        const std::deque<Attempt>& order = it->second.order;
        const size_t waiting =
            ofAddress ? static_cast<size_t>(std::count_if(std::next(order.begin()), order.end(),
                                                          [&](const Attempt& e) { return e.address == address; }))
                      : order.size() - 1;
        if (waiting > most) {
            most = waiting;
            from = it;
        }
    }
    if (from == turns_.end()) return 0;
    auto last = std::prev(from->second.order.end());
    while (ofAddress && last->address != address) --last;
    const uint64_t key = last->key;
    LeaveLineLocked(from, last, true);
    freed_.notify_all();
    return key;
}

int SignInGuard::InLine(int userId) const {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = turns_.find(userId);
    return it == turns_.end() ? 0 : static_cast<int>(it->second.order.size());
}

SignInGuard::Turn::Turn(SignInGuard& guard, int userId, uint32_t address, const std::function<bool()>& abandon,
                        uint64_t key)
    : guard_(guard), userId_(userId) {
    std::unique_lock<std::mutex> lock(guard_.lock_);
    // In turn, not as woken: with many guesses waiting at once, whoever is woken first must not
    // take the turn again and again while the owner's attempt waits. Each holder keeps the turn
    // for its check only, so the line moves at the speed of the checks; it has no deadline, as
    // its length is bounded and a slow machine must not turn a place in line into a refusal.
    const uint64_t ticket = guard_.JoinLineLocked(userId_, address, key);
    if (ticket == 0) return;
    for (;;) {
        if (guard_.gaveWay_.erase(ticket)) return;
        const auto line = guard_.turns_.find(userId_);
        if (line->second.order.front().ticket == ticket) {
            line->second.round = line->second.order.front().round;
            break;
        }
        if (abandon()) {
            guard_.LeaveLineLocked(line, std::find_if(line->second.order.begin(), line->second.order.end(),
                                                      [&](const Attempt& e) { return e.ticket == ticket; }));
            guard_.freed_.notify_all();
            return;
        }
        guard_.freed_.wait_for(lock, kAbandonPoll);
    }
    held_ = true;
}

SignInGuard::Turn::~Turn() {
    std::lock_guard<std::mutex> lock(guard_.lock_);
    ReleaseLocked();
}

void SignInGuard::Turn::ReleaseLocked() {
    if (!held_) return;
    held_ = false;
    if (const auto line = guard_.turns_.find(userId_); line != guard_.turns_.end())
        guard_.LeaveLineLocked(line, line->second.order.begin());
    guard_.freed_.notify_all();
}

void SignInGuard::Turn::Pause(const std::function<bool()>& abandon) {
    int ms = 0;
    {
        std::lock_guard<std::mutex> lock(guard_.lock_);
        const auto it = guard_.accounts_.find(userId_);
        if (it != guard_.accounts_.end())
            ms = std::min(guard_.policy_.holdMs,
                          guard_.WaitLeft(it->second, guard_.policy_.accountFreeFailures, platform::NowMs()));
        // The pause is the guesser's own: the next attempt in line is checked meanwhile.
        ReleaseLocked();
    }
    if (ms > 0) guard_.Hold(ms, abandon);
}

}  // namespace services
