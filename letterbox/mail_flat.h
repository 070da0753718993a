// The flat interface of the mail-service client, as the windows of one plug-in module call it.
// Each module (letterbox, rolodex) has its own client: the module pointer is set by the
// client's construction and cleared by its destruction. Every function answers -1 while no
// client exists (MailSvcGroupNameExists answers 0).
#pragma once

#include <list>

#include "letterbox/mail_service.h"

namespace letterbox {
// The module's client, or null.
TEmailService* MailSvcClient();
void MailSvcSetClient(TEmailService* client);
}  // namespace letterbox

int WINAPI MailSvcSetCallback(MAILSVC_CALLBACK callback, LPARAM userData);
int WINAPI MailSvcSubscribe(MAILSVC_CALLBACK callback, LPARAM userData);
int WINAPI MailSvcRequestUserInfo(const char* sessionId);
int WINAPI MailSvcGetAccount(MAIL_ACCOUNT* account);
int WINAPI MailSvcRequestTaskList(int first, int count);
int WINAPI MailSvcGetTaskList(std::list<MAIL_TASK>& list);
int WINAPI MailSvcRequestTaskStatus(int taskId);
int WINAPI MailSvcGetTaskStatus(int taskId);
int WINAPI MailSvcRequestTaskStats(int taskId);
int WINAPI MailSvcGetTaskStats(MAIL_STATS* stats, int taskId);
int WINAPI MailSvcAddTemplate(const MAIL_TEMPLATE& tpl);
int WINAPI MailSvcSyncFriendGroup(int classId);
int WINAPI MailSvcSaveMail(const MAIL_MSG& msg);
// MailSvcSaveMail with the caller's key for a new mail: the services store it once under the key,
// so the request can be asked again (TEmailService::SaveMail).
int WINAPI MailSvcSaveMailOnce(const MAIL_MSG& msg, const char* key);
int WINAPI MailSvcGetMsg(MAIL_MSG* msg, int eid);
int WINAPI MailSvcAddTask(const MAIL_ACCOUNT* account, const char* senderName, int templateId, int cateId,
                          const char* sendTime);
int WINAPI MailSvcSetMsgSent(int eid, int taskId);
int WINAPI MailSvcRequestMsgList(int first, int count);
int WINAPI MailSvcGetMsgList(std::list<MAIL_MSG>& list);
int WINAPI MailSvcRequestGroups();
int WINAPI MailSvcGetGroupList(std::list<MAIL_GROUP>& list);
int WINAPI MailSvcGetGroup(MAIL_GROUP* group, int cateId);
int WINAPI MailSvcGroupNameExists(const CString& name);
int WINAPI MailSvcRequestAddrPage(int cateId, int first, int count);
int WINAPI MailSvcRequestGroupContacts(int classId, int first, int count);
int WINAPI MailSvcGetAddrList(std::list<MAIL_CONTACT>& list);
int WINAPI MailSvcGetContact(MAIL_CONTACT* contact, int addrId);
int WINAPI MailSvcAddContact(int cateId, const MAIL_CONTACT& contact);
int WINAPI MailSvcDeleteContact(int addrId);
int WINAPI MailSvcUpdateContact(const MAIL_CONTACT& contact);
int WINAPI MailSvcAddGroup(const MAIL_GROUP& group);
int WINAPI MailSvcDeleteGroup(int cateId);
int WINAPI MailSvcRenameGroup(const MAIL_GROUP& group);
int WINAPI MailSvcRequestMsgCount();
int WINAPI MailSvcGetMsgCount(int counters[2]);
int WINAPI MailSvcRequestTaskContent(int eid);
int WINAPI MailSvcGetTaskContent(char* buffer, int size, int eid);
