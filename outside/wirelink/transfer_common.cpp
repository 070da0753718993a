#include <algorithm>
#include <atomic>
#include <mutex>

#include "interfaces/wirelink/image_folders.h"
#include "interfaces/wirelink/wirelink.h"
#include "outside/wirelink/session.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace wirelink::detail {
namespace {

std::mutex g_lock;
std::string g_userDirOverride;
CommandTextSender g_commandSender;
std::atomic<int> g_relaySlowLimitMs{0};

// What the file system stores of a name is UTF-8, at most 255 bytes; the rest leaves room for a
// "(n)" that tells apart names already taken.
constexpr size_t kMaxNativeName = 240;

}  // namespace

bool StartsPair(const std::string& text, size_t i) {
    if (i >= text.size() || !platform::IsGbkLeadByte(static_cast<unsigned char>(text[i])) || i + 1 >= text.size())
        return false;
    return platform::IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]));
}

std::string TransferUserDir() {
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_userDirOverride.empty()) return g_userDirOverride;
    }
    // The session names it natively; the transfer side works in code page 936, as the suite does.
    std::string native = UserDataDir();
    return native.empty() ? std::string() : platform::FromNativePath(native);
}

void SetTransferUserDirForTest(const std::string& folder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_userDirOverride = folder;
}

std::string ReceiveFolder() {
    // The chat's own receive folder, where it and the buddy list's history look for what arrived.
    std::string program = platform::FromNativePath(platform::ProgramFolder());
    while (!program.empty() && program.back() == '/') program.pop_back();
    return program.empty() ? std::string() : ImageRecvFolder(program);
}

std::string SafeBaseName(const std::string& peerName, const std::string& fallback) {
    // The last part after either separator, found by characters so that the trail byte of a
    // double-byte character is never taken for '\'.
    size_t start = 0;
    for (size_t i = 0; i < peerName.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(peerName[i]);
        if (StartsPair(peerName, i)) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\' || c == ':') start = i + 1;
    }
    std::string name;
    for (size_t i = start; i < peerName.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(peerName[i]);
        if (platform::IsGb18030FourByte(peerName, i)) {
            name.append(peerName, i, 4);
            i += 3;
            continue;
        }
        if (StartsPair(peerName, i)) {
            name += peerName[i];
            name += peerName[++i];
            continue;
        }
        if (c < 0x20 || c == 0x7F || platform::IsGbkLeadByte(c)) continue;  // stray lead bytes go too
        name += static_cast<char>(c);
    }
    size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    name = platform::FitFileName(name, kMaxNativeName);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (!name.empty()) return name;
    if (&fallback != &peerName && !fallback.empty()) return SafeBaseName(fallback, "file");
    return "file";
}

FinishJudge::FinishJudge(long long size, long long limitMs, long long startMs)
    : size_(size), limit_(limitMs), start_(startMs) {
    samples_.push_back({startMs, 0});
}

long long FinishJudge::GotAt(long long at) const {
    long long got = 0;
    for (const Sample& s : samples_) {
        if (s.at > at) break;
        got = s.got;
    }
    return got;
}

bool FinishJudge::TooSlow(long long nowMs, long long got) {
    if (limit_ <= 0 || got >= size_) return false;
    const long long longWindow = std::max<long long>(limit_ / 6, 1);
    const long long shortWindow = std::max<long long>(limit_ / 24, 1);
    if (got > 0 && firstByteAt_ < 0) firstByteAt_ = nowMs;
    // A few samples per short window are enough: a later look within one step joins the last
    // sample, which then counts its bytes a little early (the rate only reads lower).
    const long long step = std::max<long long>(shortWindow / 8, 1);
    if (samples_.size() > 1 && nowMs - samples_.back().at < step) samples_.back().got = got;
    else samples_.push_back({nowMs, got});
    while (samples_.size() >= 2 && samples_[1].at <= nowMs - longWindow) samples_.erase(samples_.begin());
    if (nowMs - start_ < longWindow || firstByteAt_ < 0) return false;
    // The bytes and time of a window ending now, from its first byte at the earliest.
    const auto window = [&](long long length, long long* moved, long long* span) {
        const long long from = std::max(nowMs - length, firstByteAt_);
        *span = nowMs - from;
        *moved = got - GotAt(from);
    };
    long long movedLong = 0, spanLong = 0, movedShort = 0, spanShort = 0;
    window(longWindow, &movedLong, &spanLong);
    if (spanLong < shortWindow) return false;  // too short a run of bytes to tell a rate
    window(shortWindow, &movedShort, &spanShort);
    // rest * span / moved is the time the rest takes at a window's rate: late at both rates.
    const long long rest = size_ - got;
    const bool lateLong = movedLong <= 0 || rest * spanLong > limit_ * movedLong;
    const bool lateShort = movedShort <= 0 || rest * spanShort > limit_ * movedShort;
    return lateLong && lateShort;
}

void SetRelaySlowLimitForTest(int ms) { g_relaySlowLimitMs = ms; }

int RelaySlowLimitMs() {
    const int ms = g_relaySlowLimitMs;
    return ms > 0 ? ms : kSlowLimitMs;
}

bool SendCommandText(int peerId, const std::string& text) {
    CommandTextSender sender;
    {
        std::lock_guard<std::mutex> g(g_lock);
        sender = g_commandSender;
    }
    if (sender) return sender(peerId, text);
    return CMD_TextUp(peerId, text.c_str()) != 0;
}

void SetCommandTextSenderForTest(CommandTextSender sender) {
    std::lock_guard<std::mutex> g(g_lock);
    g_commandSender = std::move(sender);
}

}  // namespace wirelink::detail
