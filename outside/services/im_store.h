// The IM server's tables in the services' state database: accounts (salted PBKDF2 hashes),
// friendships with remark names, industry classes, friend requests and the offline store.
// Every call takes the server's state lock for its own length.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "outside/improto/catalogue.h"

namespace services {

class Server;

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
        int from = 0;
        int time = 0;
        std::string text;
    };

    explicit ImStore(Server& server);

    // Creates the tables; a new database also gets the demo data. False on an SQLite error.
    bool Install();

    // A user; with an empty account or password it cannot sign in. `record.id` 0 picks the next
    // id. The new id, or 0 when the account or id is taken.
    int AddUser(const improto::UserRecord& record, const std::string& account, const std::string& password);
    // Adds many users in one transaction (ids picked); their new ids.
    std::vector<int> AddUsers(const std::vector<improto::UserRecord>& records);
    // The user id, or 0 for an unknown account (or number) or a wrong password.
    int CheckLogin(const std::string& account, const std::string& password);
    std::optional<improto::UserRecord> User(int id);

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

    int AddRequest(int from, int to, const std::string& text, int time);
    // Marks a pending request answered; false when there is no such pending request.
    bool TakeRequest(int id, int from, int to);
    // The oldest pending request from `from` to `to`, or 0.
    int PendingRequest(int from, int to);
    std::vector<Request> PendingRequestsTo(int to);

    void StoreOffline(int to, int from, int time, const std::string& text);
    // The held texts, oldest first, and forgets them.
    std::vector<Offline> TakeOffline(int to);
    int OfflineCount(int to);

private:
    void AddDemoData();
    Server& server_;
};

}  // namespace services
