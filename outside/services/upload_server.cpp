#include "outside/services/upload_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <system_error>

#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "platform/base/unique_fd.h"
#include "platform/net/posix_io.h"

namespace services {
namespace {

constexpr long long kMaxUpload = 512LL << 20;
constexpr size_t kMaxHeader = 300;
constexpr size_t kMaxExtension = 16;
// The header has no terminator: bytes that follow within this pause still belong to it.
constexpr int kHeaderSettleMs = 10;
constexpr size_t kTokenBytes = 16;
constexpr int kIdAttempts = 16;
constexpr size_t kFileBlock = 64 * 1024;
constexpr size_t kMaxReceived = 4096;  // connections remembered for tests
constexpr size_t kMaxSession = 64;

// A file being received: written under a temporary name in the files folder, renamed to its
// token when whole; removed when the upload ends short.
class PartFile {
public:
    PartFile(const std::string& folder, const std::string& token)
        : part_(folder + "/." + token + ".part"), final_(folder + "/" + token) {
        fd_.Reset(open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    ~PartFile() {
        if (!kept_) unlink(part_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool Valid() const { return fd_.Valid(); }
    bool Write(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_.Get(), data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Keep() {
        if (close(fd_.Release()) != 0 || rename(part_.c_str(), final_.c_str()) != 0) return false;
        kept_ = true;
        return true;
    }
    // The kept file goes again (its index could not be written).
    void Drop() {
        if (kept_) unlink(final_.c_str());
    }

private:
    std::string part_;
    std::string final_;
    platform::UniqueFd fd_;
    bool kept_ = false;
};

bool IsToken(const std::string& text) {
    return text.size() == 2 * kTokenBytes && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

int RandomContentId() {
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) != 1) return 0;
    return static_cast<int>(value & 0x7FFFFFFF);
}

uint32_t PeerAddress(int fd, int* port) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) return 0;
    *port = ntohs(peer.sin_port);
    return ntohl(peer.sin_addr.s_addr);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "ext;size" with a plain extension and a positive size in range, then ";session" if any.
bool ParseHeader(const std::string& header, std::string* extension, long long* size, std::string* session) {
    size_t semi = header.find(';');
    if (semi == std::string::npos || semi > kMaxExtension) return false;
    *extension = header.substr(0, semi);
    for (char c : *extension)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    std::string digits = header.substr(semi + 1);
    session->clear();
    if (const size_t second = digits.find(';'); second != std::string::npos) {
        *session = digits.substr(second + 1);
        digits.resize(second);
        if (session->empty() || session->size() > kMaxSession) return false;
    }
    if (digits.empty() || digits.size() > 12) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    *size = std::stoll(digits);
    return *size > 0 && *size <= kMaxUpload;
}

std::string ContentType(const std::string& extension) {
    std::string e;
    for (char c : extension) e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == "jpg" || e == "jpeg") return "image/jpeg";
    if (e == "png") return "image/png";
    if (e == "gif") return "image/gif";
    if (e == "bmp") return "image/bmp";
    if (e == "txt") return "text/plain";
    return "application/octet-stream";
}

}  // namespace

UploadServer::UploadServer(Server& server) : server_(server) {}

UploadServer::~UploadServer() { Stop(); }

bool UploadServer::Start(int port) {
    if (listenFd_ >= 0) return true;
    {
        std::lock_guard<std::mutex> g(server_.StateMutex());
        // The index only: the bodies are files, read and written outside the state lock. The
        // table of an earlier layout kept whole bodies under sequential public ids; it goes.
        if (sqlite3_exec(server_.State(),
                         "DROP TABLE IF EXISTS uploads; "
                         "CREATE TABLE IF NOT EXISTS upload_files(id INTEGER PRIMARY KEY, token TEXT NOT NULL UNIQUE, "
                         "extension TEXT NOT NULL, size INTEGER NOT NULL, owner INTEGER NOT NULL DEFAULT 0)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        // An index of an earlier layout has no owners: what it holds counts as sent without a session.
        sqlite3_exec(server_.State(), "ALTER TABLE upload_files ADD COLUMN owner INTEGER NOT NULL DEFAULT 0", nullptr,
                     nullptr, nullptr);
        // Who sent a file without a session (its peer address): room for such a file is made
        // from its own sender's files only. An index of an earlier layout knows no senders.
        sqlite3_exec(server_.State(), "ALTER TABLE upload_files ADD COLUMN sender INTEGER NOT NULL DEFAULT 0", nullptr,
                     nullptr, nullptr);
        // Files without a session expire; those of an index without dates get their time from now.
        const long long now = WallNow();
        if (sqlite3_exec(server_.State(), "ALTER TABLE upload_files ADD COLUMN stored_at INTEGER NOT NULL DEFAULT 0",
                         nullptr, nullptr, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(server_.State(), "UPDATE upload_files SET stored_at = ? WHERE stored_at = 0", -1,
                                   &statement, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(statement, 1, now);
                sqlite3_step(statement);
                sqlite3_finalize(statement);
            }
        }
    }
    // Bound first: a start that fails here is tried again on another port, and the route must
    // be added once.
    listenFd_ = platform::net::OpenLoopbackListener(port, 64, &port_);
    if (listenFd_ < 0) return false;
    server_.Http().Get(R"(/upload/([0-9a-f]+)(?:\.[A-Za-z0-9]*)?)", [this](const httplib::Request& req,
                                                                      httplib::Response& res) {
        const std::string token = req.matches[1];
        std::string extension;
        long long size = -1;
        if (IsToken(token)) {
            const long long expired = WallNow() - Limits().anonymousKeepSeconds;
            std::lock_guard<std::mutex> g(server_.StateMutex());
            sqlite3_stmt* statement = nullptr;
            // An expired file is gone, whether or not it has been removed yet; the text of a
            // message still waiting is kept for it.
            const std::string sql = "SELECT extension, size FROM upload_files WHERE token = ? AND "
                                    "(owner != 0 OR stored_at > ? OR " + WaitedForLocked() + ")";
            if (sqlite3_prepare_v2(server_.State(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(statement, 1, token.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(statement, 2, expired);
                BindUploadsPrefix(statement);
                if (sqlite3_step(statement) == SQLITE_ROW) {
                    extension.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                    size = sqlite3_column_int64(statement, 1);
                }
                sqlite3_finalize(statement);
            }
        }
        auto file = std::make_shared<platform::UniqueFd>(
            size >= 0 ? open((server_.FilesFolder() + "/" + token).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1);
        if (!file->Valid()) {
            res.status = 404;
            return;
        }
        ServeBytes(req, res, static_cast<uint64_t>(size), ContentType(extension).c_str(),
                   [file](uint64_t offset, size_t length, httplib::DataSink& sink) {
                       char block[kFileBlock];
                       const ssize_t n = pread(file->Get(), block, std::min(length, sizeof(block)),
                                               static_cast<off_t>(offset));
                       return n > 0 && sink.write(block, static_cast<size_t>(n));
                   });
    });

    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = false;
    }
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void UploadServer::Stop() {
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    released_.notify_all();
    platform::net::RaiseEvent(stopFd_);
    if (acceptThread_.joinable()) acceptThread_.join();
    connections_.JoinAll();
    close(listenFd_);
    close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

void UploadServer::SetBehaviour(const UploadBehaviour& behaviour) {
    std::lock_guard<std::mutex> g(lock_);
    behaviour_ = behaviour;
    holdReleased_ = false;
}

UploadBehaviour UploadServer::Behaviour() const {
    std::lock_guard<std::mutex> g(lock_);
    return behaviour_;
}

void UploadServer::ReleaseHold() {
    {
        std::lock_guard<std::mutex> g(lock_);
        holdReleased_ = true;
    }
    released_.notify_all();
}

std::vector<ReceivedUpload> UploadServer::Received() const {
    std::lock_guard<std::mutex> g(lock_);
    return {received_.begin(), received_.end()};
}

std::string UploadServer::UploadsPrefix() const { return server_.BaseUrl() + "/upload/"; }

// True, as SQL over upload_files, for a file that a leave message still waiting names as its
// text (:uploads the uploads' address prefix, bound by BindUploadsPrefix): it is kept until the
// message is delivered, whatever else needs room. Under the state lock.
std::string UploadServer::WaitedForLocked() {
    sqlite3_stmt* statement = nullptr;
    bool leaveStore = false;
    if (sqlite3_prepare_v2(server_.State(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'leave_messages'",
                           -1, &statement, nullptr) == SQLITE_OK)
        leaveStore = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    if (!leaveStore) return "0";
    return "EXISTS (SELECT 1 FROM leave_messages AS m WHERE m.fetched <> 1 AND "
           "substr(m.url, 1, length(:uploads)) = :uploads AND "
           "substr(m.url, length(:uploads) + 1, 32) = upload_files.token)";
}

void UploadServer::BindUploadsPrefix(sqlite3_stmt* statement) {
    const int index = sqlite3_bind_parameter_index(statement, ":uploads");
    if (index > 0) sqlite3_bind_text(statement, index, UploadsPrefix().c_str(), -1, SQLITE_TRANSIENT);
}

// Sums of the stored files: the owner's, all, the files without a session that may go to make
// room for an upload of `owner` from `sender` (not waited for by a message; for a file without
// a session, of its own sender only), and the sender's files without a session. False on a
// failure.
bool UploadServer::StoredBytes(int owner, uint32_t sender, long long* own, long long* all, long long* room,
                               long long* fromSender) {
    std::lock_guard<std::mutex> g(server_.StateMutex());
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT COALESCE(SUM(CASE WHEN owner = :owner THEN size END), 0), COALESCE(SUM(size), 0), "
                            "COALESCE(SUM(CASE WHEN owner = 0 AND (:owner != 0 OR sender = :sender) AND NOT " +
                            WaitedForLocked() + " THEN size END), 0), "
                            "COALESCE(SUM(CASE WHEN owner = 0 AND sender = :sender THEN size END), 0) FROM upload_files";
    if (sqlite3_prepare_v2(server_.State(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":owner"), owner);
    sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, ":sender"), sender);
    BindUploadsPrefix(statement);
    const bool ok = sqlite3_step(statement) == SQLITE_ROW;
    if (ok) {
        *own = sqlite3_column_int64(statement, 0);
        *all = sqlite3_column_int64(statement, 1);
        *room = sqlite3_column_int64(statement, 2);
        *fromSender = sqlite3_column_int64(statement, 3);
    }
    sqlite3_finalize(statement);
    return ok;
}

uint32_t UploadServer::SenderOf(size_t index) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto slot = slots_.find(index);
    return slot == slots_.end() ? 0 : slot->second.peer;
}

bool UploadServer::Reserve(size_t index, int owner, long long size) {
    const UploadLimits limits = Limits();
    const uint32_t sender = SenderOf(index);
    RemoveAnonymousFiles(WallNow() - limits.anonymousKeepSeconds, 0, 0);
    // A reservation too young to be judged may stand in the way: the header waits for it to come
    // of age (at most this long) rather than being refused while a dripper has just come back.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.yieldAfterMs + 100);
    for (;;) {
        long long stored = 0, storedInAll = 0, room = 0, fromSender = 0;
        if (!StoredBytes(owner, sender, &stored, &storedInAll, &room, &fromSender)) return false;
        std::chrono::steady_clock::time_point wakeAt;
        {
            std::lock_guard<std::mutex> g(lock_);
            long long comingInAll = 0;
            for (const auto& [who, bytes] : reserved_) comingInAll += bytes;
            const auto it = reserved_.find(owner);
            const long long coming = it == reserved_.end() ? 0 : it->second;
            // Files stored without a session are room to be made: the oldest go once data comes
            // to take their place (MakeRoomForFile), never for an announcement alone. For a file
            // without a session only its own sender's count: nobody else's go for it.
            long long ownShort = stored - (owner == 0 ? room : 0) + coming + size - limits_.maxBytesPerUser;
            // Without a session, the sender's (its address's) share of that pool as well: a
            // stranger's address filling the pool would refuse every other address's uploads.
            const auto sendersOwn = [&](const Slot& other) { return owner == 0 && other.owner == 0 && other.peer == sender; };
            long long senderShort = 0;
            if (owner == 0) {
                long long senderComing = 0;
                for (const auto& [i, other] : slots_)
                    if (i != index && other.reserved > 0 && sendersOwn(other)) senderComing += other.reserved;
                senderShort = fromSender - room + senderComing + size - limits_.maxBytesPerAddress;
            }
            long long allShort = storedInAll - room + comingInAll + size - limits_.maxBytesInAll;
            auto slot = slots_.find(index);
            if (slot == slots_.end() || slot->second.cut) return false;
            if (ownShort <= 0 && allShort <= 0 && senderShort <= 0) {
                reserved_[owner] += size;
                slot->second.owner = owner;
                slot->second.reserved = size;
                return true;
            }
            // Held bytes whose data comes slower than useful go: a sender that announces the whole
            // quota and drips must not keep everyone out for as long as it drips.
            const auto now = std::chrono::steady_clock::now();
            const auto oldEnough = now - std::chrono::milliseconds(limits_.yieldAfterMs);
            std::vector<Slot*> slow;
            for (auto& [i, other] : slots_)
                if (i != index && other.reserved > 0 && !other.cut &&
                    (ownShort <= 0 || other.owner == owner) && (senderShort <= 0 || sendersOwn(other)) &&
                    RateOf(other, now) < limits_.usefulBytesPerSecond)
                    slow.push_back(&other);
            std::sort(slow.begin(), slow.end(),
                      [&](const Slot* a, const Slot* b) { return RateOf(*a, now) < RateOf(*b, now); });
            bool cut = false;
            long long youngBytes = 0;
            wakeAt = giveUpAt;
            for (Slot* other : slow) {
                if (ownShort <= 0 && allShort <= 0 && senderShort <= 0) break;
                if (other->accepted > oldEnough) {
                    youngBytes += other->reserved;
                    wakeAt = std::min(wakeAt, other->accepted + std::chrono::milliseconds(limits_.yieldAfterMs));
                    continue;
                }
                ownShort -= other->owner == owner ? other->reserved : 0;
                senderShort -= sendersOwn(*other) ? other->reserved : 0;
                allShort -= other->reserved;
                CutLocked(*other);
                cut = true;
            }
            if (cut) continue;
            if (youngBytes < std::max({ownShort, allShort, senderShort}) || now >= giveUpAt) return false;
        }
        if (!Pause(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        wakeAt - std::chrono::steady_clock::now())
                                        .count()) +
                   1))
            return false;
    }
}

void UploadServer::MakeRoomForFile(int owner, uint32_t sender, long long size) {
    long long stored = 0, storedInAll = 0, room = 0, fromSender = 0;
    if (!StoredBytes(owner, sender, &stored, &storedInAll, &room, &fromSender)) return;
    const UploadLimits limits = Limits();
    const long long ownShort =
        owner == 0 ? std::max(stored + size - limits.maxBytesPerUser, fromSender + size - limits.maxBytesPerAddress) : 0;
    const long long allShort = storedInAll + size - limits.maxBytesInAll;
    if (ownShort > 0 || allShort > 0) RemoveAnonymousFiles(0, std::max(ownShort, allShort), owner == 0 ? sender : 0);
}

void UploadServer::Unreserve(size_t index) {
    std::lock_guard<std::mutex> g(lock_);
    auto slot = slots_.find(index);
    if (slot == slots_.end() || slot->second.reserved == 0) return;
    auto it = reserved_.find(slot->second.owner);
    if (it != reserved_.end() && (it->second -= slot->second.reserved) <= 0) reserved_.erase(it);
    slot->second.reserved = 0;
}

void UploadServer::CutLocked(Slot& slot) {
    auto it = reserved_.find(slot.owner);
    if (it != reserved_.end() && (it->second -= slot.reserved) <= 0) reserved_.erase(it);
    slot.reserved = 0;
    slot.cut = true;
    shutdown(slot.fd, SHUT_RDWR);  // its thread sees the end and leaves
    ++reclaimed_.reservationsCut;
}

bool UploadServer::WasCut(size_t index) {
    std::lock_guard<std::mutex> g(lock_);
    auto slot = slots_.find(index);
    return slot == slots_.end() || slot->second.cut;
}

long long UploadServer::RemoveAnonymousFiles(long long cutoff, long long bytes, uint32_t sender) {
    std::vector<std::string> tokens;
    long long removed = 0;
    {
        std::lock_guard<std::mutex> g(server_.StateMutex());
        sqlite3* db = server_.State();
        sqlite3_stmt* statement = nullptr;
        // The text of a message still waiting goes neither for its age nor for room.
        const std::string sql = "SELECT id, token, size, stored_at, sender FROM upload_files WHERE owner = 0 AND NOT " +
                                WaitedForLocked() + " ORDER BY stored_at, rowid";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return 0;
        BindUploadsPrefix(statement);
        std::vector<long long> expired, forRoom;
        std::vector<std::string> expiredTokens, roomTokens;
        long long roomBytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const long long id = sqlite3_column_int64(statement, 0);
            const std::string token = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            const long long size = sqlite3_column_int64(statement, 2);
            const long long when = sqlite3_column_int64(statement, 3);
            const auto from = static_cast<uint32_t>(sqlite3_column_int64(statement, 4));
            if (when <= cutoff) {
                expired.push_back(id);
                expiredTokens.push_back(token);
                removed += size;
            } else if (roomBytes < bytes && (sender == 0 || from == sender)) {
                forRoom.push_back(id);
                roomTokens.push_back(token);
                roomBytes += size;
            } else if (when > cutoff && roomBytes >= bytes) {
                break;
            }
        }
        sqlite3_finalize(statement);
        std::vector<long long> ids = std::move(expired);
        tokens = std::move(expiredTokens);
        // Removing for room that these cannot make is no use: only the expired go then.
        if (bytes > 0 && removed + roomBytes >= bytes) {
            ids.insert(ids.end(), forRoom.begin(), forRoom.end());
            tokens.insert(tokens.end(), roomTokens.begin(), roomTokens.end());
            removed += roomBytes;
        }
        if (ids.empty()) return 0;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(db, "DELETE FROM upload_files WHERE id = ?", -1, &statement, nullptr) == SQLITE_OK) {
            for (long long id : ids) {
                sqlite3_bind_int64(statement, 1, id);
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (const std::string& token : tokens)
        if (IsToken(token)) unlink((server_.FilesFolder() + "/" + token).c_str());
    std::lock_guard<std::mutex> g(lock_);
    reclaimed_.filesRemoved += static_cast<int>(tokens.size());
    return removed;
}

long long UploadServer::WallNow() const {
    std::function<long long()> clock;
    {
        std::lock_guard<std::mutex> g(lock_);
        clock = wallClock_;
    }
    return clock ? clock() : static_cast<long long>(time(nullptr));
}

void UploadServer::SetWallClock(std::function<long long()> now) {
    std::lock_guard<std::mutex> g(lock_);
    wallClock_ = std::move(now);
}

UploadServer::Reclaimed UploadServer::ReclaimedSoFar() const {
    std::lock_guard<std::mutex> g(lock_);
    return reclaimed_;
}

void UploadServer::SetLimits(const UploadLimits& limits) {
    std::lock_guard<std::mutex> g(lock_);
    limits_ = limits;
}

void UploadServer::FailThreadStarts(int count) {
    std::lock_guard<std::mutex> g(lock_);
    failThreadStarts_ = count;
}

std::string UploadServer::RemoteUrl(int id, const std::string& extension) {
    std::string token, stored;
    if (!Lookup(id, &token, &stored)) return {};
    return UrlOf(token, extension);
}

std::string UploadServer::UrlOf(const std::string& token, const std::string& extension) const {
    return server_.BaseUrl() + "/upload/" + token + (extension.empty() ? "" : "." + extension);
}

bool UploadServer::Lookup(int id, std::string* token, std::string* extension) {
    std::lock_guard<std::mutex> g(server_.StateMutex());
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(server_.State(), "SELECT token, extension FROM upload_files WHERE id = ?", -1, &statement,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int(statement, 1, id);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    if (found) {
        token->assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        extension->assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    return found;
}

bool UploadServer::StoredFile(int id, std::string* extension, std::string* data) {
    std::string token;
    if (!Lookup(id, &token, extension)) return false;
    platform::UniqueFd file(open((server_.FilesFolder() + "/" + token).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) return false;
    data->clear();
    char block[kFileBlock];
    ssize_t n;
    while ((n = ::read(file.Get(), block, sizeof(block))) > 0) data->append(block, static_cast<size_t>(n));
    return n == 0;
}

int UploadServer::Index(const std::string& token, const std::string& extension, long long size, int owner,
                       uint32_t sender) {
    const long long now = WallNow();
    std::lock_guard<std::mutex> g(server_.StateMutex());
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const int id = RandomContentId();
        if (id == 0) continue;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(server_.State(),
                               "INSERT INTO upload_files(id, token, extension, size, owner, stored_at, sender) "
                               "VALUES(?, ?, ?, ?, ?, ?, ?)",
                               -1, &statement, nullptr) != SQLITE_OK)
            return 0;
        sqlite3_bind_int64(statement, 6, now);
        sqlite3_bind_int64(statement, 7, owner == 0 ? sender : 0);
        sqlite3_bind_int(statement, 5, owner);
        sqlite3_bind_int(statement, 1, id);
        sqlite3_bind_text(statement, 2, token.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, extension.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 4, size);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        if (done) return id;  // else an id taken already: draw again
    }
    return 0;
}

void UploadServer::Update(size_t index, const std::function<void(ReceivedUpload&)>& change) {
    std::lock_guard<std::mutex> g(lock_);
    if (index >= receivedBase_ && index - receivedBase_ < received_.size()) change(received_[index - receivedBase_]);
}

bool UploadServer::Wait(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n >= 0 && !fds[1].revents;
    }
}

bool UploadServer::Readable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && !fds[1].revents;
    }
}

long long UploadServer::RateOf(const Slot& slot, std::chrono::steady_clock::time_point now) {
    using std::chrono::milliseconds;
    // A window over two seconds old is all that is known since it began.
    const bool stale = now - slot.windowStart >= std::chrono::seconds(2);
    const auto since = stale ? slot.windowStart : slot.previousStart;
    const long long bytes = stale ? slot.windowBytes : slot.windowBytes + slot.previousBytes;
    const long long ms = std::max<long long>(1, std::chrono::duration_cast<milliseconds>(now - since).count());
    return bytes * 1000 / ms;
}

void UploadServer::Heard(size_t index, size_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> g(lock_);
    auto it = slots_.find(index);
    if (it == slots_.end()) return;
    Slot& slot = it->second;
    if (now - slot.windowStart >= std::chrono::seconds(1)) {
        slot.previousStart = slot.windowStart;
        slot.previousBytes = slot.windowBytes;
        slot.windowStart = now;
        slot.windowBytes = 0;
    }
    slot.windowBytes += static_cast<long long>(bytes);
}

void UploadServer::UncountLocked(Slot& slot) {
    if (!slot.counted) return;
    slot.counted = false;
    --(slot.key == 0 ? waiting_ : IsSession(slot.key) ? withSession_ : withoutSession_);
    auto& counts = slot.key == 0 ? pending_ : perPeer_;
    const int64_t key = slot.key == 0 ? static_cast<int64_t>(slot.peer) : slot.key;
    if (--counts[key] <= 0) counts.erase(key);
}

bool UploadServer::MakeRoomLocked(const std::function<bool(const Slot&)>& among) {
    const auto now = std::chrono::steady_clock::now();
    const auto oldEnough = now - std::chrono::milliseconds(limits_.yieldAfterMs);
    Slot* slowest = nullptr;
    long long slowestRate = 0;
    for (auto& [index, slot] : slots_) {
        if (!slot.counted || !among(slot) || slot.accepted > oldEnough) continue;
        // Judged by its rate, not by a whole second of silence: a byte every 0.4 s is no upload.
        const long long rate = RateOf(slot, now);
        if (rate >= limits_.usefulBytesPerSecond) continue;
        if (!slowest || rate < slowestRate || (rate == slowestRate && slot.accepted < slowest->accepted)) {
            slowest = &slot;
            slowestRate = rate;
        }
    }
    if (!slowest) return false;
    // Its thread sees the end of its connection and leaves; the place is free now.
    shutdown(slowest->fd, SHUT_RDWR);
    UncountLocked(*slowest);
    return true;
}

bool UploadServer::JoinPeer(size_t index, int64_t key) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = slots_.find(index);
    if (it == slots_.end() || !it->second.counted) return false;
    Slot& slot = it->second;
    // Its sender's share: past it, room comes from that sender's own slow connections only; a
    // sender whose connections all send at a useful rate is refused more, and the others' places
    // stay theirs.
    const auto count = perPeer_.find(key);
    if (count != perPeer_.end() && count->second >= limits_.maxPerPeer &&
        !MakeRoomLocked([key](const Slot& other) { return other.key == key; }))
        return false;
    // Uploads in all, and those without a session: every 127.x address reaches this listener,
    // so senders without a session from any number of addresses are one crowd, and the places
    // they cannot take stay for signed-in sessions. A session may take any place; room comes
    // from slow senders of the newcomer's kind (a session's: anyone's).
    const bool session = IsSession(key);
    const int withoutSessionCap = std::max(0, limits_.maxConnections - limits_.sessionPlaces);
    const auto full = [&] {
        return withSession_ + withoutSession_ >= limits_.maxConnections ||
               (!session && withoutSession_ >= withoutSessionCap);
    };
    if (full() && (!MakeRoomLocked([session](const Slot& other) {
                       return other.key != 0 && (session || !IsSession(other.key));
                   }) ||
                   full()))
        return false;
    if (--pending_[slot.peer] <= 0) pending_.erase(slot.peer);
    --waiting_;
    ++(session ? withSession_ : withoutSession_);
    slot.key = key;
    ++perPeer_[key];
    return true;
}

UploadLimits UploadServer::Limits() const {
    std::lock_guard<std::mutex> g(lock_);
    return limits_;
}

bool UploadServer::Pause(int ms) {
    if (ms <= 0) return true;
    pollfd stop{stopFd_, POLLIN, 0};
    return poll(&stop, 1, ms) == 0;
}

bool UploadServer::SendReply(int fd, const std::string& reply, const UploadBehaviour& behaviour) {
    if (!Pause(behaviour.replyDelayMs)) return false;
    const size_t piece = behaviour.pieceBytes ? behaviour.pieceBytes : reply.size();
    for (size_t at = 0; at < reply.size(); at += piece) {
        if (at && !Pause(behaviour.pieceDelayMs)) return false;
        size_t length = std::min(piece, reply.size() - at);
        if (send(fd, reply.data() + at, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return false;
    }
    return true;
}

void UploadServer::Accept() {
    for (;;) {
        const int fd = platform::net::AcceptNext(listenFd_, stopFd_);
        if (fd < 0) return;
        int peerPort = 0;
        const uint32_t peer = PeerAddress(fd, &peerPort);
        const auto headerDeadline = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(lock_);
        // Until its header names the sender (a session's user, else the address), a connection
        // counts as its address's; an address has as many such at once as a sender may upload.
        const auto ownCap = [&] {
            auto it = pending_.find(peer);
            return it != pending_.end() && it->second >= limits_.maxPerPeer;
        };
        // Connections whose header has not come are counted apart from those that named their
        // sender (JoinPeer): senders refused at their header and coming straight back take
        // places here only, never those kept for sessions' uploads.
        const auto full = [&] { return waiting_ >= limits_.maxConnections || ownCap(); };
        if (full()) {
            const bool own = ownCap();
            if (!MakeRoomLocked([&](const Slot& slot) { return slot.key == 0 && (!own || slot.peer == peer); }) ||
                full()) {
                close(fd);
                continue;
            }
        }
        const size_t index = receivedBase_ + received_.size();
        try {
            if (failThreadStarts_ > 0) {
                --failThreadStarts_;
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            connections_.SpawnLocked(
                [this, fd, index, peer, deadline = headerDeadline + std::chrono::milliseconds(limits_.headerTimeoutMs)] {
                    Serve(fd, index, deadline);
                    {
                        // Out of the table before the close: MakeRoomLocked never reaches a reused descriptor.
                        std::lock_guard<std::mutex> done(lock_);
                        const auto slot = slots_.find(index);
                        if (slot != slots_.end()) UncountLocked(slot->second);
                        slots_.erase(index);
                    }
                    close(fd);
                });
        } catch (const std::system_error&) {
            // No thread for it: this connection is refused, the next ones may fare better.
            close(fd);
            continue;
        }
        ++waiting_;
        ++pending_[peer];
        Slot slot{};
        slot.fd = fd;
        slot.peer = peer;
        slot.accepted = slot.windowStart = slot.previousStart = headerDeadline;
        slots_.emplace(index, slot);
        received_.emplace_back();
        received_.back().peerPort = peerPort;
        if (received_.size() > kMaxReceived) {
            received_.pop_front();
            ++receivedBase_;
        }
    }
}

void UploadServer::Serve(int fd, size_t index, std::chrono::steady_clock::time_point headerDeadline) {
    const UploadBehaviour behaviour = Behaviour();
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    char buffer[65536];
    auto peerClosed = [&] { Update(index, [](ReceivedUpload& r) { r.closedByPeer = true; }); };

    // The header: everything before the first answer, once it has its size.
    std::string header;
    for (;;) {
        size_t semi = header.find(';');
        bool complete = semi != std::string::npos && semi + 1 < header.size();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(headerDeadline -
                                                                                std::chrono::steady_clock::now());
        if (!complete && left.count() <= 0) return;  // no header in time: the connection goes
        const int waitMs = complete ? kHeaderSettleMs : static_cast<int>(left.count());
        if (!Wait(fd, waitMs)) return;
        pollfd probe{fd, POLLIN, 0};
        if (poll(&probe, 1, 0) == 0) {
            if (complete) break;
            continue;
        }
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return peerClosed();
        Heard(index, static_cast<size_t>(n));
        header.append(buffer, static_cast<size_t>(n));
        if (header.size() > kMaxHeader) break;
    }
    Update(index, [&](ReceivedUpload& r) { r.header = header; });
    std::string extension, session;
    long long size = 0;
    if (!ParseHeader(header, &extension, &size, &session)) {
        SendReply(fd, "3;0;bad header", behaviour);
        return;
    }
    // Uploads without a session (the uploader sends none) share the quota of owner 0.
    const int owner = session.empty() ? 0 : server_.Im().UserOfSession(session);
    if (!session.empty() && owner == 0) {
        SendReply(fd, "3;0;bad session", behaviour);
        return;
    }
    // The sender: a session's user, else (every older client, and any stranger) the address.
    if (!JoinPeer(index, owner != 0 ? (int64_t{1} << 32) | owner : static_cast<int64_t>(SenderOf(index)))) {
        SendReply(fd, "3;0;too many uploads", behaviour);
        return;
    }
    if (!Reserve(index, owner, size)) {
        SendReply(fd, "3;0;quota exceeded", behaviour);
        return;
    }
    struct Reservation {
        UploadServer& server;
        size_t index;
        ~Reservation() { server.Unreserve(index); }
    } reservation{*this, index};
    const int idleMs = Limits().bodyIdleTimeoutMs;
    if (!behaviour.readyReply.empty() && !SendReply(fd, behaviour.readyReply, behaviour)) return;
    const bool ready = behaviour.readyReply.rfind("1;", 0) == 0;

    const std::string token = RandomHex(kTokenBytes);
    PartFile file(server_.FilesFolder(), token);
    if (token.empty() || !file.Valid()) {
        SendReply(fd, "3;0;cannot store", behaviour);
        return;
    }
    long long got = 0;
    bool held = false;
    for (;;) {
        if (ready && got >= size) break;
        if (behaviour.closeAfterBytes >= 0 && got >= behaviour.closeAfterBytes) return;
        if (!held && behaviour.holdAfterBytes >= 0 && got >= behaviour.holdAfterBytes) {
            std::unique_lock<std::mutex> g(lock_);
            released_.wait(g, [this] { return holdReleased_ || stopping_; });
            if (stopping_) return;
            held = true;
        }
        long long want = static_cast<long long>(sizeof(buffer));
        if (ready) want = std::min(want, size - got);
        if (behaviour.closeAfterBytes > got) want = std::min(want, behaviour.closeAfterBytes - got);
        if (!held && behaviour.holdAfterBytes > got) want = std::min(want, behaviour.holdAfterBytes - got);
        if (!Readable(fd, idleMs)) return;  // stopping, or a sender that stalled
        ssize_t n = recv(fd, buffer, static_cast<size_t>(want), 0);
        if (n <= 0) return WasCut(index) ? void() : peerClosed();
        Heard(index, static_cast<size_t>(n));
        if (!ready) continue;  // not asked for; the client is not following the protocol
        if (!file.Write(buffer, static_cast<size_t>(n))) {
            SendReply(fd, "3;0;cannot store", behaviour);
            return;
        }
        got += n;
        Update(index, [&](ReceivedUpload& r) { r.bytes = static_cast<size_t>(got); });
    }

    int id = 0;
    if (WasCut(index)) return;  // its room went to another upload
    // Its data came: the oldest files without a session give it the room its reservation counted on.
    const uint32_t sender = SenderOf(index);
    MakeRoomForFile(owner, sender, size);
    if (file.Keep()) {
        id = Index(token, extension, size, owner, sender);
        if (id == 0) file.Drop();
    }
    Update(index, [&](ReceivedUpload& r) { r.id = id; });
    if (!behaviour.finalReply.empty()) {
        std::string reply = behaviour.finalReply;
        ReplaceAll(reply, "{id}", std::to_string(id));
        ReplaceAll(reply, "{url}", UrlOf(token, extension));
        if (!SendReply(fd, reply, behaviour)) return;
        Update(index, [](ReceivedUpload& r) { r.answered = true; });
        if (behaviour.closeAfterFinal) return;
    } else {
        return;  // closes without the final answer
    }
    // The client closes when it has the answer.
    while (Readable(fd, idleMs)) {
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return peerClosed();
    }
}

}  // namespace services
