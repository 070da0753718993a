/*
 * Turns plain function calls into method calls on the one client held in an atomic pointer. Each
 * wrapper loads that pointer, answers at once when it is null, and otherwise forwards its
 * arguments. Wrappers around methods that only start or store something answer a fixed number,
 * which says that the client was there and not that the request succeeded. Wrappers around lookups
 * mostly hand back the client's own result.
 */
#include "letterbox/mail_flat.h"

#include <atomic>

namespace letterbox {
namespace {
// One per module: the core is linked statically and built with hidden visibility.
std::atomic<TEmailService*> g_client{nullptr};
}  // namespace

TEmailService* MailSvcClient() { return g_client.load(); }
void MailSvcSetClient(TEmailService* client) { g_client.store(client); }

}  // namespace letterbox

using letterbox::MailSvcClient;

// Loads the pointer once, so the null test and the call use the same client even if the pointer is
// replaced in between. The expression must itself end in a return, because nothing follows the
// loop in the wrappers. Its commas have to stay inside parentheses, or the preprocessor would
// split it into several arguments; semicolons are harmless.
#define MAILSVC_CALL(expr)                             \
    do {                                               \
        letterbox::TEmailService* c = MailSvcClient(); \
        if (!c) return -1;                             \
        expr;                                          \
    } while (0)

int WINAPI MailSvcSetCallback(MAILSVC_CALLBACK callback, LPARAM userData) {
    MAILSVC_CALL(c->SetCallback(callback, userData); return 0);
}
int WINAPI MailSvcSubscribe(MAILSVC_CALLBACK callback, LPARAM userData) {
    MAILSVC_CALL(c->Subscribe(callback, userData); return 0);
}
int WINAPI MailSvcRequestUserInfo(const char* sessionId) { MAILSVC_CALL(c->RequestUserInfo(sessionId); return 0); }
// The 0 means that a client was asked, not that account data has arrived. On -1 the record is
// untouched, so the caller must not read it.
int WINAPI MailSvcGetAccount(MAIL_ACCOUNT* account) { MAILSVC_CALL(c->GetAccount(account); return 0); }
int WINAPI MailSvcRequestTaskList(int first, int count) { MAILSVC_CALL(c->RequestTaskList(first, count); return 0); }
// The early return for a missing client comes before the list is touched: on -1 it still holds
// whatever the caller had in it.
int WINAPI MailSvcGetTaskList(std::list<MAIL_TASK>& list) { MAILSVC_CALL(return c->GetTaskList(list)); }
int WINAPI MailSvcRequestTaskStatus(int taskId) { MAILSVC_CALL(c->RequestTaskStatus(taskId); return 0); }
int WINAPI MailSvcGetTaskStatus(int taskId) { MAILSVC_CALL(return c->GetTaskStatus(taskId)); }
int WINAPI MailSvcRequestTaskStats(int taskId) { MAILSVC_CALL(c->RequestTaskStats(taskId); return 0); }
int WINAPI MailSvcGetTaskStats(MAIL_STATS* stats, int taskId) { MAILSVC_CALL(return c->GetTaskStats(stats, taskId)); }
int WINAPI MailSvcAddTemplate(const MAIL_TEMPLATE& tpl) { MAILSVC_CALL(c->AddTemplate(tpl); return 0); }
int WINAPI MailSvcSyncFriendGroup(int classId) { MAILSVC_CALL(c->SyncFriendGroup(classId); return 0); }
// Answers 1 where the other forwarding wrappers answer 0, so a caller can tell "handed over" from
// -1 by testing for a positive number.
int WINAPI MailSvcSaveMail(const MAIL_MSG& msg) { MAILSVC_CALL(c->SaveMail(msg); return 1); }
int WINAPI MailSvcSaveMailOnce(const MAIL_MSG& msg, const char* key) {
    // A null key becomes an empty string, so SaveMail is not given a null pointer here.
    MAILSVC_CALL(c->SaveMail(msg, key ? key : ""); return 1);
}
int WINAPI MailSvcGetMsg(MAIL_MSG* msg, int eid) { MAILSVC_CALL(return c->GetMsg(msg, eid)); }
// The account parameter is unnamed because it is not used: the task is made from the sender name,
// the two ids and the time alone.
int WINAPI MailSvcAddTask(const MAIL_ACCOUNT*, const char* senderName, int templateId, int cateId,
                          const char* sendTime) {
    MAILSVC_CALL(c->AddTask(senderName, templateId, cateId, sendTime); return 0);
}
int WINAPI MailSvcSetMsgSent(int eid, int taskId) { MAILSVC_CALL(c->SetMsgSent(eid, taskId); return 0); }
int WINAPI MailSvcRequestMsgList(int first, int count) { MAILSVC_CALL(c->RequestMsgList(first, count); return 0); }
int WINAPI MailSvcGetMsgList(std::list<MAIL_MSG>& list) { MAILSVC_CALL(return c->GetMsgList(list)); }
int WINAPI MailSvcRequestGroups() { MAILSVC_CALL(c->RequestGroups(); return 0); }
int WINAPI MailSvcGetGroupList(std::list<MAIL_GROUP>& list) { MAILSVC_CALL(return c->GetGroupList(list)); }
int WINAPI MailSvcGetGroup(MAIL_GROUP* group, int cateId) { MAILSVC_CALL(return c->GetGroup(group, cateId)); }
int WINAPI MailSvcGroupNameExists(const CString& name) {
    letterbox::TEmailService* c = MailSvcClient();
    // Written without the macro because the answer is a yes or no: -1 would count as true in a
    // plain condition, and a missing client would look like a name already taken.
    return c ? c->GroupNameExists(name.GetString()) : 0;
}
int WINAPI MailSvcRequestAddrPage(int cateId, int first, int count) {
    MAILSVC_CALL(c->RequestAddrPage(cateId, first, count); return 0);
}
int WINAPI MailSvcRequestGroupContacts(int classId, int first, int count) {
    MAILSVC_CALL(c->RequestGroupContacts(classId, first, count); return 0);
}
int WINAPI MailSvcGetAddrList(std::list<MAIL_CONTACT>& list) { MAILSVC_CALL(return c->GetAddrList(list)); }
int WINAPI MailSvcGetContact(MAIL_CONTACT* contact, int addrId) { MAILSVC_CALL(return c->GetContact(contact, addrId)); }
int WINAPI MailSvcAddContact(int cateId, const MAIL_CONTACT& contact) {
    MAILSVC_CALL(c->AddContact(cateId, contact); return 0);
}
int WINAPI MailSvcDeleteContact(int addrId) { MAILSVC_CALL(c->DeleteContact(addrId); return 0); }
int WINAPI MailSvcUpdateContact(const MAIL_CONTACT& contact) { MAILSVC_CALL(c->UpdateContact(contact); return 0); }
int WINAPI MailSvcAddGroup(const MAIL_GROUP& group) { MAILSVC_CALL(c->AddGroup(group); return 0); }
int WINAPI MailSvcDeleteGroup(int cateId) { MAILSVC_CALL(c->DeleteGroup(cateId); return 0); }
int WINAPI MailSvcRenameGroup(const MAIL_GROUP& group) { MAILSVC_CALL(c->RenameGroup(group); return 0); }
int WINAPI MailSvcRequestMsgCount() { MAILSVC_CALL(c->RequestMsgCount(); return 0); }
// The array parameter is really a pointer, so the size 2 is not checked by the compiler; the
// caller must supply room for two ints.
int WINAPI MailSvcGetMsgCount(int counters[2]) { MAILSVC_CALL(c->GetMsgCount(counters); return 0); }
int WINAPI MailSvcRequestTaskContent(int eid) { MAILSVC_CALL(c->RequestTaskContent(eid); return 0); }
int WINAPI MailSvcGetTaskContent(char* buffer, int size, int eid) {
    MAILSVC_CALL(return c->GetTaskContent(buffer, size, eid));
}
