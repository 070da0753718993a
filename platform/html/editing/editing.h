// The editing model of a page in design mode: the selection, typing, deletion, the editing
// commands by MSHTML command id (CGID_MSHTML, platform/html/editing/edit_commands.h), undo and the dirty flag.
// The browser window drives it for mouse and key input; the document object's command target
// and text ranges drive it for the suite's commands. An Editor is a light view on a Page: make
// one where needed; all state lives in the page.
//
// Text given to and taken from the editor is UTF-8 (the tree's own); callers holding code page
// 936 text convert with platform/base/codepage.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/com.h"
#include "platform/base/export.h"
#include "platform/html/document/dom.h"
#include "platform/html/document/page.h"
#include "platform/ui/clipboard.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

// The body as a line of characters, the way a caret walks it: each character of shown text is
// one step, a picture, <br> or <hr> is one step, and passing from one block into the next is
// one step. Character offsets (0..Length()) name caret places that survive tree changes better
// than node pointers do (text ranges and undo keep them).
class TextMap {
public:
    explicit TextMap(const Document& doc);
    size_t Length() const { return length_; }
    // The offset of a position (a position between caret places counts as the next one).
    size_t OffsetOf(const Position& pos) const;
    // The position of an offset, clamped to Length(). Where one offset names two places (the end
    // of one text and the start of the next inline one) the earlier is taken, so typing continues
    // the format on the left; `downstream` takes the later.
    Position PositionOf(size_t offset, bool downstream = false) const;
    // Word boundaries: the offset of the next/previous word start (or the end/start).
    size_t NextWord(size_t offset) const;
    size_t PreviousWord(size_t offset) const;
    // Offsets of the start and end of the line (block) holding `offset`.
    size_t LineStart(size_t offset) const;
    size_t LineEnd(size_t offset) const;

    struct Segment {
        Node* node;         // a text node, an atomic element (img, br, hr) or an empty block
        size_t start;       // first offset
        size_t length;      // characters (text) or 1 (atomic) or 0 (empty block)
        size_t block;       // index of the block it belongs to
    };
    const std::vector<Segment>& Segments() const { return segments_; }

private:
    std::vector<Segment> segments_;
    size_t length_ = 0;
};

// Text runs of a range: the text nodes (and pictures) it covers, with the text nodes split at
// the range's ends so each is covered whole. The page's selection follows the splits.
std::vector<Node*> SplitRangeIntoNodes(Page& page, Range& range);

// HTML fragment (UTF-8) to nodes, parsed as body content.
std::vector<std::unique_ptr<Node>> ParseFragment(const std::string& utf8Html);
// Removes what could act when the HTML is shown or clicked: script, style sheets that load,
// objects, frames, forms' actions, event handler attributes (on*), and javascript:/vbscript:/
// data: addresses (data:image/... pictures are kept).
void SanitizeFragment(std::vector<std::unique_ptr<Node>>& nodes);

// The clipboard's "HTML Format" text (platform/ui/clipboard.h).
using platform::ui::BuildHtmlClipboardText;
using platform::ui::ExtractHtmlClipboardFragment;
using platform::ui::HtmlClipboardFormat;
// Puts "HTML Format" (around the UTF-8 fragment) and CF_TEXT (code page 936) on the clipboard;
// either may be empty and is then left out. False when the clipboard cannot be opened.
bool PutHtmlOnClipboard(HWND owner, const std::string& utf8Fragment, const std::string& ansiText);

// Block format names of IDM_BLOCKFMT / IDM_GETBLOCKFMTS ("Normal", "Formatted", "Address",
// "Heading 1".."Heading 6", "Numbered List", "Bulleted List", "Directory List", "Menu List",
// "Definition Term", "Definition").
const std::vector<std::string>& BlockFormatNames();

class Editor {
public:
    explicit Editor(Page& page) : page_(page) {}

    Page& page() const { return page_; }

    // ---- selection ----
    void SetSelection(const Range& range) { page_.SetSelection(range); }
    void SetCaret(const Position& caret) { page_.SetCaret(caret); }
    void SelectAll();
    void CollapseSelection(bool toStart = true);
    enum class Unit { kCharacter, kWord, kLineStart, kLineEnd, kDocumentStart, kDocumentEnd };
    // Moves the caret (extend: the selection's focus, keeping its anchor) by `count`
    // units (negative: backwards; ignored for the start/end units).
    void MoveCaret(Unit unit, int count = 1, bool extend = false);
    // The selection as HTML (with the inline elements around it) and as text (innerText rules).
    std::string SelectionHtml();
    std::string SelectionText();

    // ---- typing (design mode only; false when nothing was done) ----
    bool InsertText(const std::string& utf8);
    bool InsertParagraph();  // Enter: splits the block
    bool InsertLineBreak();  // Shift+Enter: <br>
    bool DeleteBackward();   // Backspace
    bool DeleteForward();    // Delete
    bool DeleteSelection();
    // Replaces the selection with the HTML (not sanitised: the caller's own markup); the caret
    // lands after it.
    bool InsertHtml(const std::string& utf8Html);
    // Same for a range other than the selection (text ranges); returns the offset after it.
    size_t InsertHtmlAt(size_t startOffset, size_t endOffset, const std::string& utf8Html);
    size_t InsertTextAt(size_t startOffset, size_t endOffset, const std::string& utf8);

    // ---- undo ----
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();
    // Records the state before a change made outside the editor (element interfaces); `typing`
    // lets consecutive typing share one step.
    void BeginChange(bool typing = false);
    // Marks the page changed after a change: dirty, listeners told.
    void EndChange(unsigned changes = kPageContent | kPageSelection);

    // ---- commands ----
    // OLECMDF_* bits of a command id; 0 for one not served.
    DWORD QueryStatus(ULONG command);
    // Runs a command: S_OK, OLECMDERR_E_NOTSUPPORTED (not served), OLECMDERR_E_DISABLED (not
    // enabled now), OLECMDERR_E_CANCELED (a prompt cancelled), E_INVALIDARG (a bad value).
    // Values: texts as VT_BSTR; sizes as VT_I2/VT_I4 or a text; colours as text ("#rrggbb" or a
    // name) or VT_I4 COLORREF (0x00BBGGRR, what a colour dialog gives); flags as VT_BOOL.
    // Out values: colours VT_I4 COLORREF, size VT_I4, names VT_BSTR, IDM_GETBLOCKFMTS a
    // VT_ARRAY|VT_BSTR.
    HRESULT Exec(ULONG command, DWORD option, const VARIANT* in, VARIANT* out);
    // The command ids of the names that queryCommand*/execCommand take; 0 for an unknown name.
    static ULONG CommandIdOfName(const std::string& name);

private:
    Page& page_;
};

}  // namespace platform::html

PLATFORM_PUBLIC_END
