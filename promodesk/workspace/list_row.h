// A row of the list control and its cells. Every visible part of a cell is a control of its
// own (veneer controls, or a platform edit window for edit cells) placed in the row container,
// so the list paints nothing itself. Clicks travel up as observer messages, one asynchronous
// hop per link: control -> cell -> row -> row container.
//
// A row's cells make their controls only when the row first comes into view or a part is asked
// for (Realise): a list of a thousand rows shows a dozen, and each row is some sixteen controls
// and an edit window. A cell keeps what is done to it, in order, and until it is made answers
// from what it kept exactly as its controls would. A row scrolled far from the view lets its
// cells' controls go again (Release): what the user changed (a check box, typed text) joins
// what was kept, so memory follows the rows near the view, not the rows scrolled past.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/cedit.h"
#include "promodesk/workspace/list_records.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"
#include "veneer/tprogress.h"

namespace promodesk {

constexpr int kListRowHeight = 40;
constexpr int kListCellGap = 2;
constexpr int kListCallerTextMax = 10240;  // bytes, the NUL included
constexpr int kListButtonDataSize = 1024;
constexpr int kListTipsRun = 20;            // UTF-16 units a tips line

// The folder of the current theme under the program folder ("<program>/skins/<theme>").
std::string ThemeFolder();

// A button of a button cell: its mouse events reach only its observers (the cell), never the
// owning dialog's hooks.
class TListButton : public veneer::TCtrl {
public:
    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
};

// A check box drawn as the control's icon, in six pictures.
class TListCheckBox : public veneer::TCtrl {
public:
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int Enable(int enable) override;

    // Stores the state and shows its picture; returns the state.
    int SetCheck(int state);
    int GetCheck() const { return m_nState; }
    // The picture file shown now (for the look's tests).
    const std::string& Shown() const { return m_strShown; }

private:
    void ShowPicture(bool hover);
    bool CursorOver() const;

    int m_nState = 0;
    std::string m_strShown;
};

// The progress bar of a progress cell; its parts are controls of the row container too.
class TListProgress : public veneer::TProgress {
public:
    void CollectCtrls(std::vector<veneer::TCtrl*>& out);
};

// A cell is no observer itself until its controls are made: its events go through a small
// link object made with them (and kept after), so a cell not yet shown carries no observer
// tables and lock (some 190 bytes, nine times a row).
class TListRow;

class TListCell {
public:
    TListCell(veneer::TDialog* container, const CRect& rect, int column, bool realised = false);
    ~TListCell();
    TListCell(const TListCell&) = delete;
    TListCell& operator=(const TListCell&) = delete;

    // Makes the cell's controls and applies what was done to it since, in order; nothing for a
    // cell already made, and the cell keeps waiting while the container has no window.
    void Realise();
    bool Realised() const { return m_bRealised; }
    // Lets the controls go and answers from what was kept again; what the user changed in them is
    // kept. False (nothing let go) while its edit window has the keyboard focus.
    bool Release();
    // Who hears the cell's events (its row) and is told each time its controls are made.
    void SetRow(TListRow* row);
    // What the cell's events come from (null until its controls were first made).
    corekit::TObject* Sender() const { return m_link.get(); }

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender);

    int Kind() const { return m_nKind; }
    int Column() const { return m_nColumn; }
    int Align() const { return m_nAlign; }
    const CRect& Rect() const { return m_rcCell; }

    // The row's operations on one cell (results as TListRow's).
    int SetText(const char* text, int align, bool grey);
    int GetText(CString& text) const;
    int SetIcon(const char* path);
    int SetLabel(const tagTLIST_LABEL* label);
    int SetLabelText(const tagTLIST_LABEL* label);
    int SetCheck(const tagTLIST_CHECK* check);
    int SetChecked(int state);
    int SetProgress();
    int SetProgressPos(int percent);
    int SetEdit(const tagTLIST_EDIT* edit);
    int AddImageButton(const tagTLIST_BUTTON* button);
    int AddTextButton(const tagTLIST_BUTTON* button);
    int GetButtonData(int button, char* buffer);
    int EnableButton(int button, int enable);
    int ClearButtons();
    int SetTips(const char* text);
    int Enable(int enable);
    int Visible(int show);
    void SetAlignment(int align);
    void Place(const CRect& rect, int column);
    bool HitTest(const CPoint& point) const { return m_rcCell.PtInRect(point) != FALSE; }
    // Appends every control of the cell (the row container draws them).
    void CollectCtrls(std::vector<veneer::TCtrl*>& out) const;
    // The edit window is shown only while its row is in the viewport (and the cell is shown):
    // the platform's paint and region work grows with the number of shown windows.
    void ShowEditIn(bool inView);

    // The parts, for the list and its tests; asking for one makes the cell's controls (none
    // while the container has no window).
    veneer::TCtrl* TextCtrl() const { return Made() ? m_parts->text.get() : nullptr; }
    veneer::TCtrl* IconCtrl() const { return Made() ? m_parts->icon.get() : nullptr; }
    veneer::TLabel* Label() const { return Made() ? m_parts->label.get() : nullptr; }
    TListCheckBox* CheckBox() const { return Made() ? m_parts->check.get() : nullptr; }
    veneer::TProgress* Progress() const { return Made() ? m_parts->progress.get() : nullptr; }
    CEdit* Edit() const { return Made() ? m_parts->edit.get() : nullptr; }
    int ButtonCount() const { return Made() ? static_cast<int>(m_parts->buttons.size()) : 0; }
    TListButton* Button(int i) const;

private:
    // What a cell not made yet answers from: the parts its operations would have made and the
    // texts, states and data they would hold.
    struct Kept {
        // The caption of the cell's kind: a text, a label or an edit. A cell never goes back to
        // text, and a label or an edit sets its caption whenever the cell becomes one again.
        std::string caption;
        // The buttons' data, each after a NUL but the first; made with the first button (most
        // cells have none).
        std::unique_ptr<std::string> buttonData;
        int checkState = 0;
        bool text : 1 = false;
        bool label : 1 = false;
        bool check : 1 = false;
        bool progress : 1 = false;
        bool editTried : 1 = false;
        bool edit : 1 = false;  // the edit window would have been made
        size_t Buttons() const {
            return buttonData ? 1 + static_cast<size_t>(std::count(buttonData->begin(), buttonData->end(), '\0')) : 0;
        }
        std::string_view ButtonData(size_t button) const {
            std::string_view rest(*buttonData);
            for (; button > 0; --button) rest.remove_prefix(rest.find('\0') + 1);
            return rest.substr(0, rest.find('\0'));
        }
    };

    // Makes the controls; false while the container has no window.
    bool Made() const {
        const_cast<TListCell*>(this)->Realise();
        return m_parts != nullptr;
    }
    // An alignment as the cell keeps it: 1, 2 or 3 (0 keeps the one before); a value no byte
    // holds is laid out as any other than 2 and 3 (left), so it is kept as 1.
    static int8_t NarrowAlign(int align) {
        return align >= INT8_MIN && align <= INT8_MAX ? static_cast<int8_t>(align) : int8_t{1};
    }
    // Keeps an operation for the cell's realisation.
    void Later(std::function<void(TListCell&)> op) {
        m_later.push_back(std::move(op));
        m_log.lastPlace = false;
        m_log.lastText = false;
    }
    // Keeps an operation done to the made cell (not while the kept ones are applied).
    void Record(std::function<void(TListCell&)> op);
    void KeepText(const char* text, int align, bool grey);
    void KeepPos(int percent);
    void KeepButtonData(const tagTLIST_BUTTON* button);
    void ResetToFirst();
    void DropCtrls();
    void DropEdit();
    void Layout();
    void PlaceButtons(int width, int top, int bottom);
    veneer::TStrFormat Format() const;
    void Repaint();

    // Hears the controls and speaks for the cell; made with the controls, kept after.
    class Link : public corekit::TObject {
    public:
        explicit Link(TListCell& cell) : m_cell(cell) {}
        int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override {
            return m_cell.OnMessage(message, wParam, lParam, sender);
        }

    private:
        TListCell& m_cell;
    };
    // The kept operations, in order. The first is held in the cell itself and the rest in a
    // vector made with the second: most cells keep one operation, and a vector's block for it
    // was some 50 bytes a cell.
    class KeptLog {
    public:
        using Op = std::function<void(TListCell&)>;
        class const_iterator {
        public:
            const_iterator(const KeptLog& log, size_t at) : m_log(&log), m_at(at) {}
            const Op& operator*() const { return (*m_log)[m_at]; }
            const_iterator& operator++() {
                ++m_at;
                return *this;
            }
            bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

        private:
            const KeptLog* m_log;
            size_t m_at;
        };

        bool empty() const { return !m_first; }
        size_t size() const { return m_first ? 1 + (m_rest ? m_rest->size() : 0) : 0; }
        void push_back(Op op) {
            if (!m_first) {
                m_first = std::move(op);
                return;
            }
            if (!m_rest) m_rest = std::make_unique<std::vector<Op>>();
            m_rest->push_back(std::move(op));
        }
        Op& operator[](size_t at) { return at == 0 ? m_first : (*m_rest)[at - 1]; }
        const Op& operator[](size_t at) const { return at == 0 ? m_first : (*m_rest)[at - 1]; }
        Op& back() { return m_rest && !m_rest->empty() ? m_rest->back() : m_first; }
        const_iterator begin() const { return const_iterator(*this, 0); }
        const_iterator end() const { return const_iterator(*this, size()); }
        void swap(KeptLog& other) noexcept {
            m_first.swap(other.m_first);
            m_rest.swap(other.m_rest);
        }
        void clear() {
            m_first = nullptr;
            m_rest.reset();
        }

    private:
        Op m_first;  // empty: nothing kept
        std::unique_ptr<std::vector<Op>> m_rest;
    };

    // Laid out by size, the small ones narrowed: nine cells a row, most never shown.
    std::unique_ptr<Link> m_link;
    TListRow* m_pRow = nullptr;
    veneer::TDialog* m_pContainer;
    // The controls, only while the cell is made: a cell not yet shown carries none of their
    // slots (some 80 bytes, nine times a row).
    struct Parts {
        std::unique_ptr<veneer::TCtrl> text;
        std::unique_ptr<veneer::TCtrl> icon;
        std::vector<std::unique_ptr<TListButton>> buttons;
        std::unique_ptr<TListProgress> progress;
        std::unique_ptr<CEdit> edit;
        std::unique_ptr<veneer::TLabel> label;
        std::unique_ptr<TListCheckBox> check;
        bool editMade = false;
        bool editShown = true;     // as Visible last asked
        bool editVisible = false;  // the edit window's own shown state, as last set
    };
    std::unique_ptr<Parts> m_parts;
    KeptLog m_later;
    Kept m_kept;
    CRect m_rcCell;
    // Where the cell was made: its kept operations run from there, placements included.
    CRect m_rcFirst;
    COLORREF m_clrLabel = 0;
    // A list's columns are few; the only reader of a cell's column takes its low 16 bits.
    int16_t m_nColumn;
    int16_t m_nFirstColumn;
    // Where the kept operations may be compacted, in one word.
    struct LogMarks {
        // No kept progress position; a position kept further down than this is not replaced
        // but kept again (the last one kept still wins).
        static constexpr uint32_t kNoPos = (1u << 22) - 1;
        uint32_t pos : 22 = kNoPos;   // the kept progress position (one is enough)
        int lastTextAlign : 8 = 0;    // the last kept text's alignment (see NarrowAlign)
        bool lastPlace : 1 = false;  // the last kept operation is a placement
        bool lastText : 1 = false;   // ... a text, with lastTextAlign
    };
    LogMarks m_log;
    int8_t m_nKind = TLC_TEXT;
    static constexpr int kFirstAlign = 2;
    int8_t m_nAlign = kFirstAlign;
    bool m_bInView : 1 = true;
    bool m_bRealised : 1 = false;
    bool m_bReplaying : 1 = false;  // no repaint per operation while the kept ones are applied
};

class TListRow : public veneer::TCtrl {
public:
    TListRow();
    ~TListRow() override;

    int Enable(int enable) override;
    int Visible(int show) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    // The selected row keeps its pressed look: the dialog's periodic scan and the end of a click
    // would otherwise put it back to normal within a second.
    void SetSelected(bool selected);
    bool IsSelected() const { return m_bSelected; }

    int SetCellText(int col, const char* text, int align, BOOL grey);
    int GetCellText(int col, CString& text);
    int SetCellIcon(int col, const char* path);
    int SetCellLabel(int col, const tagTLIST_LABEL* label);
    int SetCellLabelText(int col, const tagTLIST_LABEL* label);
    int SetCellCheck(int col, const tagTLIST_CHECK* check);
    int SetCellChecked(int col, int state);
    int SetCellProgress(int col);
    int SetCellProgressPos(int col, int percent);
    int SetCellEdit(int col, const tagTLIST_EDIT* edit);
    int AddCellImageButton(int col, const tagTLIST_BUTTON* button);
    int AddCellTextButton(int col, const tagTLIST_BUTTON* button);
    // 1 copied; 0 absent, too long, a bad button or a null buffer (then nothing is thrown and
    // the buffer, when there is one, is left empty).
    int GetCellButtonData(int col, int button, char* buffer);
    // The button's enable result; 0 for a bad button.
    int EnableCellButton(int col, int button, BOOL enable);
    int ClearCellButtons(int col);
    int SetCellTips(int col, const char* text);
    // `enable`; 2 for a bad column.
    int EnableCell(int col, BOOL enable);
    bool HitTestCells(const CPoint& point) const;
    // Appends the row's control and every control of its cells (of cells made only).
    void CollectCtrls(std::vector<veneer::TCtrl*>& out);
    // The row comes into the viewport or leaves it: coming in, its cells are made (first time)
    // and their captions laid out again where they were let go; leaving, its edit windows are
    // hidden and its captions' pictures let go, so memory does not grow with what was scrolled
    // past.
    void SetInView(bool inView);
    bool EditsInView() const { return m_bEditsInView; }
    // Makes the controls of every cell (see TListCell::Realise).
    void Realise();
    // Makes up to `budget` cells not made yet; returns how many it made.
    int RealiseSome(int budget);
    // Lets the controls of every cell go (TListCell::Release); false when a cell kept them.
    bool Release();
    // Called once when a cell of the row is made, and again after each Release.
    void OnMade(std::function<void(TListRow*)> hook) { m_onMade = std::move(hook); }
    bool Realised() const { return m_bRealised; }
    bool CaptionsReleased() const { return m_bCaptionsReleased; }

    void SetData(void* data) { m_pData = data; }
    void* GetData() const { return m_pData; }
    void SetParam(int value) { m_nParam = value; }
    int GetParam() const { return m_nParam; }
    void SetString(const char* text);
    int GetString(char* buffer, int size) const;
    int GetIndex() const { return m_nIndex; }

    // What the list uses.
    void SetIndex(int index) { m_nIndex = index; }
    int SetColumnWidths(const std::vector<int>& widths);
    void LayoutCells(const std::vector<int>& widths, int width);
    void Relayout();
    int InsertCell(int index);
    int SetCellAlignments(const std::vector<int>& aligns);
    int CellCount() const { return static_cast<int>(m_cells.size()); }
    TListCell* Cell(int col) const;
    // The number the list gave the row when it was added; events carry it so that the list can
    // tell a live row from a freed one whose address a newer row took.
    void SetSerial(uint64_t serial) { m_nSerial = serial; }
    uint64_t Serial() const { return m_nSerial; }
    // Posts the row's events to the page: it dies with the row, and corekit delivers nothing
    // from a sender that went, so an event still queued for a deleted row never arrives. Made
    // with the row's first event (a row never clicked carries no observer tables), advised then
    // by the observers the list has.
    corekit::TObject& Relay();
    bool HasRelay() const { return m_relay != nullptr; }
    // The list's observers, which a relay made later is advised by (the list outlives its rows).
    void SetObservers(const std::vector<corekit::TObject*>* observers) { m_pObservers = observers; }

private:
    bool BadColumn(int col) const { return col < 0 || col >= CellCount(); }

    friend class TListCell;  // tells the row when a cell's controls are made
    void NoteMade();
    const std::vector<int>& Widths() const;
    void KeepWidths(const std::vector<int>& widths);

    // Laid out by size: a row of a long list is made long before it is seen.
    std::vector<std::unique_ptr<TListCell>> m_cells;
    std::function<void(TListRow*)> m_onMade;
    // Shared with the other rows given the same widths.
    std::shared_ptr<const std::vector<int>> m_widths;
    std::string m_strCaller;
    void* m_pData = nullptr;
    uint64_t m_nSerial = 0;
    std::unique_ptr<corekit::TObject> m_relay;
    const std::vector<corekit::TObject*>* m_pObservers = nullptr;
    int m_nIndex = 0;
    int m_nParam = 0;
    bool m_bMadeNoted = false;
    bool m_bEditsInView = true;  // as SetInView last said; a cell inserted later starts so
    bool m_bRealised = false;
    bool m_bCaptionsReleased = false;
    bool m_bSelected = false;
};

// Tips text in lines of 20 UTF-16 units joined by CR LF (code page 936 in and out).
std::string CutTipsLines(const char* text);

}  // namespace promodesk
