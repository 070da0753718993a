// The account file Poster.xml: the stored accounts of the target sites, one file per user of
// the posting service, shared by the workers and the wizard under one lock.
#pragma once

#include <pugixml.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "poster/password_seal.h"

namespace poster {

struct TPosterAccount {
    std::string userName;
    std::string password;  // opened; empty when the stored seal did not open
    std::string email;
    std::string time;
    bool autoReg = false;  // registered by a worker
    bool hasEnable = false;
    bool enable = true;
};

class TPosterAccounts {
public:
    // `keyFile`: where the key that seals the passwords lives (TPasswordSeal::DefaultKeyFile()).
    explicit TPosterAccounts(std::string keyFile);

    // "<base>users/<id>/Poster.xml" with a native base folder ending in '/'.
    static std::string FilePath(const std::string& baseFolder, int userId);

    // Loads the file when it exists. False when it exists and cannot be read: the store is then
    // empty, and the unreadable file is kept aside, never overwritten, at the first save.
    bool Load(const std::string& path);
    bool Unreadable() const;
    // Saving does nothing until the store is active (the workers are about to start).
    void Activate();
    // Writes the file (folders 0700, file 0600) when something changed since it was read or
    // last written; false when it could not be written. The document is copied under the lock
    // and written outside it, so lookups never wait for the disk.
    bool Save();
    // The same for the workers, without waiting: when another thread is writing, the change
    // waits for the next save (the pool saves once more when the last worker is done).
    bool SaveIfFree();
    // Where an unreadable file was put, once a save kept it aside.
    std::string KeptAside() const;

    // Account mode of a site: 0 smart (also without an entry), 1 a new account each time,
    // 2 the stored accounts.
    int RegType(const std::string& site) const;
    void SetRegType(const std::string& site, int regType);
    bool HasUsers(const std::string& site) const;
    std::vector<TPosterAccount> Users(const std::string& site) const;
    // A worker's new account goes first.
    void InsertRegistered(const std::string& site, const std::string& userName, const std::string& password,
                          const std::string& email, const std::string& time);
    // An account added by hand goes last, with neither time nor autoReg nor email.
    void AddByHand(const std::string& site, const std::string& userName, const std::string& password);
    // Removes the first account of that user name (the site settings' delete); false when none.
    bool Remove(const std::string& site, const std::string& userName);
    // Marks the first auto-registered account of that user name as not to be used.
    void Disable(const std::string& site, const std::string& userName);

private:
    pugi::xml_node SiteNode(const std::string& site, bool create) const;
    // With writeLock_ held: writes the document as it stands, when it changed.
    bool WriteOnce();

    std::mutex writeLock_;  // one writer of the file at a time; taken before lock_, never inside it
    mutable std::mutex lock_;
    mutable TPasswordSeal seal_;  // caches the key it read
    pugi::xml_document doc_;
    std::string path_;
    std::string keptAside_;
    bool unreadable_ = false;
    bool active_ = false;
    bool dirty_ = false;
    bool plainPasswords_ = false;  // read from an older file, to be sealed at the next save
};

}  // namespace poster
