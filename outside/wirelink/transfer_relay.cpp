// TTransfer: one item through the relay server, driven by socket events on the delivery thread.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

#include "corekit/markup.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/partial_receive.h"
#include "outside/wirelink/session.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/path_open.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/codepage.h"
#include "platform/net/socket.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr DWORD kIdleMs = 60000;  // no byte either way this long ends the transfer
constexpr DWORD kTickMs = 1000;
constexpr DWORD kSpeedMs = 500;

int NewHandle() {
    std::random_device random;
    int v = static_cast<int>(random() & 0x7fffffff);
    return v == 0 ? 1 : v;
}

std::string Esc(const std::string& text) { return static_cast<const char*>(corekit::CMarkup::EscapeText(text.c_str())); }

std::string CommandText(const std::string& head, const std::string& params) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>1</type>\r\n" + head +
           "<param_msg>\r\n" + params + "</param_msg>\r\n</command>\r\n</lmr>";
}

std::string Elem(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + Esc(value) + "</" + name + ">\r\n";
}
std::string Elem(const char* name, long long value) { return Elem(name, std::to_string(value)); }

bool EndsWithSeparator(const std::string& path) {
    return path.empty() || path.back() == '/' || path.back() == '\\';
}

}  // namespace

namespace wirelink::detail {

struct RelayTransferState {
    enum Phase { kIdle, kOffered, kConnecting, kWaitingPartner, kStreaming, kAwaitAck, kFinished };

    std::string relayIp;
    int relayPort = 0;
    int flag = 0;
    int handle = NewHandle();
    int peerHandle = 0;
    bool outgoing = false;
    int type = 0;  // 2 body, 3 file, 4 picture
    int peer = 0;
    std::string data;  // a buffer, sent or received
    int origLen = 0;
    std::string path;  // a file
    long long size = 0;
    long long moved = 0;
    Phase phase = kIdle;
    SOCKET sock = INVALID_SOCKET;
    std::string line;  // the relay's answer line while it is incomplete
    FILE* file = nullptr;  // sender: the file it reads
    // Receiver of a file: written under a temporary name until every byte is there.
    std::unique_ptr<PartialReceive> partial;
    std::vector<char> pending;  // sender: bytes read from the file not yet sent
    size_t pendingAt = 0;
    UINT timer = 0;
    DWORD lastActivity = 0;
    // A message, picture or object file (nothing shows the user its progress) keeps a pace
    // (PaceBounds): its receiver judges it from when the partner joined, and its sender waits
    // for the receiver's word, or the relay's close, until the total bound and a stall passed.
    bool paced = false;
    std::optional<wirelink::detail::FinishJudge> judge;
    long long streamStart = 0;
    int lastPercent = -1;
    DWORD lastSpeedAt = 0;
    long long lastSpeedBytes = 0;
};

}  // namespace wirelink::detail

using wirelink::detail::kMaxTransferBuffer;
using wirelink::detail::kMaxTransferFile;
using wirelink::detail::kMaxTransferOrigLen;
using wirelink::detail::RelayTransferState;

TTransfer::TTransfer(const char* relayIp, int relayPort, int flag) : m_state(std::make_unique<RelayTransferState>()) {
    m_state->relayIp = relayIp ? relayIp : "";
    m_state->relayPort = relayPort;
    m_state->flag = flag;
    if (m_state->relayIp.empty() || relayPort <= 0) {
        m_state->relayIp = wirelink::detail::RelayHost();
        m_state->relayPort = wirelink::detail::RelayPort();
    }
}

TTransfer::~TTransfer() {
    TNWAsyncRelease();
    Reset();
}

int TTransfer::GetHandle() const { return m_state->handle; }
int TTransfer::GetBufLen() const { return static_cast<int>(m_state->data.size()); }
int TTransfer::GetOrgLen() const { return m_state->origLen; }
const char* TTransfer::GetData() const { return m_state->data.data(); }

namespace {

void CloseSocket(TTransfer& self, RelayTransferState& s) {
    if (s.sock == INVALID_SOCKET) return;
    self.TNWAsyncSelect(static_cast<UINT>(s.sock), 0);
    closesocket(s.sock);
    s.sock = INVALID_SOCKET;
}

// What both ends do when the transfer ends: the file and the timer go.
void CloseAll(TTransfer& self, RelayTransferState& s) {
    if (s.timer) {
        self.KillTTimer(s.timer);
        s.timer = 0;
    }
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    // A receive that did not end complete leaves nothing: its temporary goes and the target was
    // never touched. A complete one has its name already.
    s.partial.reset();
    s.phase = RelayTransferState::kFinished;
}

// The sending end's state for a body or a picture it offers.
void OfferBuffer(RelayTransferState& s, int type, int friendId, const char* data, int compLen, int origLen) {
    s.outgoing = true;
    s.type = type;
    s.paced = true;
    s.peer = friendId;
    s.data.assign(data ? data : "", static_cast<size_t>(compLen));
    s.size = compLen;
    s.origLen = origLen;
}

// A transfer that fails before any byte moved: everything goes and the owner hears it failed.
void FailEarly(TTransfer& self, RelayTransferState& s) {
    CloseAll(self, s);
    self.PostMsg(TMSG_RELAY_DONE, 0, reinterpret_cast<LPARAM>(&self));
}

}  // namespace

void TTransfer::Reset() {
    RelayTransferState& s = *m_state;
    CloseSocket(*this, s);
    CloseAll(*this, s);
}

int TTransfer::Transfer(int friendId, const char* data, int compLen, int origLen) {
    RelayTransferState& s = *m_state;
    if (s.phase != RelayTransferState::kIdle || friendId <= 0 || compLen < 0 || (compLen > 0 && !data) ||
        compLen > kMaxTransferBuffer || origLen < 0)
        return 0;
    OfferBuffer(s, TTRANSFER_OFFER_BODY, friendId, data, compLen, origLen);
    char guid[128] = {}, date[128] = {};
    TGet(TTRANSFER_PROP_MSG_GUID, guid, sizeof(guid));
    TGet(TTRANSFER_PROP_DATE, date, sizeof(date));
    std::string text = CommandText(Elem("msg_guid", guid) + Elem("date", date),
                                   Elem("transfer_type", TTRANSFER_OFFER_BODY) + Elem("reserved", s.handle) +
                                       Elem("buf_len", compLen) + Elem("org_len", origLen));
    s.phase = RelayTransferState::kOffered;
    if (!wirelink::detail::SendCommandText(friendId, text)) {
        FailEarly(*this, s);
    }
    return 1;
}

int TTransfer::Transfer(int friendId, const char* data, int compLen, int origLen, const char* picId, int cp) {
    RelayTransferState& s = *m_state;
    if (s.phase != RelayTransferState::kIdle || friendId <= 0 || compLen < 0 || (compLen > 0 && !data) ||
        compLen > kMaxTransferBuffer || origLen < 0 || !picId)
        return 0;
    OfferBuffer(s, TTRANSFER_OFFER_PICTURE, friendId, data, compLen, origLen);
    char guid[128] = {};
    TGet(TTRANSFER_PROP_MSG_GUID, guid, sizeof(guid));
    std::string text = CommandText(Elem("msg_guid", guid),
                                   Elem("transfer_type", TTRANSFER_OFFER_PICTURE) + Elem("reserved", s.handle) +
                                       Elem("buf_len", compLen) + Elem("org_len", origLen) + Elem("index", picId) +
                                       Elem("cp", cp));
    s.phase = RelayTransferState::kOffered;
    if (!wirelink::detail::SendCommandText(friendId, text)) {
        FailEarly(*this, s);
    }
    return 1;
}

int TTransfer::Transfer(int friendId, const char* path, int flag, const char* id, int cp) {
    RelayTransferState& s = *m_state;
    if (s.phase != RelayTransferState::kIdle || friendId <= 0 || !path || !*path || !id) return 0;
    s.outgoing = true;
    s.type = TTRANSFER_OFFER_FILE;
    s.paced = flag != 0;
    s.peer = friendId;
    s.path = path;
    int64_t size = platform::FileSize(path);
    s.phase = RelayTransferState::kOffered;
    if (size < 0 || size > kMaxTransferFile) {
        FailEarly(*this, s);
        return 1;
    }
    s.size = size;
    char date[128] = {};
    TGet(TTRANSFER_PROP_SEND_TIME, date, sizeof(date));
    std::string text = CommandText(Elem("msg_guid", id) + Elem("date", date),
                                   Elem("transfer_type", TTRANSFER_OFFER_FILE) + Elem("reserved", s.handle) +
                                       Elem("buf_len", size) + Elem("org_len", 0) + Elem("silence", flag ? 1 : 0) +
                                       Elem("index", id) + Elem("cp", cp) +
                                       Elem("file_name", wirelink::detail::SafeBaseName(path, id)));
    if (!wirelink::detail::SendCommandText(friendId, text)) {
        FailEarly(*this, s);
    }
    return 1;
}

namespace {

// Connects to the relay without waiting; the outcome comes as FD_CONNECT.
SOCKET ConnectRelay(corekit::TNWAsync& async, const std::string& ip, int port) {
    unsigned long address = inet_addr(ip.c_str());
    if (address == INADDR_NONE || port <= 0 || port > 65535) return INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    if (!async.TNWAsyncSelect(static_cast<UINT>(s), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = static_cast<uint32_t>(address);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
        async.TNWAsyncSelect(static_cast<UINT>(s), 0);
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Opens the relay connection and starts the tick timer; 0 (and the transfer ended) when the
// relay cannot be reached.
int StartConnecting(TTransfer& self, RelayTransferState& s) {
    s.sock = ConnectRelay(self, s.relayIp, s.relayPort);
    if (s.sock == INVALID_SOCKET) {
        FailEarly(self, s);
        return 0;
    }
    s.phase = RelayTransferState::kConnecting;
    s.lastActivity = GetTickCount();
    s.timer = self.SetTTimer(kTickMs, 0, 0);
    return 1;
}

}  // namespace

int TTransfer::OnOpsRequest(int type, int senderId, int senderHandle, int bufLen, int origLen, const char* savePath) {
    RelayTransferState& s = *m_state;
    if (s.phase != RelayTransferState::kIdle) return 0;
    s.outgoing = false;
    s.type = type;
    s.peer = senderId;
    s.peerHandle = senderHandle;
    s.size = bufLen;
    s.origLen = origLen;
    // The chat marks an object file, which comes without the user, by `silence` 1.
    int silence = 0;
    TGetInt(TTRANSFER_PROP_SILENCE, &silence);
    s.paced = type != TTRANSFER_OFFER_FILE || silence == 1;
    bool ok = (type == TTRANSFER_OFFER_BODY || type == TTRANSFER_OFFER_PICTURE || type == TTRANSFER_OFFER_FILE) &&
              senderId > 0 && senderHandle > 0 && bufLen >= 0 && origLen >= 0 && origLen <= kMaxTransferOrigLen &&
              bufLen <= (type == TTRANSFER_OFFER_FILE ? kMaxTransferFile : kMaxTransferBuffer);
    if (ok && type == TTRANSFER_OFFER_FILE) {
        // The save path may carry a name from the peer: it must name a file and stay in its folder.
        std::string path = savePath ? savePath : "";
        ok = !EndsWithSeparator(path) && !platform::HasParentPart(path);
        if (ok) {
            s.path = path;
            // Written beside the save path under a temporary name; the save path is named only
            // once every byte is there.
            s.partial = std::make_unique<wirelink::detail::PartialReceive>();
            ok = s.partial->Open(path);
            if (!ok && s.partial->DiskFull()) TSetInt(TTRANSFER_PROP_DISK_FULL, 1);
        }
    }
    if (!ok) {
        FailEarly(*this, s);
        return 0;
    }
    return StartConnecting(*this, s);
}

int TTransfer::OpsReady(SOCKET) {
    RelayTransferState& s = *m_state;
    if (!s.outgoing || s.phase != RelayTransferState::kOffered) return 0;
    int receiver = 0;
    TGetInt(TTRANSFER_PROP_RECEIVER, &receiver);
    s.peerHandle = receiver;
    if (receiver <= 0) return 0;
    if (s.type == TTRANSFER_OFFER_FILE) {
        s.file = platform::OpenFile(s.path, "rb");
        if (!s.file) {
            FailEarly(*this, s);
            return 0;
        }
    }
    return StartConnecting(*this, s);
}

namespace {

struct Finisher {
    TTransfer& self;
    RelayTransferState& s;
    void operator()(bool ok) {
        if (s.phase == RelayTransferState::kFinished) return;
        CloseSocket(self, s);
        CloseAll(self, s);
        self.PostMsg(TMSG_RELAY_DONE, ok ? 1 : 0, reinterpret_cast<LPARAM>(&self));
    }
};

// A receive the user does not watch that at its rate would come after the user stopped waiting
// fails; closing the stream without the acknowledgement tells the sender.
bool TooSlow(RelayTransferState& s) {
    return !s.outgoing && s.phase == RelayTransferState::kStreaming && s.judge &&
           s.judge->TooSlow(static_cast<long long>(GetTickCount64()), s.moved);
}

// Too long without a word. A paced sender's bytes wait in the buffers of both ends and of the
// relay, so it cannot see the receiver's progress: once they all went it waits for the receiver,
// which ends the stream on pace (the relay then closes this end too), and on its own only once
// the receiver must have (its total bound and a stall passed: a link that carries nothing back).
// Counted by its own silence, such a sender was told failed at 60 s while the receiver still took
// the bytes at the link's pace, and the picture arrived.
bool Silent(RelayTransferState& s) {
    const bool streaming = s.phase == RelayTransferState::kStreaming || s.phase == RelayTransferState::kAwaitAck;
    if (s.outgoing && s.paced && streaming) {
        const wirelink::detail::PaceBounds pace = wirelink::detail::RelayPace();
        return static_cast<long long>(GetTickCount64()) - s.streamStart >= pace.totalMs + pace.stallMs;
    }
    return GetTickCount() - s.lastActivity >= kIdleMs;
}

void Progress(TTransfer& self, RelayTransferState& s) {
    if (s.type != TTRANSFER_OFFER_FILE || s.flag != 1) return;
    int percent = s.size > 0 ? static_cast<int>(s.moved * 100 / s.size) : 100;
    if (percent != s.lastPercent) {
        s.lastPercent = percent;
        self.PostMsg(TMSG_RELAY_PERCENT, static_cast<WPARAM>(percent), reinterpret_cast<LPARAM>(&self));
    }
    DWORD now = GetTickCount();
    if (now - s.lastSpeedAt >= kSpeedMs || s.moved == s.size) {
        DWORD elapsed = now - s.lastSpeedAt;
        long long speed = elapsed > 0 ? (s.moved - s.lastSpeedBytes) * 1000 / elapsed : 0;
        self.PostMsg(TMSG_RELAY_SPEED, static_cast<WPARAM>(speed), reinterpret_cast<LPARAM>(&self));
        s.lastSpeedAt = now;
        s.lastSpeedBytes = s.moved;
    }
}

}  // namespace

int TTransfer::OnSocket(UINT socket, LONG event, ULONG error) {
    RelayTransferState& s = *m_state;
    if (s.sock == INVALID_SOCKET || socket != static_cast<UINT>(s.sock)) return 0;
    Finisher finish{*this, s};
    s.lastActivity = GetTickCount();
    // Every byte is here: a file takes its name before the acknowledgement, so the sender hears
    // of success only for a file that is kept.
    const auto complete = [&] {
        if (s.partial && !s.partial->Commit(s.path, true)) {
            if (s.partial->DiskFull()) TSetInt(TTRANSFER_PROP_DISK_FULL, 1);
            finish(false);
            return;
        }
        send(s.sock, "K", 1, 0);
        finish(true);
    };

    if (event == FD_CONNECT) {
        if (error != 0) {
            finish(false);
            return 0;
        }
        std::string key = s.outgoing ? std::to_string(s.handle) + "-" + std::to_string(s.peerHandle)
                                     : std::to_string(s.peerHandle) + "-" + std::to_string(s.handle);
        std::string hello = std::string("RELAY1 ") + (s.outgoing ? "S " : "R ") + key + "\n";
        if (send(s.sock, hello.data(), static_cast<int>(hello.size()), 0) != static_cast<int>(hello.size())) {
            finish(false);
            return 0;
        }
        s.phase = RelayTransferState::kWaitingPartner;
        if (!s.outgoing) {
            // The sender hears that this end waits at the relay and comes to it.
            int ready = s.type == TTRANSFER_OFFER_BODY ? TTRANSFER_READY_BODY
                        : s.type == TTRANSFER_OFFER_FILE ? TTRANSFER_READY_FILE
                                                         : TTRANSFER_READY_PICTURE;
            std::string text = CommandText("", Elem("transfer_type", ready) +
                                                   Elem("socket", static_cast<long long>(s.sock)) +
                                                   Elem("reserved", s.peerHandle) + Elem("reserved2", s.handle));
            if (!wirelink::detail::SendCommandText(s.peer, text)) finish(false);
        }
        return 0;
    }

    if (event == FD_READ || event == FD_CLOSE) {
        char buffer[kChunk];
        for (;;) {
            if (s.phase == RelayTransferState::kFinished) return 0;
            int n = recv(s.sock, buffer, sizeof(buffer), 0);
            if (n == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEWOULDBLOCK) break;
                finish(false);
                return 0;
            }
            if (n == 0) {
                finish(false);  // the end before the transfer completed
                return 0;
            }
            int at = 0;
            if (s.phase == RelayTransferState::kWaitingPartner) {
                while (at < n && buffer[at] != '\n' && s.line.size() < 64) s.line += buffer[at++];
                if (at == n) continue;
                if (buffer[at] != '\n' || s.line != "OK") {
                    finish(false);
                    return 0;
                }
                ++at;
                s.phase = RelayTransferState::kStreaming;
                s.streamStart = static_cast<long long>(GetTickCount64());
                s.judge.emplace(s.size, s.paced ? std::optional(wirelink::detail::RelayPace()) : std::nullopt,
                                s.streamStart);
                if (s.outgoing) OnSocket(socket, FD_WRITE, 0);
                if (s.phase == RelayTransferState::kFinished) return 0;
            }
            if (at >= n) continue;
            if (s.outgoing) {
                // Only the receiver's acknowledgement may come, after everything went.
                if (s.phase == RelayTransferState::kAwaitAck && buffer[at] == 'K') finish(true);
                else finish(false);
                return 0;
            }
            long long room = s.size - s.moved;
            if (n - at > room) {  // more than announced
                finish(false);
                return 0;
            }
            if (s.partial) {
                if (!s.partial->Write(buffer + at, static_cast<size_t>(n - at))) {
                    if (s.partial->DiskFull()) TSetInt(TTRANSFER_PROP_DISK_FULL, 1);
                    finish(false);
                    return 0;
                }
            } else {
                s.data.append(buffer + at, static_cast<size_t>(n - at));
            }
            s.moved += n - at;
            Progress(*this, s);
            if (s.moved == s.size) {
                complete();
                return 0;
            }
            if (TooSlow(s)) {
                finish(false);
                return 0;
            }
        }
        if (event == FD_CLOSE) finish(false);
        if (!s.outgoing && s.phase == RelayTransferState::kStreaming && s.size == 0) complete();
        return 0;
    }

    if (event == FD_WRITE && s.outgoing && s.phase == RelayTransferState::kStreaming) {
        for (;;) {
            if (s.pendingAt == s.pending.size()) {
                s.pending.clear();
                s.pendingAt = 0;
                long long left = s.size - s.moved;
                if (left <= 0) {
                    s.phase = RelayTransferState::kAwaitAck;
                    return 0;
                }
                size_t want = static_cast<size_t>(std::min<long long>(left, kChunk));
                if (s.file) {
                    s.pending.resize(want);
                    size_t got = std::fread(s.pending.data(), 1, want, s.file);
                    if (got == 0) {  // the file shrank or cannot be read
                        finish(false);
                        return 0;
                    }
                    s.pending.resize(got);
                } else {
                    s.pending.assign(s.data.begin() + s.moved, s.data.begin() + s.moved + static_cast<long long>(want));
                }
            }
            int n = send(s.sock, s.pending.data() + s.pendingAt, static_cast<int>(s.pending.size() - s.pendingAt), 0);
            if (n == SOCKET_ERROR) {
                if (WSAGetLastError() == WSAEWOULDBLOCK) return 0;  // FD_WRITE resumes
                finish(false);
                return 0;
            }
            s.pendingAt += static_cast<size_t>(n);
            s.moved += n;
            Progress(*this, s);
        }
    }
    return 0;
}

int TTransfer::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    RelayTransferState& s = *m_state;
    if (timerId != s.timer || s.phase == RelayTransferState::kFinished) return 0;
    // A stream that stopped is judged too: a stall fails it at its bound.
    if (TooSlow(s) || Silent(s)) Finisher{*this, s}(false);
    return 0;
}

int TTransfer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    return corekit::TObject::OnMessage(message, wParam, lParam, sender);
}
