/*
 * Stores users, friendships, classes, friend requests and undelivered texts as tables of the
 * server's state database. Install must succeed before the rest is used, since it creates the
 * tables. Queries run under the server's state mutex, which is not recursive: methods ending in
 * Locked expect it held, and the others that query take it themselves. Sign-in reads an account's
 * salt and hash through a small memory guarded by a second mutex, then derives the password hash
 * with neither lock held. Where both mutexes are needed, the state mutex is taken first.
 */
#include "outside/services/im_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/services/server.h"
#include "platform/base/codepage.h"

namespace services {

namespace {

constexpr int kSaltBytes = 16;
// The full output length of SHA-256, so the derivation needs a single PBKDF2 block.
constexpr int kHashBytes = 32;
// Also bounds the index given to DemoCredential; the assertion in AddDemoData ties it to the table
// of demo users.
constexpr size_t kDemoUserCount = 6;
constexpr const char kDemoPassword[] = "demo1234";
constexpr size_t kKeptLogins = 4096;  // accounts whose sign-in data is kept in memory

struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// One prepared statement with bound values; the caller holds the state lock.
class Stmt {
public:
    // A failed prepare leaves the statement empty: binding then does nothing and Row and Run
    // return false, so callers need to test only the outcome. Parameters are numbered from 1,
    // result columns from 0.
    Stmt(sqlite3* db, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) == SQLITE_OK) stmt_.reset(raw);
    }
    bool Ok() const { return stmt_ != nullptr; }
    Stmt& Bind(int i, int v) {
        if (stmt_) sqlite3_bind_int(stmt_.get(), i, v);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may be a temporary that
    // dies before the statement runs.
    Stmt& Bind(int i, const std::string& v) {
        if (stmt_) sqlite3_bind_text(stmt_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& BindBlob(int i, const std::string& v) {
        if (stmt_) sqlite3_bind_blob(stmt_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // False both at the end of the rows and on an error, so a loop over Row ends the same way in
    // either case.
    bool Row() { return stmt_ && sqlite3_step(stmt_.get()) == SQLITE_ROW; }
    // Makes a stepped statement ready to be bound and run again; the values bound earlier stay
    // until they are replaced.
    void Reset() {
        if (stmt_) sqlite3_reset(stmt_.get());
    }
    bool Run() {
        if (!stmt_) return false;
        const int rc = sqlite3_step(stmt_.get());
        // A returned row counts as success too; only an error code is a failure.
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // Int and Text may be called only after Row has returned true, and their values belong to that
    // row.
    int Int(int col) const { return sqlite3_column_int(stmt_.get(), col); }
    std::string Text(int col) const {
        // Read as a blob so that the stored bytes come back unchanged, whatever their encoding.
        // The pointer is fetched before the length, the order SQLite asks for; NULL and
        // zero-length values both give an empty string.
        const void* p = sqlite3_column_blob(stmt_.get(), col);
        const int n = sqlite3_column_bytes(stmt_.get(), col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    std::unique_ptr<sqlite3_stmt, StatementCloser> stmt_;
};

// True when `key` occurs in `text` starting on a whole code page 936 character.
bool ContainsText(const std::string& text, const std::string& key) {
    if (key.empty()) return false;
    for (size_t i = 0; i + key.size() <= text.size();) {
        if (text.compare(i, key.size(), key) == 0) return true;
        i += platform::GbkCharLength(text, i);
    }
    return false;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The one number a COUNT(*) with one bound value gives; the caller holds the lock.
int Count(sqlite3* db, const char* sql, int value) {
    Stmt s(db, sql);
    s.Bind(1, value);
    return s.Row() ? s.Int(0) : 0;
}

// PBKDF2 with HMAC-SHA-256. An empty result means failure: MakeCredential tests for it, and in
// VerifyPassword it fails the length comparison.
std::string Derive(const std::string& password, const std::string& salt, int iterations) {
    std::string hash(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(hash.data())) != 1)
        return std::string();
    return hash;
}

// The order here is the column numbering ReadUser relies on, 0 to 11, and a query using it must
// name im_users as u. New columns change both places, and also the remark that Friends reads as
// column 12.
const char kUserColumns[] =
    "u.id, u.company, u.name, u.sex, u.email, u.mobile, u.telephone, u.homepage, u.address, u.product, "
    "u.class_id, u.subclass_id";

improto::UserRecord ReadUser(const Stmt& s) {
    improto::UserRecord u;
    u.id = s.Int(0);
    u.company = s.Text(1);
    u.name = s.Text(2);
    u.sex = s.Int(3);
    u.email = s.Text(4);
    u.mobile = s.Text(5);
    u.telephone = s.Text(6);
    u.homepage = s.Text(7);
    u.address = s.Text(8);
    u.product = s.Text(9);
    u.classId = s.Int(10);
    u.subclassId = s.Int(11);
    return u;
}

// The iteration count is stored beside the hash, so that a later change of the configured strength
// leaves existing accounts able to sign in.
struct Credential {
    std::string salt;
    std::string hash;
    int iterations = 0;
};

// A fresh random salt and the password's hash; empty when either cannot be made.
Credential MakeCredential(const std::string& password, int iterations) {
    Credential c;
    // A strength of zero or less becomes 1, as VerifyPassword refuses a stored count that is not
    // positive.
    c.iterations = iterations > 0 ? iterations : 1;
    c.salt.resize(kSaltBytes);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(c.salt.data()), kSaltBytes) != 1) return {};
    c.hash = Derive(password, c.salt, c.iterations);
    if (c.hash.empty()) return {};
    return c;
}

// Inserts one user with its salt and hash (both empty: it cannot sign in); the caller holds the
// lock. 0 when the account or id is taken.
int InsertUserWith(sqlite3* db, const improto::UserRecord& r, const std::string& account, const Credential& c) {
    Stmt s(db,
           "INSERT INTO im_users(id, account, salt, hash, iterations, company, name, sex, email, mobile, "
           "telephone, homepage, address, product, class_id, subclass_id) "
           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    if (!s.Ok()) return 0;
    // An unbound parameter is NULL: a NULL id lets SQLite choose the next one, and NULL accounts
    // do not collide under the UNIQUE rule, so many users may have none.
    if (r.id > 0) s.Bind(1, r.id);
    if (!account.empty()) s.Bind(2, account);
    s.BindBlob(3, c.salt).BindBlob(4, c.hash).Bind(5, c.iterations);
    s.Bind(6, r.company).Bind(7, r.name).Bind(8, r.sex).Bind(9, r.email).Bind(10, r.mobile);
    s.Bind(11, r.telephone).Bind(12, r.homepage).Bind(13, r.address).Bind(14, r.product);
    s.Bind(15, r.classId).Bind(16, r.subclassId);
    if (!s.Run()) return 0;
    // The last row id belongs to the connection, not to this statement, which is why the lock must
    // still be held here.
    return static_cast<int>(sqlite3_last_insert_rowid(db));
}

// Without an account or a password the credential stays empty, and VerifyPassword then refuses the
// user. A credential that cannot be made inserts nothing, so an account is not left with a
// password that silently fails.
int InsertUser(sqlite3* db, const improto::UserRecord& r, const std::string& account, const std::string& password,
               int iterations) {
    Credential c;
    if (!account.empty() && !password.empty()) {
        c = MakeCredential(password, iterations);
        if (c.hash.empty()) return 0;
    }
    return InsertUserWith(db, r, account, c);
}

// The demo password is the same for every demo account and every state database: its salted
// hashes are made once per process (each account still has its own salt), so that a process
// that starts many in-memory databases (the tests) does not pay the full strength each time.
// One set per strength, as hosts of one process may differ in it.
Credential DemoCredential(size_t index, int iterations) {
    static std::mutex mutex;
    static std::map<int, std::vector<Credential>> byStrength;
    // Held while the hashes are computed, so that a second caller waits and takes the finished set
    // instead of making its own.
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Credential>& credentials = byStrength[iterations];
    if (credentials.empty())
        for (size_t i = 0; i < kDemoUserCount; ++i) credentials.push_back(MakeCredential(kDemoPassword, iterations));
    return credentials[index];
}

}  // namespace

ImStore::ImStore(Server& server) : server_(server) {}

// Creates what is not there yet, so it can run again on an existing database. Returns false when
// the schema or the store's id cannot be set up.
bool ImStore::Install() {
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(server_.StateMutex());
        sqlite3* db = server_.State();
        Stmt probe(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='im_users'");
        // Asked before the tables are created, because CREATE TABLE IF NOT EXISTS does not tell
        // whether the table was there. Demo data goes only into a database that had no im_users.
        fresh = !probe.Row();
        // The chain stops at the first failure. AUTOINCREMENT keeps the id of a deleted text from
        // being used again: otherwise, once the newest text was acknowledged, the next could get
        // the same id, and a reader asking OfflinePage for ids after it would miss that text.
        const bool ok =
            Exec(db,
                 "CREATE TABLE IF NOT EXISTS im_users(id INTEGER PRIMARY KEY, account TEXT UNIQUE, salt BLOB, "
                 "hash BLOB, iterations INTEGER, company TEXT, name TEXT, sex INTEGER, email TEXT, mobile TEXT, "
                 "telephone TEXT, homepage TEXT, address TEXT, product TEXT, class_id INTEGER, "
                 "subclass_id INTEGER)") &&
            Exec(db,
                 "CREATE TABLE IF NOT EXISTS im_friends(owner INTEGER, friend INTEGER, remark TEXT, "
                 "PRIMARY KEY(owner, friend))") &&
            Exec(db, "CREATE TABLE IF NOT EXISTS im_classes(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT)") &&
            Exec(db,
                 "CREATE TABLE IF NOT EXISTS im_requests(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id INTEGER, "
                 "to_id INTEGER, text TEXT, time INTEGER, pending INTEGER)") &&
            Exec(db,
                 "CREATE TABLE IF NOT EXISTS im_offline(id INTEGER PRIMARY KEY AUTOINCREMENT, to_id INTEGER, "
                 "from_id INTEGER, time INTEGER, text BLOB)") &&
            Exec(db, "CREATE TABLE IF NOT EXISTS im_meta(name TEXT PRIMARY KEY, value TEXT)") &&
            Exec(db, "CREATE INDEX IF NOT EXISTS im_users_class ON im_users(class_id)") &&
            Exec(db, "CREATE INDEX IF NOT EXISTS im_users_subclass ON im_users(subclass_id)") &&
            Exec(db, "CREATE INDEX IF NOT EXISTS im_offline_to ON im_offline(to_id)") &&
            Exec(db, "CREATE INDEX IF NOT EXISTS im_offline_from ON im_offline(from_id)") &&
            Exec(db, "CREATE INDEX IF NOT EXISTS im_requests_to ON im_requests(to_id, pending)") &&
            Exec(db, "CREATE INDEX IF NOT EXISTS im_requests_from ON im_requests(from_id, pending)");
        if (!ok) return false;
        Stmt id(db, "SELECT value FROM im_meta WHERE name = 'store'");
        // The id is made once and read back afterwards, so it lasts as long as the database does.
        if (id.Row()) {
            storeId_ = id.Text(0);
        } else {
            unsigned char bytes[8];
            if (RAND_bytes(bytes, sizeof(bytes)) != 1) return false;
            static const char hex[] = "0123456789abcdef";
            storeId_.clear();
            for (unsigned char b : bytes) {
                // High half first, two digits a byte: 0xA7 becomes "a7", and the eight bytes give
                // sixteen characters.
                storeId_.push_back(hex[b >> 4]);
                storeId_.push_back(hex[b & 15]);
            }
            Stmt add(db, "INSERT INTO im_meta(name, value) VALUES('store', ?1)");
            add.Bind(1, storeId_);
            if (!add.Run()) return false;
        }
    }
    // Runs after the block above has released the state mutex, because AddDemoData and the methods
    // it calls lock it again.
    if (fresh) AddDemoData();
    return true;
}

void ImStore::AddDemoData() {
    struct DemoClass {
        int id, parent;
        const char* name;
    };
    // Parent 0 marks a top class; the others name the top class they belong to.
    static const DemoClass classes[] = {
        {10, 0, "电子电工"}, {11, 10, "电子元器件"}, {12, 10, "电工电气"},
        {20, 0, "机械设备"}, {21, 20, "通用机械"},   {22, 20, "五金工具"},
        {30, 0, "纺织服装"}, {31, 30, "服装"},       {32, 30, "面料"},
    };
    for (const auto& c : classes) AddClass(c.id, c.parent, c.name);

    struct DemoUser {
        int id;
        const char* account;
        const char* name;
        int sex;
        const char* company;
        const char* product;
        const char* city;
        int cls, sub;
    };
    static const DemoUser users[] = {
        {10001, "zhangwei", "张伟", 1, "深圳华信电子有限公司", "贴片电容、电阻", "广东省深圳市南山区科技园", 10, 11},
        {10002, "lina", "李娜", 0, "上海明达机械制造有限公司", "数控车床", "上海市嘉定区安亭镇", 20, 21},
        {10003, "wangfang", "王芳", 0, "杭州锦绣服饰有限公司", "女装、丝巾", "浙江省杭州市萧山区", 30, 31},
        {10004, "liuyang", "刘洋", 1, "东莞恒通五金制品厂", "五金冲压件", "广东省东莞市长安镇", 20, 22},
        {10005, "chenjing", "陈静", 0, "宁波华美纺织有限公司", "棉布、化纤面料", "浙江省宁波市鄞州区", 30, 32},
        {10006, "zhaolei", "赵磊", 1, "温州正泰电气设备有限公司", "低压开关、断路器", "浙江省温州市乐清市", 10, 12},
    };
    static_assert(std::size(users) == kDemoUserCount);
    for (size_t i = 0; i < kDemoUserCount; ++i) {
        const DemoUser& d = users[i];
        improto::UserRecord r;
        r.id = d.id;
        r.name = d.name;
        r.sex = d.sex;
        r.company = d.company;
        r.product = d.product;
        r.address = d.city;
        r.email = std::string(d.account) + "@example.com";
        r.mobile = "1380000" + std::to_string(d.id % 10000);
        r.telephone = "0571-8800" + std::to_string(d.id % 10000);
        r.homepage = std::string("http://www.") + d.account + ".example.com";
        r.classId = d.cls;
        r.subclassId = d.sub;
        // Fetched before the state mutex is taken, so the first, slow hashing does not hold up
        // other users of the database.
        const Credential credential = DemoCredential(i, server_.options().passwordIterations);
        if (credential.hash.empty()) continue;
        std::lock_guard<std::mutex> lock(server_.StateMutex());
        InsertUserWith(server_.State(), r, d.account, credential);
    }
    AddFriendship(10001, 10002);
    AddFriendship(10001, 10003);
    AddFriendship(10001, 10004);
    AddFriendship(10002, 10005);
    AddFriendship(10003, 10006);
}

// Returns the new id, or 0 when the insert failed or the password could not be hashed. The
// remembered sign-in data is emptied while the state mutex is still held, which LookUpLogin counts
// on.
int ImStore::AddUser(const improto::UserRecord& record, const std::string& account, const std::string& password) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    const int id = InsertUser(server_.State(), record, account, password, server_.options().passwordIterations);
    if (id) {
        // A new account may be named like another user's number, which it then takes over.
        std::lock_guard<std::mutex> logins(loginsLock_);
        logins_.clear();
    }
    return id;
}

// The ids match the records by position, with 0 for one that was not inserted. Remembered sign-ins
// can stay: these users have no account name, and a name already remembered as a number belongs
// either to an existing id, which cannot be inserted twice, or to an account name, which wins over
// a number.
std::vector<int> ImStore::AddUsers(const std::vector<improto::UserRecord>& records) {
    std::vector<int> ids;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    sqlite3* db = server_.State();
    // One transaction for the whole batch, so a file database does not sync once per user.
    Exec(db, "BEGIN");
    for (const auto& r : records) ids.push_back(InsertUser(db, r, std::string(), std::string(), 0));
    Exec(db, "COMMIT");
    return ids;
}

// An unknown account and a wrong password both give 0. The lookup works on a copy, so the slow
// derivation runs without a lock.
int ImStore::CheckLogin(const std::string& account, const std::string& password) {
    const Login login = LookUpLogin(account);
    return login.id && VerifyPassword(login, password) ? login.id : 0;
}

// Answers from memory when it can; otherwise reads the database and remembers the account it
// found. Two threads may miss on the same name at once: both read the table, and emplace keeps
// whichever entry came first.
ImStore::Login ImStore::LookUpLogin(const std::string& account) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> logins(loginsLock_);
        if (auto it = logins_.find(account); it != logins_.end()) return it->second;
        hook = loginReadHook_;
    }
    // Called only on a miss, from a copy and with no lock held, so the hook can itself use the
    // store without a deadlock.
    if (hook) hook();
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Login login = LookUpLoginLocked(account);
    // Unknown names are not kept: they are anyone's to make up. Kept under the state lock, so
    // that an account added meanwhile, which empties the memory under it, is never followed by
    // an older answer.
    if (login.id) {
        std::lock_guard<std::mutex> logins(loginsLock_);
        // At the limit one entry makes room for the new one. It is simply the first in the
        // container, not the least recently used; a dropped account costs only another read.
        if (logins_.size() >= kKeptLogins) logins_.erase(logins_.begin());
        logins_.emplace(account, login);
    }
    return login;
}

void ImStore::SetLoginReadHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> logins(loginsLock_);
    loginReadHook_ = std::move(hook);
}

// Both parts are read under one hold of the lock, so the user and the class counts show the same
// state of the database. For an unknown id, self is empty.
ImStore::SignInView ImStore::LookUpSignIn(int userId) {
    SignInView view;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    view.self = UserLocked(userId);
    view.classes = ClassesLocked();
    return view;
}

// Accepts an account name or the user's number. If user 10001 exists and another user's account is
// named "10001", that text finds the second: the name match sorts as 1, ahead of 0 or NULL.
// Numbers are compared as text, so "010001" does not find user 10001.
ImStore::Login ImStore::LookUpLoginLocked(const std::string& account) {
    Login login;
    Stmt s(server_.State(),
           "SELECT id, salt, hash, iterations FROM im_users WHERE account = ?1 OR "
           "(CAST(id AS TEXT) = ?1) ORDER BY account = ?1 DESC LIMIT 1");  // an account name first
    s.Bind(1, account);
    if (!s.Row()) return login;
    login.id = s.Int(0);
    login.salt = s.Text(1);
    login.hash = s.Text(2);
    login.iterations = s.Int(3);
    return login;
}

// Uses the iteration count stored with the account, not the configured one. Users without a hash
// are refused before any derivation.
bool ImStore::VerifyPassword(const Login& login, const std::string& password) {
    if (login.id == 0 || login.hash.empty() || password.empty() || login.iterations <= 0) return false;
    const std::string derived = Derive(password, login.salt, login.iterations);
    // The lengths must match first, as the comparison reads that many bytes from both.
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not show how
    // much of a hash was right.
    return derived.size() == login.hash.size() &&
           CRYPTO_memcmp(derived.data(), login.hash.data(), login.hash.size()) == 0;
}

std::optional<improto::UserRecord> ImStore::User(int id) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    return UserLocked(id);
}

std::optional<improto::UserRecord> ImStore::UserLocked(int id) {
    Stmt s(server_.State(), (std::string("SELECT ") + kUserColumns + " FROM im_users u WHERE u.id = ?1").c_str());
    s.Bind(1, id);
    if (!s.Row()) return std::nullopt;
    return ReadUser(s);
}

// Replaces all the profile columns, so the caller must pass a complete record and not only the
// changed fields. Account, salt, hash and iterations are not touched, which keeps the remembered
// sign-in data valid.
bool ImStore::UpdateUser(const improto::UserRecord& r) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(),
           "UPDATE im_users SET company = ?2, name = ?3, sex = ?4, email = ?5, mobile = ?6, telephone = ?7, "
           "homepage = ?8, address = ?9, product = ?10, class_id = ?11, subclass_id = ?12 WHERE id = ?1");
    s.Bind(1, r.id).Bind(2, r.company).Bind(3, r.name).Bind(4, r.sex).Bind(5, r.email).Bind(6, r.mobile);
    s.Bind(7, r.telephone).Bind(8, r.homepage).Bind(9, r.address).Bind(10, r.product);
    s.Bind(11, r.classId).Bind(12, r.subclassId);
    // SQLite counts matched rows even when the values stay the same, so false means an unknown id
    // or a failed statement. The count is read only after a successful run, as it would otherwise
    // be that of an earlier statement.
    return s.Run() && sqlite3_changes(server_.State()) > 0;
}

// The join leaves out a friend id that has no user row, while FriendIds would still return it.
std::vector<improto::UserRecord> ImStore::Friends(int owner) {
    std::vector<improto::UserRecord> friends;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), (std::string("SELECT ") + kUserColumns +
                             ", f.remark FROM im_friends f JOIN im_users u ON u.id = f.friend "
                             "WHERE f.owner = ?1 ORDER BY u.id")
                                .c_str());
    s.Bind(1, owner);
    while (s.Row()) {
        friends.push_back(ReadUser(s));
        // Column 12 follows the twelve of kUserColumns; the remark is the owner's own name for
        // this friend.
        friends.back().remark = s.Text(12);
    }
    return friends;
}

std::vector<int> ImStore::FriendIds(int owner) {
    std::vector<int> ids;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), "SELECT friend FROM im_friends WHERE owner = ?1 ORDER BY friend");
    s.Bind(1, owner);
    while (s.Row()) ids.push_back(s.Int(0));
    return ids;
}

// Looks at one direction only, which is enough because AddFriendship writes both and
// RemoveFriendship deletes both.
bool ImStore::AreFriends(int a, int b) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), "SELECT 1 FROM im_friends WHERE owner = ?1 AND friend = ?2");
    s.Bind(1, a).Bind(2, b);
    return s.Row();
}

// A friendship is two rows, one per owner, so each side has its own remark. OR IGNORE keeps an
// existing row with its remark, and adding the same friendship again still returns true. Nobody
// can be their own friend.
bool ImStore::AddFriendship(int a, int b) {
    if (a == b) return false;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    sqlite3* db = server_.State();
    Stmt s1(db, "INSERT OR IGNORE INTO im_friends(owner, friend) VALUES(?1, ?2)");
    Stmt s2(db, "INSERT OR IGNORE INTO im_friends(owner, friend) VALUES(?1, ?2)");
    s1.Bind(1, a).Bind(2, b);
    s2.Bind(1, b).Bind(2, a);
    return s1.Run() && s2.Run();
}

// One statement deletes both directions, so a failure cannot leave half a friendship. False when
// the two were not friends.
bool ImStore::RemoveFriendship(int a, int b) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(),
           "DELETE FROM im_friends WHERE (owner = ?1 AND friend = ?2) OR (owner = ?2 AND friend = ?1)");
    s.Bind(1, a).Bind(2, b);
    return s.Run() && sqlite3_changes(server_.State()) > 0;
}

// Changes only the owner's row, and returns false when there is no such friendship to carry the
// remark.
bool ImStore::SetRemark(int owner, int friendId, const std::string& name) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), "UPDATE im_friends SET remark = ?3 WHERE owner = ?1 AND friend = ?2");
    s.Bind(1, owner).Bind(2, friendId).Bind(3, name);
    return s.Run() && sqlite3_changes(server_.State()) > 0;
}

std::string ImStore::Remark(int owner, int friendId) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), "SELECT remark FROM im_friends WHERE owner = ?1 AND friend = ?2");
    s.Bind(1, owner).Bind(2, friendId);
    return s.Row() ? s.Text(0) : std::string();
}

// An id already in use gets the new parent and name instead of failing.
bool ImStore::AddClass(int id, int parent, const std::string& name) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), "INSERT OR REPLACE INTO im_classes(id, parent, name) VALUES(?1, ?2, ?3)");
    s.Bind(1, id).Bind(2, parent).Bind(3, name);
    return s.Run();
}

std::vector<ImStore::ClassRow> ImStore::Classes() {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    return ClassesLocked();
}

// A user counts once for a class even when both columns name it, because of the OR. In the demo
// data, users 10001 (10, 11) and 10006 (10, 12) give class 10 a count of 2 and classes 11 and 12 a
// count of 1 each.
std::vector<ImStore::ClassRow> ImStore::ClassesLocked() {
    std::vector<ClassRow> rows;
    Stmt s(server_.State(),
           "SELECT c.id, c.parent, c.name, (SELECT COUNT(*) FROM im_users u WHERE u.class_id = c.id OR "
           "u.subclass_id = c.id) FROM im_classes c ORDER BY c.id");
    while (s.Row()) rows.push_back(ClassRow{s.Int(0), s.Int(1), s.Text(2), s.Int(3)});
    return rows;
}

// The total covers the whole class, not the page, and must not be null. For demo class 10, offset
// 1 and count 1 give user 10006 and a total of 2. Ordering by id keeps successive pages from
// overlapping while the members stay the same.
std::vector<improto::UserRecord> ImStore::ClassMembers(int classId, int offset, int count, int* total) {
    std::vector<improto::UserRecord> members;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    sqlite3* db = server_.State();
    Stmt c(db, "SELECT COUNT(*) FROM im_users WHERE class_id = ?1 OR subclass_id = ?1");
    c.Bind(1, classId);
    *total = c.Row() ? c.Int(0) : 0;
    Stmt s(db, (std::string("SELECT ") + kUserColumns +
                " FROM im_users u WHERE u.class_id = ?1 OR u.subclass_id = ?1 ORDER BY u.id LIMIT ?2 OFFSET ?3")
                   .c_str());
    s.Bind(1, classId).Bind(2, count).Bind(3, offset);
    while (s.Row()) members.push_back(ReadUser(s));
    return members;
}

// The kind chooses which argument matters: 0 takes the number as a user id, 1 uses the keyword, 2
// takes the number as a class, and 3 uses neither. Other kinds find nothing.
std::vector<int> ImStore::Search(int kind, int number, const std::string& keyword) {
    std::vector<int> ids;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    sqlite3* db = server_.State();
    std::unique_ptr<Stmt> s;
    switch (kind) {
        case 0:
            s = std::make_unique<Stmt>(db, "SELECT id FROM im_users WHERE id = ?1");
            s->Bind(1, number);
            break;
        case 1: {
            // Matched here, not in SQL: SQLite would read the code page 936 bytes as UTF-8.
            Stmt all(db, "SELECT id, company, name, product FROM im_users ORDER BY id");
            // The three fields are tested separately, so a match cannot run from one into the
            // next. An empty keyword finds nobody.
            while (all.Row())
                if (ContainsText(all.Text(1), keyword) || ContainsText(all.Text(2), keyword) ||
                    ContainsText(all.Text(3), keyword))
                    ids.push_back(all.Int(0));
            return ids;
        }
        case 2:
            // For this kind, -1 stands for every class and so lists all users.
            if (number == -1) {
                s = std::make_unique<Stmt>(db, "SELECT id FROM im_users ORDER BY id");
            } else {
                s = std::make_unique<Stmt>(db,
                                           "SELECT id FROM im_users WHERE class_id = ?1 OR subclass_id = ?1 "
                                           "ORDER BY id");
                s->Bind(1, number);
            }
            break;
        case 3:
            s = std::make_unique<Stmt>(db, "SELECT id FROM im_users ORDER BY id");
            break;
        default:
            return ids;
    }
    while (s->Row()) ids.push_back(s->Int(0));
    return ids;
}

// The counts and the insert share one hold of the lock, so two senders cannot both take the last
// place. With a limit of 3, a third pending request is stored and a fourth refused. When both
// sides are full, the recipient's limit is the one reported. Returns 0 unless stored; the reason
// is optional.
int ImStore::AddRequest(int from, int to, const std::string& text, int time, const HeldLimits& limits, Held* why) {
    Held result = Held::Failed;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(server_.StateMutex());
        sqlite3* db = server_.State();
        if (Count(db, "SELECT COUNT(*) FROM im_requests WHERE to_id = ?1 AND pending = 1", to) >=
            limits.requestsPerRecipient) {
            result = Held::RecipientFull;
        } else if (Count(db, "SELECT COUNT(*) FROM im_requests WHERE from_id = ?1 AND pending = 1", from) >=
                   limits.requestsPerSender) {
            result = Held::SenderFull;
        } else {
            Stmt s(db, "INSERT INTO im_requests(from_id, to_id, text, time, pending) VALUES(?1, ?2, ?3, ?4, 1)");
            s.Bind(1, from).Bind(2, to).Bind(3, text).Bind(4, time);
            if (s.Run()) {
                id = static_cast<int>(sqlite3_last_insert_rowid(db));
                result = Held::Stored;
            }
        }
    }
    if (why) *why = result;
    return id;
}

// Test and change are one statement, so of two answers to the same request only one gets true.
// Sender and recipient must match as well as the id. The row stays, but no longer counts towards
// the limits in AddRequest.
bool ImStore::TakeRequest(int id, int from, int to) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(),
           "UPDATE im_requests SET pending = 0 WHERE id = ?1 AND from_id = ?2 AND to_id = ?3 AND pending = 1");
    s.Bind(1, id).Bind(2, from).Bind(3, to);
    return s.Run() && sqlite3_changes(server_.State()) > 0;
}

// Gives the oldest pending request when there are several, or 0 when there is none.
int ImStore::PendingRequest(int from, int to) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(),
           "SELECT id FROM im_requests WHERE from_id = ?1 AND to_id = ?2 AND pending = 1 ORDER BY id LIMIT 1");
    s.Bind(1, from).Bind(2, to);
    return s.Row() ? s.Int(0) : 0;
}

std::vector<ImStore::Request> ImStore::PendingRequestsTo(int to) {
    std::vector<Request> requests;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(),
           "SELECT id, from_id, to_id, text, time FROM im_requests WHERE to_id = ?1 AND pending = 1 ORDER BY id");
    s.Bind(1, to);
    while (s.Row()) requests.push_back(Request{s.Int(0), s.Int(1), s.Int(2), s.Text(3), s.Int(4)});
    return requests;
}

// A text counts against both limits until AckOffline deletes it. It is bound as a blob, so its
// bytes are kept as they came.
ImStore::Held ImStore::StoreOffline(int to, int from, int time, const std::string& text,
                                   const HeldLimits& limits) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    sqlite3* db = server_.State();
    if (Count(db, "SELECT COUNT(*) FROM im_offline WHERE to_id = ?1", to) >= limits.textsPerRecipient)
        return Held::RecipientFull;
    if (Count(db, "SELECT COUNT(*) FROM im_offline WHERE from_id = ?1", from) >= limits.textsPerSender)
        return Held::SenderFull;
    Stmt s(db, "INSERT INTO im_offline(to_id, from_id, time, text) VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, to).Bind(2, from).Bind(3, time).BindBlob(4, text);
    return s.Run() ? Held::Stored : Held::Failed;
}

// Reading removes nothing; a text comes back until it is acknowledged. The caller continues from
// the last id it got: with texts 5, 8 and 9 waiting, afterId 5 and count 1 give 8. Since ids start
// at 1, afterId 0 begins with the oldest.
std::vector<ImStore::Offline> ImStore::OfflinePage(int to, int afterId, int count) {
    std::vector<Offline> page;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(),
           "SELECT id, from_id, time, text FROM im_offline WHERE to_id = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
    s.Bind(1, to).Bind(2, afterId).Bind(3, count);
    while (s.Row()) page.push_back(Offline{s.Int(0), s.Int(1), s.Int(2), s.Text(3)});
    return page;
}

// Returns how many texts were really deleted. The recipient is part of the condition, so an id
// belonging to someone else's text deletes nothing, and an id listed twice counts once.
int ImStore::AckOffline(int to, const std::vector<int>& ids) {
    if (ids.empty()) return 0;
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    sqlite3* db = server_.State();
    int gone = 0;
    // One transaction for the lot: a file database pays its sync once.
    Exec(db, "BEGIN");
    Stmt d(db, "DELETE FROM im_offline WHERE id = ?1 AND to_id = ?2");
    for (int id : ids) {
        // SQLite refuses new values on a statement that has been stepped and not reset; on the
        // first pass this does nothing.
        d.Reset();
        d.Bind(1, id).Bind(2, to);
        if (d.Run()) gone += sqlite3_changes(db);
    }
    Exec(db, "COMMIT");
    return gone;
}

int ImStore::OfflineCount(int to) {
    std::lock_guard<std::mutex> lock(server_.StateMutex());
    Stmt s(server_.State(), "SELECT COUNT(*) FROM im_offline WHERE to_id = ?1");
    s.Bind(1, to);
    return s.Row() ? s.Int(0) : 0;
}

}  // namespace services
