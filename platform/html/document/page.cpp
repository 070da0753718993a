/*
 * Keeps one document together with its address, selection, undo history and current event, and
 * tells listeners when any of the document, selection or design mode changes. Node pointers held
 * outside the tree are looked up by address in a cached set of live nodes, rebuilt when the
 * document or its version differs, before they are followed. State is updated first and Notify
 * runs last, so a listener that calls back in sees the finished change. Address resolution works
 * on strings alone and leaves the page as it was.
 */
#include "platform/html/document/page.h"

#include <algorithm>
#include <cctype>

namespace platform::html {

std::shared_ptr<Page> Page::Create(std::unique_ptr<Document> doc, std::string url) {
    if (!doc) doc = Document::Parse("");
    // The constructor is private, so make_shared cannot reach it. Ownership by a shared_ptr is
    // also what makes weak_from_this work in Subscribe.
    return std::shared_ptr<Page>(new Page(std::move(doc), std::move(url)));
}

Page::Page(std::unique_ptr<Document> doc, std::string url) : doc_(std::move(doc)), url_(std::move(url)) {
    if (url_.empty()) url_ = "about:blank";
    Node* body = doc_->Body();
    selection_ = Range{{body ? body : doc_->Root(), 0}, {body ? body : doc_->Root(), 0}};
}

Page::~Page() = default;

void Page::ReplaceDocument(std::unique_ptr<Document> doc) {
    if (!doc) doc = Document::Parse("");
    doc_ = std::move(doc);
    // The new Document may sit at the old one's address with the same version number, and
    // RebuildLiveSet would then keep the old nodes. This value forces a rebuild.
    liveVersion_ = UINT64_MAX;
    Node* body = doc_->Body();
    Position start{body ? body : doc_->Root(), 0};
    // Set directly, not through SetSelection, so listeners get one call at the end, after the
    // history and event of the old tree are gone.
    selection_ = Range{start, start};
    undo_.clear();
    redo_.clear();
    typingVersion = UINT64_MAX;
    dirty_ = false;
    event_ = Event{};
    Notify(kPageDocument | kPageContent | kPageSelection);
}

namespace {

// The part before the first colon must start with a letter and hold only letters, digits, '+', '-'
// or '.'. So "mailto:x" passes, while "a/b:c" and "1a:x" do not.
bool HasScheme(const std::string& value) {
    size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return false;
        if (i == 0 && !std::isalpha(c)) return false;
    }
    return true;
}

bool IsWindowsPath(const std::string& value) {
    return value.size() >= 3 && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':' &&
           (value[2] == '\\' || value[2] == '/');
}

// Removes "." and ".." segments of a path.
std::string NormalizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    bool trailing = false;
    // Runs once more at pos == size, so the empty part after a final slash is seen and "/a/" keeps
    // its slash.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        trailing = part == "." || part == ".." || (slash == path.size() && part.empty());
        if (part == "..") {
            // The first part of an absolute path is empty and stands for the root. It is never
            // popped, so "/../x" gives "/x".
            if (parts.size() > 1) parts.pop_back();
        } else if (part != "." && !(part.empty() && !parts.empty())) {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    if (trailing && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

}  // namespace

std::string Page::ResolveUrl(const std::string& value) const {
    // Must come before the scheme test, which would take the drive letter of "C:\a.png" for a
    // scheme.
    if (IsWindowsPath(value)) {
        std::string path = value;
        std::replace(path.begin(), path.end(), '\\', '/');
        return "file:///" + path;
    }
    if (HasScheme(value) || value.empty()) return value;
    if (url_.rfind("about:", 0) == 0 || !HasScheme(url_)) return value;
    // Split the base into scheme://authority and path (queries and fragments dropped).
    std::string base = url_.substr(0, url_.find_first_of("?#"));
    size_t schemeEnd = base.find(':');
    size_t pathStart = schemeEnd + 1;
    if (base.compare(pathStart, 2, "//") == 0) {
        pathStart = base.find('/', pathStart + 2);
        if (pathStart == std::string::npos) {
            pathStart = base.size();
            base += '/';
        }
    }
    const std::string prefix = base.substr(0, pathStart);
    // Tested before the single slash below, which would also match. Only the scheme of the base is
    // kept.
    if (value.compare(0, 2, "//") == 0) return base.substr(0, schemeEnd + 1) + value;
    if (value[0] == '#' || value[0] == '?') return url_.substr(0, url_.find(value[0])) + value;
    std::string path;
    if (value[0] == '/') {
        path = value;
    } else {
        std::string basePath = base.substr(pathStart);
        std::replace(basePath.begin(), basePath.end(), '\\', '/');
        basePath = basePath.substr(0, basePath.rfind('/') + 1);
        path = basePath + value;
    }
    std::string query;
    size_t q = path.find_first_of("?#");
    if (q != std::string::npos) {
        query = path.substr(q);
        path.resize(q);
    }
    return prefix + NormalizePath(path) + query;
}

void Page::SetDesignMode(bool on) {
    if (designMode_ == on) return;
    designMode_ = on;
    Notify(kPageDesignMode);
}

// Walks the tree with an explicit stack, so depth costs no recursion. The cache is right only as
// long as Version() changes whenever nodes are added or removed.
void Page::RebuildLiveSet() {
    if (liveDoc_ == doc_.get() && liveVersion_ == doc_->Version()) return;
    live_.clear();
    std::vector<const Node*> stack{doc_->Root()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        live_.insert(node);
        for (const auto& child : node->Children()) stack.push_back(child.get());
    }
    liveVersion_ = doc_->Version();
    liveDoc_ = doc_.get();
}

bool Page::IsLive(const Node* node) {
    if (!node) return false;
    RebuildLiveSet();
    return live_.count(node) != 0;
}

// Clamps each offset to the text's bytes or the child count. If either end is no longer in the
// tree, the whole range collapses to the start of the body, or of the root without one.
Range Page::CheckedRange(const Range& range) {
    auto fix = [&](Position pos, bool& ok) {
        if (!IsLive(pos.node)) {
            ok = false;
            return pos;
        }
        size_t limit = pos.node->IsText() ? pos.node->Data().size() : pos.node->ChildCount();
        if (pos.offset > limit) pos.offset = limit;
        if (pos.node->IsText()) {
            const std::string& data = pos.node->Data();
            // Back to a character boundary.
            while (pos.offset > 0 && pos.offset < data.size() && (static_cast<unsigned char>(data[pos.offset]) & 0xC0) == 0x80)
                --pos.offset;
        }
        return pos;
    };
    bool ok = true;
    Range checked{fix(range.start, ok), fix(range.end, ok)};
    if (!ok) {
        Node* body = doc_->Body();
        Position start{body ? body : doc_->Root(), 0};
        return Range{start, start};
    }
    // Comparing walks the nodes, so it waits until both ends are known to be live.
    if (ComparePositions(checked.start, checked.end) > 0) std::swap(checked.start, checked.end);
    return checked;
}

Range Page::Selection() {
    selection_ = CheckedRange(selection_);
    return selection_;
}

void Page::SetSelection(const Range& range) { SetSelection(range, false); }

void Page::SetSelection(const Range& range, bool backward) {
    selection_ = CheckedRange(range);
    // Judged on the checked range, since clamping can collapse it: offsets 2 and 5 in a text of
    // two bytes both become 2.
    backward_ = backward && !selection_.Collapsed();
    Notify(kPageSelection);
}

Page::Event Page::CurrentEvent() {
    Event event = event_;
    if (!IsLive(event.source)) event.source = nullptr;
    return event;
}

// Ids start at 1, so the 0 left in the moved-from object matches no listener and its destructor
// removes nothing.
Page::Subscription::Subscription(Subscription&& other) noexcept
    : page_(std::move(other.page_)), id_(std::exchange(other.id_, 0)) {}

Page::Subscription& Page::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        page_ = std::move(other.page_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Page::Subscription::~Subscription() { Reset(); }

void Page::Subscription::Reset() {
    // The subscription may outlive its page; then there is no list to erase from.
    if (auto page = page_.lock()) {
        auto& list = page->listeners_;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const ListenerEntry& e) { return e.id == id_; }),
                   list.end());
    }
    page_.reset();
    id_ = 0;
}

Page::Subscription Page::Subscribe(Listener listener) {
    Subscription subscription;
    subscription.page_ = weak_from_this();
    subscription.id_ = nextListenerId_++;
    // The callable is shared so that Notify's copy keeps it alive when a listener drops its own
    // subscription while running.
    listeners_.push_back({subscription.id_, std::make_shared<Listener>(std::move(listener))});
    return subscription;
}

void Page::Notify(unsigned changes) {
    // A copy, so listeners may subscribe or unsubscribe while being told; one that was removed
    // meanwhile is skipped.
    std::vector<ListenerEntry> listeners = listeners_;
    // A listener added during the loop is not in the copy and first hears of the next change.
    for (const auto& entry : listeners) {
        bool present = std::any_of(listeners_.begin(), listeners_.end(),
                                   [&](const ListenerEntry& e) { return e.id == entry.id; });
        if (present && *entry.call) (*entry.call)(changes);
    }
}

void Page::ContentEdited(unsigned changes) {
    dirty_ = true;
    typingVersion = UINT64_MAX;
    Notify(changes);
}

}  // namespace platform::html
