// The clipboard. Data put here is seen by the windows of this process; a display backend may
// plug in a bridge that carries text, HTML and pictures to and from the display's own clipboard
// (without one, the clipboard is process-local). What another program copied is taken over when
// the clipboard opens and read from it when a format is first asked for. SetClipboardData takes
// ownership of the handle: a global memory block (platform/base/globalmem.h), or an HBITMAP for
// CF_BITMAP; EmptyClipboard and replacing a format free it. CF_TEXT (code page 936) and CF_UNICODETEXT are converted into
// each other on request, and so are CF_BITMAP and CF_DIB.
#pragma once

#include "platform/base/globalmem.h"
#include "platform/ui/window.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16
#define CF_DIBV5 17

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// What the clipboard shares with other programs through the display, each form as the
// display's programs exchange it.
enum class SharedForm {
    kText,  // UTF-8 text (CF_TEXT, CF_UNICODETEXT)
    kHtml,  // UTF-8 HTML (the "HTML Format" fragment)
    kPng,   // a PNG picture (CF_BITMAP, CF_DIB)
};
struct SharedClipboard {
    std::optional<std::string> text;  // UTF-8
    std::optional<std::string> html;  // UTF-8 HTML
    std::vector<uint8_t> png;         // empty: no picture
};

// What a display offers to share the clipboard with other programs. Called without the
// clipboard's lock held, on the thread that uses the clipboard.
class ClipboardBridge {
public:
    virtual ~ClipboardBridge() = default;
    // What this process put on the clipboard, on CloseClipboard after a change; it replaces
    // what the display had.
    virtual void Publish(const SharedClipboard& content) = 0;
    // True when another program owns the display's clipboard now; `forms` gets the forms it
    // offers (maybe none).
    virtual bool OutsideForms(std::vector<SharedForm>* forms) = 0;
    // One form of what another program owns now (text and HTML as UTF-8, a picture as PNG);
    // false when it does not give it.
    virtual bool OutsideData(SharedForm form, std::string* bytes) = 0;
};
// Installs (null: removes) the bridge. Until one is installed, the first use of the
// clipboard installs the X11 display's bridge when the X11 backend is in use.
void SetClipboardBridge(std::shared_ptr<ClipboardBridge> bridge);
// The bridge to an X display's CLIPBOARD selection (null when the display cannot be opened).
std::shared_ptr<ClipboardBridge> MakeX11ClipboardBridge(const char* displayName = nullptr);

}  // namespace platform::ui

// Only one thread has the clipboard open at a time (ERROR_ACCESS_DENIED for the others).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees every format; the window that opened the clipboard becomes its owner.
BOOL EmptyClipboard();
// Null on failure (clipboard not open by this thread); else `data`.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard keeps ownership of the handle; null when the format is not there.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
// Registered formats are 0xC000 and above; a name (letter case aside) keeps its id.
UINT RegisterClipboardFormatA(LPCSTR name);
#define RegisterClipboardFormat RegisterClipboardFormatA
int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size);
#define GetClipboardFormatName GetClipboardFormatNameA

namespace platform::ui {

// The registered format id of "HTML Format".
UINT HtmlClipboardFormat();
// The clipboard's "HTML Format" text around a UTF-8 fragment: the header with the four offsets
// (StartHTML, EndHTML, StartFragment, EndFragment) as zero-padded eight-digit byte offsets of
// "<html>", the end, "<!--StartFragment" and "<!--EndFragment".
std::string BuildHtmlClipboardText(const std::string& utf8Fragment);
// The fragment of an "HTML Format" text (between StartFragment and EndFragment, or the body
// when the offsets are missing or wrong); false when it is not one.
bool ExtractHtmlClipboardFragment(const std::string& clipboardText, std::string& utf8Fragment);

// Puts `bytes` and a terminating zero under `format` on the clipboard this thread has open.
// False, with nothing left behind, when the block cannot be made or the clipboard refuses it.
bool PutClipboardText(UINT format, std::string_view bytes);
// The text under `format` on the open clipboard, up to its terminator. `found` (optional) tells
// whether there was a readable block, as an empty text may be.
std::string ReadClipboardText(UINT format, bool* found = nullptr);

}  // namespace platform::ui

PLATFORM_PUBLIC_END
