// The common dialogs: open and save file, font and colour. A test script can answer them
// (platform::ui::testing::ScriptCommonDialog); without one a modal dialog asks: for files, the
// folder shown with its folders and the files of the chosen filter, a name field that takes a
// name or a path, and the filter list; for fonts, a face and then a size; for colours, a list
// of swatches. Paths come back in code page 936 with '/' separators.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCFHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // pairs of description and patterns, each ending in 0, then a final 0
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 takes the first pair
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEA, OPENFILENAME, *LPOPENFILENAMEA, *LPOPENFILENAME;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

typedef struct tagCHOOSEFONTA {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LPLOGFONTA lpLogFont;
    INT iPointSize;  // tenths of a point, on return
    DWORD Flags;
    COLORREF rgbColors;  // with CF_EFFECTS
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;
    INT nSizeMax;
} CHOOSEFONTA, CHOOSEFONT, *LPCHOOSEFONTA, *LPCHOOSEFONT;

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004
#define CF_ENABLEHOOK 0x00000008
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_USESTYLE 0x00000080
#define CF_EFFECTS 0x00000100
#define CF_APPLY 0x00000200
#define CF_LIMITSIZE 0x00002000
#define CF_NOVECTORFONTS 0x00000800
#define CF_FORCEFONTEXIST 0x00010000
#define CF_TTONLY 0x00040000
#define CF_NOSCRIPTSEL 0x00800000
#define CF_NOVERTFONTS 0x01000000
#define SCREEN_FONTTYPE 0x2000

typedef struct tagCHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} CHOOSECOLORA, CHOOSECOLOR, *LPCHOOSECOLORA, *LPCHOOSECOLOR;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003

// FALSE when cancelled (CommDlgExtendedError 0) or on error (its code).
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
BOOL ChooseFontA(LPCHOOSEFONTA cf);
BOOL ChooseColorA(LPCHOOSECOLORA cc);
DWORD CommDlgExtendedError();
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define ChooseFont ChooseFontA
#define ChooseColor ChooseColorA

namespace platform::ui::testing {

enum class CommonDialogKind { Open, Save, Font, Color };

struct CommonDialogRequest {
    CommonDialogKind kind = CommonDialogKind::Open;
    HWND owner = nullptr;
    DWORD flags = 0;
    // File dialogs: what the dialog was given ...
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
    std::string initialFile;
    std::string initialDir;
    std::string defaultExt;
    std::string title;       // lpstrTitle; empty: the dialog's own
    DWORD filterIndex = 1;   // 1-based, of `filters`; the answer may change it
    // ... and the answer: full paths in code page 936 (several with OFN_ALLOWMULTISELECT).
    std::vector<std::string> paths;
    // Font and colour dialogs: the initial values, to be changed into the answer.
    LOGFONTA font{};
    COLORREF color = 0;
};

// While set, every common dialog asks the script instead of showing: true is OK with the
// answer written into the request, false is Cancel. Empty: the dialogs show again.
void ScriptCommonDialog(std::function<bool(CommonDialogRequest&)> script);

// The controls of the file dialog (its window has the class "#32770" and the dialog's caption),
// for tests that drive it through the display's input.
namespace file_dialog {
inline constexpr int kFolder = 0x0440;  // static: the folder shown, code page 936
inline constexpr int kList = 0x0460;    // list box: "[..]", "[folder]"..., then the files
inline constexpr int kFilter = 0x0470;  // drop-down list of the filters' descriptions
inline constexpr int kName = 0x0480;    // edit: the file name or a path
}  // namespace file_dialog

}  // namespace platform::ui::testing

PLATFORM_PUBLIC_END
