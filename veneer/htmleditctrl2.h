// The HTML editor: the Web browser control with its document in design mode, driven through the
// document's editing commands (command group CGID_MSHTML). Besides the command wrappers it
// works on the document itself: HTML and text in and out (code page 936), body colours and
// background, picture addresses, caret moves, pasting HTML at the caret and an HTML clipboard
// copy of its own. Operations return HRESULTs and never throw; every one first makes sure it
// holds the interfaces of the browser's current document (PrepareInterfaces).
#pragma once

#include "platform/base/com.h"
#include "platform/base/cstringarray.h"
#include "platform/html/objects/mshtml.h"
#include "veneer/webbrowser2.h"

namespace veneer {

class CHtmlEditCtrl2 : public CWebBrowser2 {
public:
    // MoveCursorPosition: to the start of the document, to its end, or by the given count of
    // characters (any value other than the first two).
    enum MoveType { MoveToStart = 0, MoveToEnd = 1, MoveByCount = 2 };

    CHtmlEditCtrl2();
    ~CHtmlEditCtrl2() override;

    using CWebBrowser2::GetDocument;
    // The document with a reference added; E_NOINTERFACE when not ready.
    HRESULT GetDocument(IHTMLDocument2** document);
    // 1 when the design mode was set to "On" (non-zero) or "Off", 0 on failure or when not ready.
    int SetDesignMode(int on);
    int IsDesignMode();
    HRESULT NewDocument();
    HRESULT GetDocumentHTML(CString& html, BOOL clearDirty = TRUE);
    HRESULT SetDocumentHTML(LPCSTR html);
    // S_OK when changed since loaded or saved with the flag cleared, S_FALSE when not.
    HRESULT GetIsDirty();
    HRESULT GetDocumentTitle(CString& title);
    // The body's inner text (textOnly non-zero) or outer HTML, in code page 936.
    HRESULT GetDocumentBody(CString& body, int textOnly);
    HRESULT GetDocumentCharset(CString& charset);
    HRESULT SetDocumentCharset(LPCSTR charset);
    HRESULT GetEvent(IHTMLEventObj** event);
    HRESULT GetEventSrcElement(IHTMLElement** element);
    // Appends the block format names the editor offers.
    HRESULT GetBlockFormatNames(CStringArray& names);
    HRESULT GetBodyBackgroundColor(CString& color);
    HRESULT GetBodyTextColor(CString& color);
    HRESULT GetBodyBackgroundImage(CString& url);
    HRESULT SetBodyBackgroundImage(LPCSTR url);
    HRESULT GetBodyProperties(CString& properties);
    HRESULT GetBodyBackgroundCSSText(CString& cssText);
    // Appends the address of every picture (the array is not cleared).
    HRESULT GetURLsOfAllImages(CStringArray& urls);
    // Every picture whose address equals `oldUrl` exactly gets `newUrl`.
    HRESULT ReplaceImageURL(LPCSTR oldUrl, LPCSTR newUrl);
    HRESULT MoveCursorPosition(MoveType type, long count = 0);
    // Replaces the selection with `html`. With `placeCaret` the caret is put right after the
    // pasted content; without it the selection is left as the paste leaves it.
    HRESULT PasteHTMLAtCurrentSelection(LPCSTR html, int placeCaret);
    int IsBold();
    int IsUnderline();
    int IsItalic();
    int IsStrikeOut();
    int CanPaste();
    HRESULT Copy();
    HRESULT Cut();
    static void BSTR2CString(BSTR text, CString& out);
    // The command target's execute; a null group means CGID_MSHTML.
    HRESULT ExecCommand(const GUID* group, long command, long option, VARIANT* in, VARIANT* out);
    // The status bits (OLECMDF_*); 0 when the query fails, E_FAIL when the document is not ready.
    long QueryStatus(long command);
    HRESULT SetDefaultComposeSettings(LPCSTR face = nullptr, short size = 3, COLORREF foreColor = 0xFF000000,
                                      COLORREF backColor = 0xFF000000, bool bold = false, bool italic = false,
                                      bool underline = false);
    // tagType 0-2, alignment 0-3, position 0-3, direction 0-4.
    HRESULT AddToGlyphTable(LPCSTR tag, LPCSTR imageUrl, unsigned short tagType, unsigned short alignment,
                            unsigned short position, unsigned short direction, unsigned int width,
                            unsigned int height);
    HRESULT EmptyGlyphTable();

    // ---- commands without a value (supported and enabled) ----
    HRESULT Undo();
    HRESULT Redo();
    HRESULT Find();
    HRESULT ShowSource();
    HRESULT SubScriptSelectedText();
    HRESULT SuperScriptSelectedText();
    HRESULT ShowIEOptionsDialog();
    HRESULT PrintDocument();
    HRESULT PrintPreview();
    HRESULT Bold();
    HRESULT StrikeOut();
    HRESULT Delete();
    HRESULT Indent();
    HRESULT Italic();
    HRESULT LineBreakNormal();
    HRESULT JustifyCenter();
    HRESULT JustifyLeft();
    HRESULT JustifyRight();
    HRESULT Outdent();
    HRESULT Paste();
    HRESULT RemoveFormat();
    HRESULT SelectAll();
    HRESULT Underline();
    HRESULT Unlink();
    HRESULT ClearSelection();
    HRESULT Font();
    HRESULT UnBookmark();
    HRESULT RefreshDocument();  // supported only

    // ---- commands with a text value (supported and enabled); null runs without a value ----
    HRESULT SetForeColor(LPCSTR color);
    HRESULT SetBackColor(LPCSTR color);
    HRESULT SetBlockFormat(LPCSTR format);
    HRESULT SetFontFace(LPCSTR face);
    HRESULT IE50Paste(LPCSTR data);
    HRESULT OrderList(LPCSTR id = nullptr);
    HRESULT UnorderList(LPCSTR id = nullptr);
    HRESULT Button(LPCSTR id = nullptr);
    HRESULT CheckBox(LPCSTR id = nullptr);
    HRESULT DropDownBox(LPCSTR id = nullptr);
    HRESULT HorizontalLine(LPCSTR id = nullptr);
    HRESULT Iframe(LPCSTR id = nullptr);
    HRESULT InsFieldSet(LPCSTR id = nullptr);
    HRESULT InsInputButton(LPCSTR id = nullptr);
    HRESULT InsInputHidden(LPCSTR id = nullptr);
    HRESULT InsInputImage(LPCSTR id = nullptr);
    HRESULT InsInputPassword(LPCSTR id = nullptr);
    HRESULT InsInputReset(LPCSTR id = nullptr);
    HRESULT InsInputSubmit(LPCSTR id = nullptr);
    HRESULT InsInputUpload(LPCSTR id = nullptr);
    HRESULT ListBox(LPCSTR id = nullptr);
    HRESULT Marquee(LPCSTR id = nullptr);
    HRESULT Paragraph(LPCSTR id = nullptr);
    HRESULT RadioButton(LPCSTR id = nullptr);
    HRESULT SaveAs(LPCSTR path = nullptr);
    HRESULT TextArea(LPCSTR id = nullptr);
    HRESULT TextBox(LPCSTR id = nullptr);
    HRESULT PrintDocument(LPCSTR printTemplate);
    HRESULT PrintPreview(LPCSTR printTemplate);
    HRESULT SetBookMark(LPCSTR name);  // supported only
    // With an address: inserted without asking; null: the browser's own dialog (supported only).
    HRESULT HyperLink(LPCSTR url = nullptr);
    HRESULT Image(LPCSTR url = nullptr);

    // ---- whole-number, short and flag values ----
    HRESULT SetForeColor(int color);
    HRESULT SetBackColor(int color);
    HRESULT SetFontSize(short size);  // 1..7
    HRESULT PrintDocument(bool showDialog);
    HRESULT SetCSSEditingLevel(short level);  // no status required
    HRESULT SetOverwriteMode(bool on);
    HRESULT SetAbsolutePosition(bool on);
    HRESULT SetShowAlignedSiteTags(bool on);
    HRESULT SetShowAllTags(bool on);
    HRESULT SetShowAreaTags(bool on);
    HRESULT SetShowCommentTags(bool on);
    HRESULT SetShowMiscTags(bool on);
    HRESULT SetShowScriptTags(bool on);
    HRESULT SetShowStyleTags(bool on);
    HRESULT SetShowUnknownTags(bool on);
    HRESULT SetShowBRTags(bool on);
    // No status required:
    HRESULT Set2DPosition(bool on);
    HRESULT SetAtomicSelection(bool on);
    HRESULT SetAutoURLDetectMode(bool on);
    HRESULT SetDisableEditFocusUI(bool on);
    HRESULT SetIE5PasteMode(bool on);
    HRESULT SetLiveResize(bool on);
    HRESULT SetMultiSelect(bool on);
    HRESULT SetOverrideCursor(bool on);
    HRESULT SetRespectVisInDesign(bool on);

    // ---- values out (cleared first) ----
    HRESULT GetForeColor(int& color);
    HRESULT GetBackColor(int& color);
    HRESULT GetFontSize(short& size);
    HRESULT GetFrameZone(short& zone);
    HRESULT GetBlockFormat(CString& format);
    HRESULT GetFontFace(CString& face);
    HRESULT GetBookMark(CString& name);
    HRESULT Is1DElement(bool& value);
    HRESULT Is2DElement(bool& value);

    // ---- latched states: S_OK with the latched bit; false and E_FAIL while not ready ----
    HRESULT GetAbsolutePosition(bool& on);
    HRESULT GetShowAlignedSiteTags(bool& on);
    HRESULT GetShowAllTags(bool& on);
    HRESULT GetShowAreaTags(bool& on);
    HRESULT GetShowCommentTags(bool& on);
    HRESULT GetShowMiscTags(bool& on);
    HRESULT GetShowScriptTags(bool& on);
    HRESULT GetShowStyleTags(bool& on);
    HRESULT GetShowUnknownTags(bool& on);
    HRESULT GetShowBRTags(bool& on);

protected:
    // Holds the interfaces of the browser's current document; a different document (after a
    // navigation) replaces the ones held. True when all three are held.
    bool PrepareInterfaces();
    HRESULT ExecHelperNN(long command, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                         long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperSetVal(long command, LPCSTR value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperSetVal(long command, int value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperSetVal(long command, short value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperSetVal(long command, bool value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperGetVal(long command, int& value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperGetVal(long command, short& value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperGetVal(long command, bool& value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    HRESULT ExecHelperGetVal(long command, CString& value, long required = OLECMDF_SUPPORTED | OLECMDF_ENABLED,
                             long option = OLECMDEXECOPT_DODEFAULT);
    // which: 0 background colour, 1 text colour.
    HRESULT GetBodyColorParameters(CString& color, int which);
    int QueryDocumentState(LPCWSTR commandName);
    HRESULT CopyEx(int cut);
    // "HTML Format" (UTF-8 with its offset header) and CF_TEXT, both from code page 936 text.
    static HRESULT PutHtmlAndTextToClipboard(LPCSTR html, LPCSTR text);
    // The texts of the compose-settings and glyph-table commands; false when they cannot be made
    // (a face too long, a null tag or address, an argument out of its range).
    static bool FormatComposeSettings(CString& text, LPCSTR face, short size, COLORREF foreColor,
                                      COLORREF backColor, bool bold, bool italic, bool underline);
    static bool FormatGlyphEntry(CString& text, LPCSTR tag, LPCSTR imageUrl, unsigned short tagType,
                                 unsigned short alignment, unsigned short position, unsigned short direction,
                                 unsigned int width, unsigned int height);

private:
    HRESULT LatchedState(long command, bool& on);
    HRESULT WithBody(IHTMLBodyElement** body);
    HRESULT SelectionRange(IHTMLTxtRange** range);
    HRESULT ExecValue(long command, VARIANT* in, long required, long option);
    HRESULT ExecGet(long command, VARIANT* out, long required, long option);

    platform::com::ComPtr<IHTMLDocument2> m_spDoc;
    HRESULT m_hResult = E_FAIL;
    platform::com::ComPtr<IDispatch> m_spDispDoc;
    platform::com::ComPtr<IOleCommandTarget> m_spCmdTarg;
};

// The editing command a key runs in an editor that the host's key hook serves: Ctrl with C, V,
// A, X, Z or Y (either case), and Delete with or without Ctrl.
enum class HtmlEditKey { kNone, kCopy, kPaste, kSelectAll, kCut, kUndo, kRedo, kDelete };
HtmlEditKey HtmlEditKeyCommand(int key, bool ctrlHeld);

// Runs the command of `key` on `editor` for a key-down (WM_KEYDOWN); a key-up or any other
// message does nothing, so a press seen as down and up runs once whatever came before it.
// Ctrl is read with GetKeyState. Returns 1 in every case.
int HtmlEditKeyProc(CHtmlEditCtrl2* editor, UINT message, int key);

}  // namespace veneer
