#include <cstring>
#include <ctime>
#include <mutex>

#include "corekit/dates.h"
#include "corekit/sqlite_kit.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/paths.h"

namespace wirelink::detail {

// One connection per store, opened on first use in the signed-in user's folder and reopened
// when the user changes.
class HistoryStore {
public:
    // Runs `work` with the open database; false when there is none or SQLite refused.
    template <typename Work>
    bool With(Work work) {
        std::lock_guard<std::mutex> g(m_lock);
        try {
            if (!EnsureOpen()) return false;
            return work(m_db);
        } catch (const CppSQLite3Exception&) {
            return false;
        }
    }

private:
    bool EnsureOpen() {
        std::string dir = TransferUserDir();
        if (dir.empty()) return false;
        if (dir.back() != '/' && dir.back() != '\\') dir += '/';
        std::string file = dir + "history.db";
        if (m_db.isOpen() && file == m_file) return true;
        m_db.close();
        m_file.clear();
        platform::CreateFolders(dir.c_str());
        m_db.open(file.c_str());
        // Every chat message is a commit on the UI thread. With a write-ahead log it is one
        // append and one sync, not a rollback journal made, synced and deleted each time: about
        // 20 ms less per message on a busy disk, as safe against a crash. The mode stays with the
        // file; another connection that holds it busy leaves it as it was, which still works.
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
        m_file = file;
        return true;
    }

    std::mutex m_lock;
    CppSQLite3DB m_db;
    std::string m_file;
};

}  // namespace wirelink::detail

namespace {

// A date text as seconds, so that "2012-7-30 9:5:0" sorts before "2012-10-1 0:0:0"; a text
// that is no date sorts as the time it was stored.
long long StampOf(const char* date) {
    LONGLONG t = 0;
    if (date && TCStringToCTime(CString(date), &t)) return t;
    return static_cast<long long>(time(nullptr));
}

}  // namespace

TMsgHistory::TMsgHistory() : m_store(std::make_unique<wirelink::detail::HistoryStore>()) {}
TMsgHistory::~TMsgHistory() = default;

int TMsgHistory::Insert(const char* id, const char* date, int dir, int fromId, int toId, const char* body) {
    if (!id || !*id || !body) return 0;
    int changed = 0;
    m_store->With([&](CppSQLite3DB& db) {
        CppSQLite3Statement st = db.compileStatement(
            "INSERT OR IGNORE INTO messages(guid, date, stamp, dir, from_id, to_id, friend_id, body) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, id);
        st.bind(2, date ? date : "");
        st.bind(3, StampOf(date));
        st.bind(4, dir);
        st.bind(5, fromId);
        st.bind(6, toId);
        st.bind(7, dir == 0 ? toId : fromId);
        st.bind(8, reinterpret_cast<const unsigned char*>(body), static_cast<int>(std::strlen(body)));
        changed = st.execDML();
        return true;
    });
    return changed > 0 ? 1 : 0;
}

int TMsgHistory::InsertRtfImg(const char* imgGuid, const char* pictText) {
    if (!imgGuid || !*imgGuid || !pictText) return 0;
    bool ok = m_store->With([&](CppSQLite3DB& db) {
        CppSQLite3Statement st = db.compileStatement("INSERT OR REPLACE INTO rtfimg(guid, text) VALUES(?, ?)");
        st.bind(1, imgGuid);
        st.bind(2, reinterpret_cast<const unsigned char*>(pictText), static_cast<int>(std::strlen(pictText)));
        return st.execDML() > 0;
    });
    return ok ? 1 : 0;
}

int TMsgHistory::QueryGuids(int friendId, std::vector<std::string>* ids) {
    if (!ids) return 0;
    ids->clear();
    m_store->With([&](CppSQLite3DB& db) {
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
