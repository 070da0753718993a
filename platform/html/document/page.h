// One loaded document with its editing state, shared by the browser window that shows it and
// the document object (platform/html/mshtml.h) that scripts it. A navigation makes a new page;
// loading HTML into the document object (IPersistStreamInit, write) replaces the page's
// Document in place.
//
// A page belongs to one thread (the UI thread for a shown page). Positions in the selection
// and in the current event are checked against the tree before they are used, so a node that
// was removed behind the page's back is never dereferenced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/html/document/dom.h"

PLATFORM_PUBLIC_BEGIN

struct IDispatch;

namespace platform::html {

// What changed, as bits given to listeners.
enum PageChange : unsigned {
    kPageContent = 1,     // the tree, an attribute or a text
    kPageSelection = 2,   // the selection or the caret
    kPageDesignMode = 4,  // design mode switched
    kPageDocument = 8,    // a new Document replaced the old one (load, InitNew, write)
    kPageRefresh = 16,    // redraw asked for (IDM_REFRESH)
};

// The default format of typed text (IDM_COMPOSESETTINGS): applied to text typed where the caret
// sits in no <font> of its own.
struct ComposeSettings {
    bool active = false;
    bool bold = false, italic = false, underline = false;
    int size = 0;              // 1-7, 0 none
    std::string foreColor;     // "#rrggbb" or empty
    std::string backColor;     // "#rrggbb" or empty
    std::string face;          // UTF-8, empty none
};

class Page : public std::enable_shared_from_this<Page> {
public:
    // A page over `doc` (null: an empty document) at `url` (code page 936 as the browser reports
    // it; "about:blank" for none).
    static std::shared_ptr<Page> Create(std::unique_ptr<Document> doc = nullptr, std::string url = "about:blank");
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    Document& Doc() const { return *doc_; }
    // Replaces the document (a load): selection to the start of the body, undo history and dirty
    // flag cleared, listeners told kPageDocument|kPageContent|kPageSelection.
    void ReplaceDocument(std::unique_ptr<Document> doc);

    const std::string& Url() const { return url_; }
    void SetUrl(std::string url) { url_ = std::move(url); }
    // `value` (an href or src as written) resolved against the page's address; an address with a
    // scheme, or any value on an about: page, comes back as it is; a Windows path ("C:\a.png")
    // becomes a file URL.
    std::string ResolveUrl(const std::string& value) const;

    bool DesignMode() const { return designMode_; }
    void SetDesignMode(bool on);

    // The selection, always valid in the current tree (a range whose nodes were removed falls
    // back to the start of the body). Collapsed means a caret.
    Range Selection();
    void SetSelection(const Range& range);  // ordered and checked here; tells kPageSelection
    // With `backward` the focus (the end that moves with Shift+arrows) is the start.
    void SetSelection(const Range& range, bool backward);
    bool SelectionBackward() const { return backward_; }
    void SetCaret(const Position& caret) { SetSelection({caret, caret}); }

    // True when `node` is in the current tree (checked without dereferencing it).
    bool IsLive(const Node* node);

    bool Dirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }

    // Undo history: snapshots of the tree with the selection (as character offsets, see
    // editing.h TextMap). The editing model pushes one before each change.
    struct Snapshot {
        std::unique_ptr<Node> root;  // a clone of the document node
        size_t selStart = 0, selEnd = 0;
        size_t bytes = 0;  // memory the clone holds, for the history's budget
    };
    std::vector<Snapshot>& UndoStack() { return undo_; }
    std::vector<Snapshot>& RedoStack() { return redo_; }
    // Set by the editing model: the version after its last typing, so that a run of typing
    // makes one undo step.
    uint64_t typingVersion = UINT64_MAX;

    // The event being dispatched by the window (mouse or key); empty type outside a dispatch.
    struct Event {
        std::string type;      // "click", "mousedown", "mouseup", "dblclick", "keydown", "keypress", ...
        Node* source = nullptr;  // the element under the mouse or holding the caret
        long keyCode = 0;
        long button = 0;
        long clientX = 0, clientY = 0;
    };
    void SetCurrentEvent(Event event) { event_ = event; }
    void ClearCurrentEvent() { event_ = Event{}; }
    // The current event with a source that is still in the tree (else null).
    Event CurrentEvent();

    // Editing state beyond the tree.
    ComposeSettings compose;
    bool overwrite = false;
    unsigned showTagFlags = 0;  // IDM_SHOW*TAGS latched bits, by (id - 2320)
    // The window that shows the page: owner of dialogs the commands open (font dialog). Null:
    // none shown.
    HWND hostWindow = nullptr;
    // Asks for an address when a link or picture command runs without one (IDM_HYPERLINK,
    // IDM_IMAGE with the default option). `command` is the command id; `url` holds the current
    // address (code page 936) and receives the answer. False: cancelled. Empty: such commands
    // are cancelled.
    std::function<bool(unsigned command, std::string& url)> promptForUrl;

    // Listeners (the window repaints and scrolls the caret into view). Each lives as long as the
    // returned subscription.
    using Listener = std::function<void(unsigned changes)>;
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();
        void Reset();

    private:
        friend class Page;
        std::weak_ptr<Page> page_;
        uint64_t id_ = 0;
    };
    [[nodiscard]] Subscription Subscribe(Listener listener);
    // Tells every listener (safe against listeners that unsubscribe or subscribe meanwhile).
    void Notify(unsigned changes);
    // The content was edited: dirty, the typing run ended, listeners told `changes`.
    void ContentEdited(unsigned changes);

    // The page's document object, kept by mshtml.cpp (non-owning; it clears this when it goes).
    IDispatch* documentObject = nullptr;

private:
    Page(std::unique_ptr<Document> doc, std::string url);
    void RebuildLiveSet();
    Range CheckedRange(const Range& range);

    std::unique_ptr<Document> doc_;
    std::string url_;
    bool designMode_ = false;
    bool dirty_ = false;
    Range selection_;
    bool backward_ = false;
    std::unordered_set<const Node*> live_;
    uint64_t liveVersion_ = UINT64_MAX;
    const Document* liveDoc_ = nullptr;
    std::vector<Snapshot> undo_, redo_;
    Event event_;
    struct ListenerEntry {
        uint64_t id;
        std::shared_ptr<Listener> call;
    };
    std::vector<ListenerEntry> listeners_;
    uint64_t nextListenerId_ = 1;
};

}  // namespace platform::html

PLATFORM_PUBLIC_END
