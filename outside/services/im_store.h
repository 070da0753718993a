// The IM server's tables in the services' state database: accounts (salted PBKDF2 hashes),
// friendships with remark names, industry classes, friend requests and the offline store.
// Every call takes the server's state lock for its own length, but a known account's look-up.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "outside/improto/catalogue.h"

namespace services {

class Server;

// Caps on the texts and friend requests that wait in the store.
struct HeldStoreLimits {
    int textsPerRecipient = 1000;
    int textsPerSender = 200;  // from one sender, to every recipient
    int requestsPerRecipient = 100;
    int requestsPerSender = 50;
    // Leave messages of the product's web service (leave_service.h), waiting to be fetched.
    int leavePerRecipient = 200;
    int leavePerSenderToRecipient = 10;  // what the sender's client lets a user leave
    int leavePerSender = 200;            // what one sender has waiting, for every receiver together
};

class ImStore {
public:
    struct ClassRow {
        int id = 0;
        int parent = 0;  // 0: a top class
        std::string name;
        int count = 0;   // users in the class or one of its sub-classes
    };
    struct Request {
        int id = 0;
        int from = 0;
        int to = 0;
        std::string text;
        int time = 0;
    };
    struct Offline {
        int id = 0;  // the stored text's number, which the receiver acknowledges
        int from = 0;
        int time = 0;
        std::string text;
    };
    // What an account's sign-in is checked against.
    struct Login {
        int id = 0;  // 0: no such account
        std::string salt;
        std::string hash;
        int iterations = 0;
    };
    // Why a held text or request was not stored.
    enum class Held { Stored, RecipientFull, SenderFull, Failed };
    using HeldLimits = HeldStoreLimits;

    explicit ImStore(Server& server);

    // Creates the tables; a new database also gets the demo data. False on an SQLite error.
    bool Install();
    // Names this database's store of held texts (made with it, random): a client that remembers
    // held texts by number keeps the numbers of different stores apart.
    std::string StoreId() const { return storeId_; }

    // A user; with an empty account or password it cannot sign in. `record.id` 0 picks the next
    // id. The new id, or 0 when the account or id is taken.
    int AddUser(const improto::UserRecord& record, const std::string& account, const std::string& password);
    // Adds many users in one transaction (ids picked); their new ids.
    std::vector<int> AddUsers(const std::vector<improto::UserRecord>& records);
    // The user id, or 0 for an unknown account (or number) or a wrong password.
    int CheckLogin(const std::string& account, const std::string& password);
    // The account (an account name first, else a user number); cheap, unlike the check. Known
    // accounts are answered from memory (a few thousand at most, forgotten when a user is
    // added): a crowd guessing one account's password must not queue at the state lock, where
    // every other user's sign-in and request waits behind it.
    Login LookUpLogin(const std::string& account);
    // What a signed-in reply carries, under one hold of the state lock: the user's record and the
    // class list. Read once the password is right only, so that a wrong guess takes no turn at
    // that lock; one user's long requests hold it in turn, and a sign-in that took it three times
    // waited behind each of them.
    struct SignInView {
        std::optional<improto::UserRecord> self;  // when the user exists
        std::vector<ClassRow> classes;
    };
    SignInView LookUpSignIn(int userId);
    // Test control: a hook run before each account look-up that reads the database (not one
    // answered from memory), outside the state lock.
    void SetLoginReadHook(std::function<void()> hook);
    // Slow on purpose (the stored iterations of PBKDF2); takes no lock.
    static bool VerifyPassword(const Login& login, const std::string& password);
    std::optional<improto::UserRecord> User(int id);
    // Replaces the profile of `record.id` (not its account, password or friendships); false when
    // there is no such user.
    bool UpdateUser(const improto::UserRecord& record);

    // `owner`'s friends with `owner`'s remark names, ascending ids.
    std::vector<improto::UserRecord> Friends(int owner);
    std::vector<int> FriendIds(int owner);
    bool AreFriends(int a, int b);
    // Friendships are mutual: both directions are added or removed.
    bool AddFriendship(int a, int b);
    bool RemoveFriendship(int a, int b);
    // False when `friendId` is not `owner`'s friend.
    bool SetRemark(int owner, int friendId, const std::string& name);
    // Empty when there is none.
    std::string Remark(int owner, int friendId);

    bool AddClass(int id, int parent, const std::string& name);
    std::vector<ClassRow> Classes();
    // One page of a class's members (its own or a sub-class's), ascending ids.
    std::vector<improto::UserRecord> ClassMembers(int classId, int offset, int count, int* total);
    // Directory search, ascending ids: kind 0 the user number, 1 a keyword in company, name or
    // product, 2 a class (-1 every user), 3 every user.
    std::vector<int> Search(int kind, int number, const std::string& keyword);

    // The new request's number, or 0 (with *why) when it was not stored.
    int AddRequest(int from, int to, const std::string& text, int time, const HeldLimits& limits = {},
                   Held* why = nullptr);
    // Marks a pending request answered; false when there is no such pending request.
    bool TakeRequest(int id, int from, int to);
    // The oldest pending request from `from` to `to`, or 0.
    int PendingRequest(int from, int to);
    std::vector<Request> PendingRequestsTo(int to);

    Held StoreOffline(int to, int from, int time, const std::string& text, const HeldLimits& limits = {});
    // Up to `count` held texts numbered above `afterId`, oldest first. They stay held until
    // acknowledged.
    std::vector<Offline> OfflinePage(int to, int afterId, int count);
    // Forgets the held texts of `to` with these numbers (others' are left alone); how many went.
    int AckOffline(int to, const std::vector<int>& ids);
    int OfflineCount(int to);

private:
    void AddDemoData();
    // The same, with the state lock held.
    Login LookUpLoginLocked(const std::string& account);
    std::optional<improto::UserRecord> UserLocked(int id);
    std::vector<ClassRow> ClassesLocked();
    Server& server_;
    std::string storeId_;
    std::mutex loginsLock_;  // taken inside the state lock, never the other way round
    std::unordered_map<std::string, Login> logins_;  // by the name or number signed in with
    std::function<void()> loginReadHook_;
};

}  // namespace services
