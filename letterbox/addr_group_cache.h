// rolodex's custom groups of the signed-in user, kept in users/database/usmgr.db below the
// program folder so that the address book shows them before the product's server answers.
#pragma once

#include <list>
#include <mutex>
#include <string>

#include "corekit/sqlite_kit.h"
#include "letterbox/mail_records.h"

namespace letterbox {

class TAddrGroupCache {
public:
    TAddrGroupCache() = default;
    ~TAddrGroupCache();
    TAddrGroupCache(const TAddrGroupCache&) = delete;
    TAddrGroupCache& operator=(const TAddrGroupCache&) = delete;

    // Opens usmgr.db (made with its folders when missing) for that user's table; a read-only
    // file is made writable until Close. False when it cannot be opened.
    bool Open(int userId);
    // Closes the database and gives the file back the attributes it had at Open.
    void Close();
    // Rewrites the user's table with the list in one transaction. False when a statement
    // failed: the transaction is rolled back and the table keeps its rows.
    bool Save(const std::list<MAIL_GROUP>& groups);
    // Empties the list and fills it from the user's table; the row count.
    int Load(std::list<MAIL_GROUP>& groups);

    const std::string& Path() const { return path_; }

private:
    std::string Table() const;

    std::recursive_mutex lock_;
    CppSQLite3DB db_;
    std::string path_;
    int savedAttributes_ = 128;  // FILE_ATTRIBUTE_NORMAL
    bool restoreAttributes_ = false;
    int userId_ = 0;
};

}  // namespace letterbox
