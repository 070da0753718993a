#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// the message already, so the row is kept, for the life of the process, by the file it
// belongs to, and written by the next use of a store of that file that can write: the history
// then holds it after all.
struct KeptRow {
    bool picture = false;
    std::string id, date, body;
    int dir = 0, fromId = 0, toId = 0;
    bool shown = true;  // a received text the user has not seen yet is false
};

// A row of this user's friends' texts not yet shown to the user is one that keeps shown = 0
// until the chat shows it: stored in the row itself, written with it, so that a client ended
// between the two leaves it there for the next start.
bool HasShownColumn(CppSQLite3DB& db) {
    for (CppSQLite3Query q = db.execQuery("PRAGMA table_info(messages)"); !q.eof(); q.nextRow())
        if (std::strcmp(q.getStringField(1), "shown") == 0) return true;
    return false;
}

std::atomic<bool> g_writesRefused{false};
std::atomic<int> g_refusedCause{ENOSPC};

// What the kept rows of one file may hold. A peer flooding a client whose disk is full grew it
// without limit (20,000 rows of 30 KB took 592 MB); a picture row holds up to about 1 MB, so the
// bound leaves room for a few dozen of them. Once a row does not fit, nothing more is kept
// until the kept rows are written: a later small row kept after a refused one would leave a
// hole in the middle of the conversation.
constexpr size_t kKeptBoundDefault = 64u << 20;
std::atomic<size_t> g_keptBound{kKeptBoundDefault};

size_t KeptSize(const KeptRow& row) { return row.id.size() + row.date.size() + row.body.size() + sizeof(KeptRow); }

// The room the history's file keeps to grow into (docs/wirelink-transfer.md).
constexpr int kRoomToGrow = 128 << 10;

// A damaged file larger than this is not checked page by page when opened; SQLite still reports
// damage where a read meets it.
constexpr long long kCheckedSizeMax = 256LL << 20;
std::atomic<bool> g_checked{true};

// Which file a path names now (0 when none): a store set aside by another store or another
// client of the same account is a different file from the one at the path.
unsigned long long IdentityOf(const std::string& file) {
    struct stat st {};
    if (::stat(platform::ToNativePath(file.c_str()).c_str(), &st) != 0) return 0;
    return (static_cast<unsigned long long>(st.st_dev) << 40) ^ static_cast<unsigned long long>(st.st_ino);
}

// What the process knows of one history file, shared by every store of that file: the rows
// kept for it, where its damaged predecessor was set aside, and the check of the whole file.
struct HistoryFile {
    ~HistoryFile() {
        if (checker.joinable()) checker.join();
    }

    std::mutex lock;  // after a store's own lock
    std::vector<KeptRow> kept;
    size_t keptBytes = 0;
    bool keptFull = false;
    std::string setAside;

    // The check of the whole file at its first open with rows in the process, on a thread of
    // its own with its own connection (SQLite's locks keep it apart from the writers): on the
    // thread that shows the chat it held the first text of a large history (119 MB) for a
    // quarter of a second, and begun at the open it still ran beside that text. It is due from
    // that open and begins once the first text is stored, or at a read. Reads run beside it and
    // wait for its verdict before they give anything; rows written before the verdict are
    // remembered, so that a file found damaged after all is set aside without them going with it.
    enum class Check { kNone, kDue, kRunning, kOk, kDamaged };
    Check check = Check::kNone;
    unsigned long long checked = 0;  // the identity of the file checked
    std::vector<KeptRow> writtenWhileChecking;
    std::condition_variable done;
    std::thread checker;
};

std::mutex g_filesLock;
std::map<std::string, std::shared_ptr<HistoryFile>> g_files;  // under g_filesLock

std::shared_ptr<HistoryFile> FileState(const std::string& file) {
    std::lock_guard<std::mutex> g(g_filesLock);
    std::shared_ptr<HistoryFile>& state = g_files[file];
    if (!state) state = std::make_shared<HistoryFile>();
    return state;
}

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
        "INSERT OR IGNORE INTO messages(guid, date, stamp, dir, from_id, to_id, friend_id, body, shown) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, row.id.c_str());
    st.bind(2, row.date.c_str());
    st.bind(3, StampOf(row.date.c_str()));
    st.bind(4, row.dir);
    st.bind(5, row.fromId);
    st.bind(6, row.toId);
    st.bind(7, row.dir == 0 ? row.toId : row.fromId);
    st.bind(8, reinterpret_cast<const unsigned char*>(row.body.data()), static_cast<int>(row.body.size()));
    st.bind(9, row.dir == 0 || row.shown ? 1 : 0);
    return st.execDML();
}

}  // namespace

void SetHistoryWritesRefusedForTest(bool refused, int cause) {
    g_refusedCause = cause;
    g_writesRefused = refused;
}

void SetHistoryKeptBoundForTest(size_t bytes) { g_keptBound = bytes ? bytes : kKeptBoundDefault; }

void SetHistoryCheckedForTest(bool checked) { g_checked = checked; }

// One connection per store, opened on first use in the signed-in user's folder and reopened
// when the user changes, or when the file at the path is no longer the one it opened.
class HistoryStore {
public:
    // Runs `work` with the open database, after writing the rows kept for it when it can;
    // false when there is none or SQLite refused.
    template <typename Work>
    bool With(Work work, bool makeRoom = false) {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string file = FileNow();
        if (file.empty()) return false;
        m_state = FileState(file);
        HistoryTrouble why = HistoryTrouble::kNone;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                EnsureOpen(file);
                BeginCheck(file);
                bool writable = true;
                try {
                    WriteKept(makeRoom);
                } catch (const CppSQLite3Exception&) {
                    // Still not writable: what is stored is read all the same.
                    writable = false;
                }
                m_snapshot.close();
                const bool done = work(m_db);
                // What was read is given only after the check: the rows before damage in the
                // middle of the file would show as the whole history. A file found damaged is
                // set aside below and the new store read instead.
                AwaitCheck();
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
        m_state = FileState(file);
        HistoryTrouble why = HistoryTrouble::kNotWritable;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                EnsureOpen(file);
                if (m_writable) {
                    // The kept rows first, in the order they came.
                    WriteKept();
                    m_trouble = HistoryTrouble::kNone;
                    const int written = Put(m_db, row) > 0 ? 1 : 0;
                    NoteWrittenWhileChecking(&row, &row + 1);
                    BeginCheck(file);
                    return written;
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
        return Keep(std::move(row));
    }

    // The friend's received texts, shown: the rows, and those kept for it while the store refuses.
    // The rows changed, or -1 when the store would not write.
    int MarkShown(int friendId) {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string file = FileNow();
        if (file.empty()) return 0;
        m_state = FileState(file);
        {
            std::lock_guard<std::mutex> k(m_state->lock);
            for (auto* rows : {&m_state->kept, &m_state->writtenWhileChecking})
                for (KeptRow& r : *rows)
                    if (!r.picture && r.dir == 1 && r.fromId == friendId) r.shown = true;
        }
        try {
            EnsureOpen(file);
            if (!m_writable || !HasShownColumn(m_db)) return -1;
            CppSQLite3Statement st = m_db.compileStatement("UPDATE messages SET shown = 1 WHERE friend_id = ? AND shown = 0");
            st.bind(1, friendId);
            return st.execDML();
        } catch (const CppSQLite3Exception&) {
            Drop();
            return -1;
        }
    }

    HistoryStatus Status() {
        std::lock_guard<std::mutex> g(m_lock);
        HistoryStatus status;
        status.trouble = m_trouble;
        status.unreadable = m_unreadable;
        status.file = FileNow();
        if (!status.file.empty()) {
            const std::shared_ptr<HistoryFile> state = FileState(status.file);
            std::lock_guard<std::mutex> k(state->lock);
            status.setAside = state->setAside;
        }
        return status;
    }

    // The texts kept for the signed-in user's file, after trying to write them. With none kept
    // the file is not opened: a user who never chatted has none made at the session's end.
    int WriteKeptRows() {
        if (KeptTexts() == 0) return 0;
        With([](CppSQLite3DB&) { return true; }, true);
        return KeptTexts();
    }

    // The texts kept for the signed-in user's file; a kept picture's row alone counts as one.
    int KeptTexts() {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string file = FileNow();
        if (file.empty()) return 0;
        const std::shared_ptr<HistoryFile> state = FileState(file);
        std::lock_guard<std::mutex> k(state->lock);
        int texts = 0, pictures = 0;
        for (const KeptRow& row : state->kept) ++(row.picture ? pictures : texts);
        // A picture's row alone is part of a text already stored: still something the history lacks.
        return texts > 0 ? texts : (pictures > 0 ? 1 : 0);
    }

private:
    using Check = HistoryFile::Check;

    static std::string FileNow() {
        std::string dir = TransferUserDir();
        if (dir.empty()) return std::string();
        if (dir.back() != '/' && dir.back() != '\\') dir += '/';
        return dir + "history.db";
    }

    // Keeps a row the store refused, as the store would hold it (a message once, a picture's
    // newest text), unless the kept rows reached their bound.
    int Keep(KeptRow row) {
        HistoryFile& state = *m_state;
        std::lock_guard<std::mutex> k(state.lock);
        const size_t size = KeptSize(row);
        for (KeptRow& r : state.kept) {
            if (r.picture != row.picture || r.id != row.id) continue;
            if (!row.picture) return -1;
            if (state.keptBytes - KeptSize(r) + size > g_keptBound) break;
            state.keptBytes = state.keptBytes - KeptSize(r) + size;
            r = std::move(row);
            return -1;
        }
        if (state.keptFull || state.keptBytes + size > g_keptBound) {
            state.keptFull = true;
            m_trouble = HistoryTrouble::kKeptFull;
            return -2;
        }
        state.keptBytes += size;
        state.kept.push_back(std::move(row));
        return -1;
    }

    // Writes the rows kept for this store's file in one transaction; throws, keeping them, when
    // the store still refuses. `makeRoom` first moves the log into the file and empties it, as
    // the last connection to close does at the session's end: on a full disk the log's room is
    // what the kept rows lacked, and the user is asked about them before that end.
    void WriteKept(bool makeRoom = false) {
        HistoryFile& state = *m_state;
        std::lock_guard<std::mutex> k(state.lock);
        if (state.kept.empty()) return;
        if (makeRoom) {
            try {
                m_db.execDML("PRAGMA wal_checkpoint(RESTART)");
            } catch (const CppSQLite3Exception&) {
                // The write below tells whether there is room.
            }
        }
        m_db.execDML("BEGIN");
        try {
            for (const KeptRow& row : state.kept) Put(m_db, row);
            m_db.execDML("COMMIT");
        } catch (const CppSQLite3Exception&) {
            try {
                m_db.execDML("ROLLBACK");
            } catch (const CppSQLite3Exception&) {
            }
            throw;
        }
        if (Unverified(state))
            state.writtenWhileChecking.insert(state.writtenWhileChecking.end(), state.kept.begin(), state.kept.end());
        state.kept.clear();
        state.keptBytes = 0;
        // Room again: rows are kept once more if the store refuses later.
        state.keptFull = false;
    }

    // Whether the open file still waits for the check's verdict; under the file's lock.
    bool Unverified(const HistoryFile& state) const {
        return (state.check == Check::kDue || state.check == Check::kRunning) && state.checked == m_identity;
    }

    void NoteWrittenWhileChecking(const KeptRow* from, const KeptRow* to) {
        std::lock_guard<std::mutex> k(m_state->lock);
        if (Unverified(*m_state))
            m_state->writtenWhileChecking.insert(m_state->writtenWhileChecking.end(), from, to);
    }

    // Moves a damaged store aside for a new one, once: another store, or another client of the
    // account, may have done it already, which the file at the path tells.
    bool SetAsideDamaged(const std::string& file) {
        std::lock_guard<std::mutex> k(m_state->lock);
        if (IdentityOf(file) == m_identity) {
            const std::string target = SetAside(file);
            if (target.empty()) return false;
            m_state->setAside = target;
        }
        FollowSetAside(*m_state);
        return true;
    }

    // The file the check was reading is no longer at the path: set aside as damaged, by this
    // client or by another of the account, which keeps it as it was. What this client wrote into
    // it while it was checked went with it; it goes to the new file, before what was kept since.
    // Under the file's lock.
    static void FollowSetAside(HistoryFile& state) {
        for (const KeptRow& row : state.writtenWhileChecking) state.keptBytes += KeptSize(row);
        state.kept.insert(state.kept.begin(), state.writtenWhileChecking.begin(), state.writtenWhileChecking.end());
        state.writtenWhileChecking.clear();
        if (state.check != Check::kRunning) state.check = Check::kNone;
    }

    // A file the check found damaged goes aside at its next use.
    void ThrowIfFoundDamaged() {
        if (m_state->check == Check::kDamaged && m_state->checked == m_identity)
            throw CppSQLite3Exception(SQLITE_CORRUPT, "the check of the whole file found it damaged");
    }

    void AwaitCheck() {
        std::unique_lock<std::mutex> k(m_state->lock);
        m_state->done.wait(k, [&] { return m_state->check != Check::kRunning; });
        ThrowIfFoundDamaged();
    }

    // Opens the file when it is not open (or another file, or one set aside since by another
    // store or client of the account); throws what SQLite refused. A store damaged at open is
    // set aside by the use that met it (With, Write), which then opens the new one.
    void EnsureOpen(const std::string& file) {
        if (!m_db.isOpen() || file != m_file || IdentityOf(file) != m_identity) {
            m_db.close();
            m_file.clear();
            m_refusing = false;
            std::string dir = file.substr(0, file.size() - std::strlen("history.db"));
            platform::CreateFolders(dir.c_str());
            m_identity = IdentityOf(file);
            {
                // Another client of the account may have set the file aside: the rows written
                // into it while it was checked follow, before the next check of this file forgets
                // them.
                std::lock_guard<std::mutex> k(m_state->lock);
                if (!m_state->writtenWhileChecking.empty() && m_state->checked != m_identity) FollowSetAside(*m_state);
            }
            try {
                Open(file);
            } catch (const CppSQLite3Exception&) {
                Drop();
                throw;
            }
            m_file = file;
        }
        {
            std::lock_guard<std::mutex> k(m_state->lock);
            ThrowIfFoundDamaged();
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
    // the process with rows makes a read of the whole file due, which BeginCheck begins.
    void ArmCheck(long long size) {
        HistoryFile& state = *m_state;
        std::lock_guard<std::mutex> k(state.lock);
        if (state.check == Check::kRunning || (state.check != Check::kNone && state.checked == m_identity)) return;
        // A new (empty) file is checked at its first open with rows.
        if (size <= 0) return;
        state.checked = m_identity;
        state.writtenWhileChecking.clear();
        state.check = size > kCheckedSizeMax || !g_checked ? Check::kOk : Check::kDue;
    }

    // The check due for the open file, on a thread of its own: begun after a text is stored, so
    // the first text never waits on it, or before a read, which waits for its verdict.
    void BeginCheck(const std::string& file) {
        HistoryFile& state = *m_state;
        std::lock_guard<std::mutex> k(state.lock);
        if (state.check != Check::kDue || state.checked != m_identity) return;
        state.check = Check::kRunning;
        // A thread before it has published its result and let go of the lock.
        if (state.checker.joinable()) state.checker.join();
        state.checker = std::thread([&state, file, identity = m_identity] {
            bool damaged = false;
            try {
                CppSQLite3DB db;
                db.openSnapshot(file.c_str());
                CppSQLite3Query q = db.execQuery("PRAGMA quick_check(1)");
                damaged = q.eof() || std::strcmp(q.getStringField(0), "ok") != 0;
            } catch (const CppSQLite3Exception& e) {
                const int code = e.errorCode() & 0xff;
                damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
            }
            std::lock_guard<std::mutex> done(state.lock);
            if (state.check == Check::kRunning && state.checked == identity) {
                state.check = damaged ? Check::kDamaged : Check::kOk;
                if (!damaged) state.writtenWhileChecking.clear();
            }
            state.done.notify_all();
        });
    }

    void Open(const std::string& file) {
        m_db.open(file.c_str());
        m_identity = IdentityOf(file);
        const long long size = platform::RegularFileSize(platform::ToNativePath(file.c_str()));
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
            "to_id INTEGER NOT NULL, friend_id INTEGER NOT NULL, body BLOB NOT NULL, shown INTEGER NOT NULL DEFAULT 1)");
        m_db.execDML("CREATE TABLE IF NOT EXISTS rtfimg(guid TEXT PRIMARY KEY, text BLOB NOT NULL)");
        // A conversation is read in the order stored: an index of the friend alone holds each
        // friend's rows in that order (seq is the row's key), so no page sorts the friend's
        // every row. The index by date served nothing.
        try {
            m_db.execDML("CREATE INDEX IF NOT EXISTS messages_by_friend ON messages(friend_id)");
            m_db.execDML("DROP INDEX IF EXISTS messages_friend");
        } catch (const CppSQLite3Exception& e) {
            if (TroubleOf(e, file) == HistoryTrouble::kDamaged) throw;
        }
        // A file of before texts were marked shown: its rows were all shown, as far as anyone
        // knows. The index holds only the rows still to show, so a start finds them at once.
        try {
            if (!HasShownColumn(m_db)) m_db.execDML("ALTER TABLE messages ADD COLUMN shown INTEGER NOT NULL DEFAULT 1");
            m_db.execDML("CREATE INDEX IF NOT EXISTS messages_unshown ON messages(friend_id) WHERE shown = 0");
        } catch (const CppSQLite3Exception& e) {
            if (TroubleOf(e, file) == HistoryTrouble::kDamaged) throw;
        }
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
        // Room for the log's pages on a disk that fills: the rows kept then are written by moving
        // the log into the file and writing them into the log's room.
        if (m_writable) m_db.keepRoomToGrow(kRoomToGrow);
        ArmCheck(size);
    }

    std::mutex m_lock;
    CppSQLite3DB m_db;
    std::string m_file;
    CppSQLite3DB m_snapshot;  // the read-only fallback's connection, while SQLite refuses m_db
    std::string m_snapshotFile;
    std::shared_ptr<HistoryFile> m_state;  // of the signed-in user's file
    unsigned long long m_identity = 0;     // of the file m_db opened (or failed to)
    bool m_refusing = false;
    bool m_writable = false;  // SQLite lets the connection write
    HistoryTrouble m_whyNotWritable = HistoryTrouble::kNone;
    HistoryTrouble m_trouble = HistoryTrouble::kNone;  // of the last refused write or failed read
    bool m_unreadable = false;                         // the last read failed altogether
};

}  // namespace wirelink::detail

TMsgHistory::TMsgHistory() : m_store(std::make_unique<wirelink::detail::HistoryStore>()) {}
TMsgHistory::~TMsgHistory() = default;

int TMsgHistory::Insert(const char* id, const char* date, int dir, int fromId, int toId, const char* body) {
    return Insert(id, date, dir, fromId, toId, body, true);
}

int TMsgHistory::Insert(const char* id, const char* date, int dir, int fromId, int toId, const char* body, bool shown) {
    if (!id || !*id || !body) return 0;
    wirelink::detail::KeptRow row;
    row.id = id;
    row.date = date ? date : "";
    row.dir = dir;
    row.fromId = fromId;
    row.toId = toId;
    row.body = body;
    row.shown = shown;
    return m_store->Write(std::move(row));
}

int TMsgHistory::MarkShown(int friendId) { return m_store->MarkShown(friendId); }

int TMsgHistory::QueryUnshown(std::vector<UnshownRow>* rows) {
    if (!rows) return 0;
    rows->clear();
    const bool read = m_store->With([&](CppSQLite3DB& db) {
        rows->clear();  // as in QueryGuids
        // A file only read (its folder read-only) may be one of before the mark: nothing to show.
        if (!wirelink::detail::HasShownColumn(db)) return true;
        CppSQLite3Statement st =
            db.compileStatement("SELECT friend_id, guid, date, body FROM messages WHERE shown = 0 AND dir = 1 ORDER BY seq");
        for (CppSQLite3Query q = st.execQuery(); !q.eof(); q.nextRow()) {
            UnshownRow row;
            row.friendId = q.getIntField(0);
            row.id = q.getStringField(1);
            row.date = q.getStringField(2);
            int length = 0;
            const unsigned char* body = q.getBlobField(3, length);
            row.body.assign(reinterpret_cast<const char*>(body), body ? static_cast<size_t>(length) : 0);
            rows->push_back(std::move(row));
        }
        return true;
    });
    if (!read) rows->clear();
    return static_cast<int>(rows->size());
}

int TMsgHistory::InsertRtfImg(const char* imgGuid, const char* pictText) {
    if (!imgGuid || !*imgGuid || !pictText) return 0;
    wirelink::detail::KeptRow row;
    row.picture = true;
    row.id = imgGuid;
    row.body = pictText;
    return m_store->Write(std::move(row));
}

int WriteKeptHistoryRows() {
    wirelink::detail::HistoryStore store;
    return store.WriteKeptRows();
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
    const bool read = m_store->With([&](CppSQLite3DB& db) {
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
    // Nothing of a file found damaged that could not be set aside.
    if (!read) ids->clear();
    return static_cast<int>(ids->size());
}

int TMsgHistory::QueryHistory(const char* msgId, __HISTORY_WRAP* rec, int size) {
    if (!rec || size < kHistoryWrapSize) return -1;
    if (!msgId) return 0;
    bool found = false;
    const bool read = m_store->With([&](CppSQLite3DB& db) {
        // Each read starts afresh: one read again in a new store must not give what the first
        // found in a file set aside since.
        found = false;
        *rec = __HISTORY_WRAP();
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
    return read && found ? 1 : 0;
}

int TMsgHistory::QueryRtfImg(const char* imgGuid, std::string& rtfText) {
    if (!imgGuid) return 0;
    bool found = false;
    const bool read = m_store->With([&](CppSQLite3DB& db) {
        found = false;  // as in QueryHistory
        rtfText.clear();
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
    return read && found ? 1 : 0;
}

int TMsgHistory::QueryRtfImg(const char* imgGuid, CString& rtfText) {
    std::string text;
    if (!QueryRtfImg(imgGuid, text)) return 0;
    rtfText = text.c_str();
    return 1;
}
