#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/dates.h"
#include "corekit/sqlite_kit.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace wirelink::detail {

namespace {

// A row a store could not write (a full disk, a file it may not write to). The chat has shown
// the message already, so the row is kept, for the life of the process, under the file it
// belongs to, and written by the next use of a store of that file that can write: the history
// then holds it after all.
struct KeptRow {
    bool picture = false;
    std::string id, date, body;
    int dir = 0, fromId = 0, toId = 0;
};

std::mutex g_keptLock;  // after a store's own lock
std::map<std::string, std::vector<KeptRow>> g_kept;
std::atomic<bool> g_writesRefused{false};
std::atomic<int> g_refusedCause{ENOSPC};

// What the kept rows of every file may hold together. A peer flooding a client whose disk is
// full grew it without limit (20,000 rows of 30 KB took 592 MB); a picture row holds up to
// about 1 MB, so the bound leaves room for a few dozen of them. Once a row does not fit,
// nothing more is kept until the kept rows are written: a later small row kept after a
// refused one would leave a hole in the middle of the conversation.
constexpr size_t kKeptBoundDefault = 64u << 20;
size_t g_keptBound = kKeptBoundDefault;  // under g_keptLock
size_t g_keptBytes = 0;                  // under g_keptLock
bool g_keptFull = false;                 // under g_keptLock

size_t KeptSize(const KeptRow& row) { return row.id.size() + row.date.size() + row.body.size() + sizeof(KeptRow); }

// Damaged stores set aside in this process, by the file they stood at, and how many times:
// a store holding the file open reopens it when the count moved.
std::map<std::string, std::string> g_setAside;  // under g_keptLock
std::map<std::string, int> g_setAsideCount;     // under g_keptLock
std::map<std::string, bool> g_checked;          // files whose integrity was checked, under g_keptLock

// A damaged file larger than this is not checked page by page when opened (the check reads all
// of it, on the thread that shows the chat); SQLite still reports damage where a read meets it.
constexpr long long kCheckedSizeMax = 256LL << 20;

// Why SQLite refused, in the terms the user is told.
HistoryTrouble TroubleOf(const CppSQLite3Exception& e, const std::string& file) {
    const int code = e.errorCode() & 0xff;
    if (g_writesRefused && code == SQLITE_READONLY) {
        const int cause = g_refusedCause;
        return cause == ENOSPC || cause == EDQUOT ? HistoryTrouble::kDiskFull : HistoryTrouble::kNotWritable;
    }
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return HistoryTrouble::kDamaged;
    if (code == SQLITE_FULL) return HistoryTrouble::kDiskFull;
    const int error = e.systemErrno();
    if (error == ENOSPC || error == EDQUOT) return HistoryTrouble::kDiskFull;
    if (error == EACCES || error == EPERM || error == EROFS || error == EISDIR) return HistoryTrouble::kNotWritable;
    // SQLite does not always keep the system's error (a file it opened read-only, then refused
    // to write): the free room of the folder tells a full disk apart.
    struct statvfs fs {};
    const std::string folder = platform::ToNativePath(file.substr(0, file.find_last_of("/\\") + 1).c_str());
    if (statvfs(folder.c_str(), &fs) == 0 && static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < (1u << 20))
        return HistoryTrouble::kDiskFull;
    return HistoryTrouble::kNotWritable;
}

// A damaged store stays as it is under a name beside it that says so, with its log and
// shared-memory files, so a new store never meets the old log; "" when it could not be moved.
std::string SetAside(const std::string& file) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    const std::string stem = file.substr(0, file.size() - std::strlen(".db"));
    const std::string from = platform::ToNativePath(file.c_str());
    for (int n = 0; n < 100; ++n) {
        // Appended piece by piece: GCC 12's optimiser misreads `"-" + std::to_string(n)` as an
        // overflowing copy and warns.
        std::string target = stem + ".damaged-" + stamp;
        if (n) target.append("-").append(std::to_string(n));
        target.append(".db");
        const std::string to = platform::ToNativePath(target.c_str());
        // Never over a file that is there: the name is only taken when it is free.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        for (const char* beside : {"-wal", "-shm"})
            ::renameat2(AT_FDCWD, (from + beside).c_str(), AT_FDCWD, (to + beside).c_str(), RENAME_NOREPLACE);
        return target;
    }
    return std::string();
}

// A date text as seconds ("2012-7-30 9:5:0" before "2012-10-1 0:0:0"); a text that is no date
// counts as the time it was stored. Kept in the row for what reads the store by date; the
// conversation's order is the order rows were stored.
long long StampOf(const char* date) {
    LONGLONG t = 0;
    if (date && TCStringToCTime(CString(date), &t)) return t;
    return static_cast<long long>(time(nullptr));
}

// The rows it changed; throws what SQLite refused.
int Put(CppSQLite3DB& db, const KeptRow& row) {
    if (row.picture) {
        CppSQLite3Statement st = db.compileStatement("INSERT OR REPLACE INTO rtfimg(guid, text) VALUES(?, ?)");
        st.bind(1, row.id.c_str());
        st.bind(2, reinterpret_cast<const unsigned char*>(row.body.data()), static_cast<int>(row.body.size()));
        return st.execDML();
    }
    CppSQLite3Statement st = db.compileStatement(
        "INSERT OR IGNORE INTO messages(guid, date, stamp, dir, from_id, to_id, friend_id, body) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, row.id.c_str());
    st.bind(2, row.date.c_str());
    st.bind(3, StampOf(row.date.c_str()));
    st.bind(4, row.dir);
    st.bind(5, row.fromId);
    st.bind(6, row.toId);
    st.bind(7, row.dir == 0 ? row.toId : row.fromId);
    st.bind(8, reinterpret_cast<const unsigned char*>(row.body.data()), static_cast<int>(row.body.size()));
    return st.execDML();
}

}  // namespace

void SetHistoryWritesRefusedForTest(bool refused, int cause) {
    g_refusedCause = cause;
    g_writesRefused = refused;
}

void SetHistoryKeptBoundForTest(size_t bytes) {
    std::lock_guard<std::mutex> k(g_keptLock);
    g_keptBound = bytes ? bytes : kKeptBoundDefault;
}

// One connection per store, opened on first use in the signed-in user's folder and reopened
// when the user changes.
class HistoryStore {
public:
    // Runs `work` with the open database, after writing the rows kept for it when it can;
    // false when there is none or SQLite refused.
    template <typename Work>
    bool With(Work work) {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string file = FileNow();
        if (file.empty()) return false;
        HistoryTrouble why = HistoryTrouble::kNone;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                EnsureOpen(file);
                bool writable = true;
                try {
                    WriteKept();
                } catch (const CppSQLite3Exception&) {
                    // Still not writable: what is stored is read all the same.
                    writable = false;
                }
                m_snapshot.close();
                const bool done = work(m_db);
                if (!writable || !m_writable) Drop();
                m_unreadable = false;
                return done;
            } catch (const CppSQLite3Exception& e) {
                why = TroubleOf(e, file);
                Drop();
            }
            // Damage a read met: the file is set aside and the new store read instead.
            if (why != HistoryTrouble::kDamaged || attempt > 0 || !SetAsideDamaged(file)) break;
        }
        // Not even readable as usual: a full disk leaves no room for the files SQLite makes
        // beside the database when it opens it. What its main file and log hold still reads,
        // through one read-only connection for as long as it may stay open.
        // A damaged file that could not be set aside is not read: it would show whatever part
        // of it still reads as if it were the whole history.
        if (why != HistoryTrouble::kDamaged) {
            try {
                if (file != m_snapshotFile) m_snapshot.close();
                m_snapshotFile = file;
                const bool keep = m_snapshot.isOpen() || m_snapshot.openSnapshot(file.c_str());
                const bool done = work(m_snapshot);
                if (!keep) m_snapshot.close();
                m_unreadable = false;
                return done;
            } catch (const CppSQLite3Exception& e) {
                m_snapshot.close();
                if (TroubleOf(e, file) == HistoryTrouble::kDamaged) why = HistoryTrouble::kDamaged;
            }
        }
        m_unreadable = true;
        m_trouble = why;
        return false;
    }

    // 1 written, 0 when there is no user or the row is there already, -1 when the store
    // refused it: the row is kept and written later; -2 when it could not be kept either.
    int Write(KeptRow row) {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string file = FileNow();
        if (file.empty()) return 0;
        HistoryTrouble why = HistoryTrouble::kNotWritable;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                EnsureOpen(file);
                if (m_writable) {
                    // The kept rows first, in the order they came.
                    WriteKept();
                    m_trouble = HistoryTrouble::kNone;
                    return Put(m_db, row) > 0 ? 1 : 0;
                }
                why = m_whyNotWritable;
            } catch (const CppSQLite3Exception& e) {
                why = TroubleOf(e, file);
            }
            Drop();
            // A store found damaged only now is set aside too, and the row goes to a new one.
            if (why != HistoryTrouble::kDamaged || attempt > 0 || !SetAsideDamaged(file)) break;
        }
        m_trouble = why;
        return Keep(file, std::move(row));
    }

    HistoryStatus Status() {
        std::lock_guard<std::mutex> g(m_lock);
        HistoryStatus status;
        status.trouble = m_trouble;
        status.unreadable = m_unreadable;
        status.file = FileNow();
        std::lock_guard<std::mutex> k(g_keptLock);
        auto it = g_setAside.find(status.file);
        if (it != g_setAside.end()) status.setAside = it->second;
        return status;
    }

private:
    static std::string FileNow() {
        std::string dir = TransferUserDir();
        if (dir.empty()) return std::string();
        if (dir.back() != '/' && dir.back() != '\\') dir += '/';
        return dir + "history.db";
    }

    // Keeps a row the store refused, as the store would hold it (a message once, a picture's
    // newest text), unless the kept rows reached their bound.
    int Keep(const std::string& file, KeptRow row) {
        std::lock_guard<std::mutex> k(g_keptLock);
        std::vector<KeptRow>& kept = g_kept[file];
        for (KeptRow& r : kept) {
            if (r.picture != row.picture || r.id != row.id) continue;
            if (row.picture) {
                g_keptBytes = g_keptBytes - KeptSize(r) + KeptSize(row);
                r = std::move(row);
            }
            return -1;
        }
        const size_t size = KeptSize(row);
        if (g_keptFull || g_keptBytes + size > g_keptBound) {
            g_keptFull = true;
            if (kept.empty()) g_kept.erase(file);
            m_trouble = HistoryTrouble::kKeptFull;
            return -2;
        }
        g_keptBytes += size;
        kept.push_back(std::move(row));
        return -1;
    }

    // Writes the rows kept for this store's file in one transaction; throws, keeping them, when
    // the store still refuses.
    void WriteKept() {
        std::lock_guard<std::mutex> k(g_keptLock);
        auto kept = g_kept.find(m_file);
        if (kept == g_kept.end()) return;
        m_db.execDML("BEGIN");
        try {
            for (const KeptRow& row : kept->second) Put(m_db, row);
            m_db.execDML("COMMIT");
        } catch (const CppSQLite3Exception&) {
            try {
                m_db.execDML("ROLLBACK");
            } catch (const CppSQLite3Exception&) {
            }
            throw;
        }
        for (const KeptRow& row : kept->second) g_keptBytes -= std::min(g_keptBytes, KeptSize(row));
        g_kept.erase(kept);
        // Room again: rows are kept once more if the store refuses later.
        g_keptFull = false;
    }

    // Moves a damaged store aside for a new one, once: another store of the process may have
    // done it already, which its count tells.
    bool SetAsideDamaged(const std::string& file) {
        std::lock_guard<std::mutex> k(g_keptLock);
        if (g_setAsideCount[file] != m_setAsideSeen) return true;
        const std::string target = SetAside(file);
        if (target.empty()) return false;
        g_setAside[file] = target;
        ++g_setAsideCount[file];
        g_checked.erase(file);
        return true;
    }

    int SetAsideCount(const std::string& file) {
        std::lock_guard<std::mutex> k(g_keptLock);
        auto it = g_setAsideCount.find(file);
        return it == g_setAsideCount.end() ? 0 : it->second;
    }

    // Opens the file when it is not open (or another file, or one set aside since); throws
    // what SQLite refused. A store damaged at open is set aside and a new one made.
    void EnsureOpen(const std::string& file) {
        const int moved = SetAsideCount(file);
        if (!m_db.isOpen() || file != m_file || moved != m_setAsideSeen) {
            m_db.close();
            m_file.clear();
            m_refusing = false;
            m_setAsideSeen = moved;
            std::string dir = file.substr(0, file.size() - std::strlen("history.db"));
            platform::CreateFolders(dir.c_str());
            try {
                Open(file);
            } catch (const CppSQLite3Exception& e) {
                Drop();
                if (TroubleOf(e, file) != HistoryTrouble::kDamaged || !SetAsideDamaged(file)) throw;
                m_setAsideSeen = SetAsideCount(file);
                try {
                    Open(file);
                } catch (const CppSQLite3Exception&) {
                    Drop();
                    throw;
                }
            }
            m_file = file;
        }
        // Tests stand in for a full disk: SQLite then refuses every write of the connection.
        if (g_writesRefused != m_refusing) {
            m_db.execDML(g_writesRefused ? "PRAGMA query_only=1" : "PRAGMA query_only=0");
            m_refusing = g_writesRefused;
        }
    }

    // A connection that failed goes at once: SQLite may hold the file read-only for every
    // connection of the process (a shared-memory file it could open only for reading) while one
    // is open, even after the disk has room again. The next use opens afresh.
    void Drop() {
        m_db.close();
        m_file.clear();
    }

    // Damage in the middle of a file SQLite still opens shows only where a read meets it: the
    // viewer would show the rows before it as the newest without a word. The first open of
    // the process reads the file through once; nothing is written to it before.
    void CheckWhole(const std::string& file) {
        {
            std::lock_guard<std::mutex> k(g_keptLock);
            if (g_checked[file]) return;
        }
        // A new (empty) file is checked at its first open with rows.
        const long long size = platform::RegularFileSize(platform::ToNativePath(file.c_str()));
        if (size <= 0) return;
        if (size <= kCheckedSizeMax) {
            CppSQLite3Query q = m_db.execQuery("PRAGMA quick_check(1)");
            if (q.eof() || std::strcmp(q.getStringField(0), "ok") != 0)
                throw CppSQLite3Exception(SQLITE_CORRUPT, q.eof() ? "quick_check gave nothing" : q.getStringField(0));
        }
        std::lock_guard<std::mutex> k(g_keptLock);
        g_checked[file] = true;
    }

    void Open(const std::string& file) {
        m_db.open(file.c_str());
        CheckWhole(file);
        // Every chat message is a commit on the UI thread. With a write-ahead log it is one
        // append and one sync, not a rollback journal made, synced and deleted each time:
        // about 20 ms less per message on a busy disk, as safe against a crash. The mode
        // stays with the file; another connection that holds it busy leaves it as it was,
        // which still works.
        try {
            m_db.execDML("PRAGMA journal_mode=WAL");
        } catch (const CppSQLite3Exception&) {
        }
        m_db.execDML(
            "CREATE TABLE IF NOT EXISTS messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT NOT NULL UNIQUE, "
            "date TEXT NOT NULL, stamp INTEGER NOT NULL, dir INTEGER NOT NULL, from_id INTEGER NOT NULL, "
            "to_id INTEGER NOT NULL, friend_id INTEGER NOT NULL, body BLOB NOT NULL)");
        m_db.execDML("CREATE INDEX IF NOT EXISTS messages_friend ON messages(friend_id, stamp, seq)");
        m_db.execDML("CREATE TABLE IF NOT EXISTS rtfimg(guid TEXT PRIMARY KEY, text BLOB NOT NULL)");
        // Whether SQLite lets it write at all: one it opened read-only (its shared-memory file
        // could be opened only for reading) serves one read and goes.
        try {
            m_db.execDML("BEGIN IMMEDIATE");
            m_db.execDML("ROLLBACK");
            m_writable = true;
            m_whyNotWritable = HistoryTrouble::kNone;
        } catch (const CppSQLite3Exception& e) {
            m_writable = false;
            m_whyNotWritable = TroubleOf(e, file);
        }
    }

    std::mutex m_lock;
    CppSQLite3DB m_db;
    std::string m_file;
    CppSQLite3DB m_snapshot;  // the read-only fallback's connection, while SQLite refuses m_db
    std::string m_snapshotFile;
    bool m_refusing = false;
    bool m_writable = false;  // SQLite lets the connection write
    HistoryTrouble m_whyNotWritable = HistoryTrouble::kNone;
    HistoryTrouble m_trouble = HistoryTrouble::kNone;  // of the last refused write or failed read
    bool m_unreadable = false;                         // the last read failed altogether
    int m_setAsideSeen = 0;                            // the file's set-aside count when opened
};

// Through a store of its own, as any use of the store writes them; the rows of another account's
// file (signed in before in this process) wait for that account.
int WriteKeptHistoryRows() {
    HistoryStore store;
    store.With([](CppSQLite3DB&) { return true; });
    std::lock_guard<std::mutex> k(g_keptLock);
    int texts = 0, pictures = 0;
    for (const auto& [file, rows] : g_kept)
        for (const KeptRow& row : rows) ++(row.picture ? pictures : texts);
    // A picture's row alone is part of a text already stored: still something the history lacks.
    return texts > 0 ? texts : (pictures > 0 ? 1 : 0);
}

}  // namespace wirelink::detail

TMsgHistory::TMsgHistory() : m_store(std::make_unique<wirelink::detail::HistoryStore>()) {}
TMsgHistory::~TMsgHistory() = default;

int TMsgHistory::Insert(const char* id, const char* date, int dir, int fromId, int toId, const char* body) {
    if (!id || !*id || !body) return 0;
    wirelink::detail::KeptRow row;
    row.id = id;
    row.date = date ? date : "";
    row.dir = dir;
    row.fromId = fromId;
    row.toId = toId;
    row.body = body;
    return m_store->Write(std::move(row));
}

int TMsgHistory::InsertRtfImg(const char* imgGuid, const char* pictText) {
    if (!imgGuid || !*imgGuid || !pictText) return 0;
    wirelink::detail::KeptRow row;
    row.picture = true;
    row.id = imgGuid;
    row.body = pictText;
    return m_store->Write(std::move(row));
}

const char* HistoryTroubleWords(HistoryTrouble trouble) {
    switch (trouble) {
    case HistoryTrouble::kNone: return "";
    case HistoryTrouble::kDiskFull: return "磁盘空间已满";
    case HistoryTrouble::kNotWritable: return "聊天记录文件不能写入（文件或文件夹只读，或不是文件）";
    case HistoryTrouble::kDamaged: return "聊天记录文件已损坏";
    case HistoryTrouble::kKeptFull: return "未保存的消息太多";
    }
    return "";
}

HistoryStatus TMsgHistory::Status() { return m_store->Status(); }

int TMsgHistory::QueryGuids(int friendId, std::vector<std::string>* ids) {
    if (!ids) return 0;
    ids->clear();
    m_store->With([&](CppSQLite3DB& db) {
        ids->clear();  // a read that failed half-way is read again
        // In the order this client stored them: the date a row carries is the sender's clock,
        // and a clock a day behind or a year ahead filed texts among older ones or kept one
        // "newest" for a year. Rows kept while the store refused are written before any later
        // row, so they keep their place.
        CppSQLite3Statement st = db.compileStatement("SELECT guid FROM messages WHERE friend_id = ? ORDER BY seq");
        st.bind(1, friendId);
        for (CppSQLite3Query q = st.execQuery(); !q.eof(); q.nextRow()) ids->emplace_back(q.getStringField(0));
        return true;
    });
    return static_cast<int>(ids->size());
}

int TMsgHistory::QueryHistory(const char* msgId, __HISTORY_WRAP* rec, int size) {
    if (!rec || size < kHistoryWrapSize) return -1;
    if (!msgId) return 0;
    bool found = false;
    m_store->With([&](CppSQLite3DB& db) {
        CppSQLite3Statement st = db.compileStatement("SELECT from_id, body, date FROM messages WHERE guid = ?");
        st.bind(1, msgId);
        CppSQLite3Query q = st.execQuery();
        if (q.eof()) return true;
        rec->senderId = q.getIntField(0);
        int length = 0;
        const unsigned char* body = q.getBlobField(1, length);
        rec->body.assign(reinterpret_cast<const char*>(body), body ? static_cast<size_t>(length) : 0);
        std::strncpy(rec->time, q.getStringField(2), sizeof(rec->time) - 1);
        rec->time[sizeof(rec->time) - 1] = '\0';
        found = true;
        return true;
    });
    return found ? 1 : 0;
}

int TMsgHistory::QueryRtfImg(const char* imgGuid, std::string& rtfText) {
    if (!imgGuid) return 0;
    bool found = false;
    m_store->With([&](CppSQLite3DB& db) {
        CppSQLite3Statement st = db.compileStatement("SELECT text FROM rtfimg WHERE guid = ?");
        st.bind(1, imgGuid);
        CppSQLite3Query q = st.execQuery();
        if (q.eof()) return true;
        int length = 0;
        const unsigned char* text = q.getBlobField(0, length);
        rtfText.assign(reinterpret_cast<const char*>(text), text ? static_cast<size_t>(length) : 0);
        found = true;
        return true;
    });
    return found ? 1 : 0;
}

int TMsgHistory::QueryRtfImg(const char* imgGuid, CString& rtfText) {
    std::string text;
    if (!QueryRtfImg(imgGuid, text)) return 0;
    rtfText = text.c_str();
    return 1;
}
