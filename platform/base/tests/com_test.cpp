/*
 * Exercises the COM support layer: GUID text, BSTR conversion, ownership in variants and safe
 * arrays, a memory stream, and the shared object base with its reference counting. The ownership
 * tests free or clear the source first and then read the copy, so a shallow copy would show up.
 * The last test drives an object with two interfaces through ComPtr and watches a flag that its
 * destructor sets.
 */
#include "platform/base/com.h"

#include <gtest/gtest.h>

using platform::com::ComPtr;

TEST(Com, GuidTextRoundTrip) {
    GUID g{};
    ASSERT_TRUE(GuidFromString("{8856F961-340A-11D0-A96B-00C04FD705A2}", &g));
    EXPECT_EQ(g.Data1, 0x8856F961u);
    EXPECT_EQ(g.Data4[7], 0xA2);
    EXPECT_EQ(GuidToString(g), "{8856F961-340A-11D0-A96B-00C04FD705A2}");
    // The bad texts are an empty one, one whose last group is a digit short, one with no opening
    // brace and an x for a dash, and one ending in a digit that is not hexadecimal.
    for (const char* bad : {"", "{8856F961-340A-11D0-A96B-00C04FD705A}", "8856F961x340A-11D0-A96B-00C04FD705A2",
                            "{8856F961-340A-11D0-A96B-00C04FD705AZ}"})
        EXPECT_FALSE(GuidFromString(bad, &g)) << bad;
}

TEST(Com, BstrAndAnsiText) {
    BSTR s = platform::com::AllocBstrFromAnsi("ab\xD6\xD0");  // "ab" and one GBK character
    ASSERT_NE(s, nullptr);
    // The length counts UTF-16 units: two letters and the single unit that the bytes D6 D0 become.
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[2], u'\u4E2D');
    EXPECT_EQ(platform::com::AnsiFromBstr(s), "ab\xD6\xD0");
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(platform::com::AnsiFromBstr(nullptr), "");
}

TEST(Com, VariantsAndArraysOwnTheirStrings) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(a, nullptr);
    BSTR one = SysAllocString(u"one");
    LONG i = 1;
    ASSERT_EQ(SafeArrayPutElement(a, &i, one), S_OK);
    // The array holds its own copy of the string, so the caller still frees the one it passed in.
    SysFreeString(one);
    VARIANT v, w;
    VariantInit(&v);
    VariantInit(&w);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = a;
    ASSERT_EQ(VariantCopy(&w, &v), S_OK);
    // Frees the array a and its strings, so a must not be used from here on; what is read below
    // has to be w's own copy.
    VariantClear(&v);
    LONG lo = -1, hi = -1;
    SafeArrayGetLBound(w.parray, 1, &lo);
    SafeArrayGetUBound(w.parray, 1, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(w.parray, &i, &out), S_OK);
    EXPECT_EQ(std::u16string(out), u"one");
    SysFreeString(out);
    // The vector's bounds are 0 and 1, so 2 is the first index past the end.
    i = 2;
    EXPECT_EQ(SafeArrayGetElement(w.parray, &i, &out), DISP_E_BADINDEX);
    VariantClear(&w);
    EXPECT_EQ(w.vt, VT_EMPTY);
}

TEST(Com, StreamOnGlobalMemoryReadsWhatWasWritten) {
    ComPtr<IStream> s;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Put()), S_OK);
    // 5003 bytes in all: written 100 at a time, that takes 51 writes, the last of 3 bytes.
    std::string text(5000, 'x');
    text += "end";
    ULONG n = 0;
    for (size_t at = 0; at < text.size(); at += 100)
        ASSERT_EQ(s->Write(text.data() + at, static_cast<ULONG>(std::min<size_t>(100, text.size() - at)), &n), S_OK);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{};
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_SET, &pos), S_OK);
    // Asks for 10 bytes more than the stream holds; the read still succeeds, and n tells how many
    // came.
    std::string back(text.size() + 10, '\0');
    ASSERT_EQ(s->Read(back.data(), static_cast<ULONG>(back.size()), &n), S_OK);
    EXPECT_EQ(n, text.size());
    back.resize(n);
    EXPECT_EQ(back, text);
    ComPtr<IUnknown> u = s.As<IUnknown>();
    EXPECT_TRUE(u);
    // The stream was created to delete its memory on release, so the handle stays the stream's and
    // is not freed here.
    HGLOBAL g = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(s.Get(), &g), S_OK);
    EXPECT_NE(g, nullptr);
}

// Two unrelated interfaces on one object: each answers with its own pointer, IUnknown with the
// first, and the last Release frees it.
class DispatchAndStream final : public platform::com::ComObjectOf<IDispatch, IStream> {
public:
    // The flag is written from the destructor, so it must outlive the object.
    explicit DispatchAndStream(bool* freed) : freed_(freed) {}
    ~DispatchAndStream() override { *freed_ = true; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }

private:
    bool* freed_;
};

TEST(Com, SharedObjectBaseAnswersEachInterfaceAndCounts) {
    bool freed = false;
    auto* object = new DispatchAndStream(&freed);
    ComPtr<IDispatch> dispatch(object);
    void* out = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDispatch*>(object));
    // QueryInterface added a reference with the pointer it gave out; left unreleased, it would
    // keep the object alive past the final check.
    static_cast<IUnknown*>(out)->Release();
    ComPtr<IStream> stream = dispatch.As<IStream>();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream.Get(), static_cast<IStream*>(object));
    // Compared as plain addresses, because each of the two interface bases sits at its own place
    // in the object.
    EXPECT_NE(static_cast<void*>(stream.Get()), static_cast<void*>(dispatch.Get()));
    GUID other{};
    ASSERT_TRUE(GuidFromString("{12345678-0000-0000-0000-000000000001}", &other));
    // Starts non-null so that the check below proves a failed query clears the pointer.
    out = &freed;
    EXPECT_EQ(dispatch->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dispatch->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    // The stream pointer still holds a reference, so the object must survive this and go only with
    // the next release.
    dispatch = nullptr;
    EXPECT_FALSE(freed);
    stream = nullptr;
    EXPECT_TRUE(freed);
}
