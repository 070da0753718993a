// Text ranges: two caret offsets of the page's character map (editing.h TextMap), so a range
// never holds a node that could go away.
#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/base/text_case.h"
#include "platform/html/editing/editing.h"
#include "platform/html/editing/editing_shared.h"
#include "platform/html/objects/mshtml_internal.h"

namespace platform::html::mshtml {

namespace {

// Keeps a range as two offsets and turns them into node positions only when content is read,
// selected or edited. The offsets are meaningful only against a TextMap of the current tree, so
// methods that use them build one and clamp first, in case the text became shorter. The move
// methods step one end and drag the other along when they would cross. Edits go through Editor and
// leave the range collapsed at the offset it returns. Ranges share the page but not their offsets,
// so a duplicate moves on its own.
enum class MoveUnit { kCharacter, kWord, kSentence, kTextEdit, kInvalid };

// Unit names match in any case. An unknown name gives kInvalid, which callers reject before they
// touch the range.
MoveUnit UnitOf(BSTR unit) {
    std::string name = platform::LowerAscii(Utf8(unit));
    if (name == "character") return MoveUnit::kCharacter;
    if (name == "word") return MoveUnit::kWord;
    if (name == "sentence") return MoveUnit::kSentence;
    if (name == "textedit") return MoveUnit::kTextEdit;
    return MoveUnit::kInvalid;
}

// Moves `offset` by `count` units; gives the units actually moved.
long Step(const TextMap& map, size_t& offset, MoveUnit unit, long count) {
    long moved = 0;
    switch (unit) {
    case MoveUnit::kCharacter: {
        if (count >= 0) {
            // The inner min keeps the unsigned subtraction from wrapping if the offset lies past
            // the end. With length 10, offset 7 and count 5, room is 3 and the move stops after 3.
            size_t room = map.Length() - std::min(offset, map.Length());
            size_t step = std::min(room, static_cast<size_t>(count));
            offset += step;
            moved = static_cast<long>(step);
        } else {
            // Widened before the negation because the smallest long has no positive counterpart in
            // its own type.
            size_t step = std::min(offset, static_cast<size_t>(-static_cast<long long>(count)));
            offset -= step;
            moved = -static_cast<long>(step);
        }
        break;
    }
    case MoveUnit::kWord:
    case MoveUnit::kSentence:
        while (count > 0) {
            // A sentence is treated as a line of the map.
            size_t next = unit == MoveUnit::kWord ? map.NextWord(offset) : map.LineEnd(offset);
            // At a line's end LineEnd gives the same offset, so the step crosses the break first.
            // With lines at 0 to 2 and 3 to 5, two steps from 0 reach 2 and then 5.
            if (unit == MoveUnit::kSentence && next == offset && next < map.Length()) next = map.LineEnd(next + 1);
            // No progress means the end of the text; without this exit a large count would loop
            // forever.
            if (next == offset) break;
            offset = next;
            --count;
            ++moved;
        }
        while (count < 0) {
            size_t prev = unit == MoveUnit::kWord ? map.PreviousWord(offset) : map.LineStart(offset);
            // The mirror case: from 3, already a line start, it looks from 2 and reaches 0.
            if (unit == MoveUnit::kSentence && prev == offset && prev > 0) prev = map.LineStart(prev - 1);
            if (prev == offset) break;
            offset = prev;
            ++count;
            --moved;
        }
        break;
    case MoveUnit::kTextEdit:
        // Moves at most once whatever the count, and reports 0 when already at that end.
        if (count > 0 && offset < map.Length()) {
            offset = map.Length();
            moved = 1;
        } else if (count < 0 && offset > 0) {
            offset = 0;
            moved = -1;
        }
        break;
    case MoveUnit::kInvalid:
        break;
    }
    return moved;
}

class TxtRangeObject final : public platform::com::ComObject<IHTMLTxtRange, IDispatch> {
public:
    // Accepts the two ends in either order.
    TxtRangeObject(std::shared_ptr<Page> page, size_t start, size_t end)
        : page_(std::move(page)), start_(std::min(start, end)), end_(std::max(start, end)) {}

    MSHTML_NO_AUTOMATION

    HRESULT get_htmlText(BSTR* p) override {
        if (!p) return E_POINTER;
        Clamp();
        if (start_ == end_) return PutBstr(p, "");
        bool wrapper = false;
        auto copy = editing::CloneContents(Positions(), &wrapper);
        // The wrapper flag decides whether the copy's root is written as well or only what it
        // holds.
        return PutBstr(p, !copy ? std::string() : wrapper ? SerializeOuter(*copy) : SerializeInner(*copy));
    }
    HRESULT put_text(BSTR v) override {
        Clamp();
        // Must be asked before the edit, while the offsets and the selection still refer to the
        // same tree.
        const bool wasSelection = IsSelection();
        auto before = page_->Selection();
        size_t after = Editor(*page_).InsertTextAt(start_, end_, Utf8(v));
        start_ = end_ = after;
        if (!wasSelection) page_->SetSelection(before);
        return S_OK;
    }
    HRESULT get_text(BSTR* p) override {
        if (!p) return E_POINTER;
        Clamp();
        if (start_ == end_) return PutBstr(p, "");
        bool wrapper = false;
        auto copy = editing::CloneContents(Positions(), &wrapper);
        return PutBstr(p, copy ? InnerText(*copy) : std::string());
    }
    HRESULT parentElement(IHTMLElement** p) override {
        if (!p) return E_POINTER;
        Clamp();
        Range range = Positions();
        std::vector<Node*> ancestors;
        // The chain starts with the node itself, so the first hit on the way up from the end node
        // is the deepest common one. Two ends in one text node meet there and then climb to its
        // parent element.
        for (Node* n = range.start.node; n; n = n->Parent()) ancestors.push_back(n);
        Node* common = nullptr;
        for (Node* n = range.end.node; n && !common; n = n->Parent())
            if (std::find(ancestors.begin(), ancestors.end(), n) != ancestors.end()) common = n;
        while (common && !common->IsElement()) common = common->Parent();
        if (!common) common = page_->Doc().Body();
        return MakeElement(page_, common, p);
    }
    HRESULT duplicate(IHTMLTxtRange** range) override { return MakeTxtRange(page_, start_, end_, range); }
    HRESULT collapse(VARIANT_BOOL start) override {
        if (start)
            end_ = start_;
        else
            start_ = end_;
        return S_OK;
    }
    HRESULT move(BSTR unit, LONG count, LONG* actual) override {
        MoveUnit u = UnitOf(unit);
        if (u == MoveUnit::kInvalid) return E_INVALIDARG;
        // One map serves both the clamp and the step, so the offsets and the units belong to the
        // same tree.
        TextMap map(page_->Doc());
        Clamp(map);
        long moved = Step(map, start_, u, count);
        // The move starts at start_ and always collapses: 2 to 6 moved by one character becomes 3
        // to 3.
        end_ = start_;
        if (actual) *actual = static_cast<LONG>(moved);
        return S_OK;
    }
    HRESULT moveStart(BSTR unit, LONG count, LONG* actual) override {
        MoveUnit u = UnitOf(unit);
        if (u == MoveUnit::kInvalid) return E_INVALIDARG;
        TextMap map(page_->Doc());
        Clamp(map);
        long moved = Step(map, start_, u, count);
        // The start pushes the end along: 2 to 4 with the start moved by 5 becomes 7 to 7.
        if (start_ > end_) end_ = start_;
        if (actual) *actual = static_cast<LONG>(moved);
        return S_OK;
    }
    HRESULT moveEnd(BSTR unit, LONG count, LONG* actual) override {
        MoveUnit u = UnitOf(unit);
        if (u == MoveUnit::kInvalid) return E_INVALIDARG;
        TextMap map(page_->Doc());
        Clamp(map);
        long moved = Step(map, end_, u, count);
        // The end pulls the start back: 4 to 6 with the end moved by -5 becomes 1 to 1.
        if (end_ < start_) start_ = end_;
        if (actual) *actual = static_cast<LONG>(moved);
        return S_OK;
    }
    HRESULT expand(BSTR unit, VARIANT_BOOL* success) override {
        MoveUnit u = UnitOf(unit);
        if (u == MoveUnit::kInvalid) return E_INVALIDARG;
        TextMap map(page_->Doc());
        Clamp(map);
        size_t s = start_, e = end_;
        switch (u) {
        case MoveUnit::kCharacter:
            // Only a caret grows; a range that already holds text stays as it is.
            if (s == e && e < map.Length()) ++e;
            break;
        case MoveUnit::kWord:
            // Searching back from s + 1 lets a start that is already at the beginning of a word
            // stay there instead of going to the word before.
            if (s > 0) s = map.PreviousWord(s + 1 <= map.Length() ? s + 1 : s);
            // The max keeps a range over several words from shrinking to its first word.
            e = std::max(e, map.NextWord(s));
            break;
        case MoveUnit::kSentence:
            s = map.LineStart(s);
            e = map.LineEnd(e);
            break;
        case MoveUnit::kTextEdit:
            s = 0;
            e = map.Length();
            break;
        case MoveUnit::kInvalid:
            break;
        }
        // Success is reported as false when the range already covered the unit.
        const bool changed = s != start_ || e != end_;
        start_ = s;
        end_ = e;
        if (success) *success = changed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT select() override {
        TextMap map(page_->Doc());
        Clamp(map);
        // Uses the same mapping as Positions(), so the selection covers what get_htmlText would
        // copy.
        page_->SetSelection({map.PositionOf(start_, start_ != end_), map.PositionOf(end_)});
        return S_OK;
    }
    HRESULT pasteHTML(BSTR html) override {
        Clamp();
        const bool wasSelection = IsSelection();
        TextMap map(page_->Doc());
        const size_t oldLength = map.Length();
        Range before = page_->Selection();
        // The selection is kept as offsets because the edit may remove the nodes it points to.
        size_t selStart = map.OffsetOf(before.start), selEnd = map.OffsetOf(before.end);
        size_t after = Editor(*page_).InsertHtmlAt(start_, end_, Utf8(html));
        if (!wasSelection) {
            // Another range was pasted into: the selection stays where it was, shifted when it lay after.
            TextMap now(page_->Doc());
            // Signed, since a paste can shorten the text: from 20 to 17 gives -3.
            long delta = static_cast<long>(now.Length()) - static_cast<long>(oldLength);
            // end_ is still the old end here. If the text grew by 2, an offset of 10 behind the
            // range becomes 12, and one before the range stays.
            auto shift = [&](size_t o) { return o >= end_ ? static_cast<size_t>(static_cast<long>(o) + delta) : o; };
            page_->SetSelection({now.PositionOf(shift(selStart), selStart != selEnd), now.PositionOf(shift(selEnd))});
        }
        // Set last, because the shift above compares with the old end_.
        start_ = end_ = after;
        return S_OK;
    }

private:
    // Builds a map for this one call; methods that already have one pass it to the overload.
    void Clamp() { Clamp(TextMap(page_->Doc())); }
    // `map` is of the current tree.
    void Clamp(const TextMap& map) {
        size_t length = map.Length();
        // A range of 5 to 12 in a text cut to length 8 becomes 5 to 8.
        start_ = std::min(start_, length);
        end_ = std::min(end_, length);
        if (start_ > end_) std::swap(start_, end_);
    }
    Range Positions() {
        TextMap map(page_->Doc());
        return {map.PositionOf(start_, start_ != end_), map.PositionOf(end_)};
    }
    bool IsSelection() {
        Range sel = page_->Selection();
        TextMap map(page_->Doc());
        // Compares offsets and not nodes, so different node positions for the same caret place
        // count as equal.
        return map.OffsetOf(sel.start) == start_ && map.OffsetOf(sel.end) == end_;
    }

    std::shared_ptr<Page> page_;
    // start_ stays at or below end_ between calls, but both may exceed the text until the next
    // Clamp.
    size_t start_, end_;
};

}  // namespace

HRESULT MakeTxtRange(const std::shared_ptr<Page>& page, size_t start, size_t end, IHTMLTxtRange** out) {
    if (!out) return E_POINTER;
    // The offsets are not checked against the text here; the first use clamps them.
    auto* object = new TxtRangeObject(page, start, end);
    object->AddRef();
    *out = object;
    return S_OK;
}

}  // namespace platform::html::mshtml
