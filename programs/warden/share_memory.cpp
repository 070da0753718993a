/*
 * Keeps an XML list in shared memory that several processes edit. Each edit is a lambda handed to
 * Change, which takes the lock, parses the text, runs the lambda inside the root element and
 * stores the document only when the lambda returns true. Lookups and counts come back through
 * captured variables. Read and Write take the same lock but handle the text as plain bytes,
 * without parsing it.
 */
#include "programs/warden/share_memory.h"

#include <cstdlib>
#include <cstring>

#include "corekit/markup.h"
#include "platform/base/named_mutex.h"
#include "platform/base/shared_memory.h"

namespace warden {
namespace {

// A writer that died holding the lock lets go (WAIT_ABANDONED); a live one is waited for this
// long before the change is given up.
constexpr DWORD kLockWaitMs = 5000;

// The decimal child `name` of the <user> at the current position; 0 when missing.
unsigned long ChildNumber(corekit::CMarkup& xml, const char* name) {
    // IntoElem and OutOfElem must stay paired: the caller's loop and its RemoveElem rely on the
    // position being back on the same <user>.
    xml.IntoElem();
    xml.ResetMainPos();
    const unsigned long value = xml.FindElem(name) ? std::strtoul(xml.GetData(), nullptr, 10) : 0;
    xml.OutOfElem();
    return value;
}

CString ChildText(corekit::CMarkup& xml, const char* name) {
    xml.IntoElem();
    xml.ResetMainPos();
    CString value = xml.FindElem(name) ? xml.GetData() : CString();
    xml.OutOfElem();
    return value;
}

// Holds the mutex for one scope and releases it only if the wait succeeded. A null mutex counts as
// a failed wait, so callers must check Held before touching the view.
class Locked {
public:
    explicit Locked(HANDLE mutex) : mutex_(mutex) {
        const DWORD wait = mutex ? WaitForSingleObject(mutex, kLockWaitMs) : WAIT_FAILED;
        held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~Locked() {
        if (held_) ReleaseMutex(mutex_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool Held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};

}  // namespace

TShareMemory::TShareMemory(const char* mappingName, const char* mutexName) {
    mutex_ = CreateMutexA(nullptr, FALSE, mutexName);
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kShareMemoryBytes, mappingName);
    // If either step fails view_ stays null, and the other methods then give up before locking.
    if (mapping_) view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kShareMemoryBytes));
}

TShareMemory::~TShareMemory() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (mutex_) CloseHandle(mutex_);
}

std::string TShareMemory::Read() {
    if (!view_) return std::string();
    Locked lock(mutex_);
    if (!lock.Held()) return std::string();
    return std::string(view_, strnlen(view_, kShareMemoryBytes));
}

bool TShareMemory::Write(const std::string& text) {
    // At 4096 bytes the text is refused, since one byte must remain for the NUL; 4095 is the
    // longest that fits.
    if (!view_ || text.size() >= kShareMemoryBytes) return false;
    Locked lock(mutex_);
    if (!lock.Held()) return false;
    std::memcpy(view_, text.data(), text.size());
    // Clearing the rest writes the NUL and wipes the tail of a longer previous text.
    std::memset(view_ + text.size(), 0, kShareMemoryBytes - text.size());
    return true;
}

bool TShareMemory::Change(const std::function<bool(corekit::CMarkup&)>& edit, bool startAfresh) {
    if (!view_) return false;
    Locked lock(mutex_);
    if (!lock.Held()) return false;
    const std::string text(view_, strnlen(view_, kShareMemoryBytes));
    corekit::CMarkup xml;
    // FindElem moves onto the root element, which the IntoElem below needs.
    if (text.empty() || !xml.SetDoc(text.c_str()) || !xml.FindElem()) {
        if (!startAfresh) return false;
        xml.SetDoc("");
        xml.AddElem("users");
    }
    xml.IntoElem();
    // Nothing has been written yet, so a false answer leaves the shared text untouched.
    if (!edit(xml)) return false;
    const CString doc = xml.GetDoc();
    // Checked before copying, so a list that has grown too long leaves the old one whole.
    if (static_cast<DWORD>(doc.GetLength()) >= kShareMemoryBytes) return false;
    std::memcpy(view_, static_cast<const char*>(doc), doc.GetLength());
    std::memset(view_ + doc.GetLength(), 0, kShareMemoryBytes - doc.GetLength());
    return true;
}

bool TShareMemory::Add(int userId, DWORD processId) {
    return Change(
        [&](corekit::CMarkup& xml) {
            xml.ResetMainPos();
            while (xml.FindElem("user")) {
                if (ChildNumber(xml, "process") == processId) xml.RemoveElem();
            }
            xml.ResetMainPos();
            // Walks to the last entry so that the new one is added after it.
            while (xml.FindElem()) {
            }
            xml.AddElem("user");
            xml.AddChildElem("name", userId);
            xml.AddChildElem("process", static_cast<int>(processId));
            return true;
        },
        true);
}

bool TShareMemory::Remove(DWORD processId) {
    return Change(
        [&](corekit::CMarkup& xml) {
            xml.ResetMainPos();
            while (xml.FindElem("user")) {
                if (ChildNumber(xml, "process") == processId) xml.RemoveElem();
            }
            // True even when no entry matched, so an empty text still becomes an empty <users>
            // root.
            return true;
        },
        true);
}

DWORD TShareMemory::GetProcessOfUser(int userId, bool remove) {
    DWORD process = 0;
    Change(
        [&](corekit::CMarkup& xml) {
            xml.ResetMainPos();
            while (xml.FindElem("user")) {
                if (std::atoi(ChildText(xml, "name")) != userId) continue;
                process = static_cast<DWORD>(ChildNumber(xml, "process"));
                if (remove) xml.RemoveElem();
                // A plain lookup returns false here and so skips the write; process is already
                // set.
                return remove;
            }
            return false;
        },
        false);
    return process;
}

bool TShareMemory::RemoveUserFromList(const char* name) {
    bool removed = false;
    Change(
        [&](corekit::CMarkup& xml) {
            xml.ResetMainPos();
            while (xml.FindElem("user")) {
                if (ChildText(xml, "name") == name) {
                    xml.RemoveElem();
                    removed = true;
                    break;
                }
            }
            return removed;
        },
        false);
    return removed;
}

int TShareMemory::PruneDeadUsers(const std::function<bool(DWORD)>& alive) {
    int removed = 0;
    Change(
        [&](corekit::CMarkup& xml) {
            xml.ResetMainPos();
            while (xml.FindElem("user")) {
                const DWORD process = static_cast<DWORD>(ChildNumber(xml, "process"));
                // Process 0 goes without asking alive. The callback runs under the mutex, so a
                // slow one keeps other processes waiting.
                if (process != 0 && alive(process)) continue;
                xml.RemoveElem();
                ++removed;
            }
            // When every entry is alive the text is not rewritten.
            return removed > 0;
        },
        false);
    return removed;
}

}  // namespace warden
