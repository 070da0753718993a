// CFile: the framework's binary file over a POSIX descriptor. Names arrive in code page 936
// with '\' or '/'. Open reports failure by its result (and the optional exception record);
// the constructor that opens throws CFileException*, as the framework does.
#pragma once

#include <cstdint>

#include "platform/base/cstring.h"
#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

class CFileException {
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    CFileException() = default;
    CFileException(int cause, LONG osError, LPCSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
    virtual ~CFileException() = default;
    // Thrown exceptions are heap objects the catcher deletes through Delete().
    void Delete() { delete this; }
    // The cause from an errno value.
    static int OsErrorToException(LONG osError);

    int m_cause = none;
    LONG m_lOsError = 0;  // errno
    CString m_strFileName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x00000,
        modeWrite = 0x00001,
        modeReadWrite = 0x00002,
        shareCompat = 0x00000,
        shareExclusive = 0x00010,
        shareDenyWrite = 0x00020,
        shareDenyRead = 0x00030,
        shareDenyNone = 0x00040,
        modeNoInherit = 0x00080,
        modeCreate = 0x01000,
        modeNoTruncate = 0x02000,
        typeText = 0x04000,
        typeBinary = 0x08000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };
    static constexpr HANDLE hFileNull = nullptr;

    CFile() = default;
    // Throws CFileException* when the file cannot be opened.
    CFile(LPCSTR fileName, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();  // closes without throwing

    // FALSE on failure, with the cause in `error` when given.
    virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // The byte count read (0 at the end); throws CFileException* on a read error.
    virtual UINT Read(void* buffer, UINT count);
    // Writes everything or throws CFileException* (diskFull, accessDenied, ...).
    virtual void Write(const void* buffer, UINT count);
    // The new position; throws CFileException* (badSeek) for a position before the start.
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    virtual void Flush();
    // Throws CFileException* when closing reports an error (a write that failed late).
    virtual void Close();
    // Closes without reporting errors.
    virtual void Abort();
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;

    static void Remove(LPCSTR fileName);                      // throws on failure
    static void Rename(LPCSTR oldName, LPCSTR newName);       // throws on failure

    HANDLE m_hFile = hFileNull;  // the descriptor + 1, null when closed
    operator HANDLE() const { return m_hFile; }

protected:
    int Fd() const { return static_cast<int>(reinterpret_cast<intptr_t>(m_hFile)) - 1; }
    [[noreturn]] void Throw(int error) const;
    CString m_strFileName;
};

PLATFORM_PUBLIC_END
