#include <atomic>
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

// A date text as seconds, so that "2012-7-30 9:5:0" sorts before "2012-10-1 0:0:0"; a text
// that is no date sorts as the time it was stored.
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

void SetHistoryWritesRefusedForTest(bool refused) { g_writesRefused = refused; }

// One connection per store, opened on first use in the signed-in user's folder and reopened
// when the user changes.
class HistoryStore {
public:
    // Runs `work` with the open database, after writing the rows kept for it when it can;
    // false when there is none or SQLite refused.
    template <typename Work>
    bool With(Work work) {
        std::lock_guard<std::mutex> g(m_lock);
        try {
            if (!EnsureOpen()) return false;
            bool writable = true;
            try {
                WriteKept();
            } catch (const CppSQLite3Exception&) {
                // Still not writable: what is stored is read all the same.
                writable = false;
            }
            const bool done = work(m_db);
            if (!writable || !m_writable) Drop();
            return done;
        } catch (const CppSQLite3Exception&) {
            Drop();
        }
        // Not even readable as usual: a full disk leaves no room for the files SQLite makes
        // beside the database when it opens it. What its main file holds still reads.
        try {
            const std::string file = FileNow();
            if (file.empty()) return false;
            CppSQLite3DB snapshot;
            snapshot.openSnapshot(file.c_str());
            return work(snapshot);
        } catch (const CppSQLite3Exception&) {
            return false;
        }
    }

    // 1 written, 0 when there is no user or the row is there already, -1 when the store
    // refused it: the row is kept and written later.
    int Write(KeptRow row) {
        std::lock_guard<std::mutex> g(m_lock);
        const std::string file = FileNow();
        if (file.empty()) return 0;
        try {
            if (EnsureOpen() && m_writable) {
                // The kept rows first, in the order they came.
                WriteKept();
                return Put(m_db, row) > 0 ? 1 : 0;
            }
        } catch (const CppSQLite3Exception&) {
        }
        Drop();
        std::lock_guard<std::mutex> k(g_keptLock);
        std::vector<KeptRow>& kept = g_kept[file];
        for (KeptRow& r : kept) {
            if (r.picture != row.picture || r.id != row.id) continue;
            // As the store would: a message once, a picture's newest text.
            if (row.picture) r = std::move(row);
            return -1;
        }
        kept.push_back(std::move(row));
        return -1;
    }

private:
    static std::string FileNow() {
        std::string dir = TransferUserDir();
        if (dir.empty()) return std::string();
        if (dir.back() != '/' && dir.back() != '\\') dir += '/';
        return dir + "history.db";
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
        g_kept.erase(kept);
    }

    bool EnsureOpen() {
        const std::string file = FileNow();
        if (file.empty()) return false;
        if (!m_db.isOpen() || file != m_file) {
            m_db.close();
            m_file.clear();
            m_refusing = false;
            std::string dir = file.substr(0, file.size() - std::strlen("history.db"));
            platform::CreateFolders(dir.c_str());
            try {
                Open(file);
            } catch (const CppSQLite3Exception&) {
                Drop();
                throw;
            }
            m_file = file;
        }
        // Tests stand in for a full disk: SQLite then refuses every write of the connection.
        if (g_writesRefused != m_refusing) {
            m_db.execDML(g_writesRefused ? "PRAGMA query_only=1" : "PRAGMA query_only=0");
            m_refusing = g_writesRefused;
        }
        return true;
    }

    // A connection that failed goes at once: SQLite may hold the file read-only for every
    // connection of the process (a shared-memory file it could open only for reading) while one
    // is open, even after the disk has room again. The next use opens afresh.
    void Drop() {
        m_db.close();
        m_file.clear();
    }

    void Open(const std::string& file) {
        m_db.open(file.c_str());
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
        } catch (const CppSQLite3Exception&) {
            m_writable = false;
        }
    }

    std::mutex m_lock;
    CppSQLite3DB m_db;
    std::string m_file;
    bool m_refusing = false;
    bool m_writable = false;  // SQLite lets the connection write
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

int TMsgHistory::QueryGuids(int friendId, std::vector<std::string>* ids) {
    if (!ids) return 0;
    ids->clear();
    m_store->With([&](CppSQLite3DB& db) {
        ids->clear();  // a read that failed half-way is read again
        CppSQLite3Statement st =
            db.compileStatement("SELECT guid FROM messages WHERE friend_id = ? ORDER BY stamp, seq");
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
