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
PaceBounds g_relayPace;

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

FinishJudge::FinishJudge(long long size, std::optional<PaceBounds> bounds, long long startMs)
    : size_(size), bounds_(bounds), start_(startMs), lastByteAt_(startMs) {
    samples_.push_back({startMs, 0});
}

FinishJudge::Verdict FinishJudge::Judge(long long nowMs, long long got) {
    if (!bounds_ || got >= size_) return Verdict::kGoing;
    const PaceBounds& b = *bounds_;
    // A stall is judged before the bytes that end it count: one seen only as its bytes came
    // back fails as surely as one seen while it lasted.
    const bool stalled = nowMs - lastByteAt_ >= b.stallMs;
    if (got > lastGot_) {
        lastGot_ = got;
        lastByteAt_ = nowMs;
    }
    // A look a while after the last sample keeps one; the window's start reads the newest
    // sample at or before it, so bytes count for the window a little early, never late.
    const long long step = std::max<long long>(b.windowMs / 64, 1);
    if (nowMs - samples_.back().at >= step) samples_.push_back({nowMs, got});
    const long long windowStart = nowMs - b.windowMs;
    while (samples_.size() >= 2 && samples_[1].at <= windowStart) samples_.pop_front();
    if (nowMs - start_ >= b.totalMs) return Verdict::kTooLong;
    if (stalled) return Verdict::kStalled;
    if (nowMs - start_ >= b.windowMs && samples_.front().at <= windowStart && got - samples_.front().got < b.floorBytes)
        return Verdict::kTrickling;
    return Verdict::kGoing;
}

void SetRelayPaceForTest(const PaceBounds& bounds) {
    std::lock_guard<std::mutex> g(g_lock);
    g_relayPace = bounds;
}

void ResetRelayPaceForTest() {
    std::lock_guard<std::mutex> g(g_lock);
    g_relayPace = PaceBounds();
}

PaceBounds RelayPace() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_relayPace;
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
