// Exported helpers for small text jobs: code page 936 <-> UTF-8, URL encoding, the program
// folder and the parts of names, paths and URLs, splitting, character classes and the pinyin
// initial of a Chinese text. Texts are code page 936 unless said otherwise.
//
// A text returned into a caller's buffer is copied only when it fits with its NUL (length
// below size); otherwise the function returns 0 and the buffer is untouched.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/cstringarray.h"
#include "platform/base/wintypes.h"

// Code page 936 to UTF-8 into out, any length; returns 0.
int WINAPI TStr2Utf8(CString& out, const char* text);
// UTF-8 to code page 936 into out; returns the bytes written, or 0 (out untouched) for an
// empty text. Sequences that are not UTF-8 or have no 936 form become '?'.
int WINAPI TUtf82Str(CString& out, const char* text);
// ASCII letters and digits stay, white space becomes '+', any other byte "%XX" (upper case).
// Returns out's length.
int WINAPI TStr2Url(CString& out, const char* text);
// "%XX" becomes its byte; every other character, '+' included, stays as it is. Returns out's
// length.
int WINAPI TUrl2Str(CString& out, const char* text);

// The program folder without a trailing separator.
int WINAPI GetCurModulePath(char* buffer, int size);
// The text after the last '.'; 0 when there is none.
int WINAPI GetExtFromName(const char* name, char* buffer, int size);
// The text after the last '/'; 0 when there is none.
int WINAPI GetNameFromUrl(const char* url, char* buffer, int size);
// The text after the last '\' (or '/', as paths of this system use both); 0 when there is none.
int WINAPI GetNameFromPath(const char* path, char* buffer, int size);

// Clears the read-only attribute of a file or folder; returns the attributes it had, -1
// (INVALID_FILE_ATTRIBUTES) when it does not exist. Pair with ReleaseFile.
int WINAPI AccessFile(const char* path);
// Gives the file the attributes AccessFile returned; returns the attributes read back.
int WINAPI ReleaseFile(const char* path, int attributes);

// Splits text at separator. Returns the number of parts (0 for an empty text); with parts
// null only counts. With parts, stores part i into parts[i] for i below count; a part before
// a separator is stored only when it is shorter than maxLength (else the element keeps what it
// held), the last part whatever its length.
int WINAPI Split(const char* text, char separator, CString* parts, int count, int maxLength);
// Empties out and appends each part of text between separators; a text ending in the
// separator ends with an empty element. Returns the element count (0 for an empty text).
int WINAPI SplitCString(CString text, CStringArray& out, char separator);

int WINAPI IsDigital(char c);   // '0'..'9'
int WINAPI IsEnChar(char c);    // ASCII letters
// 1 when the byte starts a double-byte (Chinese) character of code page 936.
int WINAPI IsCnChar(char c);
// 0..15 for a hexadecimal digit, else -1.
int WINAPI hexChar2dec(char c);
// UTF-16 units before the NUL.
int WINAPI TGetLen(const WCHAR* text);
// The upper-case pinyin initial of the text's first character when it is a GB2312 Chinese
// character ('[' for a few without one); otherwise the text's first byte; 0 for an empty text.
char WINAPI GetCh1L(CString text);
