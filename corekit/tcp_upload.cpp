#include "corekit/tcp_upload.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corekit/text_helpers.h"
#include "platform/base/clock.h"
#include "platform/base/report.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/net/socket.h"
#include "platform/ui/message.h"

namespace corekit {
namespace {

constexpr UINT kCmdUpload = 2025;
constexpr UINT kCmdWrite = 2026;
// wParam of kCmdWrite: the server's code-1 reply, or the socket taking data again.
constexpr WPARAM kWriteOnReady = 0;
constexpr WPARAM kWriteResume = 1;
constexpr int kBlock = 10240;
// How long a stored-file reply may pause before its URL is taken as complete.
constexpr UINT kSettleMs = 300;

// The text after the last dot of the file's name (not of a folder's); empty without one.
std::string Extension(const char* path) {
    char name[260];
    char extension[260];
    if (!GetNameFromPath(path, name, sizeof(name))) std::snprintf(name, sizeof(name), "%s", path);
    return GetExtFromName(name, extension, sizeof(extension)) ? std::string(extension) : std::string();
}

bool CopyText(char (&target)[260], const char* text) {
    if (std::strlen(text) >= sizeof(target)) return false;
    std::strcpy(target, text);
    return true;
}

}  // namespace

TTcpUpload::TTcpUpload() {
    m_hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hIdleEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_hThread = CreateThread(nullptr, 0, Thread, this, 0, &m_dwThreadId);
    // The worker's queue exists once it has looked at it.
    while (m_hThread && !PostThreadMessageA(m_dwThreadId, WM_USER, 0, 0)) Sleep(1);
}

TTcpUpload::~TTcpUpload() {
    // A writer or a connect in progress ends, and no event reaches the object once it is gone.
    SetEvent(m_hStopEvent);
    TNWAsyncRelease();
    CleanSocket();
    // Unconditional: the timer lock is held through a tick, so this also waits for one that
    // is running on the delivery thread and has already taken the id.
    KillTTimer(m_nSettleTimer.exchange(0));
    if (m_hThread) {
        PostThreadMessageA(m_dwThreadId, WM_COMMAND, TCMD_QUIT, 0);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    CloseFile();
    CloseHandle(m_hStopEvent);
    CloseHandle(m_hIdleEvent);
}

DWORD WINAPI TTcpUpload::Thread(LPVOID param) {
    auto* self = static_cast<TTcpUpload*>(param);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_COMMAND && msg.wParam == TCMD_QUIT) break;
        if (!msg.hwnd && (msg.message == kCmdUpload || msg.message == kCmdWrite)) {
            self->ProcThreadMsg(msg);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

void TTcpUpload::ProcThreadMsg(const MSG& msg) {
    if (msg.message == kCmdUpload) CmdUpload();
    if (msg.message == kCmdWrite) WriteData(msg.wParam);
}

void TTcpUpload::upload(const char* address, int port, const char* filePath) {
    m_bCompleted.store(false);
    m_bWriting.store(false);
    m_nReadyQueued.store(0);
    m_nSendBytes.store(0);
    {
        std::lock_guard<std::mutex> g(m_paceLock);
        m_bSpeedStarted = m_bProgressStarted = false;
    }
    // A longer text would be cut to another address or another file's path.
    if (!address || !*address || !filePath || !*filePath || !CopyText(m_szServer, address) ||
        !CopyText(m_szFilePath, filePath)) {
        OnUploadComplete(0);
        return;
    }
    m_nPort = port;
    if (!PostThreadMessageA(m_dwThreadId, kCmdUpload, 0, 0)) OnUploadComplete(0);  // no worker
}

void TTcpUpload::SetSession(const std::string& session) {
    std::lock_guard<std::mutex> g(m_lock);
    m_session = session;
}

void TTcpUpload::CmdUpload() {
    if (Stopped()) return;  // stopped before the worker got here: nothing to open
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_strRemoteUrl.Empty();
    }
    m_replies.Clear();
    CloseFile();
    {
        std::lock_guard<std::mutex> g(m_fileLock);
        if (!m_file.Open(m_szFilePath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
            OnUploadComplete(0);
            return;
        }
        ULONGLONG length = m_file.GetLength();
        // The header carries an int: an empty file or one of 2 GiB or more cannot be announced.
        if (length == 0 || length > 0x7fffffffULL) {
            platform::Report(platform::ReportLevel::Error, "GetFileSize error, last error = %d", static_cast<int>(GetLastError()));
            OnUploadComplete(0);
            return;
        }
        m_nFileSize.store(static_cast<int>(length));
    }

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        CleanSocket();
        OnUploadComplete(0);
        return;
    }
    {
        // Stored before the connect, so that stop() or the destructor can close it and end
        // the wait.
        std::lock_guard<std::mutex> g(m_lock);
        if (Stopped()) {
            closesocket(s);
            return;
        }
        m_socket = s;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(m_nPort));
    to.sin_addr.s_addr = static_cast<uint32_t>(inet_addr(m_szServer));
    if (to.sin_addr.s_addr == INADDR_NONE || m_nPort <= 0 || m_nPort > 65535 ||
        connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        CleanSocket();
        OnUploadComplete(0);
        return;
    }
    if (Stopped()) return;

    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    // FD_WRITE too: a full socket resumes the writer when it drains, instead of a busy retry.
    if (!TNWAsyncSelect(static_cast<UINT>(s), FD_READ | FD_WRITE | FD_CLOSE)) {
        CleanSocket();
        OnUploadComplete(0);
        return;
    }

    std::string session;
    {
        std::lock_guard<std::mutex> g(m_lock);
        session = m_session;
    }
    char header[300];
    int length = session.empty() ? std::snprintf(header, sizeof(header), "%s;%d", Extension(m_szFilePath).c_str(),
                                                 m_nFileSize.load())
                                 : std::snprintf(header, sizeof(header), "%s;%d;%s", Extension(m_szFilePath).c_str(),
                                                 m_nFileSize.load(), session.c_str());
    if (length < 0 || length >= static_cast<int>(sizeof(header))) {
        CleanSocket();
        OnUploadComplete(0);
        return;
    }
    if (send(s, header, length, 0) == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) {
        OnSkError(static_cast<UINT>(s));
        OnUploadComplete(0);
    }
}

int TTcpUpload::OnSocket(UINT, LONG event, ULONG) {
    switch (event) {
        case FD_READ:
            CmdRead();
            break;
        case FD_WRITE:
            if (m_bWriting.load() && !m_bCompleted.load())
                PostThreadMessageA(m_dwThreadId, kCmdWrite, kWriteResume, 0);
            break;
        case FD_CLOSE:
            // What the server sent before closing is read first; CmdRead then sees the end.
            CmdRead();
            if (CurrentSocket() != INVALID_SOCKET) {
                CleanSocket();
                if (m_nReadyQueued.load() == 0) OnUploadComplete(0);
            }
            break;
    }
    return 0;
}

void TTcpUpload::CmdRead() {
    SOCKET s = CurrentSocket();
    if (s == INVALID_SOCKET) return;
    char buffer[kBlock];
    bool closed = false;
    for (;;) {
        int n = recv(s, buffer, sizeof(buffer), 0);
        if (n > 0) {
            if (m_replies.Append(buffer, static_cast<size_t>(n))) continue;
            // Not the protocol, and a peer that never stops sending must not make the
            // reading go on: the upload fails here, whatever a part of it might have said.
            m_replies.Clear();
            if (UINT old = m_nSettleTimer.exchange(0)) KillTTimer(old);
            OnUploadComplete(0);
            OnSkError(static_cast<UINT>(s));
            return;
        }
        if (n == 0) {
            closed = true;
        } else {
            int error = WSAGetLastError();
            if (error == WSAENOTSOCK) return;  // closed under us by stop() or a completion
            closed = error != WSAEWOULDBLOCK;  // reset or otherwise lost
        }
        break;
    }
    // Every whole reply received is handled, however the reads cut or joined it.
    while (CurrentSocket() != INVALID_SOCKET && ParseReply(closed)) {
    }
    if (closed && CurrentSocket() != INVALID_SOCKET) {
        // Without its final answer the upload did not succeed, whether or not every byte went.
        // While a code-1 reply is with the worker, the verdict is the worker's: only it knows
        // whether every byte went.
        OnSkClose(static_cast<UINT>(s));
        if (m_nReadyQueued.load() == 0) OnUploadComplete(0);
    }
}

int TTcpUpload::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId != m_nSettleTimer.load()) return 0;
    KillTTimer(m_nSettleTimer.exchange(0));
    while (CurrentSocket() != INVALID_SOCKET && ParseReply(true)) {
    }
    return 0;
}

bool TUploadReplies::Append(const char* data, size_t size) {
    if (size > kMaxPending - std::min(pending_.size(), kMaxPending)) return false;
    pending_.append(data, size);
    return true;
}

TUploadReplies::Step TUploadReplies::Next(bool final, Reply* out) {
    // What comes after a reply (the rest of a text the reads cut) is dropped up to the next code.
    size_t start = 0;
    for (; start < pending_.size(); ++start) {
        const bool digit = pending_[start] >= '0' && pending_[start] <= '9';
        if (digit && (start == 0 || pending_[start - 1] < '0' || pending_[start - 1] > '9')) {
            size_t end = pending_.find_first_not_of("0123456789", start);
            if (end == std::string::npos || pending_[end] == ';') break;  // a code, or its start
        }
    }
    pending_.erase(0, start);
    const bool whole = std::count(pending_.begin(), pending_.end(), ';') >= 2;
    if (!whole && final) {
        // A reply of fewer than three fields that nothing completed is ignored, rather than
        // read as the start of the next one.
        pending_.clear();
        return Step::kNone;
    }
    const int code = whole ? std::atoi(pending_.c_str()) : 0;
    // The URL is the one text that matters: it is complete when the server closes or sends
    // nothing more for a moment. A short reply is judged the same way.
    if ((!whole || code == 2) && !final) return pending_.empty() ? Step::kNone : Step::kWait;
    std::string text;
    text.swap(pending_);
    CString parts[3];
    if (Split(text.c_str(), ';', parts, 3, static_cast<int>(text.size()) + 1) < 3) return Step::kSkipped;
    out->code = code;
    out->value = std::atoi(parts[1]);
    out->text = parts[2];
    return Step::kReply;
}

bool TTcpUpload::ParseReply(bool final) {
    TUploadReplies::Reply reply;
    const TUploadReplies::Step step = m_replies.Next(final, &reply);
    if (UINT old = m_nSettleTimer.exchange(0)) KillTTimer(old);
    switch (step) {
        case TUploadReplies::Step::kNone:
            return false;
        case TUploadReplies::Step::kWait:
            m_nSettleTimer.store(SetTTimer(kSettleMs, 0, 0));
            return false;
        case TUploadReplies::Step::kSkipped:
            return true;
        case TUploadReplies::Step::kReply:
            break;
    }
    switch (reply.code) {
        case 1:
            ProcResponseReady();
            break;
        case 2: {
            CString url = reply.text.Left(259);
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_strRemoteUrl = url;
            }
            ProcResponseUploadSucceeded(reply.value);
            break;
        }
        case 3:
            ProcResponseUploadFail(reply.value);
            break;
    }
    return true;
}

void TTcpUpload::ProcResponseReady() {
    // Asked again once everything went: that ends the upload with success. Settled here, so a
    // server that closes right after this reply cannot turn it into a failure first.
    if (m_bWriting.exchange(true) && m_nSendBytes.load() >= m_nFileSize.load()) {
        OnUploadComplete(1);
        OnSkClose(static_cast<UINT>(CurrentSocket()));
        return;
    }
    m_nReadyQueued.fetch_add(1);
    if (!PostThreadMessageA(m_dwThreadId, kCmdWrite, kWriteOnReady, 0)) m_nReadyQueued.fetch_sub(1);
}

void TTcpUpload::WriteData(WPARAM reason) {
    ResetEvent(m_hIdleEvent);
    char buffer[kBlock];
    while (!Stopped()) {
        const int size = m_nFileSize.load();
        const int sent = m_nSendBytes.load();
        if (sent >= size) {
            // The server asked for data again after it had it all.
            if (reason == kWriteOnReady) {
                OnSkClose(static_cast<UINT>(CurrentSocket()));
                OnUploadComplete(1);
            }
            break;
        }
        SOCKET s = CurrentSocket();
        if (s == INVALID_SOCKET) break;  // the upload already ended
        // Never more than announced, should the file have grown.
        int n = ReadBlock(sent, buffer, std::min(kBlock, size - sent));
        if (n <= 0) {
            // The file shrank or cannot be read: the announced size will never be sent.
            OnSkError(static_cast<UINT>(s));
            OnUploadComplete(0);
            break;
        }
        int taken = send(s, buffer, n, 0);
        if (taken > 0) {
            // Only what the socket took counts; the rest is read again on the next pass.
            const int total = m_nSendBytes.fetch_add(taken) + taken;
            OnUploadSpeed(total);
            OnUploadProgress(total);
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            break;  // FD_WRITE brings the writer back when the socket drains
        } else {
            OnSkError(static_cast<UINT>(s));
            OnUploadComplete(0);
            break;
        }
        if (m_nSendBytes.load() >= size) break;  // the server's reply follows
    }
    // A close the delivery thread saw while replies were queued here is judged by the last of
    // them (the socket is closed before the count is read there): gone without a completion
    // is a failure.
    if (reason == kWriteOnReady && m_nReadyQueued.fetch_sub(1) == 1 && CurrentSocket() == INVALID_SOCKET)
        OnUploadComplete(0);
    SetEvent(m_hIdleEvent);
}

void TTcpUpload::ProcResponseUploadSucceeded(int contentId) {
    m_nContentId.store(contentId);
    const int size = m_nFileSize.load();
    m_nSendBytes.store(size);
    OnUploadSpeed(size);
    OnUploadProgress(size);
    // Claimed before the socket goes: a writer still sending on it must not report its
    // failure first. Observers hear of it only after this handler, with everything closed.
    OnUploadComplete(1);
    OnSkClose(static_cast<UINT>(CurrentSocket()));
    CloseFile();
}

void TTcpUpload::ProcResponseUploadFail(int) {
    OnSkClose(static_cast<UINT>(CurrentSocket()));
    CloseFile();
    OnUploadComplete(0);
}

void TTcpUpload::OnUploadComplete(int ok) {
    if (Stopped() || m_bCompleted.exchange(true)) return;
    PostMsg(TMSG_UPLOAD_COMPLETE, static_cast<WPARAM>(ok), reinterpret_cast<LPARAM>(this));
}

void TTcpUpload::OnUploadSpeed(int bytesSent) {
    if (Stopped()) return;
    const DWORD now = GetTickCount();
    std::lock_guard<std::mutex> g(m_paceLock);
    if (!m_bSpeedStarted) {
        m_bSpeedStarted = true;
        m_dwSpeedTime = now;
        m_nSpeedBytes = bytesSent;
        return;
    }
    const DWORD elapsed = now - m_dwSpeedTime;
    if (elapsed < 500) return;
    // 64 bits: a 32-bit product overflows once some 4 MB go between two reports.
    const uint64_t speed = static_cast<uint64_t>(static_cast<uint32_t>(bytesSent - m_nSpeedBytes)) * 1000u / elapsed;
    PostMsg(TMSG_UPLOAD_SPEED, static_cast<WPARAM>(speed), reinterpret_cast<LPARAM>(this));
    m_dwSpeedTime = now;
    m_nSpeedBytes = bytesSent;
}

void TTcpUpload::OnUploadProgress(int bytesSent) {
    if (Stopped()) return;
    const DWORD now = GetTickCount();
    std::lock_guard<std::mutex> g(m_paceLock);
    if (!m_bProgressStarted) {
        m_bProgressStarted = true;
        m_dwProgressTime = now;
        return;
    }
    if (now - m_dwProgressTime < 100) return;
    const int size = m_nFileSize.load();
    const int percent = size > 0 ? static_cast<int>(static_cast<long long>(bytesSent) * 100 / size) : 0;
    PostMsg(TMSG_UPLOAD_PROGRESS, static_cast<WPARAM>(percent), reinterpret_cast<LPARAM>(this));
    m_dwProgressTime = now;
}

void TTcpUpload::OnSkClose(UINT) { CleanSocket(); }

void TTcpUpload::OnSkError(UINT) { CleanSocket(); }

void TTcpUpload::CleanSocket() {
    SOCKET s;
    {
        std::lock_guard<std::mutex> g(m_lock);
        s = m_socket;
        m_socket = INVALID_SOCKET;
    }
    if (s == INVALID_SOCKET) return;
    // Whoever took the socket out closes it; unregistering waits for a running OnSocket.
    TNWAsyncSelect(static_cast<UINT>(s), 0);
    closesocket(s);
}

void TTcpUpload::stop() {
    SetEvent(m_hStopEvent);
    WaitForSingleObject(m_hIdleEvent, INFINITE);
    CleanSocket();
    if (UINT timer = m_nSettleTimer.exchange(0)) KillTTimer(timer);
    CloseFile();
}

int TTcpUpload::GetContentId() { return m_nContentId.load(); }

CString TTcpUpload::GetRemoteUrl() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strRemoteUrl;
}

SOCKET TTcpUpload::CurrentSocket() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_socket;
}

bool TTcpUpload::Stopped() { return WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0; }

int TTcpUpload::ReadBlock(int offset, char* buffer, int count) {
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_file.m_hFile == CFile::hFileNull) return -1;
    try {
        m_file.Seek(offset, CFile::begin);
        return static_cast<int>(m_file.Read(buffer, static_cast<UINT>(count)));
    } catch (CFileException* e) {
        e->Delete();
        return -1;
    }
}

void TTcpUpload::CloseFile() {
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_file.m_hFile != CFile::hFileNull) m_file.Abort();
}

}  // namespace corekit
