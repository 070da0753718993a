#include "outside/wirelink/tdlv_engine.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "outside/wirelink/partial_receive.h"
#include "outside/wirelink/tdlv_wire.h"
#include "outside/wirelink/text_copy.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/net/posix_io.h"

namespace wirelink::detail {
namespace {

using Clock = std::chrono::steady_clock;

enum State { kOffering, kWaitingUser, kReady, kRunning, kDone, kFailed, kCancelled };

constexpr size_t kMaxId = 127;
constexpr size_t kMaxDate = 127;
constexpr size_t kMaxLiveReceives = 256;
// The suite releases failed buffers but never delivered ones: finished buffers beyond this many
// are forgotten, oldest first.
constexpr size_t kKeepFinishedBuffers = 256;
constexpr size_t kChunk = 64 * 1024;
constexpr int kSpeedIntervalMs = 500;

bool IsBufferKind(int kind) { return kind == TDLV_KIND_BODY || kind == TDLV_KIND_PICTURE; }
bool IsFileKind(int kind) { return kind == TDLV_KIND_OBJECT || kind == TDLV_KIND_FILE; }

bool ParseInt(const std::map<std::string, std::string>& fields, const char* key, long long* out) {
    auto it = fields.find(key);
    if (it == fields.end() || it->second.empty() || it->second.size() > 12) return false;
    char* end = nullptr;
    long long v = std::strtoll(it->second.c_str(), &end, 10);
    if (*end != '\0') return false;
    *out = v;
    return true;
}

std::string Field(const std::map<std::string, std::string>& fields, const char* key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

std::string NewToken() {
    std::random_device random;
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += hex[random() & 15];
    return token;
}

bool IsToken(const std::string& text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

using platform::net::SendAll;
using platform::net::WaitReadable;

// A name in the folder that no file has yet: "a.txt", then "a(1).txt", ...
std::string UniqueTarget(const std::string& folder, const std::string& name) {
    std::string base = folder + "/" + name;
    if (!PathFileExistsA(base.c_str())) return base;
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int i = 1; i < 10000; ++i) {
        std::string candidate = folder + "/" + stem + "(" + std::to_string(i) + ")" + ext;
        if (!PathFileExistsA(candidate.c_str())) return candidate;
    }
    return {};
}

// Ends a stream that did not complete so that nothing more of it moves: what its kernel still
// queues is dropped (the close resets the connection) instead of flowing on after the transfer
// ended, where a send gone to the relay shared the link with its own abandoned copy, and the
// receiver read bytes of a transfer its sender had been told failed.
void AbortStream(int fd) {
    const linger drop{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

struct DirectEngine::Record {
    bool outgoing = false;
    int peer = 0;
    std::string id;
    int kind = 0;
    int first = 0;
    int second = 0;
    int silence = 0;
    std::string date;
    std::string path;  // sender: the local file; receiver: the target, or the safe name while offered
    std::string safeName;
    std::string data;  // buffers
    int origLen = 0;
    long long size = 0;  // bytes on the wire
    int state = kOffering;
    std::string token;  // receiver: the one-time token of the expected connection
    int fd = -1;        // the stream while it runs
    bool writing = false;  // receiver: its stream runs, or what it wrote is not yet named or removed
    Clock::time_point deadline{};
    uint64_t serial = 0;  // order of creation
};

namespace {

void ForgetOldBuffers(std::map<std::string, std::shared_ptr<DirectEngine::Record>>& map) {
    std::vector<std::pair<uint64_t, std::string>> finished;
    for (const auto& [id, rec] : map)
        if (rec->state >= kDone && IsBufferKind(rec->kind)) finished.emplace_back(rec->serial, id);
    if (finished.size() <= kKeepFinishedBuffers) return;
    std::sort(finished.begin(), finished.end());
    for (size_t i = 0; i + kKeepFinishedBuffers < finished.size(); ++i) map.erase(finished[i].second);
}

uint64_t NextSerial() {
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

}  // namespace

DirectEngine::DirectEngine(PeerLink& link, DirectOptions options) : m_link(link), m_options(std::move(options)) {
    // The client starts: what a receive killed with it left is removed before any new one runs.
    RemoveStalePartialReceives();
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_options.listen) StartListener();
    m_dispatcher = std::thread([this] { Dispatch(); });
    m_guard->engine = this;
    m_link.SetHandler([guard = m_guard](int fromId, const std::string& payload) {
        std::lock_guard<std::mutex> g(guard->lock);
        if (guard->engine) guard->engine->OnPeerMessage(fromId, payload);
    });
    m_link.SetUnreachableHandler([guard = m_guard](int peerId) {
        std::lock_guard<std::mutex> g(guard->lock);
        if (guard->engine) guard->engine->OnPeerUnreachable(peerId);
    });
}

DirectEngine::~DirectEngine() {
    m_link.SetHandler({});
    m_link.SetUnreachableHandler({});
    {
        std::lock_guard<std::mutex> g(m_guard->lock);
        m_guard->engine = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopping = true;
        for (auto* map : {&m_sent, &m_received})
            for (auto& [id, rec] : *map)
                if (rec->fd >= 0) AbortStream(rec->fd);
    }
    platform::net::RaiseEvent(m_stopFd);
    m_changed.notify_all();
    if (m_dispatcher.joinable()) m_dispatcher.join();
    // Workers may spawn no more once stopping is set; take the list only now.
    m_workers.JoinAll();
    if (m_listenFd >= 0) ::close(m_listenFd);
    ::close(m_stopFd);
}

// ---- callbacks and the dispatcher -----------------------------------------------------------

void DirectEngine::SetCallback(TDLV_CALLBACK callback, void* user) {
    std::unique_lock<std::mutex> g(m_lock);
    auto it = std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](const auto& c) { return c.second == user; });
    if (it != m_callbacks.end()) {
        m_callbacks.erase(it);
        // Once this returns the old registration is never called again: a call in progress is
        // waited for, unless this is that call.
        if (std::this_thread::get_id() != m_dispatcher.get_id())
            m_changed.wait(g, [&] { return !m_inCall || m_calling != user; });
    }
    if (callback) m_callbacks.emplace_back(callback, user);
}

void DirectEngine::Raise(int code, const std::string& id, int v2, int v3) {
    // Caller holds m_lock.
    m_events.push_back({code, id, v2, v3});
    m_changed.notify_all();
}

void DirectEngine::SendToPeerAsync(int peerId, std::string payload) {
    // Caller holds m_lock. Sent from the dispatcher, never from the session's own thread.
    m_events.push_back({0, std::move(payload), peerId, 0});
    m_changed.notify_all();
}

void DirectEngine::Dispatch() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        // Time-outs of offers and of accepted items whose sender never came.
        Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::seconds(1);
        for (auto* map : {&m_sent, &m_received})
            for (auto& [id, rec] : *map) {
                if (rec->deadline == Clock::time_point{} || rec->state >= kDone) continue;
                if (rec->deadline <= now) {
                    rec->deadline = {};
                    FailLocked(*rec, TDLV_REASON_RELAY);
                } else {
                    next = std::min(next, rec->deadline);
                }
            }
        if (m_events.empty()) {
            m_changed.wait_until(lock, next, [this] { return m_stopping || !m_events.empty(); });
            continue;
        }
        std::vector<Event> events;
        events.swap(m_events);
        auto callbacks = m_callbacks;
        lock.unlock();
        std::vector<std::pair<int, std::string>> failedOffers;
        for (const Event& e : events) {
            if (e.code == 0) {
                if (!m_link.Send(e.v2, e.id)) {
                    std::map<std::string, std::string> fields;
                    if (DecodeFields(e.id, &fields) && Field(fields, "op") == "offer")
                        failedOffers.emplace_back(e.v2, Field(fields, "id"));
                }
                continue;
            }
            for (const auto& [callback, user] : callbacks) {
                {
                    // One removed meanwhile (also by an earlier callback) is not called.
                    std::lock_guard<std::mutex> g(m_lock);
                    if (std::find(m_callbacks.begin(), m_callbacks.end(), std::make_pair(callback, user)) ==
                        m_callbacks.end())
                        continue;
                    m_calling = user;
                    m_inCall = true;
                }
                callback(e.code, e.id.c_str(), e.v2, e.v3, user);
                std::lock_guard<std::mutex> g(m_lock);
                m_inCall = false;
                m_changed.notify_all();
            }
        }
        lock.lock();
        // An offer that could not even be sent: the peer is not reachable this way.
        for (const auto& [peer, id] : failedOffers) {
            auto it = m_sent.find(id);
            if (it != m_sent.end() && it->second->peer == peer && FinishLocked(*it->second, kFailed))
                Raise(TDLV_EVT_SEND_FAILED, id, TDLV_REASON_RELAY);
        }
    }
}

bool DirectEngine::FinishLocked(Record& rec, int state) {
    if (rec.state >= kDone) return false;
    rec.state = state;
    rec.deadline = {};
    m_changed.notify_all();
    return true;
}

void DirectEngine::FailLocked(Record& rec, int reason) {
    if (!FinishLocked(rec, kFailed)) return;
    Raise(rec.outgoing ? TDLV_EVT_SEND_FAILED : TDLV_EVT_RECV_FAILED, rec.id, reason);
    // The peer hears a full disk as the local failure it is: the relay would not help either.
    const int told = reason == TDLV_REASON_DISK_FULL ? TDLV_REASON_LOCAL : reason;
    SendToPeerAsync(rec.peer, EncodeFields({{"op", "fail"},
                                            {"id", rec.id},
                                            {"dir", rec.outgoing ? "send" : "recv"},
                                            {"reason", std::to_string(told)}}));
}

bool DirectEngine::WaitEndedByPeer(Record& rec) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(m_options.cancelGraceMs),
                       [&] { return rec.state >= kDone || m_stopping; });
    return rec.state >= kDone || m_stopping;
}

bool DirectEngine::Spawn(std::function<void()> work) {
    // Caller holds m_lock.
    if (m_stopping) return false;
    try {
        if (m_options.failThreadStart && m_options.failThreadStart())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        m_workers.SpawnLocked(std::move(work));
        return true;
    } catch (const std::system_error&) {
        // Out of threads (a process limit): the caller refuses this one piece of work.
        return false;
    }
}

bool DirectEngine::AdmitObjectLocked(int peer, bool isFriend, long long size) {
    if (size > m_options.maxObjectBytes) return false;
    auto it = m_chats.find(peer);
    if (!isFriend && (it == m_chats.end() || !it->second.open)) return false;
    PeerChat& chat = m_chats[peer];
    if (chat.objectBytes + size > m_options.maxObjectBytesPerPeer) return false;
    chat.objectBytes += size;
    return true;
}

// ---- the local calls ------------------------------------------------------------------------

std::shared_ptr<DirectEngine::Record> DirectEngine::NewOffer(int friendId, const std::string& id, int kind, int cp,
                                                             int second, const std::string& date) {
    auto rec = std::make_shared<Record>();
    rec->outgoing = true;
    rec->peer = friendId;
    rec->id = id;
    rec->kind = kind;
    rec->first = cp;
    rec->second = second;
    rec->date = date.substr(0, kMaxDate);
    return rec;
}

int DirectEngine::SendBuffer(int friendId, const char* data, int compLen, int origLen, const std::string& id,
                             const std::string& date, int cp, int second, int kind) {
    if (!IsBufferKind(kind) || friendId <= 0 || compLen < 0 || (compLen > 0 && !data) || id.empty() ||
        id.size() > kMaxId || compLen > kMaxTransferBuffer || origLen < 0 || origLen > kMaxTransferOrigLen)
        return 0;
    if (!m_link.Ready()) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_sent.count(id)) return 0;
    auto rec = NewOffer(friendId, id, kind, cp, second, date);
    rec->data.assign(data ? data : "", static_cast<size_t>(compLen));
    rec->origLen = origLen;
    rec->size = compLen;
    rec->deadline = Clock::now() + std::chrono::milliseconds(m_options.answerTimeoutMs);
    rec->serial = NextSerial();
    ForgetOldBuffers(m_sent);
    m_sent[id] = rec;
    m_chats[friendId].open = true;
    SendToPeerAsync(friendId, EncodeFields({{"op", "offer"},
                                            {"id", id},
                                            {"kind", std::to_string(kind)},
                                            {"size", std::to_string(compLen)},
                                            {"orig", std::to_string(origLen)},
                                            {"date", rec->date},
                                            {"cp", std::to_string(cp)},
                                            {"second", std::to_string(second)},
                                            {"silence", "0"}}));
    return 1;
}

int DirectEngine::SendFile(int friendId, const std::string& path, int fileSize, const std::string& id,
                           const std::string& date, int cp, int second, int kind, int silence) {
    (void)fileSize;  // the file on disk is what goes
    if (!IsFileKind(kind) || friendId <= 0 || path.empty() || id.empty() || id.size() > kMaxId) return 0;
    if (!m_link.Ready()) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_sent.count(id)) return 0;
    auto rec = NewOffer(friendId, id, kind, cp, second, date);
    rec->silence = silence;
    rec->path = path;
    m_sent[id] = rec;
    int64_t size = platform::FileSize(path.c_str());
    if (size < 0 || size > kMaxTransferFile) {
        FinishLocked(*rec, kFailed);
        Raise(TDLV_EVT_SEND_FAILED, id, TDLV_REASON_LOCAL);
        return 1;
    }
    rec->size = size;
    rec->deadline = Clock::now() + std::chrono::milliseconds(m_options.answerTimeoutMs);
    m_chats[friendId].open = true;
    SendToPeerAsync(friendId, EncodeFields({{"op", "offer"},
                                            {"id", id},
                                            {"kind", std::to_string(kind)},
                                            {"size", std::to_string(size)},
                                            {"orig", "0"},
                                            {"date", rec->date},
                                            {"cp", std::to_string(cp)},
                                            {"second", std::to_string(second)},
                                            {"silence", std::to_string(silence)},
                                            {"name", SafeBaseName(path, id)}}));
    return 1;
}

std::shared_ptr<DirectEngine::Record> DirectEngine::FindLocked(bool outgoing, const char* id) const {
    if (!id) return nullptr;
    const auto& map = outgoing ? m_sent : m_received;
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

int DirectEngine::FillInfo(const Record& rec, tagTDLV_INFO* info, int size) const {
    if (!info || size < static_cast<int>(sizeof(tagTDLV_INFO))) return -1;
    info->friendId = rec.peer;
    info->first = rec.first;
    info->second = rec.second;
    info->kind = rec.kind;
    info->silence = rec.silence;
    CopyText(info->date, sizeof(info->date), rec.date);
    return 0;
}

int DirectEngine::GetSendBufferInfo(const char* id, tagTDLV_INFO* info, int size) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(true, id);
    if (!rec || !IsBufferKind(rec->kind)) return -1;
    return FillInfo(*rec, info, size);
}

int DirectEngine::GetReceivedBufferInfo(const char* id, tagTDLV_INFO* info, int size) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(false, id);
    if (!rec || !IsBufferKind(rec->kind)) return -1;
    return FillInfo(*rec, info, size);
}

int DirectEngine::GetReceivedBuffer(const char* id, char* buffer, int capacity, int* origLen, tagTDLV_INFO* info,
                                    int size) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(false, id);
    if (!rec || !IsBufferKind(rec->kind) || rec->state != kDone) return -1;
    int length = static_cast<int>(rec->data.size());
    if (!buffer || capacity < length) return -1;
    if (info && FillInfo(*rec, info, size) != 0) return -1;
    std::memcpy(buffer, rec->data.data(), static_cast<size_t>(length));
    if (capacity > length) buffer[length] = '\0';
    if (origLen) *origLen = rec->origLen;
    return length;
}

int DirectEngine::GetSendFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(true, id);
    if (!rec || !IsFileKind(rec->kind)) return -1;
    if (info && FillInfo(*rec, info, size) != 0) return -1;
    CopyText(path, pathSize, rec->path);
    return 0;
}

int DirectEngine::GetReceivedFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(false, id);
    if (!rec || !IsFileKind(rec->kind)) return -1;
    if (info && FillInfo(*rec, info, size) != 0) return -1;
    CopyText(path, pathSize, rec->path.empty() ? rec->safeName : rec->path);
    return 0;
}

void DirectEngine::CancelLocked(std::shared_ptr<Record> rec, bool tellPeer) {
    if (!FinishLocked(*rec, kCancelled)) return;
    if (rec->fd >= 0) AbortStream(rec->fd);
    if (tellPeer)
        SendToPeerAsync(rec->peer,
                        EncodeFields({{"op", "cancel"}, {"id", rec->id}, {"dir", rec->outgoing ? "send" : "recv"}}));
}

void DirectEngine::ReleaseRecord(bool outgoing, const char* id, bool file) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(outgoing, id);
    if (!rec || (file ? !IsFileKind(rec->kind) : !IsBufferKind(rec->kind))) return;
    CancelLocked(rec, true);
    (outgoing ? m_sent : m_received).erase(rec->id);
}

void DirectEngine::ReleaseSendBuffer(const char* id) { ReleaseRecord(true, id, false); }
void DirectEngine::ReleaseReceiveBuffer(const char* id) { ReleaseRecord(false, id, false); }
void DirectEngine::ReleaseSendFile(const char* id) { ReleaseRecord(true, id, true); }
void DirectEngine::ReleaseRecvFile(const char* id) { ReleaseRecord(false, id, true); }

void DirectEngine::SetReceivedFileName(const char* id, const char* path) {
    if (!path || !*path) return;
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(false, id);
    if (!rec || rec->kind != TDLV_KIND_FILE || rec->state != kWaitingUser) return;
    rec->path = path;
    rec->token = NewToken();
    rec->state = kReady;
    rec->deadline = Clock::now() + std::chrono::milliseconds(m_options.connectTimeoutMs);
    SendToPeerAsync(rec->peer, EncodeFields({{"op", "ready"},
                                             {"id", rec->id},
                                             {"dir", "recv"},
                                             {"port", std::to_string(m_listenPort)},
                                             {"token", rec->token}}));
}

void DirectEngine::CancelSendFile(int friendId, const char* id) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(true, id);
    if (rec && rec->peer == friendId && IsFileKind(rec->kind)) CancelLocked(rec, true);
}

void DirectEngine::CancelReceivedFile(int friendId, const char* id) {
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(false, id);
    if (rec && rec->peer == friendId && IsFileKind(rec->kind)) CancelLocked(rec, true);
}

void DirectEngine::MbChatDestroy(int friendId) {
    std::unique_lock<std::mutex> g(m_lock);
    m_chats.erase(friendId);
    for (auto* map : {&m_sent, &m_received})
        for (auto& [id, rec] : *map)
            if (rec->peer == friendId && rec->kind == TDLV_KIND_FILE) CancelLocked(rec, true);
    // The part of a file received so far goes before this returns, not when its stream notices
    // the cancel: the program may end right after (a quit), which would leave it to the next start.
    m_changed.wait_for(g, std::chrono::milliseconds(m_options.cancelGraceMs), [&] {
        return m_stopping || std::none_of(m_received.begin(), m_received.end(), [&](const auto& item) {
                   return item.second->peer == friendId && item.second->kind == TDLV_KIND_FILE && item.second->writing;
               });
    });
}

int DirectEngine::FilesBeingReceived(int friendId) const {
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (const auto& [id, rec] : m_received)
        n += rec->peer == friendId && rec->kind == TDLV_KIND_FILE && (rec->state == kReady || rec->state == kRunning);
    return n;
}

int DirectEngine::ListenPort() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_listenFd >= 0 ? m_listenPort : 0;
}

std::string DirectEngine::ReceiveFolderPath() const {
    return m_options.receiveFolder ? m_options.receiveFolder() : ReceiveFolder();
}

// ---- messages from peers ------------------------------------------------------------------

void DirectEngine::OnPeerMessage(int fromId, const std::string& payload) {
    std::map<std::string, std::string> fields;
    if (fromId <= 0 || !DecodeFields(payload, &fields)) return;
    std::string op = Field(fields, "op");
    if (op == "offer") OnOffer(fromId, fields);
    else OnAnswer(fromId, op, fields);
}

void DirectEngine::OnPeerUnreachable(int peerId) {
    // The server could not reach the peer: offers still waiting for its answer never get one.
    // They fail now rather than at the answer time-out; the peer hears nothing, being away.
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& [id, rec] : m_sent)
        if (rec->peer == peerId && rec->state == kOffering && FinishLocked(*rec, kFailed))
            Raise(TDLV_EVT_SEND_FAILED, rec->id, TDLV_REASON_RELAY);
}

void DirectEngine::OnOffer(int fromId, std::map<std::string, std::string>& fields) {
    std::string id = Field(fields, "id");
    long long kind = -1, size = -1, orig = 0, cp = -1, second = -1, silence = 0;
    // Asked before the engine's lock: the session answers it under its own.
    const bool isFriend = ParseInt(fields, "kind", &kind) && kind == TDLV_KIND_OBJECT && m_link.IsFriend(fromId);
    std::lock_guard<std::mutex> g(m_lock);
    auto answerFail = [&](const char* reason) {
        if (!id.empty() && id.size() <= kMaxId)
            SendToPeerAsync(fromId, EncodeFields({{"op", "fail"}, {"id", id}, {"dir", "recv"}, {"reason", reason}}));
    };
    if (id.empty() || id.size() > kMaxId || !ParseInt(fields, "kind", &kind) || kind < 0 || kind > 3 ||
        !ParseInt(fields, "size", &size) || size < 0 || !ParseInt(fields, "orig", &orig) || orig < 0 ||
        orig > kMaxTransferOrigLen || size > (IsBufferKind(static_cast<int>(kind)) ? kMaxTransferBuffer : kMaxTransferFile)) {
        answerFail("1");
        return;
    }
    ParseInt(fields, "cp", &cp);
    ParseInt(fields, "second", &second);
    ParseInt(fields, "silence", &silence);
    size_t live = 0;
    for (const auto& [key, rec] : m_received) live += rec->state < kDone;
    if (m_received.count(id) || live >= kMaxLiveReceives || m_listenPort == 0) {
        answerFail("2");
        return;
    }
    // Object files are taken without asking the user, so not from anyone nor without end. The
    // refusal says the relay would not help: it would be refused there as well.
    if (kind == TDLV_KIND_OBJECT && !AdmitObjectLocked(fromId, isFriend, size)) {
        answerFail("1");
        return;
    }
    auto rec = std::make_shared<Record>();
    rec->peer = fromId;
    rec->id = id;
    rec->kind = static_cast<int>(kind);
    rec->first = static_cast<int>(std::clamp<long long>(cp, INT32_MIN, INT32_MAX));
    rec->second = static_cast<int>(std::clamp<long long>(second, INT32_MIN, INT32_MAX));
    rec->silence = silence ? 1 : 0;
    rec->date = Field(fields, "date").substr(0, kMaxDate);
    rec->origLen = static_cast<int>(orig);
    rec->size = size;
    if (IsFileKind(rec->kind)) rec->safeName = SafeBaseName(Field(fields, "name"), id);
    rec->serial = NextSerial();
    ForgetOldBuffers(m_received);
    m_received[id] = rec;
    if (rec->kind == TDLV_KIND_FILE) {
        // Ordinary files wait for the user; only object files go without asking.
        rec->state = kWaitingUser;
        SendToPeerAsync(fromId, EncodeFields({{"op", "offered"}, {"id", id}, {"dir", "recv"}}));
        Raise(TDLV_EVT_FILE_OFFERED, id);
        return;
    }
    rec->token = NewToken();
    rec->state = kReady;
    rec->deadline = Clock::now() + std::chrono::milliseconds(m_options.connectTimeoutMs);
    SendToPeerAsync(fromId, EncodeFields({{"op", "ready"},
                                          {"id", id},
                                          {"dir", "recv"},
                                          {"port", std::to_string(m_listenPort)},
                                          {"token", rec->token}}));
}

void DirectEngine::OnAnswer(int fromId, const std::string& op, std::map<std::string, std::string>& fields) {
    std::string dir = Field(fields, "dir");
    // A message about the peer's sending side concerns our receive record, and the other way.
    bool ours = dir == "recv";
    if (!ours && dir != "send") return;
    std::lock_guard<std::mutex> g(m_lock);
    auto rec = FindLocked(ours, Field(fields, "id").c_str());
    if (!rec || rec->peer != fromId || rec->state >= kDone) return;
    if (op == "cancel") {
        FinishLocked(*rec, kCancelled);
        if (rec->fd >= 0) AbortStream(rec->fd);
        Raise(rec->outgoing ? TDLV_EVT_SEND_CANCELLED : TDLV_EVT_RECV_CANCELLED, rec->id);
    } else if (op == "fail") {
        long long reason = TDLV_REASON_RELAY;
        ParseInt(fields, "reason", &reason);
        if (reason != TDLV_REASON_LOCAL) reason = TDLV_REASON_RELAY;
        FinishLocked(*rec, kFailed);
        if (rec->fd >= 0) AbortStream(rec->fd);
        Raise(rec->outgoing ? TDLV_EVT_SEND_FAILED : TDLV_EVT_RECV_FAILED, rec->id, static_cast<int>(reason));
    } else if (op == "offered" && rec->outgoing && rec->state == kOffering) {
        rec->state = kWaitingUser;
        rec->deadline = {};
    } else if (op == "ready" && rec->outgoing && (rec->state == kOffering || rec->state == kWaitingUser)) {
        long long port = 0;
        std::string token = Field(fields, "token");
        if (!ParseInt(fields, "port", &port) || port <= 0 || port > 65535 || !IsToken(token)) {
            FailLocked(*rec, TDLV_REASON_RELAY);
            return;
        }
        rec->state = kRunning;
        rec->deadline = {};
        if (!Spawn([this, rec, port, token] { RunSend(rec, static_cast<int>(port), token); }))
            FailLocked(*rec, TDLV_REASON_RELAY);
    }
}

// ---- streams -------------------------------------------------------------------------------

void DirectEngine::Progress(Record& rec, long long done, long long total, int& lastPercent,
                            Clock::time_point& lastSpeed, long long& bytesAtLastSpeed) {
    if (rec.kind != TDLV_KIND_FILE) return;  // only ordinary files are shown in the transfer list
    int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> g(m_lock);
    if (rec.state >= kDone) return;
    if (percent != lastPercent) {
        lastPercent = percent;
        Raise(rec.outgoing ? TDLV_EVT_SEND_PERCENT : TDLV_EVT_RECV_PERCENT, rec.id, percent);
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSpeed).count();
    if (elapsed >= kSpeedIntervalMs || done == total) {
        long long speed = elapsed > 0 ? (done - bytesAtLastSpeed) * 1000 / elapsed : 0;
        Raise(rec.outgoing ? TDLV_EVT_SEND_SPEED : TDLV_EVT_RECV_SPEED, rec.id,
              static_cast<int>(std::min<long long>(speed, INT32_MAX)));
        lastSpeed = now;
        bytesAtLastSpeed = done;
    }
}

void DirectEngine::RunSend(std::shared_ptr<Record> rec, int port, std::string token) {
    int reason = TDLV_REASON_RELAY;
    bool ok = false;
    bool connected = false;
    // Listeners are on loopback; an address from a peer is never used. A receiver that stops
    // reading must not hold this thread past the idle time-out.
    const int fd = platform::net::ConnectLoopback(port, m_options.idleTimeoutMs);
    if (fd >= 0) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (rec->state >= kDone || m_stopping) {
                ::close(fd);
                return;
            }
            rec->fd = fd;
        }
        connected = true;
        std::string head = token + "\n";
        ok = SendAll(fd, head.data(), head.size());
        const StreamFault fault = m_fault;
        if (fault == StreamFault::kDropAfterToken) ok = false;
        // Where a cut stream stops: half of what it carries.
        const bool stall = fault == StreamFault::kStallHalfway ||
                           (fault == StreamFault::kStallObjectsHalfway && rec->kind == TDLV_KIND_OBJECT);
        const long long cutAt = fault == StreamFault::kCutHalfway || stall ? rec->size / 2 : -1;
        int lastPercent = -1;
        Clock::time_point lastSpeed = Clock::now();
        long long lastBytes = 0;
        if (ok && IsBufferKind(rec->kind)) {
            const size_t n = cutAt >= 0 ? std::min(rec->data.size(), static_cast<size_t>(cutAt)) : rec->data.size();
            ok = SendAll(fd, rec->data.data(), n) && cutAt < 0;
        } else if (ok) {
            // A regular file only, opened without waiting: a FIFO put in its place would hold
            // this transfer until its other end came.
            int file = platform::OpenRegularFile(platform::ToNativePath(rec->path.c_str()), O_RDONLY).Release();
            if (file < 0) {
                ok = false;
                reason = TDLV_REASON_LOCAL;
            }
            std::vector<char> chunk(kChunk);
            long long sent = 0;
            while (ok && sent < rec->size) {
                ssize_t n = ::read(file, chunk.data(), static_cast<size_t>(std::min<long long>(kChunk, rec->size - sent)));
                if (n <= 0) {  // the file shrank or cannot be read
                    ok = false;
                    reason = TDLV_REASON_LOCAL;
                    break;
                }
                if (cutAt >= 0 && sent + n > cutAt) n = static_cast<ssize_t>(cutAt - sent);
                ok = SendAll(fd, chunk.data(), static_cast<size_t>(n));
                sent += n;
                if (ok) Progress(*rec, sent, rec->size, lastPercent, lastSpeed, lastBytes);
                if (cutAt >= 0 && sent >= cutAt) ok = false;
            }
            if (rec->size == 0 && ok) Progress(*rec, 0, 0, lastPercent, lastSpeed, lastBytes);
            if (file >= 0) ::close(file);
        }
        if (stall) {
            // Held until the transfer ends, or until the other end goes away (its client killed):
            // a stalled network's next write would fail then too.
            const auto until = Clock::now() + std::chrono::milliseconds(m_options.idleTimeoutMs);
            std::unique_lock<std::mutex> lock(m_lock);
            while (!(rec->state >= kDone || m_stopping) && Clock::now() < until) {
                pollfd gone{fd, POLLRDHUP, 0};
                if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
                m_changed.wait_for(lock, std::chrono::milliseconds(100));
            }
        }
        ok = ok && WaitAcknowledged(fd);
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        rec->fd = -1;
        if (ok && FinishLocked(*rec, kDone)) {
            if (IsBufferKind(rec->kind)) Raise(TDLV_EVT_BUFFER_SENT, rec->id, rec->kind, 1);
            else Raise(TDLV_EVT_FILE_SENT, rec->id, rec->kind);
        }
    }
    if (fd >= 0) {
        if (!ok) AbortStream(fd);
        ::close(fd);
    }
    if (ok) return;
    if (connected && reason == TDLV_REASON_RELAY && WaitEndedByPeer(*rec)) return;
    std::lock_guard<std::mutex> g(m_lock);
    FailLocked(*rec, reason);
}

size_t DirectEngine::SendsUnderWayForTest() {
    std::lock_guard<std::mutex> g(m_lock);
    size_t n = 0;
    for (const auto& [key, rec] : m_sent) n += rec->state < kDone;
    return n;
}

bool DirectEngine::WaitAcknowledged(int fd) {
    // The last write only hands the bytes to this side's kernel: on a slow link most of them may
    // still be on their way, for longer than any fixed limit. Every byte the other side takes off
    // the connection is progress, so the limit counts only time in which none moves: the bytes
    // not yet taken (SIOCOUTQ) staying the same, then, once all are taken, the wait for the
    // acknowledgement while the receiver names its file.
    const auto idle = std::chrono::milliseconds(m_options.idleTimeoutMs);
    const int pollMs = std::clamp(m_options.idleTimeoutMs / 4, 1, 250);
    int unsent = -1;
    Clock::time_point quietSince = Clock::now();
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, pollMs);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0 && (fds[1].revents & POLLIN)) return false;
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char ack = 0;
            return ::recv(fd, &ack, 1, 0) == 1 && ack == 'K';
        }
        const Clock::time_point now = Clock::now();
        int left = 0;
        if (::ioctl(fd, SIOCOUTQ, &left) == 0 && left != unsent) {
            unsent = left;
            quietSince = now;
        }
        if (now - quietSince >= idle) return false;
    }
}

void DirectEngine::StartListener() {
    m_listenFd = platform::net::OpenLoopbackListener(0, 32, &m_listenPort);
    if (m_listenFd < 0) return;
    std::lock_guard<std::mutex> g(m_lock);
    if (Spawn([this] { AcceptLoop(); })) return;
    // No listener then: offers are refused and peers take the relay.
    ::close(m_listenFd);
    m_listenFd = -1;
    m_listenPort = 0;
}

void DirectEngine::CloseListenerForTest() {
    int fd;
    {
        std::lock_guard<std::mutex> g(m_lock);
        fd = m_listenFd;
    }
    // The accept loop ends on the shutdown; the port stays in the answers.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void DirectEngine::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        // No thread for it: the sender sees the connection close and the transfer takes the
        // relay; the listener goes on.
        if (!Spawn([this, fd] { ServeConnection(fd); })) ::close(fd);
    }
}

void DirectEngine::ServeConnection(int fd) {
    // The token line: 32 hex digits and a newline, read byte by byte so no data is taken.
    std::string token;
    while (token.size() <= 33) {
        if (!WaitReadable(fd, m_stopFd, m_options.idleTimeoutMs)) break;
        char c = 0;
        if (::recv(fd, &c, 1, 0) != 1) break;
        if (c == '\n') break;
        token += c;
    }
    std::shared_ptr<Record> rec;
    if (IsToken(token)) {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& [id, r] : m_received)
            if (r->state == kReady && r->token == token) {
                rec = r;
                rec->token.clear();  // one connection per token
                rec->state = kRunning;
                rec->deadline = {};
                rec->fd = fd;
                rec->writing = true;
                break;
            }
    }
    if (!rec) {
        ::close(fd);
        return;
    }
    RunReceive(rec, fd);
}

void DirectEngine::RunReceive(std::shared_ptr<Record> rec, int fd) {
    int reason = TDLV_REASON_RELAY;
    std::string target, folder;
    PartialReceive file;
    bool ok = true;
    const auto localFailure = [&] { return file.DiskFull() ? TDLV_REASON_DISK_FULL : TDLV_REASON_LOCAL; };
    if (IsFileKind(rec->kind)) {
        if (rec->kind == TDLV_KIND_OBJECT) {
            folder = ReceiveFolderPath();
            ok = !folder.empty() && platform::CreateFolders(folder.c_str()) && file.Open(folder + "/" + rec->safeName);
        } else {
            {
                std::lock_guard<std::mutex> g(m_lock);
                target = rec->path;  // the user's choice, as given
            }
            ok = file.Open(target);
        }
        if (!ok) reason = localFailure();
    }
    std::string data;
    std::vector<char> chunk(kChunk);
    long long got = 0;
    int lastPercent = -1;
    Clock::time_point lastSpeed = Clock::now();
    long long lastBytes = 0;
    const auto msNow = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    };
    FinishJudge judge(rec->size, rec->kind == TDLV_KIND_FILE ? std::nullopt : std::optional(m_options.pace), msNow());
    // A stream whose pace is judged is looked at every second, bytes or not, so a stall fails at
    // its bound; an ordinary file only by the time without progress.
    const int lookMs = judge.Bounded() ? std::clamp(m_options.idleTimeoutMs, 1, 1000) : m_options.idleTimeoutMs;
    long long lastByteAt = msNow();
    while (ok && got < rec->size) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, lookMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN)) {
            ok = false;
            break;
        }
        if (ready == 0) {
            if (judge.TooSlow(msNow(), got) || msNow() - lastByteAt >= m_options.idleTimeoutMs) ok = false;
            continue;
        }
        // Never more than announced is taken.
        ssize_t n = ::recv(fd, chunk.data(), static_cast<size_t>(std::min<long long>(kChunk, rec->size - got)), 0);
        if (n <= 0) {
            ok = false;
            break;
        }
        if (file.IsOpen()) {
            if (m_fault == StreamFault::kFailStore || !file.Write(chunk.data(), static_cast<size_t>(n))) {
                ok = false;
                reason = localFailure();
                break;
            }
        } else {
            data.append(chunk.data(), static_cast<size_t>(n));
        }
        got += n;
        lastByteAt = msNow();
        Progress(*rec, got, rec->size, lastPercent, lastSpeed, lastBytes);
        if (judge.TooSlow(msNow(), got)) {
            ok = false;  // the pace it must keep (PaceBounds): failed on both sides
            break;
        }
    }
    if (ok && rec->size == 0) Progress(*rec, 0, 0, lastPercent, lastSpeed, lastBytes);
    if (ok && IsBufferKind(rec->kind)) {
        // A message of theirs: the chat is open, and the objects that follow it (announced only
        // after our acknowledgement) are let in.
        std::lock_guard<std::mutex> g(m_lock);
        m_chats[rec->peer].open = true;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        rec->fd = -1;
        if (ok && rec->state < kDone && file.IsOpen()) {
            // Every byte is here: the file takes its name now, under the lock, so a cancel
            // either came before and nothing is named, or comes after a complete file.
            bool named = false;
            if (rec->kind == TDLV_KIND_OBJECT) {
                // Named exclusively: two objects of one name arriving at once each keep their own.
                for (int attempt = 0; attempt < 100 && !named; ++attempt) {
                    target = UniqueTarget(folder, rec->safeName);
                    if (target.empty()) break;
                    named = file.Commit(target, false);
                    if (!named && errno != EEXIST) break;
                }
            } else {
                named = file.Commit(target, true);
            }
            if (!named) {
                ok = false;
                reason = localFailure();
            }
        }
        if (ok && rec->state < kDone) {
            if (IsFileKind(rec->kind)) rec->path = target;
            else rec->data = std::move(data);
            FinishLocked(*rec, kDone);
            if (IsBufferKind(rec->kind)) Raise(TDLV_EVT_BUFFER_RECEIVED, rec->id, static_cast<int>(rec->size));
            else Raise(TDLV_EVT_FILE_RECEIVED, rec->id);
        } else if (ok) {
            ok = false;  // cancelled meanwhile
        }
    }
    if (ok) SendAll(fd, "K", 1);  // the data is kept; a lost acknowledgement costs the sender only
    else AbortStream(fd);
    ::close(fd);
    if (!ok) file.Discard();
    {
        std::lock_guard<std::mutex> g(m_lock);
        rec->writing = false;
        m_changed.notify_all();
    }
    if (ok) return;
    if (reason == TDLV_REASON_RELAY && WaitEndedByPeer(*rec)) return;
    std::lock_guard<std::mutex> g(m_lock);
    FailLocked(*rec, reason);
}

}  // namespace wirelink::detail
