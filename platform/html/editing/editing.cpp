// The editing model: selection, typing, deletion and undo on a page.
#include "platform/html/editing/editing.h"

#include <algorithm>

#include "platform/html/editing/editing_internal.h"

namespace platform::html {

using namespace editing;

namespace {

constexpr size_t kUndoDepth = 100;
// Whole-tree snapshots of a large page would otherwise take hundreds of megabytes over 100
// steps; the oldest steps go first once the history holds this much (the newest always stays).
constexpr size_t kUndoBudgetBytes = size_t{32} << 20;
// U+00A0 in UTF-8. It takes two bytes, so the code that looks for it compares and cuts two bytes
// at a time.
const char kNbsp[] = "\xC2\xA0";

bool EndsWithSpace(const std::string& text) {
    return !text.empty() && (text.back() == ' ' || (text.size() >= 2 && text.compare(text.size() - 2, 2, kNbsp) == 0));
}

// Spaces typed where a browser would collapse them become no-break spaces: after another space,
// at the start of a text and at its end (the last one turns back into a plain space once more text follows).
std::string SpacesForTyping(const std::string& before, const std::string& typed, bool atEnd) {
    std::string out;
    std::string prev = before;
    // prev holds the text before the caret plus what has been written so far, so a run of spaces
    // alternates with its own output. Two spaces and "b" typed after "a" give a plain space, a
    // no-break space and "b"; a tab counts as one space.
    for (size_t i = 0; i < typed.size(); ++i) {
        char c = typed[i];
        if (c == ' ' || c == '\t') {
            const bool last = i + 1 == typed.size();
            if (prev.empty() || EndsWithSpace(prev) || (last && atEnd))
                out += kNbsp, prev += kNbsp;
            else
                out += ' ', prev += ' ';
        } else {
            out += c;
            prev += c;
        }
    }
    return out;
}

// The search starts at the node itself and ends at the nearest paragraph element, so a font
// element outside the paragraph does not count.
Node* FontAncestor(Node* node) {
    for (Node* n = node; n && !(n->IsElement() && IsParagraphTag(n->Tag())); n = n->Parent())
        if (n->Is("font")) return n;
    return nullptr;
}

// Builds font > strong > em > u, leaving out the styles that are off. The caller owns the returned
// outer element; innermost points inside it, at the element that should receive the text. The font
// element is made even with no attributes, so FontAncestor finds it for the next typed text and no
// second wrapper is added.
std::unique_ptr<Node> ComposeWrapper(const ComposeSettings& compose, Node** innermost) {
    std::unique_ptr<Node> outer;
    Node* inner = nullptr;
    auto add = [&](std::unique_ptr<Node> element) {
        Node* raw = element.get();
        if (!outer)
            outer = std::move(element);
        else
            inner->AppendChild(std::move(element));
        inner = raw;
    };
    auto font = Node::NewElement("font");
    if (!compose.face.empty()) font->SetAttr("face", compose.face);
    if (compose.size >= 1 && compose.size <= 7) font->SetAttr("size", std::to_string(compose.size));
    if (!compose.foreColor.empty()) font->SetAttr("color", compose.foreColor);
    if (!compose.backColor.empty()) font->SetAttr("style", "background-color: " + compose.backColor);
    add(std::move(font));
    if (compose.bold) add(Node::NewElement("strong"));
    if (compose.italic) add(Node::NewElement("em"));
    if (compose.underline) add(Node::NewElement("u"));
    *innermost = inner;
    return outer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Selection

void Editor::SelectAll() {
    TextMap map(page_.Doc());
    page_.SetSelection({map.PositionOf(0, true), map.PositionOf(map.Length())});
}

void Editor::CollapseSelection(bool toStart) {
    Range sel = page_.Selection();
    page_.SetCaret(toStart ? sel.start : sel.end);
}

// Moves in text offsets, not nodes. The anchor is the end that stays and the focus the end that
// moves; for a backward selection the focus is the start of the range. Without extend, the caret
// goes to the new focus and the anchor is dropped.
void Editor::MoveCaret(Unit unit, int count, bool extend) {
    Range sel = page_.Selection();
    TextMap map(page_.Doc());
    const bool backward = page_.SelectionBackward();
    size_t anchor = map.OffsetOf(backward ? sel.end : sel.start);
    size_t focus = map.OffsetOf(backward ? sel.start : sel.end);
    // Only the sign of count matters here: a negative one goes to the start, any other to the end,
    // however large the step.
    if (!extend && !sel.Collapsed() && unit == Unit::kCharacter) {
        // The first step of an arrow key only collapses a selection.
        page_.SetCaret(count < 0 ? sel.start : sel.end);
        return;
    }
    size_t at = focus;
    switch (unit) {
    case Unit::kCharacter:
        // Steps are clamped to the text: from offset 3, a count of -5 gives 0. Otherwise at +
        // count wraps in unsigned arithmetic to the right value, so 5 and -2 give 3.
        if (count < 0)
            at = static_cast<size_t>(-count) > at ? 0 : at + count;
        else
            at = std::min(map.Length(), at + static_cast<size_t>(count));
        break;
    case Unit::kWord:
        // At most one of the two loops runs, depending on the sign of count. The line and document
        // units below ignore count.
        for (int i = 0; i < count; ++i) at = map.NextWord(at);
        for (int i = 0; i > count; --i) at = map.PreviousWord(at);
        break;
    case Unit::kLineStart:
        at = map.LineStart(at);
        break;
    case Unit::kLineEnd:
        at = map.LineEnd(at);
        break;
    case Unit::kDocumentStart:
        at = 0;
        break;
    case Unit::kDocumentEnd:
        at = map.Length();
        break;
    }
    if (extend) {
        // With the anchor at 5 and the focus moved to 2, the range is 2 to 5 and is marked
        // backward, so the next call again moves the start.
        size_t lo = std::min(anchor, at), hi = std::max(anchor, at);
        page_.SetSelection({map.PositionOf(lo, lo != hi), map.PositionOf(hi)}, at < anchor);
    } else {
        page_.SetCaret(map.PositionOf(at));
    }
}

std::string Editor::SelectionHtml() {
    Range sel = page_.Selection();
    if (sel.Collapsed()) return {};
    bool wrapper = false;
    auto copy = CloneContents(sel, &wrapper);
    if (!copy) return {};
    // When CloneContents sets wrapper, the tag of the copied root is written too; otherwise the
    // root is a mere holder and only its children are written.
    return wrapper ? SerializeOuter(*copy) : SerializeInner(*copy);
}

std::string Editor::SelectionText() {
    Range sel = page_.Selection();
    if (sel.Collapsed()) return {};
    bool wrapper = false;
    auto copy = CloneContents(sel, &wrapper);
    if (!copy) return {};
    return InnerText(*copy);
}

// ---------------------------------------------------------------------------------------------
// Undo

bool Editor::CanUndo() const { return !page_.UndoStack().empty(); }
bool Editor::CanRedo() const { return !page_.RedoStack().empty(); }

namespace {

// An estimate for the undo budget: node sizes plus the capacity of strings, attributes and child
// lists. It walks with its own stack, so a deeply nested tree cannot exhaust the call stack.
size_t TreeBytes(const Node& root) {
    size_t bytes = 0;
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        bytes += sizeof(Node) + node->Tag().capacity() + node->Data().capacity() +
                 node->Children().capacity() * sizeof(std::unique_ptr<Node>);
        for (const auto& [name, value] : node->Attributes())
            bytes += sizeof(std::pair<std::string, std::string>) + name.capacity() + value.capacity();
        for (const auto& child : node->Children()) stack.push_back(child.get());
    }
    return bytes;
}

// The selection is kept as text offsets because its node pointers belong to the live tree, while
// the snapshot holds a clone with other nodes.
Page::Snapshot TakeSnapshot(Page& page) {
    Page::Snapshot snap;
    snap.root = page.Doc().Root()->Clone();
    snap.bytes = TreeBytes(*snap.root);
    Range sel = page.Selection();
    TextMap map(page.Doc());
    snap.selStart = map.OffsetOf(sel.start);
    snap.selEnd = map.OffsetOf(sel.end);
    return snap;
}

// Empties the live root and moves the snapshot's children into it, so the root node itself stays
// the same while every node below it is replaced. The snapshot is used up. The text map is built
// after the move, since the saved offsets refer to the restored tree.
void Restore(Page& page, Page::Snapshot& snap) {
    Node* root = page.Doc().Root();
    while (root->ChildCount()) root->RemoveChild(root->ChildCount() - 1);
    while (snap.root->ChildCount()) root->AppendChild(snap.root->RemoveChild(0));
    TextMap map(page.Doc());
    page.SetSelection({map.PositionOf(snap.selStart, snap.selStart != snap.selEnd), map.PositionOf(snap.selEnd)});
}

// Undo and redo: the newest snapshot of `from` becomes the tree, the tree it replaces goes to `to`.
bool StepHistory(Page& page, std::vector<Page::Snapshot>& from, std::vector<Page::Snapshot>& to) {
    if (from.empty()) return false;
    Page::Snapshot snap = std::move(from.back());
    from.pop_back();
    // The current tree has to be saved before Restore empties it, or the step could not be taken
    // back the other way.
    to.push_back(TakeSnapshot(page));
    Restore(page, snap);
    page.ContentEdited(kPageContent | kPageSelection);
    return true;
}

}  // namespace

// Must run before the first edit of a change, because the snapshot it pushes is the state Undo
// returns to. Each change ends with EndChange.
void Editor::BeginChange(bool typing) {
    // Typing joins the previous undo step only while the document version is still the one
    // InsertText recorded; any edit that changes the version in between starts a new step.
    const bool continuing = typing && page_.typingVersion == page_.Doc().Version() && !page_.UndoStack().empty();
    if (!continuing) {
        auto& undo = page_.UndoStack();
        undo.push_back(TakeSnapshot(page_));
        if (undo.size() > kUndoDepth) undo.erase(undo.begin());
        // Undo and redo swap snapshots one for one, so bounding here bounds the whole history.
        size_t total = 0;
        for (const auto& snap : undo) total += snap.bytes;
        // Counts from the oldest step and erases in one go. Three snapshots of 20 MB total 60:
        // dropping one leaves 40, still over 32, dropping the second leaves 20. A single snapshot
        // over the budget is kept.
        size_t drop = 0;
        while (drop + 1 < undo.size() && total > kUndoBudgetBytes) total -= undo[drop++].bytes;
        undo.erase(undo.begin(), undo.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    // Also done when typing continues a step: the redo snapshots belong to a state this edit
    // departs from.
    page_.RedoStack().clear();
}

// The caret must be set before this call, since the selection's start node is passed to the
// clean-up of empty inline elements.
void Editor::EndChange(unsigned changes) {
    Range sel = page_.Selection();
    RemoveEmptyInline(EditRoot(page_.Doc()), sel.start.node);
    page_.ContentEdited(changes | kPageContent);
}

bool Editor::Undo() { return StepHistory(page_, page_.UndoStack(), page_.RedoStack()); }

bool Editor::Redo() { return StepHistory(page_, page_.RedoStack(), page_.UndoStack()); }

// ---------------------------------------------------------------------------------------------
// Typing and deleting

namespace {

// Deletes the selection (if any) and gives the caret that remains.
Position DeleteSelected(Page& page) {
    Range sel = page.Selection();
    if (sel.Collapsed()) return sel.start;
    // The caret is carried over the deletion as a text offset, because the node it points to may
    // be gone afterwards. A fresh map then turns the offset back into a position in the changed
    // tree.
    size_t offset = TextMap(page.Doc()).OffsetOf(sel.start);
    DeleteContents(sel);
    TextMap after(page.Doc());
    return after.PositionOf(offset);
}

// Plain text (no line breaks) at a caret; gives the caret after it.
Position InsertPlain(Page& page, Position at, const std::string& text) {
    if (text.empty()) return at;
    // A tag such as this cannot hold text, so the caret moves to just after the element in its
    // parent.
    if (at.node && at.node->IsElement() && IsAtomicTag(at.node->Tag()) && at.node->Parent())
        at = {at.node->Parent(), at.node->IndexInParent() + 1};
    // Typed text in no font of its own takes the compose settings: it goes in its own wrapper.
    if (page.compose.active && !FontAncestor(at.node)) at = ToElementPosition(at);
    // Inside a text node the offset counts bytes. Inside an element, handled further down, it is a
    // child index.
    if (at.node->IsText()) {
        std::string data = at.node->Data();
        std::string before = data.substr(0, at.offset);
        const bool atEnd = at.offset == data.size();
        std::string typed = SpacesForTyping(before, text, atEnd);
        // A no-break space that ended the text becomes plain once a word follows it.
        if (!typed.empty() && typed[0] != ' ' && typed.compare(0, 2, kNbsp) != 0 && before.size() >= 3 &&
            before.compare(before.size() - 2, 2, kNbsp) == 0 && !EndsWithSpace(before.substr(0, before.size() - 2))) {
            // The two-byte no-break space becomes one byte, so the offset drops by one. Typing "b"
            // after "a" and a no-break space (offset 3) gives "a " with offset 2, then "a b". If
            // another space stands before it, it is left alone, as the pair would collapse.
            data = before.substr(0, before.size() - 2) + ' ' + data.substr(at.offset);
            at.offset -= 1;
        }
        data.insert(at.offset, typed);
        at.node->SetData(std::move(data));
        return {at.node, at.offset + typed.size()};
    }
    Node* parent = at.node;
    Node* prev = at.offset > 0 ? parent->Child(at.offset - 1) : nullptr;
    Node* next = parent->Child(at.offset);
    // Text that needs its own wrapper must not join a neighbouring text node, where it would miss
    // the compose settings.
    const bool ownWrapper = page.compose.active && !FontAncestor(parent);
    // The recursion goes one level deep: the neighbour has the same font ancestor as its parent,
    // so the call ends in the text branch above.
    if (!ownWrapper && prev && prev->IsText()) return InsertPlain(page, {prev, prev->Data().size()}, text);
    if (!ownWrapper && next && next->IsText()) return InsertPlain(page, {next, 0}, text);
    // A new node has nothing before or after its text, so a space at either end becomes a no-break
    // space.
    auto node = Node::NewText(SpacesForTyping("", text, true));
    Node* textNode = node.get();
    if (ownWrapper) {
        Node* inner = nullptr;
        auto wrapper = ComposeWrapper(page.compose, &inner);
        inner->AppendChild(std::move(node));
        parent->InsertChild(at.offset, std::move(wrapper));
    } else {
        parent->InsertChild(at.offset, std::move(node));
    }
    return {textNode, textNode->Data().size()};
}

// Text with line breaks: lines joined by <br>.
Position InsertLines(Page& page, Position at, const std::string& text) {
    size_t pos = 0;
    while (true) {
        // "a\r\nb" inserts "a", a br and "b". An empty line inserts no text and leaves the caret
        // where it is, so "a\n" ends right after the br.
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = InsertPlain(page, at, line);
        if (nl == std::string::npos) break;
        std::vector<std::unique_ptr<Node>> br;
        br.push_back(Node::NewElement("br"));
        at = InsertNodes(at, std::move(br));
        pos = nl + 1;
    }
    return at;
}

// Removes the text between two offsets (either order) and gives where an insertion goes.
Position ClearForInsert(Page& page, size_t startOffset, size_t endOffset) {
    TextMap map(page.Doc());
    // After the swap the lower offset is the insertion point. It stays valid once the text behind
    // it is deleted, but the position must be looked up again in a new map.
    if (startOffset > endOffset) std::swap(startOffset, endOffset);
    Position start = map.PositionOf(startOffset, startOffset != endOffset);
    if (startOffset != endOffset) {
        DeleteContents({start, map.PositionOf(endOffset)});
        start = TextMap(page.Doc()).PositionOf(startOffset);
    }
    return start;
}

}  // namespace

bool Editor::InsertText(const std::string& utf8) {
    if (!page_.DesignMode() || utf8.empty()) return false;
    // Comes before the selection is deleted, so one Undo brings back both the replaced text and
    // the selection.
    BeginChange(true);
    Position at = DeleteSelected(page_);
    if (page_.overwrite) {
        TextMap map(page_.Doc());
        size_t from = map.OffsetOf(at);
        size_t chars = 0;
        // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a three-byte
        // Chinese character overwrites one character.
        for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80 ? 1 : 0;
        // Overwriting stops at the end of the line, so the break stays: four characters typed at
        // offset 3 of a line ending at 5 replace two.
        size_t to = std::min(map.LineEnd(from), from + chars);
        if (to > from) {
            DeleteContents({map.PositionOf(from, true), map.PositionOf(to)});
            at = TextMap(page_.Doc()).PositionOf(from);
        }
    }
    at = InsertLines(page_, at, utf8);
    page_.SetCaret(at);
    EndChange();
    // Recorded after EndChange, whose clean-up may edit the tree too; an earlier value would not
    // match at the next keystroke, and each one would become its own undo step.
    page_.typingVersion = page_.Doc().Version();
    return true;
}

// Splits the paragraph at the caret in two. Where the caret is in no paragraph, or straight in a
// table cell, the inline content around it is first wrapped in a p, so that there is a block to
// split and the cell itself stays whole.
bool Editor::InsertParagraph() {
    if (!page_.DesignMode()) return false;
    BeginChange();
    Position at = DeleteSelected(page_);
    size_t offset = TextMap(page_.Doc()).OffsetOf(at);
    Node* root = EditRoot(page_.Doc());
    Node* block = ParagraphOf(at.node->IsText() ? at.node->Parent() : at.node);
    if (!block || block == root || block->Is("td") || block->Is("th")) {
        // Inline content straight in a container: make the line around the caret a paragraph.
        Node* container = block ? block : root;
        Position elementAt = ToElementPosition(at);
        Node* child = elementAt.node;
        size_t index = elementAt.offset;
        while (child != container && child->Parent() != container) child = child->Parent();
        size_t first, last;
        // first and last bound the children to wrap, last excluded. A caret between children of
        // the container starts with an empty range; a caret deeper inside starts with the child
        // that holds it.
        if (child == container) {
            first = last = index;
        } else {
            first = last = child->IndexInParent();
            ++last;
        }
        // The range grows both ways up to the nearest block. For text, b, div with the caret in
        // the b, it goes from 1..2 to 0..2, leaving the div outside.
        auto isInline = [](Node* n) { return !(n->IsElement() && IsBlockTag(n->Tag())); };
        while (first > 0 && isInline(container->Child(first - 1))) --first;
        while (last < container->ChildCount() && isInline(container->Child(last))) ++last;
        auto p = Node::NewElement("p");
        Node* para = container->InsertChild(first, std::move(p));
        // The new p sits at first and has pushed the run one place right. Each removal closes the
        // gap, so the next node to move is again at first + 1.
        for (size_t i = first; i < last; ++i) para->AppendChild(container->RemoveChild(first + 1));
        block = para;
        // An index in the container becomes an index in the new paragraph: with first at 2, index
        // 3 turns into 1.
        if (child == container) at = {para, index - first};
        offset = TextMap(page_.Doc()).OffsetOf(at.node == container ? Position{para, 0} : at);
    }
    std::vector<Node*> left, right;
    SplitTo(at, block->Parent(), &left, &right);
    // A heading ends where Enter is pressed at its end: the new line is a normal paragraph.
    if (!right.empty() && right.front()->ChildCount() == 0 && right.front()->IsElement()) {
        const std::string& tag = right.front()->Tag();
        // Matches h1 to h6 and not hr. A heading split in its middle has content in the right half
        // and stays a heading.
        if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') {
            auto p = Node::NewElement("p");
            Node* parent = right.front()->Parent();
            // Parent and index are read first because removing the node destroys it, and
            // right.front() must not be used afterwards.
            size_t index = right.front()->IndexInParent();
            parent->RemoveChild(index);
            parent->InsertChild(index, std::move(p));
        }
    }
    RemoveEmptyInline(block, nullptr);
    TextMap map(page_.Doc());
    // One past the old caret offset, as the new paragraph break takes up one offset in the text
    // map.
    page_.SetCaret(map.PositionOf(offset + 1, true));
    EndChange();
    return true;
}

bool Editor::InsertLineBreak() {
    if (!page_.DesignMode()) return false;
    BeginChange();
    Position at = DeleteSelected(page_);
    std::vector<std::unique_ptr<Node>> br;
    br.push_back(Node::NewElement("br"));
    // InsertNodes returns the position after the br, which becomes the caret; the paragraph is not
    // split.
    at = InsertNodes(at, std::move(br));
    page_.SetCaret(at);
    EndChange();
    return true;
}

bool Editor::DeleteSelection() {
    if (!page_.DesignMode()) return false;
    Range sel = page_.Selection();
    // Returns before BeginChange, so a call with nothing selected adds no undo step and keeps the
    // redo history.
    if (sel.Collapsed()) return false;
    BeginChange();
    page_.SetCaret(DeleteSelected(page_));
    EndChange();
    return true;
}

bool Editor::DeleteBackward() {
    if (!page_.DesignMode()) return false;
    if (!page_.Selection().Collapsed()) return DeleteSelection();
    TextMap map(page_.Doc());
    size_t offset = map.OffsetOf(page_.Selection().start);
    // At the start of the text there is nothing to delete, and leaving here keeps both histories
    // as they are.
    if (offset == 0) return false;
    BeginChange();
    // Works on one offset of the text map, from offset - 1 to offset. The caret is then looked up
    // in a new map, since this one describes the tree before the deletion.
    DeleteContents({map.PositionOf(offset - 1), map.PositionOf(offset, true)});
    page_.SetCaret(TextMap(page_.Doc()).PositionOf(offset - 1));
    EndChange();
    return true;
}

bool Editor::DeleteForward() {
    if (!page_.DesignMode()) return false;
    if (!page_.Selection().Collapsed()) return DeleteSelection();
    TextMap map(page_.Doc());
    size_t offset = map.OffsetOf(page_.Selection().start);
    if (offset >= map.Length()) return false;
    BeginChange();
    DeleteContents({map.PositionOf(offset), map.PositionOf(offset + 1, true)});
    // The text behind the caret moves up, so the caret keeps its offset.
    page_.SetCaret(TextMap(page_.Doc()).PositionOf(offset));
    EndChange();
    return true;
}

// Replaces the text between two offsets, given in either order, and returns the offset after the
// inserted content. Equal offsets only insert. It does not look at DesignMode itself; InsertHtml
// checks that before calling.
size_t Editor::InsertHtmlAt(size_t startOffset, size_t endOffset, const std::string& utf8Html) {
    BeginChange();
    Position start = ClearForInsert(page_, startOffset, endOffset);
    Position after = InsertNodes(start, ParseFragment(utf8Html));
    size_t offset = TextMap(page_.Doc()).OffsetOf(after);
    page_.SetCaret(TextMap(page_.Doc()).PositionOf(offset));
    EndChange();
    return offset;
}

// The plain-text counterpart of InsertHtmlAt: markup in the string goes in as characters, line
// breaks become br elements, and the compose settings apply as they do for typing.
size_t Editor::InsertTextAt(size_t startOffset, size_t endOffset, const std::string& utf8) {
    BeginChange();
    Position start = ClearForInsert(page_, startOffset, endOffset);
    Position after = InsertLines(page_, start, utf8);
    size_t offset = TextMap(page_.Doc()).OffsetOf(after);
    page_.SetCaret(after);
    EndChange();
    return offset;
}

bool Editor::InsertHtml(const std::string& utf8Html) {
    if (!page_.DesignMode()) return false;
    TextMap map(page_.Doc());
    Range sel = page_.Selection();
    // The selection is handed over as offsets, so a selected range is replaced and a bare caret
    // just marks the place.
    InsertHtmlAt(map.OffsetOf(sel.start), map.OffsetOf(sel.end), utf8Html);
    return true;
}

}  // namespace platform::html
