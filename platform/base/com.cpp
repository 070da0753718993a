/*
 * Implements in-process COM plumbing over plain heap memory: GUID text, length-prefixed strings,
 * variants, one-dimensional arrays and a stream over a global memory block. Strings are the base
 * layer; arrays and variants own them, and the two call each other, since an array may hold
 * variants and a variant may hold an array. ClearElement and CopyElement carry the ownership rules
 * for array slots, and VariantClear and VariantCopy do the same for variants. The stream keeps its
 * own length and position under a mutex and grows its block on demand. The helpers at the end join
 * BSTRs to the code page conversions.
 */
#include "platform/base/com.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ComObject::QueryInterface reaches these ids through IidOf and compares them bytewise with the id
// asked for, so both sides must be built from the same constants.
const IID& IDispatch::Iid() { return IID_IDispatch; }
const IID& IStream::Iid() { return IID_IStream; }

// Parses into five integers first and writes `out` only once all of them are good, so a malformed
// text leaves the caller's GUID as it was.
bool GuidFromString(const char* text, GUID* out) {
    if (!text || !out) return false;
    std::string s(text);
    // Braces count only as a pair: 38 characters are 36 plus both braces. With a single brace the
    // length is 37 and the next check rejects it.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    // Reads `n` hex digits at `pos`, four bits each. The longest group has 12 digits, 48 bits, so
    // the 64-bit result cannot overflow.
    auto hex = [&](size_t pos, size_t n, uint64_t* v) {
        *v = 0;
        for (size_t i = pos; i < pos + n; ++i) {
            char c = s[i];
            int d = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) return false;
            *v = (*v << 4) | static_cast<uint64_t>(d);
        }
        return true;
    };
    uint64_t a, b, c, d, e;
    if (!hex(0, 8, &a) || !hex(9, 4, &b) || !hex(14, 4, &c) || !hex(19, 4, &d) || !hex(24, 12, &e)) return false;
    out->Data1 = static_cast<uint32_t>(a);
    out->Data2 = static_cast<uint16_t>(b);
    out->Data3 = static_cast<uint16_t>(c);
    // The last two groups are stored byte by byte, high byte first, whatever the machine's byte
    // order. A fourth group of C000 gives Data4[0] = 0xC0 and Data4[1] = 0x00.
    out->Data4[0] = static_cast<uint8_t>(d >> 8);
    out->Data4[1] = static_cast<uint8_t>(d);
    // Shifts run 40, 32, 24, 16, 8, 0, so a last group of 000000000046 puts 0x46 in Data4[7].
    for (int i = 0; i < 6; ++i) out->Data4[2 + i] = static_cast<uint8_t>(e >> (8 * (5 - i)));
    return true;
}

std::string GuidToString(const GUID& g) {
    // The text takes 38 characters and a terminating zero, 39 bytes in all.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// ---------------------------------------------------------------------------------------------
// BSTR: a 4-byte byte count precedes the characters; a terminating zero follows.

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Three characters need 4 + (3 + 1) * 2 = 12 bytes. Widening before the + 1 keeps the largest
    // `length` from wrapping to zero.
    size_t bytes = sizeof(uint32_t) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR);
    // Aligned for the count; the characters follow it.
    auto* block = static_cast<uint32_t*>(std::malloc(bytes));
    if (!block) return nullptr;
    // The count is in bytes and leaves out the terminator: 6 for three characters.
    block[0] = static_cast<uint32_t>(length * sizeof(OLECHAR));
    auto* chars = reinterpret_cast<OLECHAR*>(block + 1);
    if (text) std::memcpy(chars, text, length * sizeof(OLECHAR));
    else std::memset(chars, 0, length * sizeof(OLECHAR));
    chars[length] = 0;
    return chars;
}

// Measures up to the first zero, so text with embedded zeros needs SysAllocStringLen. Null stays
// null rather than becoming an allocated empty string.
BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    // The BSTR points just past the count; stepping back one uint32_t gives the address malloc
    // returned, which is the one free needs.
    if (text) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

UINT SysStringByteLen(BSTR text) { return text ? reinterpret_cast<uint32_t*>(text)[-1] : 0; }
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

// ---------------------------------------------------------------------------------------------
// SAFEARRAY

namespace {

// Zero marks an element type that arrays do not support; SafeArrayCreateVector turns it into a
// null result.
size_t ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR: return sizeof(BSTR);
        case VT_VARIANT: return sizeof(VARIANT);
        case VT_I4: return sizeof(LONG);
        case VT_I2: return sizeof(SHORT);
        case VT_UI1: return 1;
        case VT_UNKNOWN:
        case VT_DISPATCH: return sizeof(IUnknown*);
        default: return 0;
    }
}

// Turns a caller's index into a zero-based slot number. With lower bound 1 and three elements,
// index 3 gives slot 2, while 0 and 4 are refused.
bool IndexOf(SAFEARRAY* a, LONG* index, size_t* at) {
    if (!a || !index) return false;
    LONG i = *index - a->rgsabound[0].lLbound;
    if (i < 0 || static_cast<ULONG>(i) >= a->rgsabound[0].cElements) return false;
    *at = static_cast<size_t>(i);
    return true;
}

// Frees what a slot owns and leaves it null or empty, so the slot can be refilled or cleared
// again. Plain numbers own nothing and keep their value.
void ClearElement(VARTYPE vt, void* slot) {
    switch (vt) {
        case VT_BSTR: SysFreeString(*static_cast<BSTR*>(slot)); *static_cast<BSTR*>(slot) = nullptr; break;
        case VT_VARIANT: VariantClear(static_cast<VARIANT*>(slot)); break;
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            auto** p = static_cast<IUnknown**>(slot);
            if (*p) (*p)->Release();
            *p = nullptr;
            break;
        }
        default: break;
    }
}

// Writes an independently owned copy over `dst` without freeing what was there: the destination
// must be cleared already or hold nothing of value.
HRESULT CopyElement(VARTYPE vt, void* dst, const void* src) {
    switch (vt) {
        case VT_BSTR: {
            BSTR s = *static_cast<const BSTR*>(src);
            // Copying by stored length keeps embedded zeros, and a null string is copied as null.
            BSTR copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
            if (s && !copy) return E_OUTOFMEMORY;
            *static_cast<BSTR*>(dst) = copy;
            return S_OK;
        }
        case VT_VARIANT:
            // VariantCopy clears its destination first. Without this, a caller's uninitialised
            // VARIANT could have its random type and pointer taken for something to free.
            VariantInit(static_cast<VARIANT*>(dst));
            return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* p = *static_cast<IUnknown* const*>(src);
            if (p) p->AddRef();
            *static_cast<IUnknown**>(dst) = p;
            return S_OK;
        }
        default: std::memcpy(dst, src, ElementSize(vt)); return S_OK;
    }
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    size_t size = ElementSize(vt);
    if (size == 0) return nullptr;
    auto* a = new (std::nothrow) SAFEARRAY{};
    if (!a) return nullptr;
    a->cDims = 1;
    a->cbElements = static_cast<ULONG>(size);
    a->rgsabound[0] = {elements, lowerBound};
    a->vt = vt;
    // Zeroed memory makes each string or interface slot a null pointer, so a partly filled array
    // can be destroyed. An empty vector still asks for one element, because calloc of zero bytes
    // may return null and look like a failure.
    a->pvData = std::calloc(elements ? elements : 1, size);
    if (!a->pvData) {
        delete a;
        return nullptr;
    }
    if (vt == VT_VARIANT)
        for (ULONG i = 0; i < elements; ++i) VariantInit(static_cast<VARIANT*>(a->pvData) + i);
    return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    // A caller between SafeArrayAccessData and SafeArrayUnaccessData still holds the raw data
    // pointer, so nothing is freed while locks remain.
    if (a->cLocks) return E_UNEXPECTED;
    for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i)
        ClearElement(a->vt, static_cast<char*>(a->pvData) + i * a->cbElements);
    std::free(a->pvData);
    delete a;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = a->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is inclusive: lower bound 1 with three elements gives 3. An empty vector gives one
// less than its lower bound, so a loop from lower to upper runs zero times.
HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = a->rgsabound[0].lLbound + static_cast<LONG>(a->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt) {
    if (!a || !vt) return E_INVALIDARG;
    *vt = a->vt;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* a, LONG* index, void* value) {
    size_t at;
    if (!value || !IndexOf(a, index, &at)) return DISP_E_BADINDEX;
    return CopyElement(a->vt, value, static_cast<char*>(a->pvData) + at * a->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* a, LONG* index, void* value) {
    size_t at;
    if (!IndexOf(a, index, &at)) return DISP_E_BADINDEX;
    void* slot = static_cast<char*>(a->pvData) + at * a->cbElements;
    // The old element is released here because CopyElement overwrites the slot without freeing it.
    ClearElement(a->vt, slot);
    if (a->vt == VT_BSTR) {
        // As on Windows, the string itself is passed, not its address.
        BSTR s = static_cast<BSTR>(value);
        return CopyElement(VT_BSTR, slot, &s);
    }
    // Interfaces too are passed as the pointer itself. CopyElement expects the address of a slot,
    // hence the address of the local.
    if (a->vt == VT_UNKNOWN || a->vt == VT_DISPATCH) {
        auto* p = static_cast<IUnknown*>(value);
        return CopyElement(a->vt, slot, &p);
    }
    if (!value) return E_INVALIDARG;
    return CopyElement(a->vt, slot, value);
}

HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data) {
    if (!a || !data) return E_INVALIDARG;
    // Locks are counted, so nested accesses each need their own SafeArrayUnaccessData.
    ++a->cLocks;
    *data = a->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) {
    if (!a || a->cLocks == 0) return E_UNEXPECTED;
    --a->cLocks;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// VARIANT

void VariantInit(VARIANT* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // A by-reference variant only borrows its target, so it is emptied without freeing anything.
    if (!(v->vt & VT_BYREF)) {
        // The flag is tested before the plain types because it is combined with the element type:
        // an array of strings has 0x2000 | 8 = 0x2008, which does not equal VT_BSTR.
        if (v->vt & VT_ARRAY) SafeArrayDestroy(v->parray);
        else if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
        else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
    if (!dst || !src) return E_INVALIDARG;
    // Clearing the destination would destroy the source when both are the same variant.
    if (dst == src) return S_OK;
    VariantClear(dst);
    if (src->vt & VT_BYREF) {
        *dst = *src;
        return S_OK;
    }
    if (src->vt & VT_ARRAY) {
        SAFEARRAY* s = src->parray;
        if (!s) {
            *dst = *src;
            return S_OK;
        }
        SAFEARRAY* copy = SafeArrayCreateVector(s->vt, s->rgsabound[0].lLbound, s->rgsabound[0].cElements);
        if (!copy) return E_OUTOFMEMORY;
        for (ULONG i = 0; i < s->rgsabound[0].cElements; ++i) {
            HRESULT hr = CopyElement(s->vt, static_cast<char*>(copy->pvData) + i * s->cbElements,
                                     static_cast<char*>(s->pvData) + i * s->cbElements);
            if (FAILED(hr)) {
                // Slots not reached yet are still null or empty, so destroying the partial copy
                // frees just what was duplicated. `dst` stays empty, as the array is attached only
                // when complete.
                SafeArrayDestroy(copy);
                return hr;
            }
        }
        dst->vt = src->vt;
        dst->parray = copy;
        return S_OK;
    }
    switch (src->vt) {
        case VT_BSTR: {
            dst->vt = VT_BSTR;
            // `dst` was zeroed above, so if the allocation fails it holds a null string, which
            // VariantClear accepts.
            return CopyElement(VT_BSTR, &dst->bstrVal, &src->bstrVal);
        }
        case VT_UNKNOWN:
        case VT_DISPATCH:
            *dst = *src;
            if (dst->punkVal) dst->punkVal->AddRef();
            return S_OK;
        default: *dst = *src; return S_OK;
    }
}

// ---------------------------------------------------------------------------------------------
// Streams over global memory.

namespace {

// A stream whose length, `size_`, is kept apart from the block's capacity, GlobalSize. The block
// may be larger than the content, and reads stop at `size_`. The public IStream methods take the
// mutex, so each call is atomic with respect to the others.
class HGlobalStream final : public platform::com::ComObject<IStream> {
public:
    HGlobalStream(HGLOBAL global, bool owns) : global_(global), owns_(owns) {}


    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (read) *read = 0;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        // The position may lie past the end. At size 10 and position 12 an unsigned subtraction
        // would wrap to a huge count; this gives 0, and the read succeeds with no bytes.
        size_t have = size_ > pos_ ? size_ - pos_ : 0;
        size_t n = bytes < have ? bytes : have;
        if (n) {
            auto* data = static_cast<char*>(GlobalLock(global_));
            if (!data) return E_FAIL;
            std::memcpy(buffer, data + pos_, n);
            GlobalUnlock(global_);
        }
        pos_ += n;
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (written) *written = 0;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        size_t end = pos_ + bytes;
        // Only a write that passes the end changes the length: 3 bytes at position 4 of a 10-byte
        // stream end at 7 and leave the size at 10. If growing fails, position and content stay as
        // they were.
        if (end > size_) {
            HRESULT hr = Resize(end);
            if (FAILED(hr)) return hr;
        }
        if (bytes) {
            auto* data = static_cast<char*>(GlobalLock(global_));
            if (!data) return E_FAIL;
            std::memcpy(data + pos_, buffer, bytes);
            GlobalUnlock(global_);
        }
        pos_ = end;
        if (written) *written = bytes;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // -1 stands for an unknown origin and is refused below. From the end, a move of -4 in a
        // 10-byte stream lands on 6; landing before 0 fails and keeps the old position.
        LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(pos_)
                        : origin == STREAM_SEEK_END ? static_cast<LONGLONG>(size_)
                                                    : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        LONGLONG to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<size_t>(to);
        if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(pos_);
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return Resize(static_cast<size_t>(size.QuadPart));
    }

    HGLOBAL Global() const { return global_; }

private:
    // Runs from ReleaseImpl when the last reference goes. Without ownership the block is left to
    // whoever supplied it.
    ~HGlobalStream() override {
        if (owns_ && global_) GlobalFree(global_);
    }

    // The caller must hold `mutex_`, which is not recursive, so it is not locked again here.
    // Shrinking lowers only `size_` and keeps the block. A 64-byte block asked for 65 bytes grows
    // to 128; a 16-byte block asked for 20 grows to 64.
    HRESULT Resize(size_t size) {
        if (size > GlobalSize(global_)) {
            // Grow geometrically so that many small writes stay linear.
            size_t want = size < 64 ? 64 : size;
            size_t cap = GlobalSize(global_);
            if (want < cap * 2) want = cap * 2;
            HGLOBAL grown = GlobalReAlloc(global_, want, GMEM_MOVEABLE);
            if (!grown) return STG_E_MEDIUMFULL;
            // Reallocation may yield a different handle, so one obtained before a growing write
            // may be stale; GetHGlobalFromStream gives the current one.
            global_ = grown;
        }
        size_ = size;
        if (pos_ > size_) {
            // The position may stay past the end, as COM allows; nothing to do.
        }
        return S_OK;
    }

    std::mutex mutex_;
    HGLOBAL global_;
    bool owns_;
    size_t size_ = 0;
    size_t pos_ = 0;

    // Lets the creating function set `size_` directly. The parentheses keep HRESULT and the
    // leading :: from being read as one qualified name.
    friend HRESULT(::CreateStreamOnHGlobal)(HGLOBAL, BOOL, IStream**);
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, IStream** stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    size_t size = 0;
    if (!global) {
        global = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!global) return E_OUTOFMEMORY;
    } else {
        // An existing block counts as content in full, with the position at its start; a new one
        // starts as an empty stream.
        size = GlobalSize(global);
    }
    auto* s = new (std::nothrow) HGlobalStream(global, deleteOnRelease != FALSE);
    if (!s) return E_OUTOFMEMORY;
    s->size_ = size;
    // The reference count starts at zero, so this makes the one reference the caller receives and
    // must release.
    s->AddRef();
    *stream = s;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* global) {
    if (!stream || !global) return E_INVALIDARG;
    // Only streams made here have a block to give; another IStream implementation fails the cast.
    // The handle remains the stream's, and no ownership passes to the caller.
    auto* s = dynamic_cast<HGlobalStream*>(stream);
    if (!s) return E_INVALIDARG;
    *global = s->Global();
    return S_OK;
}

namespace platform::com {

std::u16string WideFromAnsi(const std::string& ansi) { return platform::Cp936ToUtf16(ansi); }

std::string AnsiFromWide(const std::u16string& wide) { return platform::Utf16ToCp936(wide); }

BSTR AllocBstrFromUtf8(const std::string& utf8) {
    std::u16string w = Utf8ToUtf16(utf8);
    // The length is passed along, so embedded zeros survive. Empty text gives an allocated BSTR of
    // length 0, not null; null here means the allocation failed.
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

std::string Utf8FromBstr(BSTR text) {
    if (!text) return {};
    return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

BSTR AllocBstrFromAnsi(const std::string& ansi) {
    std::u16string w = WideFromAnsi(ansi);
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Null reads as empty text, and the stored length rather than the first zero decides how much is
// converted.
std::string AnsiFromBstr(BSTR text) {
    if (!text) return {};
    return AnsiFromWide(std::u16string(text, SysStringLen(text)));
}

}  // namespace platform::com
