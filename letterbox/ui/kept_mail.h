// A typed mail that the draft service could not take when the session ended (no answer, the
// service down, or the display gone so that nobody could be asked): kept in the account's own
// folder of the user data until the account's next sign-in stores it as a draft.
#pragma once

#include <string>
#include <vector>

namespace letterbox {

// The mail as the composer hands it to the server: title and content with the "&" marker.
struct KeptMail {
    std::string key;  // the composer's save key of a new mail (hex), so that its store stays one copy
    int eid = 0;      // the draft it replaces, 0 for a new mail
    int cateId = 0;
    std::string cateName, title, content;
    bool operator==(const KeptMail&) const = default;
};

// One kept mail and the file that holds it.
struct KeptMailFile {
    std::string path;  // native
    KeptMail mail;
};

// What a listing of an account's kept mails found.
struct KeptMailList {
    std::vector<KeptMailFile> mails;  // oldest first
    // Files there that can never be stored as a draft (not a kept mail, larger than any, a field
    // longer than the server's, a link, another user's): renamed aside now, to "<name>.unstored"
    // beside them, so that no later listing reads them again.
    int setAside = 0;
    // The folder, or the account's folder above it, is not this user's alone (another user's, or
    // others may write it): nothing in it is taken for this user's, and nothing is kept there.
    bool notOurs = false;
    std::string folder;  // native
};

// Writes the mail, whole or not at all and flushed to disk, into `account`'s folder (the user
// data's, open to its owner only); false when it could not be written, or the folder is not
// this user's alone.
bool KeepMail(int account, const KeptMail& mail, std::string* path = nullptr);
// The mails kept for `account`: only this user's own files, not through links, read up to the
// size of the largest mail the server stores.
KeptMailList KeptMails(int account);
// Removes a kept mail once the server holds it.
bool ForgetKeptMail(const std::string& path);

}  // namespace letterbox
