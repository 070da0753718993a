// The decisions of the contact dialogs (find contacts, friend requests, user details, avatar),
// kept free of windows: the dialogs call them, the tests check them on their own.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace palbook {

// The default group never grows beyond this many friends.
constexpr size_t kMaxFriends = 120;

// Why the add-friend sequence stops for `userId`, checked in this order: the friend limit,
// oneself, an existing friend, no user; null when the request dialog may open.
const char* AddFriendRefusal(const std::set<int>& friends, int selfId, int userId);

// The verification message as sent: an empty one becomes the standard request text.
std::string VerificationText(const std::string& typed);

// ---- find contacts ------------------------------------------------------------------------

// Users asked for per page: one more than shown tells that another page exists.
constexpr int kFindAsked = 11;
constexpr int kFindShown = 10;

// What the find dialog's controls hold when a query is made.
struct FindForm {
    int mode = 0;          // 0 user number, 1 keyword, 2 industry, 3 all users
    std::string number;    // user-number edit
    std::string keyword;   // keyword edit, code page 936 as typed
    int subclass = -1;     // item data of the chosen sub-class; -1 when none is chosen
    bool online[3] = {};   // online-only boxes of modes 1, 2 and 3
};

// The arguments of one directory query. The key is a number (modes 0 and 2), a text (mode 1)
// or absent (mode 3).
struct FindQuery {
    int kind = 0;
    int numberKey = 0;
    std::string textKey;
    int offset = 0;
    int count = 0;
    int online = 0;
};

// One step of the dialog: a query to send, a message to show, or neither.
struct FindStep {
    std::optional<FindQuery> query;
    const char* message = nullptr;
};

// Paging through the directory, ten users a page.
class FindPaging {
public:
    // A new search starts at the first page.
    FindStep Search(const FindForm& form);
    FindStep Next(const FindForm& form);
    FindStep Previous(const FindForm& form);
    // An answer came: whether it was the last page.
    void OnAnswer(bool lastPage) { lastPage_ = lastPage; }
    int Offset() const { return offset_; }

private:
    FindStep QueryAt(const FindForm& form) const;
    int offset_ = 0;
    bool lastPage_ = false;
};

struct FoundUser {
    int id = 0;              // atoi of the id text
    std::string idText;      // as the server wrote it
    std::string company;
    std::string product;
};

// One answer: the rows top to bottom (each user was inserted at the top, so the document's
// first user is at the bottom) and whether no further page exists.
struct FindPage {
    std::vector<FoundUser> rows;
    bool lastPage = true;
};

// The answer document (root, then row/userinfo/user); none when it does not parse, and the
// list is then left as it was.
std::optional<FindPage> ParseFindReply(const std::string& doc);

// ---- user details --------------------------------------------------------------------------

// The fields of a user record the details window shows.
struct UserRecord {
    int id = 0;
    std::string company, name;
    int sex = 0;  // non-zero: male
    std::string email, mobile, homePage, address;
};

// The texts of the details window's boxes, in their order.
struct UserTexts {
    std::string name, sex, score, company, industry, email, mobile, homePage, address;
};
UserTexts UserDetailTexts(const UserRecord& user, const std::string& industry, const std::string& subclass);

// What opening a home page opens: the page itself when it is a full http or https address,
// else the maker's site from its setting (empty: nothing opens). Any other scheme, file: and
// shares included, never reaches the opener.
std::string HomePageTarget(const std::string& homePage, const std::string& makerSite);

// ---- avatar ----------------------------------------------------------------------------------

// Where a picture of w x h lands once shrunk to a longer side of at most `box` pixels (never
// enlarged) and centred on a box x box square, with integer division as the copy is drawn.
struct FacePlacement {
    int x = 0, y = 0, cx = 0, cy = 0;
};
FacePlacement FitFaceCopy(int width, int height, int box);

}  // namespace palbook
