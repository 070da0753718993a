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

// Writes the mail, whole or not at all, into `account`'s folder (the user data's, open to its
// owner only); false when it could not be written.
bool KeepMail(int account, const KeptMail& mail, std::string* path = nullptr);
// The mails kept for `account`, oldest first. A file that does not read as a kept mail is left
// where it is and not listed.
std::vector<KeptMailFile> KeptMails(int account);
// Removes a kept mail once the server holds it.
bool ForgetKeptMail(const std::string& path);

}  // namespace letterbox
