// The suite's XML kit: a document with a main position, its parent and a child position,
// navigated and edited in place. Text goes in and out as the bytes the document holds (code
// page 936 in practice); the kit converts no encoding. Entities are decoded on read and
// written on write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/cstring.h"

namespace pugi {
class xml_document;
}  // namespace pugi

namespace corekit {

class CMarkup {
public:
    // Flags of the add and set members.
    enum MarkupNodeFlags {
        MNF_WITHCDATA = 0x01,    // the text goes into a CDATA section
        MNF_WITHNOLINES = 0x02,  // no line break around a new element
    };

    CMarkup();
    explicit CMarkup(const char* szDoc);
    CMarkup(const CMarkup& other);
    CMarkup& operator=(const CMarkup& other);
    CMarkup(CMarkup&& other) noexcept;
    CMarkup& operator=(CMarkup&& other) noexcept;
    ~CMarkup();

    // Replaces the document. False when the text is not one well-formed element (with an
    // optional declaration, comments and white space around it); the document is then empty
    // and still usable.
    bool SetDoc(const char* szDoc);
    CString GetDoc() const;
    bool IsWellFormed() const;
    // Why the last SetDoc, Load or Save failed; empty after a success.
    CString GetError() const { return m_strError; }

    // A file named in code page 936 with '\' or '/'. A UTF-8 byte-order mark is kept for Save.
    bool Load(const char* szFileName);
    // As Load, for a file from outside: one of more than maxBytes fails as one not read.
    bool Load(const char* szFileName, int64_t maxBytes);
    // Fails (ERROR_ACCESS_DENIED) on a read-only file; the file is replaced whole or not at all.
    bool Save(const char* szFileName) const;

    // Next element of the current level after the main position; null or "" matches any name.
    bool FindElem(const char* szName = nullptr);
    // Next child of the main element after the child position; with no main position the
    // first element of the level becomes the main position first.
    bool FindChildElem(const char* szName = nullptr);
    bool IntoElem();
    bool OutOfElem();
    void ResetPos();
    void ResetMainPos();
    void ResetChildPos();

    CString GetTagName() const;
    CString GetChildTagName() const;
    // The text of an element without child elements (entities decoded, CDATA as is);
    // empty for an element that has child elements.
    CString GetData() const;
    CString GetChildData() const;
    // Fails on an element that has child elements.
    bool SetData(const char* szData, int nFlags = 0);
    bool SetData(int nValue);
    bool SetChildData(const char* szData, int nFlags = 0);
    bool SetChildData(int nValue);

    CString GetAttrib(const char* szAttrib) const;
    CString GetChildAttrib(const char* szAttrib) const;
    bool SetAttrib(const char* szAttrib, const char* szValue);
    bool SetAttrib(const char* szAttrib, int nValue);
    bool SetChildAttrib(const char* szAttrib, const char* szValue);
    bool SetChildAttrib(const char* szAttrib, int nValue);

    // After the main position (none: at the end of the level); the new element becomes the
    // main position. At the top level only while the document has no root element.
    bool AddElem(const char* szName, const char* szData = nullptr, int nFlags = 0);
    bool AddElem(const char* szName, int nValue, int nFlags = 0);
    // Before the main position (none: at the start of the level).
    bool InsertElem(const char* szName, const char* szData = nullptr, int nFlags = 0);
    // After the child position (none: after the last child); the new element becomes the
    // child position. Needs a main position.
    bool AddChildElem(const char* szName, const char* szData = nullptr, int nFlags = 0);
    bool AddChildElem(const char* szName, int nValue, int nFlags = 0);
    bool InsertChildElem(const char* szName, const char* szData = nullptr, int nFlags = 0);
    // The main (child) position moves to the element before the removed one, or to none.
    bool RemoveElem();
    bool RemoveChildElem();

    // The element with everything inside it, and the line break that follows it.
    CString GetSubDoc() const;
    CString GetChildSubDoc() const;
    // Adds the one element of the text as AddElem (AddChildElem) adds a new element.
    bool AddSubDoc(const char* szSubDoc);
    bool AddChildSubDoc(const char* szSubDoc);

    static CString EscapeText(const char* szText, bool bQuotes = false);
    static CString UnescapeText(const char* szText);

private:
    struct Pos;  // node handles of parent, main and child

    bool Parse(const char* text, size_t length, bool apostrophes);
    void Clear();
    bool AddNew(bool child, bool before, const char* name, const char* data, int flags);
    bool AddParsed(bool child, const char* subDoc);
    bool RemoveAt(bool child);

    std::unique_ptr<pugi::xml_document> m_doc;
    std::unique_ptr<Pos> m_pos;
    std::string m_declaration;  // as loaded, without the line break after it
    bool m_bom = false;
    CString m_strError;
};

}  // namespace corekit
