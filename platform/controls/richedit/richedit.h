// The rich edit control (window class "RichEdit20A", aliases "RichEdit20W" and "RICHEDIT50W"):
// text in code page 936 with character formats per run, paragraph formats, embedded OLE objects
// (richole.h), links, selection, undo, clipboard, RTF streaming (rtf.h) and the rich edit's
// notifications. Registered when platform_controls loads. Decisions: docs/controls-richedit.md.
//
// Positions: a character position counts characters. A double-byte character of code page 936
// is one position, as is a four-byte GB18030 sequence (a character GBK lacks, up to four bytes
// of text), a paragraph end ('\r') and an embedded object.
// Text handed out by EM_GETTEXTRANGE and EM_GETSELTEXT is code page 936 bytes with '\r' ending
// paragraphs (an object reads as a blank); WM_GETTEXT/WM_GETTEXTLENGTH give "\r\n" instead.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/controls/edit.h"
#include "platform/controls/richedit/richole.h"

PLATFORM_PUBLIC_BEGIN

#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASS RICHEDIT_CLASSA
#define RICHEDIT_CLASS10A "RICHEDIT"
#define MSFTEDIT_CLASS "RICHEDIT50W"

// ---- styles ----------------------------------------------------------------------------------
#define ES_SAVESEL 0x00008000L
#define ES_SUNKEN 0x00004000L
#define ES_DISABLENOSCROLL 0x00002000L
#define ES_SELECTIONBAR 0x01000000L
#define ES_NOOLEDRAGDROP 0x00000008L

// ---- messages --------------------------------------------------------------------------------
#define EM_CANPASTE (WM_USER + 50)
#define EM_DISPLAYBAND (WM_USER + 51)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_FORMATRANGE (WM_USER + 57)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETOLEINTERFACE (WM_USER + 60)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_PASTESPECIAL (WM_USER + 64)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETOLECALLBACK (WM_USER + 70)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_FINDWORDBREAK (WM_USER + 76)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)
#define EM_SETUNDOLIMIT (WM_USER + 82)
#define EM_REDO (WM_USER + 84)
#define EM_CANREDO (WM_USER + 85)
#define EM_STOPGROUPTYPING (WM_USER + 88)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)

// ---- notifications (WM_NOTIFY unless noted) -------------------------------------------------
#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_OBJECTPOSITIONS 0x070A
#define EN_LINK 0x070B

// Event mask (EM_SETEVENTMASK). EN_SETFOCUS/EN_KILLFOCUS are always sent.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_SCROLLEVENTS 0x00000008
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
#define ENM_DROPFILES 0x00100000
#define ENM_PROTECTED 0x00200000
#define ENM_CORRECTTEXT 0x00400000
#define ENM_IMECHANGE 0x00800000
#define ENM_OBJECTPOSITIONS 0x02000000
#define ENM_LINK 0x04000000

// ---- character formats ----------------------------------------------------------------------
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_WEIGHT 0x00400000
#define CFM_BACKCOLOR 0x04000000
#define CFM_CHARSET 0x08000000
#define CFM_OFFSET 0x10000000
#define CFM_FACE 0x20000000
#define CFM_COLOR 0x40000000
#define CFM_SIZE 0x80000000
#define CFM_EFFECTS (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFE_PROTECTED | CFM_LINK)
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)

#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_AUTOBACKCOLOR CFM_BACKCOLOR
#define CFE_AUTOCOLOR 0x40000000

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

#ifndef LF_FACESIZE
#define LF_FACESIZE 32
#endif

typedef struct _charformat {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;  // twips
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[LF_FACESIZE];  // code page 936
} CHARFORMATA, CHARFORMAT;

struct CHARFORMAT2A : _charformat {
    WORD wWeight;
    SHORT sSpacing;
    COLORREF crBackColor;
    LCID lcid;
    DWORD dwReserved;
    SHORT sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bReserved1;
};
typedef CHARFORMAT2A CHARFORMAT2;

// ---- paragraph formats ----------------------------------------------------------------------
#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_TABSTOPS 0x00000010
#define PFM_NUMBERING 0x00000020
#define PFM_SPACEBEFORE 0x00000040
#define PFM_SPACEAFTER 0x00000080
#define PFM_LINESPACING 0x00000100
#define PFM_OFFSETINDENT 0x80000000

#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define PFA_JUSTIFY 4

#define MAX_TAB_STOPS 32

typedef struct _paraformat {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wEffects;
    LONG dxStartIndent;  // twips
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    SHORT cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS];
} PARAFORMAT;

struct PARAFORMAT2 : _paraformat {
    LONG dySpaceBefore;  // twips
    LONG dySpaceAfter;
    LONG dyLineSpacing;  // with bLineSpacingRule
    SHORT sStyle;
    BYTE bLineSpacingRule;  // 0 single, 1 one and a half, 2 double, 3 at least, 4 exactly, 5 twentieths of a line
    BYTE bOutlineLevel;
    WORD wShadingWeight;
    WORD wShadingStyle;
    WORD wNumberingStart;
    WORD wNumberingStyle;
    WORD wNumberingTab;
    WORD wBorderSpace;
    WORD wBorderWidth;
    WORD wBorders;
};

// ---- ranges, streams, notifications ---------------------------------------------------------
typedef struct _charrange {
    LONG cpMin;
    LONG cpMax;  // -1 with cpMin 0: everything
} CHARRANGE;

typedef struct _textrange {
    CHARRANGE chrg;
    LPSTR lpstrText;  // big enough for the range's bytes and a terminating zero
} TEXTRANGEA, TEXTRANGE;

// Called for each block: reading fills `buffer` with up to `bytes` and sets *done (0: the end);
// writing takes `bytes` from `buffer`. A non-zero result stops the stream and lands in dwError.
typedef DWORD (*EDITSTREAMCALLBACK)(DWORD_PTR cookie, LPBYTE buffer, LONG bytes, LONG* done);
typedef struct _editstream {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SF_UNICODE 0x0010
#define SFF_PLAINRTF 0x4000
#define SFF_SELECTION 0x8000

#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001
#define SEL_OBJECT 0x0002
#define SEL_MULTICHAR 0x0004
#define SEL_MULTIOBJECT 0x0008

#define ECO_AUTOWORDSELECTION 0x00000001
#define ECO_AUTOVSCROLL 0x00000040
#define ECO_AUTOHSCROLL 0x00000080
#define ECO_NOHIDESEL 0x00000100
#define ECO_READONLY 0x00000800
#define ECO_WANTRETURN 0x00001000
#define ECO_SAVESEL 0x00008000
#define ECO_SELECTIONBAR 0x01000000
#define ECOOP_SET 0x0001
#define ECOOP_OR 0x0002
#define ECOOP_AND 0x0003
#define ECOOP_XOR 0x0004

#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16
typedef struct _gettextlengthex {
    DWORD flags;
    UINT codepage;
} GETTEXTLENGTHEX;

typedef struct _enlink {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
} ENLINK;

typedef struct _reqresize {
    NMHDR nmhdr;
    RECT rc;  // the window's rectangle with the height the whole content needs
} REQRESIZE;

typedef struct _selchange {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp;
} SELCHANGE;

typedef struct _msgfilter {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
} MSGFILTER;

typedef struct _objectpositions {
    NMHDR nmhdr;
    LONG cObjectCount;
    LONG* pcpPositions;
} OBJECTPOSITIONS;

// The registered clipboard format of RTF text.
#define CF_RTF "Rich Text Format"
#define CF_RTFNOOBJS "Rich Text Format Without Objects"

namespace platform::controls {

// One change of a rich edit's content: `removed` positions at `pos` replaced by `inserted`.
struct RichEditChange {
    LONG pos = 0;
    LONG removed = 0;
    LONG inserted = 0;
};

// For code that keeps positions of its own (link records) and must follow edits without
// comparing the whole text. The control numbers its content changes; this is the number after
// the last one (0 for a window that is no rich edit).
uint64_t RichEditChangeSequence(HWND hwnd);
// The changes after `seq`, oldest first, and `seq` moved to the current number. False when the
// control no longer remembers all of them (it keeps the last few thousand) or is no rich edit:
// then positions kept by the caller cannot be followed.
bool RichEditChangesSince(HWND hwnd, uint64_t& seq, std::vector<RichEditChange>& changes);

}  // namespace platform::controls

// The framework's rich edit initialisation: the class is always registered; TRUE.
BOOL AfxInitRichEdit2();
BOOL AfxInitRichEdit();

PLATFORM_PUBLIC_END
