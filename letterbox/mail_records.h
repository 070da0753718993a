// The mail-service client's records. Text fields are code page 936, NUL-terminated and cut to
// their width minus one at a character boundary (SetField).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/cstring.h"
#include "platform/base/wintypes.h"

typedef struct tagMAIL_ACCOUNT {
    char userName[256];
    char password[256];
    char senderDomain[256];
    char senderAddr[256];
} MAIL_ACCOUNT;

typedef struct tagMAIL_TASK {
    int taskId;
    int eid;
    int cateId;
    char tplName[256];
    char cateName[256];
    int sendTime;
    int startTime;
    int endTime;
    int sendStatus;
} MAIL_TASK;

typedef struct tagMAIL_STATS {
    int taskId;
    int sendCount;
    int realSend;
    int errorSend;
    int clickUnique;
    int openUnique;
} MAIL_STATS;

typedef struct tagMAIL_MSG {
    int eid;
    int cateId;
    char cateName[256];
    char title[256];
    char content[32768];
    int created;
    int updated;
    int taskId;
    int status;
} MAIL_MSG;

typedef struct tagMAIL_CONTACT {
    int addrId;
    char email[128];
    char name[24];
    char sex[8];
    char phone[16];
    char lmrNum[24];
    char imNum[24];
    char postAddr[256];
    char desc[256];
} MAIL_CONTACT;

typedef struct tagMAIL_GROUP {
    int id;
    char name[256];
} MAIL_GROUP;

typedef struct tagMAIL_ADDR {
    int reserved;  // always 0
    char email[128];
    char name[128];
} MAIL_ADDR;

typedef struct tagMAIL_TEMPLATE {
    int reserved;  // not read
    char name[256];
    char subject[256];
    CString content;
} MAIL_TEMPLATE;

namespace letterbox {

// Copies text into a field of `width` bytes: at most width - 1 bytes, never half of a
// double-byte character, always NUL-terminated. A null text empties the field.
void SetField(char* field, size_t width, const char* text);

template <size_t N>
void SetField(char (&field)[N], const char* text) {
    SetField(field, N, text);
}

// A mail as the client keeps it in its tables: its texts as long as they are, not the 33 KB of
// the record (most mails are a few KB, and the table holds every mail saved or listed since the
// client started). Fill makes the record again, each field its text and zeros after it.
class StoredMail {
public:
    StoredMail() = default;
    explicit StoredMail(const MAIL_MSG& msg);
    void Fill(MAIL_MSG* msg) const;
    int Eid() const { return eid_; }
    // The bytes this entry holds beside its own size (for the benchmark's figures).
    size_t TextBytes() const { return texts_.capacity(); }

private:
    int eid_ = 0, cateId_ = 0, created_ = 0, updated_ = 0, taskId_ = 0, status_ = 0;
    // The three texts one after another; a field filled to its last byte has no NUL, so each
    // keeps its length.
    uint16_t cateNameLen_ = 0, titleLen_ = 0, contentLen_ = 0;
    std::string texts_;
};

}  // namespace letterbox
