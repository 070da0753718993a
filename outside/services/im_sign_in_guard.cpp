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
        for (;;) {
            if (abandon()) return;
            if (guard_.running_ < std::max(1, guard_.policy_.maxChecks) &&
                (userId_ == 0 || !guard_.checking_.count(userId_)))
                break;
            guard_.freed_.wait_for(lock, kAbandonPoll);
        }
        if (userId_ != 0) guard_.checking_.insert(userId_);
        ++guard_.running_;
        ++guard_.started_;
        held_ = true;
        hook = guard_.hook_;
    }
    if (hook) hook();
}

SignInGuard::Check::~Check() {
    if (!held_) return;
    std::lock_guard<std::mutex> lock(guard_.lock_);
    --guard_.running_;
    guard_.checking_.erase(userId_);
    // Every waiter looks: the first in line may be of the account whose check is still running.
    guard_.freed_.notify_all();
}

uint64_t SignInGuard::JoinLineLocked(int userId, uint32_t address) {
    if (const auto it = inLines_.find(address); it != inLines_.end() && it->second >= std::max(1, policy_.maxInLinesPerAddress))
        return 0;
    auto line = turns_.try_emplace(userId).first;
    std::deque<InLine>& waiting = line->second;
    if (waiting.size() >= static_cast<size_t>(std::max(1, policy_.maxInLine))) {
        // The one checked keeps its turn; of the others, the address holding the most gives up
        // its newest place to an address holding fewer.
        std::map<uint32_t, int> held;
        for (auto e = std::next(waiting.begin()); e != waiting.end(); ++e) ++held[e->address];
        const auto busiest = std::max_element(held.begin(), held.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
        if (busiest == held.end() || held[address] >= busiest->second) return 0;
        auto newest = std::prev(waiting.end());
        while (newest->address != busiest->first) --newest;
        bumped_.insert(newest->ticket);
        LeaveLineLocked(line, newest);
        freed_.notify_all();
    }
    const uint64_t ticket = ++nextTicket_;
    line = turns_.try_emplace(userId).first;
    // The addresses in turn: an attempt goes behind those with as few of their address ahead of
    // them, so a crowd from other addresses delays the owner by a few checks, not by the line.
    std::deque<InLine>& order = line->second;
    const int round = static_cast<int>(
        std::count_if(order.begin(), order.end(), [&](const InLine& e) { return e.address == address; }));
    const auto at = order.empty() ? order.end()
                                  : std::find_if(std::next(order.begin()), order.end(),
                                                 [&](const InLine& e) { return e.round > round; });
    order.insert(at, InLine{ticket, address, round});
    ++inLines_[address];
    return ticket;
}

void SignInGuard::LeaveLineLocked(std::map<int, std::deque<InLine>>::iterator line,
                                  std::deque<InLine>::iterator entry) {
    if (const auto it = inLines_.find(entry->address); it != inLines_.end() && --it->second <= 0) inLines_.erase(it);
    line->second.erase(entry);
    if (line->second.empty()) turns_.erase(line);
}

SignInGuard::Turn::Turn(SignInGuard& guard, int userId, uint32_t address, const std::function<bool()>& abandon)
    : guard_(guard), userId_(userId) {
    std::unique_lock<std::mutex> lock(guard_.lock_);
    // First come, first checked: with many guesses waiting at once, whoever is woken first must
    // not take the turn again and again while the owner's attempt runs out of time. Each holder
    // keeps the turn for its check only, so the line moves at the speed of the checks.
    const uint64_t ticket = guard_.JoinLineLocked(userId_, address);
    if (ticket == 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_.policy_.turnWaitMs);
    for (;;) {
        if (guard_.bumped_.erase(ticket)) return;
        const auto line = guard_.turns_.find(userId_);
        if (line->second.front().ticket == ticket) break;
        const auto now = std::chrono::steady_clock::now();
        if (abandon() || now >= end) {
            guard_.LeaveLineLocked(line, std::find_if(line->second.begin(), line->second.end(),
                                                      [&](const InLine& e) { return e.ticket == ticket; }));
            guard_.freed_.notify_all();
            return;
        }
        guard_.freed_.wait_until(lock, std::min(end, now + kAbandonPoll));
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
        guard_.LeaveLineLocked(line, line->second.begin());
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
