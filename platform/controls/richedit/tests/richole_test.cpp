// The OLE pieces on their own: in-memory storages, the data source, the static picture object.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/richedit/richole.h"

namespace {

using platform::com::ComPtr;

// The size_t cast comes before the multiplication, so the pixel count is not computed in int.
// CreateBitmap copies the bits, which lets the vector die on return; the caller gets the handle.
HBITMAP SolidBitmap(int w, int h, uint32_t argb) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    return CreateBitmap(w, h, 1, 32, px.data());
}

TEST(RichOleTest, StorageHoldsStreamsAndSubStoragesByName) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                               root.Put()),
              S_OK);
    // A null name gives the storage above, while a file name is refused.
    EXPECT_EQ(StgCreateDocfile(u"named.stg", STGM_CREATE, 0, ComPtr<IStorage>().Put()), STG_E_INVALIDFUNCTION);

    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"REOLEStorage1", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()), S_OK);
    ComPtr<IStorage> again;
    EXPECT_EQ(root->CreateStorage(u"REOLEStorage1", STGM_READWRITE, 0, 0, again.Put()), STG_E_FILEALREADYEXISTS);
    // STGM_CREATE replaces the existing entry. Without it the same name fails on the line before.
    EXPECT_EQ(root->CreateStorage(u"REOLEStorage1", STGM_READWRITE | STGM_CREATE, 0, 0, again.Put()), S_OK);

    ComPtr<IStream> out;
    ASSERT_EQ(root->CreateStream(u"data", STGM_CREATE | STGM_READWRITE, 0, 0, out.Put()), S_OK);
    ULONG n = 0;
    ASSERT_EQ(out->Write("hello", 5, &n), S_OK);
    ComPtr<IStream> in;
    // The new stream must start reading at offset 0 although out already stands at 5; a shared
    // position would return nothing here.
    ASSERT_EQ(root->OpenStream(u"data", nullptr, STGM_READ, 0, in.Put()), S_OK);
    char buf[8] = {};
    ASSERT_EQ(in->Read(buf, sizeof buf, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "hello");
    EXPECT_EQ(root->OpenStream(u"missing", nullptr, STGM_READ, 0, in.Put()), STG_E_FILENOTFOUND);
    // A sub-storage's name does not open as a stream, even though the entry exists.
    EXPECT_EQ(root->OpenStream(u"REOLEStorage1", nullptr, STGM_READ, 0, in.Put()), STG_E_FILENOTFOUND);
}

TEST(RichOleTest, StorageOnLockBytesAndLockBytesReadBack) {
    ComPtr<ILockBytes> bytes;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()), S_OK);
    ULARGE_INTEGER at{};
    // Three bytes written at offset 3 of an empty block make it six long. The read at offset 2
    // asks for eight and gets 6 - 2 = 4.
    at.QuadPart = 3;
    ULONG n = 0;
    ASSERT_EQ(bytes->WriteAt(at, "abc", 3, &n), S_OK);
    char buf[8] = {};
    at.QuadPart = 2;
    ASSERT_EQ(bytes->ReadAt(at, buf, sizeof buf, &n), S_OK);
    EXPECT_EQ(n, 4u);  // one zero byte before "abc"
    EXPECT_EQ(std::string(buf + 1, 3), "abc");
    ComPtr<IStorage> stg;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, stg.Put()),
              S_OK);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(nullptr, 0, 0, stg.Put()), E_INVALIDARG);
}

TEST(RichOleTest, StaticPictureFromDataSourceOutlivesTheSource) {
    ComPtr<IOleObject> picture;
    {
        // The source dies with this block, before the picture is queried, so the picture has to
        // hold its own copy of the bitmap.
        COleDataSource source;
        STGMEDIUM m{};
        m.tymed = TYMED_GDI;
        m.hBitmap = SolidBitmap(64, 64, 0xFF00FF00);
        FORMATETC fe{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
        // As in MFC, the cached medium passes to the source, which is why m is not released here.
        source.CacheData(CF_BITMAP, &m, &fe);
        // The pointer is held raw and never released, so it must not be used after the block ends.
        auto* data = static_cast<IDataObject*>(source.GetInterface(&IID_IDataObject));
        ASSERT_NE(data, nullptr);
        FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
        ASSERT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &fe, nullptr, nullptr,
                                          reinterpret_cast<void**>(picture.Put())),
                  S_OK);
    }
    CLSID clsid{};
    ASSERT_EQ(picture->GetUserClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_StaticDib);
    SIZEL extent{};
    picture->GetExtent(DVASPECT_CONTENT, &extent);
    // Extents are in units of 0.01 mm, so the trip through them has to round back to exactly 64
    // pixels.
    EXPECT_EQ(PixelsFromHimetric(extent.cx), 64);

    auto data = picture.As<IDataObject>();
    ASSERT_TRUE(data);
    FORMATETC fe{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&fe, &m), S_OK);
    BITMAP bm{};
    // GetObjectA returns the number of bytes it filled in, and 0 on failure.
    ASSERT_EQ(GetObjectA(m.hBitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 64);
    EXPECT_EQ(bm.bmHeight, 64);
    ReleaseStgMedium(&m);
    // The reset to TYMED_NULL makes a second release of the same medium do nothing.
    EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_NULL));
    EXPECT_TRUE(picture.As<IViewObject>());
}

TEST(RichOleTest, StaticFromDataWithoutABitmapFails) {
    // Nothing is cached, so there is no bitmap to build from; the call must fail and leave the
    // output pointer empty.
    COleDataSource source;
    ComPtr<IOleObject> picture;
    HRESULT hr = OleCreateStaticFromData(source.GetDataObject(), IID_IOleObject, OLERENDER_FORMAT, nullptr, nullptr,
                                         nullptr, reinterpret_cast<void**>(picture.Put()));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(picture);
}

TEST(RichOleTest, OleExceptionCarriesTheCode) {
    try {
        AfxThrowOleException(STG_E_MEDIUMFULL);
        // Reached when nothing was thrown, so a silent return fails the test.
        FAIL();
    } catch (const COleException& e) {
        EXPECT_EQ(e.m_sc, STG_E_MEDIUMFULL);
    }
}

}  // namespace
