// The product's mail endpoints and the e-mail delivery service (its own path prefix, its own
// accounts): saved mails, send tasks, custom groups and contacts, friend groups mapped to
// delivery categories, and the delivery side's templates, tasks and address pools. State in
// the host's SQLite database. No mail leaves the machine: tasks move from waiting to sending
// to done when AdvanceMailTasks is called (a test, or the demo's timer).
#pragma once

#include <string>
#include <vector>

#include "outside/services/im_sign_in_guard.h"

namespace services {

class Server;

// Every action of the delivery service goes to this path, chosen with `do`.
constexpr const char* kMailDeliveryPath = "/maildelivery/api.php";
// The four endpoint keys that name the delivery service rather than the product's server.
bool IsMailDeliveryKey(const std::string& key);

void InstallMailService(Server& server);
// Test control: the delivery logins' waits (counted per account only, whatever `policy` says of
// addresses).
void SetMailDeliveryPolicy(Server& server, SignInPolicy policy);

// The delivery account the product hands out to an IM user (who reaches the product with the
// session id of an IM sign-in).
void AddMailUser(Server& server, int userId, const std::string& mailUser, const std::string& mailPassword,
                 const std::string& senderDomain, const std::string& senderAddr);
// An address of an IM friend group (class), registered at `regdt` (the synchronisation mark).
void AddClassAddress(Server& server, int classId, const std::string& addr, const std::string& name, long long regdt);
// A custom group of a user (its name in code page 936, as the client stores it) with its
// contacts, each also an address of the group's delivery category on the user's delivery
// account; the category id, which is the group's id.
int AddMailGroup(Server& server, int userId, const std::string& name, const std::vector<std::string>& addrs);
// A delivery task's send status, numbered as the client's status texts read it (0 and 1 both
// read as waiting).
constexpr int kTaskWaiting = 0;
constexpr int kTaskSending = 2;
constexpr int kTaskDone = 3;
// Every task one step on: waiting (0, or 1 of an older state file) -> sending (2) -> done (3).
void AdvanceMailTasks(Server& server);
// The demo's own delivery (the services without test controls run it at every task query):
// tasks a client added move on with their age at `now`, and a finished one has delivered every
// address of its category.
void RunMailDemoClock(Server& server, long long now);
// The tracking figures of a delivery task.
void SetMailTaskFigures(Server& server, int taskId, const std::vector<int>& figures);

// Rows of the delivery pool of a category, "address;fullname" each, in order.
std::vector<std::string> PoolAddresses(Server& server, int cateId);
// The stored synchronisation mark of a friend group for a user, "" when none.
std::string StoredMark(Server& server, int userId, int classId);
// Custom groups of a user, "cid:name" each; contacts of a category, "addr_id:eaddr:rname".
std::vector<std::string> ProductGroups(Server& server, int userId);
std::vector<std::string> ProductContacts(Server& server, int userId, int cateId);
// Send status of a product mail, as kind 16 / 35 stored it.
int ProductMailStatus(Server& server, int eid);
// A saved mail of a user (task 0, a draft) or the mail of one of his mailings (its task id); its eid.
int AddProductMail(Server& server, int userId, const std::string& title, int taskId);

// The demo account's mails, tasks in every state, custom groups with contacts and a friend
// group mapped to a category; made with the tables of a new state file. The account is IM user
// 10001's ("zhangwei"), reached with the session id of its sign-in.
void SeedMailDemo(Server& server);

}  // namespace services
