#include "outside/lmr/warden_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "corekit/markup.h"
#include "platform/base/named_mutex.h"
#include "platform/base/process.h"
#include "platform/base/report.h"
#include "platform/base/shared_memory.h"

namespace lmr {
namespace {

constexpr DWORD kListBytes = 4096;
constexpr DWORD kLockWaitMs = 5000;

// Whether a <user> element (current position) names this process.
bool IsProcess(corekit::CMarkup& xml, DWORD processId) {
    xml.IntoElem();
    xml.ResetMainPos();
    const bool found = xml.FindElem("process") && std::strtoul(xml.GetData(), nullptr, 10) == processId;
    xml.OutOfElem();
    return found;
}

// Removes every <user> of the process from the document's root; the position stays inside it.
void RemoveProcess(corekit::CMarkup& xml, DWORD processId) {
    xml.ResetMainPos();
    while (xml.FindElem("user")) {
        if (IsProcess(xml, processId)) xml.RemoveElem();
    }
}

}  // namespace

SharedUserList::SharedUserList() {
    mutex_ = CreateMutexA(nullptr, FALSE, "lumora_TMutexShareMem");
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kListBytes, "lumora_TShareMemory");
    if (mapping_) view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kListBytes));
}

SharedUserList::~SharedUserList() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (mutex_) CloseHandle(mutex_);
}

std::string SharedUserList::Read() {
    if (!view_ || !mutex_) return std::string();
    const DWORD wait = WaitForSingleObject(mutex_, kLockWaitMs);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return std::string();
    // Another writer may have left no NUL: never read past the view.
    std::string text(view_, strnlen(view_, kListBytes));
    ReleaseMutex(mutex_);
    return text;
}

template <class Edit>
bool SharedUserList::Change(Edit&& edit) {
    if (!view_ || !mutex_) return false;
    const DWORD wait = WaitForSingleObject(mutex_, kLockWaitMs);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
    const std::string text(view_, strnlen(view_, kListBytes));
    corekit::CMarkup xml;
    // A list nobody has written yet (or one that does not parse) starts afresh.
    if (text.empty() || !xml.SetDoc(text.c_str()) || !xml.FindElem()) {
        xml.SetDoc("");
        xml.AddElem("users");
    }
    xml.IntoElem();
    bool ok = edit(xml);
    if (ok) {
        const CString doc = xml.GetDoc();
        ok = static_cast<DWORD>(doc.GetLength()) < kListBytes;
        if (ok) {
            std::memcpy(view_, static_cast<const char*>(doc), doc.GetLength());
            std::memset(view_ + doc.GetLength(), 0, kListBytes - doc.GetLength());
        }
    }
    ReleaseMutex(mutex_);
    return ok;
}

bool SharedUserList::Add(int userId, DWORD processId) {
    return Change([&](corekit::CMarkup& xml) {
        RemoveProcess(xml, processId);
        xml.ResetMainPos();
        while (xml.FindElem()) {
        }
        xml.AddElem("user");
        xml.AddChildElem("name", userId);
        xml.AddChildElem("process", static_cast<int>(processId));
        return true;
    });
}

bool SharedUserList::Remove(DWORD processId) {
    return Change([&](corekit::CMarkup& xml) {
        RemoveProcess(xml, processId);
        return true;
    });
}

WardenLink::WardenLink(int port) : port_(port) {}

WardenLink::~WardenLink() { Stop(); }

bool WardenLink::Start(int userId) {
    Stop();
    userId_ = userId;
    if (!list_.Add(userId, GetCurrentProcessId()))
        platform::Report(platform::ReportLevel::Warning, "the shared user list is not available");
    socket_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    Send(kHeartbeatConnect);
    timer_ = SetTTimer(kHeartbeatIntervalMs, 0, 0);
    return socket_.Valid();
}

void WardenLink::Stop() {
    if (!userId_) return;
    if (timer_) KillTTimer(timer_);
    timer_ = 0;
    Send(kHeartbeatDisconnect);
    socket_.Reset();
    list_.Remove(GetCurrentProcessId());
    userId_ = 0;
}

int WardenLink::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId == timer_) Send(kHeartbeatBeat);
    return 0;
}

void WardenLink::Send(int type) {
    if (!socket_.Valid()) return;
    // The watchdog's answers (1 and 5) carry nothing the client needs: drain and drop them.
    char reply[kWardenPacketSize];
    while (::recv(socket_.Get(), reply, sizeof(reply), 0) > 0) {
    }
    unsigned char packet[kWardenPacketSize] = {};
    const uint32_t wireType = static_cast<uint32_t>(type);
    for (int i = 0; i < 4; ++i) packet[i] = static_cast<unsigned char>(wireType >> (8 * i));
    std::snprintf(reinterpret_cast<char*>(packet) + 4, kWardenPacketSize - 4, "%d", userId_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // No watchdog listening is normal: a refused datagram is not an error of the client.
    ::sendto(socket_.Get(), packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

}  // namespace lmr
