// Dialog templates, control ids and messages of letterbox's windows.
#pragma once

#include "platform/base/wintypes.h"

namespace letterbox {

constexpr UINT IDD_MAIL = 6000;
constexpr UINT IDD_NEW_MAIL = 6001;
constexpr UINT IDD_MAIL_STATUS = 6002;
constexpr UINT IDD_ADDR_BOOK = 6003;
constexpr UINT IDD_ADD_USER = 6004;
constexpr UINT IDD_UPDATE_NAME = 6005;
constexpr UINT IDD_PROGRESS = 6007;

// Mail manager (6000).
constexpr UINT IDC_MAIL_SEND = 6001;
constexpr UINT IDC_MAIL_NEW = 6002;
constexpr UINT IDC_MAIL_ADDRBOOK = 6003;
constexpr UINT IDC_MAIL_SETTINGS = 6004;
constexpr UINT IDC_MAIL_TREE = 6008;
constexpr UINT IDC_MAIL_LIST = 6009;
constexpr UINT IDC_PREV_PAGE = 6015;
constexpr UINT IDC_NEXT_PAGE = 6017;

// Composer (6001).
constexpr UINT IDC_NM_RECIPIENTS = 6019;
constexpr UINT IDC_NM_TITLE = 6020;
constexpr UINT IDC_NM_BOLD = 6022;
constexpr UINT IDC_NM_SAVE = 6025;
constexpr UINT IDC_NM_ITALIC = 6030;
constexpr UINT IDC_NM_UNDERLINE = 6031;
constexpr UINT IDC_NM_FONT = 6033;
constexpr UINT IDC_NM_SEND = 6001;
constexpr UINT IDC_NM_EXIT = 6039;
constexpr UINT IDC_NM_PICK = 6064;
constexpr UINT IDC_NM_EDITOR = 6068;

// Report (6002).
constexpr UINT IDC_ST_FIRST_VALUE = 6030;  // 6030..6046
constexpr UINT IDC_ST_CLEANUP = 6047;
constexpr UINT IDC_ST_REFRESH = 6028;
constexpr UINT IDC_ST_EXIT = 6029;

// Address book (6003) and its dialogs (6004, 6005).
constexpr UINT IDC_AB_FRIEND_TREE = 6049;
constexpr UINT IDC_AB_GROUP_TREE = 6051;
constexpr UINT IDC_AB_LIST = 6052;
constexpr UINT IDC_AB_ADD_GROUP = 6053;
constexpr UINT IDC_AU_NAME = 6054;
constexpr UINT IDC_AU_EMAIL = 6055;
constexpr UINT IDC_AU_POSTADDR = 6056;
constexpr UINT IDC_AU_LMRNUM = 6057;
constexpr UINT IDC_AU_DESC = 6058;
constexpr UINT IDC_AU_PHONE = 6060;
constexpr UINT IDC_AU_IMNUM = 6061;
constexpr UINT IDC_AU_SUBMIT = 6062;
constexpr UINT IDC_AU_CANCEL = 6063;
constexpr UINT IDC_AU_SEX = 6065;
constexpr UINT IDC_UN_NAME = 6054;
constexpr UINT IDC_UN_LABEL = 6067;

// Progress (6007).
constexpr UINT IDC_PG_BAR = 6069;
constexpr UINT IDC_PG_TEXT = 6071;

// Menu commands of the address book.
constexpr UINT ID_AB_ADD_CONTACT = 2025;
constexpr UINT ID_AB_RENAME_GROUP = 2026;
constexpr UINT ID_AB_DELETE_GROUP = 2027;
constexpr UINT ID_AB_EDIT_CONTACT = 2028;
constexpr UINT ID_AB_DELETE_CONTACT = 2029;

// Window messages.
constexpr UINT WM_MAIL_NEW = 11025;
constexpr UINT WM_MAIL_COMPOSER_CLOSED = 11026;
constexpr UINT WM_MAILSVC_RESULT = 11027;
constexpr UINT WM_MAIL_REPORT_CLOSED = 11028;
constexpr UINT WM_MAIL_PICK_RECIPIENTS = 11029;
constexpr UINT WM_MAIL_SEND_STARTED = 11030;
constexpr UINT WM_ADDRBOOK_CLOSE_CONTACT = 41026;
// rolodex's client results to its address book (wParam the code, lParam the value). It shares
// its number with the dialog manager's set-default-button message: the window's handler takes it.
constexpr UINT WM_ADDRBOOK_RESULT = 1025;

// Observer messages.
constexpr UINT TMSG_WINDOW_CLOSED = 328707;
constexpr UINT TMSG_PICK_RECIPIENTS = 17409;
constexpr UINT TMSG_RECIPIENTS_CHOSEN = 17410;
constexpr UINT TMSG_SEND_REQUESTED = 17411;
constexpr UINT TMSG_SAVE_STARTED = 17412;
// The report's 刷新 (wParam the task id): the task's row, with its end time, is asked again.
constexpr UINT TMSG_REPORT_REFRESH = 17413;

// Registers letterbox's dialog templates as resources of `module` (null: shared).
void RegisterTemplates(HINSTANCE module);
// Registers rolodex's own builds of 6003-6005 as resources of `module` (null: shared).
void RegisterShownAddrBookTemplates(HINSTANCE module);

}  // namespace letterbox
