// The own mask status kept per account in <program folder>/users/database/logindata.db, the
// file the main program writes its sign-in rows to. Every SQLite failure stays in here: a read
// that fails gives -1, a store that fails is logged and answered false.
#pragma once

#include <string>

namespace palbook {

class TLoginDatabase {
public:
    // `programFolder` empty: the program folder.
    explicit TLoginDatabase(std::string programFolder = std::string());

    const std::string& Path() const { return path_; }

    // The stored status of the account `userId`; -1 when there is none (no file, no table, no
    // row, a null field, several rows) or the file cannot be read.
    int ReadStoredMaskStatus(int userId) const;
    // Stores the status for the account, adding its row (without a password) when there is
    // none. False, logged, when the file cannot be written.
    bool StoreMaskStatus(int userId, int status);

private:
    std::string folder_;
    std::string path_;
};

}  // namespace palbook
