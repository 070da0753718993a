// CStringArray: MFC's growable array of CString, indexed by INT_PTR.
// Indexes out of range are caller errors as in MFC (checked by assert in debug builds);
// InsertAt past the end and SetAtGrow grow the array.
#pragma once

#include <cassert>
#include <utility>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/export.h"
#include "platform/base/wintypes.h"

// Wraps a std::vector<CString> in the signed-index interface of MFC. Element accessors turn their
// INT_PTR into a vector subscript through Index, which holds the range assert, while the growing
// and inserting methods check or extend the size themselves before they touch the vector. The
// vector is the only state, so size, capacity and element lifetime follow its rules: a call that
// reallocates makes earlier references, GetData pointers and iterators invalid. Several methods
// take care of an argument that is this same array or one of its elements.
PLATFORM_PUBLIC_BEGIN

class CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray&) = default;
    CStringArray(CStringArray&&) noexcept = default;
    CStringArray& operator=(const CStringArray&) = default;
    CStringArray& operator=(CStringArray&&) noexcept = default;

    // ---- attributes --------------------------------------------------------------------
    INT_PTR GetSize() const noexcept { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const noexcept { return GetSize(); }
    // Gives -1 for an empty array, so a loop running up to and including this bound does nothing.
    INT_PTR GetUpperBound() const noexcept { return GetSize() - 1; }
    BOOL IsEmpty() const noexcept { return m_data.empty() ? TRUE : FALSE; }
    // New elements are empty; nGrowBy is a capacity hint.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nNewSize < 0) nNewSize = 0;
        // The hint counts only when the vector must reallocate anyway: with capacity 0,
        // SetSize(10, 5) reserves 15 slots and then creates 10 elements. The default of -1 leaves
        // growth to the vector.
        if (nGrowBy > 0 && static_cast<size_t>(nNewSize) > m_data.capacity())
            m_data.reserve(static_cast<size_t>(nNewSize + nGrowBy));
        m_data.resize(static_cast<size_t>(nNewSize));
    }
    // Capacity stays after SetSize shrinks the array or RemoveAll empties it; this asks the vector
    // to give it back, which may move the elements.
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() noexcept { m_data.clear(); }

    // ---- element access ----------------------------------------------------------------
    const CString& GetAt(INT_PTR nIndex) const { return m_data[Index(nIndex)]; }
    CString& GetAt(INT_PTR nIndex) { return m_data[Index(nIndex)]; }
    void SetAt(INT_PTR nIndex, const CString& newElement) { m_data[Index(nIndex)] = newElement; }
    void SetAt(INT_PTR nIndex, const char* newElement) { m_data[Index(nIndex)] = newElement; }
    CString& ElementAt(INT_PTR nIndex) { return m_data[Index(nIndex)]; }
    const CString& ElementAt(INT_PTR nIndex) const { return m_data[Index(nIndex)]; }
    const CString& operator[](INT_PTR nIndex) const { return m_data[Index(nIndex)]; }
    CString& operator[](INT_PTR nIndex) { return m_data[Index(nIndex)]; }
    // Points at contiguous elements, GetCount() of them. Fetch it again after a call that may grow
    // the array.
    const CString* GetData() const noexcept { return m_data.data(); }
    CString* GetData() noexcept { return m_data.data(); }

    // ---- growing -----------------------------------------------------------------------
    void SetAtGrow(INT_PTR nIndex, const CString& newElement) {
        assert(nIndex >= 0);
        // Slots between the old end and nIndex become empty strings: at size 2, SetAtGrow(5, x)
        // makes the size 6 and leaves 2 to 4 empty.
        if (nIndex >= GetSize()) m_data.resize(static_cast<size_t>(nIndex) + 1);
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    void SetAtGrow(INT_PTR nIndex, const char* newElement) { SetAtGrow(nIndex, CString(newElement)); }
    // Returns the index of the new element.
    INT_PTR Add(const CString& newElement) {
        m_data.push_back(newElement);
        return GetSize() - 1;
    }
    INT_PTR Add(CString&& newElement) {
        m_data.push_back(std::move(newElement));
        return GetSize() - 1;
    }
    INT_PTR Add(const char* newElement) {
        m_data.emplace_back(newElement);
        return GetSize() - 1;
    }
    // Appends the elements of src (which may be this array); returns the index of the first.
    INT_PTR Append(const CStringArray& src) {
        INT_PTR old = GetSize();
        if (&src == this) {
            // Reserving the doubled size first keeps push_back from reallocating while its
            // argument refers to an element of the same vector. The count n is fixed before the
            // loop, so the appended copies are not copied again.
            m_data.reserve(m_data.size() * 2);
            for (size_t i = 0, n = m_data.size(); i < n; ++i) m_data.push_back(m_data[i]);
        } else {
            m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        }
        // The old size is the index of the first appended element; if src was empty, it equals the
        // unchanged size and names no element.
        return old;
    }
    void Copy(const CStringArray& src) {
        if (&src != this) m_data = src.m_data;
    }

    // ---- insertion and removal ---------------------------------------------------------
    // Inserts nCount copies at nIndex; an index past the end first grows the array to it.
    void InsertAt(INT_PTR nIndex, const CString& newElement, INT_PTR nCount = 1) {
        assert(nIndex >= 0);
        if (nIndex < 0 || nCount <= 0) return;
        CString value(newElement);  // newElement may be one of ours
        // Padding brings the end up to nIndex so that begin() + nIndex is a valid position. At
        // size 2, inserting one copy at 5 pads to 5, then inserts, giving size 6.
        if (nIndex > GetSize()) m_data.resize(static_cast<size_t>(nIndex));
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), value);
    }
    void InsertAt(INT_PTR nIndex, const char* newElement, INT_PTR nCount = 1) {
        InsertAt(nIndex, CString(newElement), nCount);
    }
    void InsertAt(INT_PTR nStartIndex, const CStringArray* pNewArray) {
        assert(nStartIndex >= 0 && pNewArray);
        if (nStartIndex < 0 || !pNewArray || pNewArray->m_data.empty()) return;
        std::vector<CString> items(pNewArray->m_data);  // pNewArray may be this array
        if (nStartIndex > GetSize()) m_data.resize(static_cast<size_t>(nStartIndex));
        // The strings can be moved out because items is a private copy; the source array keeps its
        // contents unless it is this array, which then holds both sets.
        m_data.insert(m_data.begin() + nStartIndex, std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        assert(nIndex >= 0 && nCount >= 0 && nIndex + nCount <= GetSize());
        if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize()) return;
        // Without asserts, a count running past the end is cut to what remains: at size 5,
        // RemoveAt(3, 10) removes 2 elements. The earlier return guarantees nIndex < GetSize(), so
        // the remainder is at least 1.
        if (nCount > GetSize() - nIndex) nCount = GetSize() - nIndex;
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

    // ---- iteration (not part of MFC) ---------------------------------------------------
    std::vector<CString>::iterator begin() noexcept { return m_data.begin(); }
    std::vector<CString>::iterator end() noexcept { return m_data.end(); }
    std::vector<CString>::const_iterator begin() const noexcept { return m_data.begin(); }
    std::vector<CString>::const_iterator end() const noexcept { return m_data.end(); }

private:
    // The cast would turn a negative index into a huge unsigned one, so the assert tests the
    // signed value first. With NDEBUG defined nothing is tested, and keeping the index in range
    // rests with the caller.
    size_t Index(INT_PTR nIndex) const {
        assert(nIndex >= 0 && nIndex < GetSize());
        return static_cast<size_t>(nIndex);
    }

    std::vector<CString> m_data;
};

PLATFORM_PUBLIC_END
