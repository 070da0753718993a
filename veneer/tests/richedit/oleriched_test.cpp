// The chat views' rich edit: set-up, RTF streams, emptiness and the size estimate, pictures,
// link records and the link click policy, the context menus, and what goes to the parent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/afx/cmenu.h"
#include "platform/afx/commdlg.h"
#include "platform/afx/msgbox.h"
#include "platform/base/codepage.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/shellapi.h"
#include "veneer/draw.h"
#include "veneer/oleriched.h"
#include "veneer/trchedit.h"

namespace {

using platform::com::ComPtr;

// A parent that keeps the messages the control posts to it.
class RecordingParent : public CWnd {
public:
    struct Note {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Note> notes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Keeps the five message numbers from WM_USER + 225 to WM_USER + 229 in order of arrival.
        // Everything still goes on to CWnd, which ClickLink depends on: its WM_NOTIFY gets back to
        // the control through the base class.
        if (message >= WM_USER + 225 && message <= WM_USER + 229) notes.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Launch {
    std::string program;
    std::vector<std::string> args;
};

class OleRichEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        VnrInitialize(0);  // GDI+ for picture files, as the suite starts it
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, 0));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, CRect(10, 10, 410, 310), &parent,
                                1225));
        // Delivers what window creation left in the queue before the hooks go in and the test body
        // starts.
        platform::ui::PumpPending();
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string& program, const std::vector<std::string>& args) { launches.push_back({program, args}); });
        // A link that cannot be opened is told in a message box.
        platform::ui::testing::ScriptMessageBox([this](const platform::ui::testing::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
    }
    // The dialog and menu hooks are cleared here although SetUp does not install them: tests set
    // them with lambdas that refer to their own locals, and the launch and message box hooks hold
    // this fixture. One left installed would be called with dangling references. gtest runs
    // TearDown after a failed ASSERT in the body as well.
    void TearDown() override {
        platform::ui::testing::ScriptMessageBox(nullptr);
        VnrUninitialize();
        platform::ui::testing::SetShellLaunchHook(nullptr);
        platform::ui::testing::ScriptCommonDialog(nullptr);
        platform::ui::testing::SetMenuTrackHook(nullptr);
    }

    // Calls with the default name write the same file again, so pass a name when two pictures must
    // exist together. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::string Png(int w, int h, const char* name = "p.png") {
        const std::string path = folder.Path() + "/" + name;
        EXPECT_TRUE(platform::testing::SaveSolidPng(path, w, h, RGB(255, 0, 0)));
        return path;
    }
    // EM_GETOLEINTERFACE hands out a counted reference, which the ComPtr takes over and releases.
    ComPtr<IRichEditOle> Ole() {
        ComPtr<IRichEditOle> ole;
        edit.SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(ole.Put()));
        return ole;
    }
    // EM_GETSELTEXT is given no buffer size, so the selection has to fit in 255 bytes plus the
    // terminator. A Chinese character takes two bytes in code page 936.
    std::string Selected() {
        char buffer[256] = {};
        edit.SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // Positions count characters, not bytes: two Chinese characters are the range 0 to 2. The end
    // is exclusive.
    void Select(LONG a, LONG b) {
        CHARRANGE r{a, b};
        edit.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    }
    CHARRANGE Selection() {
        CHARRANGE r{};
        edit.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // A click on a link as the control reports it to its parent (reflected back to the control).
    void ClickLink(LONG a, LONG b, UINT message = WM_LBUTTONDOWN) {
        ENLINK link{};
        link.nmhdr.hwndFrom = edit.GetSafeHwnd();
        // The same id that SetUp gave to the control; the WM_NOTIFY below repeats it in wParam.
        // SendMessage returns after the click has been handled, so a test can look at launches
        // straight away.
        link.nmhdr.idFrom = 1225;
        link.nmhdr.code = EN_LINK;
        link.msg = message;
        link.chrg = {a, b};
        parent.SendMessage(WM_NOTIFY, 1225, reinterpret_cast<LPARAM>(&link));
    }

    // Declared first so that it is destroyed last, after the windows. In the same way edit,
    // declared after parent, goes before it.
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    RecordingParent parent;
    COleRichEditCtrl edit;
    std::vector<Launch> launches;
    std::vector<std::string> boxes;  // texts of the message boxes shown
};

TEST_F(OleRichEditTest, SetUpTakesTheCallbackAndTheEvents) {
    EXPECT_TRUE(edit.CallbackAccepted());
    const LRESULT mask = edit.SendMessage(EM_GETEVENTMASK);
    for (LRESULT bit : {ENM_LINK, ENM_CHANGE, ENM_UPDATE, ENM_MOUSEEVENTS, ENM_REQUESTRESIZE, ENM_OBJECTPOSITIONS})
        EXPECT_TRUE(mask & bit) << bit;
    EXPECT_TRUE(edit.SendMessage(EM_GETAUTOURLDETECT));
}

TEST(OleRichEditCallbackTest, StoragesInterfacesAndFailuresAsResults) {
    ComPtr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(nullptr, STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                     root.Put()));
    ComPtr<COleRichEditCallback> callback(new COleRichEditCallback(root.Get()));
    // The names count up from 1, so REOLEStorage1 must exist in the root after the first call and
    // REOLEStorage2 after the second. Two embedded objects thus get separate storages.
    for (int n = 1; n <= 2; ++n) {
        ComPtr<IStorage> sub;
        ASSERT_EQ(S_OK, callback->GetNewStorage(sub.Put()));
        ComPtr<IStorage> opened;
        const std::string name = "REOLEStorage" + std::to_string(n);
        // Widening char by char is enough here because the name is plain ASCII.
        const std::u16string wide(name.begin(), name.end());
        EXPECT_EQ(S_OK, root->OpenStorage(wide.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          opened.Put()));
    }
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, callback->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Put())));
    ComPtr<IDataObject> none;
    EXPECT_EQ(E_NOINTERFACE, callback->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(none.Put())));
    // E_NOTIMPL tells the rich edit to build its own clipboard data, and S_OK from
    // QueryInsertObject lets an object in.
    EXPECT_EQ(E_NOTIMPL, callback->GetClipboardData(nullptr, 0, nullptr));
    EXPECT_EQ(S_OK, callback->QueryInsertObject(nullptr, nullptr, 0));

    // Without a root storage the failure comes back as a result, never as an exception.
    ComPtr<COleRichEditCallback> broken(new COleRichEditCallback(nullptr));
    // A pointer that is not null to begin with, so the null check below proves that the failing
    // call cleared its output.
    IStorage* storage = reinterpret_cast<IStorage*>(1);
    EXPECT_TRUE(FAILED(broken->GetNewStorage(&storage)));
    EXPECT_EQ(nullptr, storage);
}

TEST_F(OleRichEditTest, RtfStreamsRoundTripThroughStringsFilesAndStreams) {
    edit.SetWindowText("粗体 and plain");
    Select(0, 2);
    CHARFORMAT2 bold{};
    bold.cbSize = sizeof bold;
    // The mask names the members that count. CFE_AUTOCOLOR is absent from dwEffects, so the given
    // colour applies instead of the system text colour.
    bold.dwMask = CFM_BOLD | CFM_COLOR;
    bold.dwEffects = CFE_BOLD;
    bold.crTextColor = RGB(200, 0, 0);
    edit.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));

    CString rtf;
    // Mind the results: 0 is success here, while the file and stream-in calls return a positive
    // number on success and 0 when the file cannot be opened.
    EXPECT_EQ(0, edit.StreamOutToString(rtf));
    EXPECT_EQ(0, rtf.Find("{\\rtf1")) << static_cast<LPCSTR>(rtf);
    const std::string file = folder.Path() + "/saved.rtf";
    EXPECT_GT(edit.StreamOutToFile(file.c_str()), 0);

    // Checks the text, then bold and colour on the first two characters, then that "and" at 3 to 6
    // is not bold. The last step shows that the end of the formatted run survived, not just that
    // some bold text came back.
    auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        CString text;
        edit.GetWindowText(text);
        EXPECT_STREQ("粗体 and plain", static_cast<LPCSTR>(text));
        Select(0, 2);
        CHARFORMAT2 got{};
        got.cbSize = sizeof got;
        edit.SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
        EXPECT_TRUE(got.dwEffects & CFE_BOLD);
        EXPECT_EQ(RGB(200, 0, 0), got.crTextColor);
        Select(3, 6);
        edit.SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
        EXPECT_FALSE(got.dwEffects & CFE_BOLD);
    };
    // Emptied before each load, so that check cannot pass on text left from the step before.
    edit.SetWindowText("");
    EXPECT_GT(edit.StreamInFromString(rtf), 0);
    check("string");
    edit.SetWindowText("");
    EXPECT_GT(edit.StreamInFromStringA(rtf), 0);
    check("string A");
    edit.SetWindowText("");
    EXPECT_GT(edit.StreamInFromFile(file.c_str()), 0);
    check("file");

    // Allocated to the exact length, without a terminating zero: the stream ends where the memory
    // block ends.
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(rtf.GetLength()));
    std::memcpy(GlobalLock(global), static_cast<LPCSTR>(rtf), static_cast<size_t>(rtf.GetLength()));
    GlobalUnlock(global);
    ComPtr<IStream> stream;
    // TRUE makes the stream free the memory on its last release, so the test must not call
    // GlobalFree itself.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(global, TRUE, stream.Put()));
    edit.SetWindowText("");
    EXPECT_GT(edit.StreamInFromStream(stream.Get()), 0);
    check("stream");

    // A file that cannot be opened changes nothing.
    EXPECT_EQ(0, edit.StreamInFromFile((folder.Path() + "/missing.rtf").c_str()));
    EXPECT_EQ(0, edit.StreamOutToFile((folder.Path() + "/no/such/folder/x.rtf").c_str()));
    check("after failures");
}

TEST_F(OleRichEditTest, EmptinessAndTheSizeEstimate) {
    // Even an empty control streams out an RTF header, so its size is above 0 and emptiness cannot
    // be judged by comparing the size with 0.
    uint64_t emptyRtf = 0;
    edit.StreamSize(emptyRtf);
    EXPECT_GT(emptyRtf, 0u);
    EXPECT_TRUE(edit.IsEmpty());
    EXPECT_EQ(emptyRtf, edit.GetEditSize());

    // Blanks are content. So is a picture without any text, as the check after InsertGraph shows.
    edit.SetWindowText("   ");
    EXPECT_FALSE(edit.IsEmpty());
    edit.SetWindowText("");

    EXPECT_EQ(0, edit.InsertGraph(Png(64, 64).c_str()));
    EXPECT_FALSE(edit.IsEmpty());
    ASSERT_EQ(1, Ole()->GetObjectCount());
    // Measured after the insertion, so it already includes whatever the picture adds to the RTF;
    // the difference from GetEditSize is then just the picture estimate.
    uint64_t rtf = 0;
    edit.StreamSize(rtf);
    // 64 x 1.648 x 64 = 6750.2, truncated.
    EXPECT_EQ(rtf + 6750, edit.GetEditSize());
}

// An outside animated picture object: answers the picture-object interface with its file.
class FakeAnimObject : public platform::com::ComObjectOf<IOleObject, IAnimPictureObject> {
public:
    // With fails set, GetFilePath reports an error even though the path may name a real file.
    explicit FakeAnimObject(std::string path, bool fails = false) : path_(std::move(path)), fails_(fails) {}
    HRESULT GetFilePath(BSTR* path) override {
        if (fails_) return E_FAIL;
        *path = platform::com::AllocBstrFromAnsi(path_);
        return S_OK;
    }
    HRESULT SetClientSite(IOleClientSite*) override { return S_OK; }
    // The comma operator clears the output first and then yields the error code, which keeps the
    // COM rule that an out pointer is null on failure.
    HRESULT GetClientSite(IOleClientSite** site) override { return *site = nullptr, E_NOTIMPL; }
    HRESULT Close(DWORD) override { return S_OK; }
    HRESULT DoVerb(LONG, MSG*, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    HRESULT GetUserClassID(CLSID* clsid) override { return *clsid = IID_IAnimPictureObject, S_OK; }
    HRESULT SetExtent(DWORD, SIZEL*) override { return S_OK; }
    // OLE extents are in hundredths of a millimetre, hence the conversion from 16 pixels a side.
    HRESULT GetExtent(DWORD, SIZEL* size) override {
        *size = {HimetricFromPixels(16), HimetricFromPixels(16)};
        return S_OK;
    }

private:
    // Private, so the object cannot live on the stack or be deleted directly; its life ends
    // through the reference count.
    ~FakeAnimObject() override = default;
    std::string path_;
    bool fails_;
};

TEST_F(OleRichEditTest, AnimatedPictureObjectsCountTheirFileLength) {
    const std::string gif = folder.Path() + "/anim.gif";
    std::ofstream(gif) << std::string(1234, 'x');
    auto ole = Ole();
    ASSERT_TRUE(ole);
    struct Case {
        std::string path;
        bool fails;
        uint64_t adds;
    };
    // An existing file adds its 1234 bytes. A path to a missing file adds 0, and so does a failing
    // GetFilePath, although the file it would have named exists. Neither may turn the estimate
    // into an error.
    for (const Case& c : {Case{gif, false, 1234}, Case{folder.Path() + "/gone.gif", false, 0}, Case{gif, true, 0}}) {
        SCOPED_TRACE(c.path + (c.fails ? " failing" : ""));
        // Removes the object of the previous pass, otherwise the count of 1 below would not hold.
        edit.SetWindowText("");
        ComPtr<FakeAnimObject> object(new FakeAnimObject(c.path, c.fails));
        ComPtr<IOleClientSite> site;
        ASSERT_EQ(S_OK, ole->GetClientSite(site.Put()));
        REOBJECT re{};
        re.cbStruct = sizeof re;
        // Puts the object at the current selection instead of at a fixed character position.
        re.cp = REO_CP_SELECTION;
        re.clsid = IID_IAnimPictureObject;
        re.poleobj = object.Get();
        re.polesite = site.Get();
        re.dvaspect = DVASPECT_CONTENT;
        ASSERT_EQ(S_OK, ole->InsertObject(&re));
        ASSERT_EQ(1, ole->GetObjectCount());
        uint64_t rtf = 0;
        edit.StreamSize(rtf);
        EXPECT_EQ(rtf + c.adds, edit.GetEditSize());
    }
}

TEST_F(OleRichEditTest, PictureInsertionFailuresThrowButTheMenuCommandCatches) {
    const std::string notAPicture = folder.Path() + "/x.png";
    std::ofstream(notAPicture) << "not a picture";
    // Both an unreadable picture and a missing file are thrown to a direct caller, who has to
    // catch them; the menu command below must not let the same failure out of its message handler.
    EXPECT_THROW(edit.InsertGraph(notAPicture.c_str()), COleException);
    EXPECT_THROW(edit.InsertGraph((folder.Path() + "/none.png").c_str()), COleException);

    // The scripted dialog uses these up from the front, one for each time it is shown: first the
    // bad file, then a real picture. Another insert command in this test would need another entry.
    std::vector<std::string> answers = {notAPicture, Png(8, 8)};
    platform::ui::testing::CommonDialogRequest seen;
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& request) {
        // Copied before the answer is filled in, so seen holds what the control asked for.
        // Returning true stands for the OK button.
        seen = request;
        request.paths = {answers.front()};
        answers.erase(answers.begin());
        return true;
    });
    edit.SetWindowText("abcdef");
    Select(2, 4);
    EXPECT_NO_THROW(edit.SendMessage(WM_COMMAND, ID_RICH_INSERTGRAPH, 0));
    EXPECT_EQ(0, Ole()->GetObjectCount());
    ASSERT_EQ(1u, seen.filters.size());
    EXPECT_EQ("图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)", seen.filters[0].first);
    EXPECT_EQ("*.png;*.bmp;*.jpg;*.jpeg;*.gif", seen.filters[0].second);
    EXPECT_TRUE(seen.flags & OFN_HIDEREADONLY);

    // The picture replaces the selection remembered before the dialog.
    Select(2, 4);
    edit.SendMessage(WM_COMMAND, ID_RICH_INSERTGRAPH, 0);
    EXPECT_EQ(1, Ole()->GetObjectCount());
    CString text;
    edit.GetWindowText(text);
    // A picture counts as one character: 6 - 2 + 1 = 5, with "ef" now at 3. The surviving "ab" and
    // "ef" also show that the failed first attempt removed nothing from the text.
    EXPECT_EQ(5, text.GetLength());
    EXPECT_EQ(0, text.Find("ab"));
    EXPECT_EQ(3, text.Find("ef"));
}

TEST_F(OleRichEditTest, LinkClickPolicy) {
    const std::string file = folder.Path() + "/收到的文件.txt";
    // The literal is in code page 936, so the name is converted to the form the file system uses
    // before the file is created.
    std::ofstream(platform::ToNativePath(file.c_str())) << "x";
    // "open the folder" notice at 0, then web and other link texts.
    edit.SetWindowText("打开文件夹 http://example.com/a?b=1 www.example.org HTTPS://x.cn/ "
                       "ftp://http://evil calc.exe javascript:www.x");
    edit.InsertLink(0, file.c_str());
    edit.InsertLink(0, "/somewhere/else");  // the first path stays
    ASSERT_NE(nullptr, edit.FindLink(0));
    EXPECT_EQ(file, edit.FindLink(0)->path);

    struct Case {
        const char* name;
        LONG a, b;
        std::vector<std::string> args;  // of the one program started; empty: nothing started
    };
    const std::vector<Case> cases = {
        {"web address", 6, 30, {"http://example.com/a?b=1"}},
        {"www. address", 31, 46, {"http://www.example.org"}},
        {"https in capitals", 47, 60, {"HTTPS://x.cn/"}},
        {"other scheme around http", 61, 78, {}},
        {"plain text", 79, 87, {}},
        {"script text with www.", 88, 104, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, since the list otherwise keeps the launches of earlier clicks.
        launches.clear();
        ClickLink(c.a, c.b);
        // The click selects the link's range, also in the cases where nothing is opened.
        EXPECT_EQ(c.a, Selection().cpMin);
        EXPECT_EQ(c.b, Selection().cpMax);
        if (c.args.empty()) {
            EXPECT_TRUE(launches.empty());
        } else {
            ASSERT_EQ(1u, launches.size());
            EXPECT_EQ("xdg-open", launches[0].program);
            EXPECT_EQ(c.args, launches[0].args);
        }
    }

    // The file link shows the file (selected by a file manager, or its folder).
    launches.clear();
    ClickLink(0, 5);
    ASSERT_EQ(1u, launches.size());
    const std::string native = platform::ToNativePath(file.c_str());
    const std::string shown = launches[0].args.back();
    EXPECT_TRUE(shown == native || shown == std::filesystem::path(native).parent_path().string()) << shown;
    // A recorded file that is gone opens nothing, not even as a web address.
    edit.SetSel(edit.GetTextLengthEx(GTL_NUMCHARS), -1);
    const long gone = edit.GetTextLengthEx(GTL_NUMCHARS) + 1;
    edit.ReplaceSel(" www.gone.cn http://例子.cn/");
    edit.InsertLink(static_cast<int>(gone), (folder.Path() + "/gone.txt").c_str());
    launches.clear();
    boxes.clear();
    ClickLink(gone, gone + 11);
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(boxes.size(), 1u) << "the user is told the folder could not be opened";
    // A Chinese address goes out as UTF-8, as programs read their command line.
    ClickLink(gone + 12, gone + 25);
    ASSERT_EQ(1u, launches.size());
    EXPECT_EQ(std::vector<std::string>{platform::Cp936ToUtf8("http://例子.cn/")}, launches[0].args);
    // A range to the end selects the whole rest: its text is read whole, and has blanks.
    launches.clear();
    ClickLink(6, -1);
    EXPECT_EQ(edit.GetTextLengthEx(GTL_NUMCHARS), Selection().cpMax);
    EXPECT_TRUE(launches.empty());
    // Only a press opens anything.
    launches.clear();
    ClickLink(0, 5, WM_LBUTTONUP);
    ClickLink(6, 30, WM_MOUSEMOVE);
    EXPECT_TRUE(launches.empty());
    // A record whose file is gone starts nothing, whatever the text says.
    edit.SetWindowText("see http://a.b/");
    // "see " is four characters, so the record sits exactly at the start of the address. The
    // record decides before the text is looked at, otherwise this valid address would open.
    edit.InsertLink(4, (folder.Path() + "/missing.txt").c_str());
    launches.clear();
    ClickLink(4, 15);
    EXPECT_TRUE(launches.empty());
}

TEST_F(OleRichEditTest, LinkRecordsFollowEdits) {
    const std::string file = folder.Path() + "/a.txt";
    std::ofstream(file) << "x";
    edit.SetWindowText("收到 打开文件夹");
    // The two characters and the blank before the notice put its first character at 3.
    edit.InsertLink(3, file.c_str());

    // Text put in before the link moves its record; text after it does not.
    Select(0, 0);
    // Adds four characters before the link, so its record must move from 3 to 7 and must no longer
    // be found at 3.
    edit.ReplaceSel("新消息 ");
    const long end = edit.GetTextLengthEx(GTL_NUMCHARS);
    edit.SetSel(end, end);
    edit.ReplaceSel(" tail");
    EXPECT_EQ(nullptr, edit.FindLink(3));
    ASSERT_NE(nullptr, edit.FindLink(7));
    EXPECT_EQ(7, edit.FindLink(7)->cp);
    launches.clear();
    ClickLink(7, 12);
    EXPECT_EQ(1u, launches.size());
    launches.clear();
    // The old position now lies over ordinary text, so a click there must find neither a record
    // nor an address.
    ClickLink(3, 8);
    EXPECT_TRUE(launches.empty());

    // Deleting before it moves it back; deleting the link's text drops the record.
    Select(0, 4);
    // Takes out the four characters from 0 to 4, so the record returns from 7 to 3.
    edit.SendMessage(WM_CLEAR);
    ASSERT_NE(nullptr, edit.FindLink(3));
    Select(3, 8);
    // The new text also starts at 3, yet the record must go: it belongs to the replaced text and
    // not to the position.
    edit.ReplaceSel("x");
    EXPECT_EQ(nullptr, edit.FindLink(3));
}

// Edits that a text comparison cannot place (the same text put in before the link), edits made
// through the object interface, undo, and the chat's own sequence of appending a file notice.
TEST_F(OleRichEditTest, LinkRecordsFollowEveryKindOfChangeExactly) {
    const std::string file = folder.Path() + "/b.txt";
    std::ofstream(file) << "x";
    edit.SetWindowText("aa");
    edit.InsertLink(1, file.c_str());
    Select(0, 0);
    // TRUE keeps this edit in the undo history, which the second EM_UNDO below needs.
    edit.ReplaceSel("a", TRUE);  // "aaa": only the position tells where it went
    EXPECT_EQ(nullptr, edit.FindLink(1));
    ASSERT_NE(nullptr, edit.FindLink(2));

    // A picture put in before the link through the object interface moves it too.
    Select(0, 0);
    // The picture takes one character position, so the record goes from 2 to 3, and the two undo
    // steps bring it back through 2 to 1.
    edit.InsertGraph(Png(8, 8).c_str());
    ASSERT_NE(nullptr, edit.FindLink(3));
    // Undo takes the picture out again, and then the typed letter.
    edit.SendMessage(EM_UNDO);
    ASSERT_NE(nullptr, edit.FindLink(2));
    edit.SendMessage(EM_UNDO);
    ASSERT_NE(nullptr, edit.FindLink(1));

    // The chat's notice: caret to the end at p, a line break and the notice, the link effect on
    // p + 1 over the notice's byte length (clamped at the end), the record at p + 1; then more
    // conversation. A click on the notice opens the file.
    edit.SetWindowText("接收文件(b.txt)成功");
    // Counted in characters, the unit of the selection and of the link records.
    const long p = edit.GetTextLengthEx(GTL_NUMCHARS);
    edit.SetSel(p, p);
    // The rich edit stores this line break as one character, which is why the notice begins at p +
    // 1 and not at p + 2.
    edit.ReplaceSel("\r\n");
    edit.ReplaceSel("打开文件夹");
    edit.SetSel(p + 1, p + 1 + static_cast<long>(std::strlen("打开文件夹")));
    // The five characters take 10 bytes in code page 936, so the range asked for runs past the
    // end. This confirms that the selection stopped at the end of the notice.
    EXPECT_EQ("打开文件夹", Selected());
    CHARFORMAT2 link{};
    link.cbSize = sizeof link;
    link.dwMask = CFM_LINK;
    link.dwEffects = CFE_LINK;
    edit.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&link));
    edit.InsertLink(static_cast<int>(p + 1), file.c_str());
    for (const char* line : {"\r\n", "下一条消息", "\r\n"}) {
        // Read again for each line, because the text has grown since the last one. Text appended
        // behind the notice must leave its record at p + 1.
        const long end = edit.GetTextLengthEx(GTL_NUMCHARS);
        edit.SetSel(end, end);
        edit.ReplaceSel(line);
    }
    launches.clear();
    ClickLink(p + 1, p + 6);
    ASSERT_EQ(1u, launches.size());
    // The argument may be the file or its folder, so just the folder's path is looked for.
    EXPECT_NE(std::string::npos, launches[0].args.back().find(folder.Path()));
}

TEST_F(OleRichEditTest, ContextMenuTextsAndGreying) {
    struct Item {
        UINT id;
        const char* chinese;
        const char* english;
    };
    // In menu order, with id 0 marking a separator. A new menu entry has to be added at its place
    // here, since the count, the ids and the texts are compared by position.
    const std::vector<Item> items = {
        {ID_RICH_UNDO, "撤销(&U)", "&Undo"},         {0, "", ""},
        {ID_RICH_CUT, "剪切(&C)", "&Cut"},           {ID_RICH_COPY, "复制(&O)", "C&opy"},
        {ID_RICH_PASTE, "粘贴(&P)", "&Paste"},       {ID_RICH_CLEAR, "清空(&L)", "C&lear"},
        {0, "", ""},                                 {ID_RICH_INSERTGRAPH, "插入图片(&I)", "&Insert Picture"},
        {0, "", ""},                                 {ID_RICH_SELECTALL, "全选(&A)", "Select &All"},
        {0, "", ""},                                 {ID_RICH_SETFONT, "设置字体(&F)", "Select &Font"},
    };
    // Builds a fresh menu for each call, so the greying reflects the control's state at that
    // moment. The ids come back in menu order, and the expected lists must be written in that
    // order.
    auto greyed = [&](bool english) {
        CMenu menu;
        edit.BuildContextMenu(menu, english);
        EXPECT_EQ(static_cast<int>(items.size()), menu.GetMenuItemCount());
        std::vector<UINT> grey;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].id) {
                EXPECT_TRUE(menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) << i;
                continue;
            }
            EXPECT_EQ(items[i].id, menu.GetMenuItemID(static_cast<int>(i)));
            char text[64] = {};
            GetMenuStringA(menu.GetSafeHmenu(), static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            EXPECT_STREQ(english ? items[i].english : items[i].chinese, text);
            if (menu.GetMenuState(items[i].id, MF_BYCOMMAND) & MF_GRAYED) grey.push_back(items[i].id);
        }
        return grey;
    };
    using Ids = std::vector<UINT>;
    // An empty clipboard is what makes Paste grey in the first check; content left from elsewhere
    // could enable it.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    edit.SetWindowText("abc");
    Select(1, 1);
    // With a bare caret there is nothing to cut, copy or clear, and after SetWindowText there is
    // nothing to undo.
    EXPECT_EQ((Ids{ID_RICH_UNDO, ID_RICH_CUT, ID_RICH_COPY, ID_RICH_PASTE, ID_RICH_CLEAR}), greyed(false));
    Select(0, 2);
    edit.SendMessage(WM_COPY);  // the clipboard now holds text the control can paste
    EXPECT_EQ((Ids{ID_RICH_UNDO}), greyed(true));
    // TRUE makes the replacement undoable, so Undo becomes available. The text is now "xc", and
    // selecting 0 to 2 keeps the selection commands enabled.
    edit.ReplaceSel("x", TRUE);
    Select(0, 2);
    EXPECT_EQ((Ids{}), greyed(false));

    // Read-only: five commands greyed, Copy follows the selection.
    edit.SetReadOnly(TRUE);
    // Select All and Font are not in the list: they stay enabled in a read-only control.
    EXPECT_EQ((Ids{ID_RICH_UNDO, ID_RICH_CUT, ID_RICH_PASTE, ID_RICH_CLEAR, ID_RICH_INSERTGRAPH}), greyed(false));
    Select(1, 1);
    EXPECT_EQ((Ids{ID_RICH_UNDO, ID_RICH_CUT, ID_RICH_COPY, ID_RICH_PASTE, ID_RICH_CLEAR, ID_RICH_INSERTGRAPH}),
              greyed(true));
}

TEST_F(OleRichEditTest, RightButtonShowsTheMenuAndItsCommandsReachTheControl) {
    edit.SetWindowText("abc");
    bool shown = false;
    // Runs while the menu is being tracked, which is why the click on the entry is made from
    // inside the hook.
    platform::ui::testing::SetMenuTrackHook([&](HWND menu) {
        shown = true;
        RECT item{};
        // "全选(&A)" is the tenth entry.
        ASSERT_TRUE(platform::ui::testing::MenuItemScreenRect(menu, 9, &item));
        // The middle of the entry in screen coordinates, converted next because the simulated
        // mouse takes positions relative to the menu window.
        POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ScreenToClient(menu, &at);
        platform::ui::headless::MoveMouse(menu, at.x, at.y);
        platform::ui::headless::Click(menu, at.x, at.y);
    });
    platform::ui::headless::RightClick(edit.GetSafeHwnd(), 20, 20);
    // The chosen command arrives through the message queue, so the test pumps until the selection
    // reaches the end of "abc" instead of checking at once.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return shown && Selection().cpMax == 3; }));
    EXPECT_EQ(0, Selection().cpMin);
    // The right click must also have given the control the focus.
    EXPECT_EQ(edit.GetSafeHwnd(), ::GetFocus());
}

TEST_F(OleRichEditTest, FontCommandShowsTheFormatAndAppliesTheChoice) {
    edit.SetWindowText("hello world");
    Select(0, 5);
    CHARFORMAT2 start{};
    start.cbSize = sizeof start;
    start.dwMask = CFM_BOLD | CFM_SIZE | CFM_FACE | CFM_COLOR;
    start.dwEffects = CFE_BOLD;
    // In twips, 1440 to the inch: 300 is 15 points, or 20 pixels at 96 dpi, the height expected in
    // the dialog below.
    start.yHeight = 300;
    start.crTextColor = RGB(1, 2, 3);
    std::strcpy(start.szFaceName, "宋体");
    edit.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&start));

    platform::ui::testing::CommonDialogRequest seen;
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& request) {
        // Copied before the choice is written over it, so seen keeps the format the control
        // offered the dialog.
        seen = request;
        std::strcpy(request.font.lfFaceName, "黑体");
        request.font.lfHeight = -16;
        // Normal weight: it must switch bold off, while the italic flag must switch italic on.
        request.font.lfWeight = 400;
        request.font.lfItalic = 1;
        request.color = RGB(0, 0, 255);
        return true;
    });
    edit.SendMessage(WM_COMMAND, ID_RICH_SETFONT, 0);
    EXPECT_EQ(platform::ui::testing::CommonDialogKind::Font, seen.kind);
    EXPECT_EQ(20, seen.font.lfHeight);
    EXPECT_EQ(700, seen.font.lfWeight);
    EXPECT_STREQ("宋体", seen.font.lfFaceName);
    EXPECT_EQ(RGB(1, 2, 3), seen.color);

    CHARFORMAT2 got{};
    got.cbSize = sizeof got;
    Select(0, 5);
    edit.SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_STREQ("黑体", got.szFaceName);
    EXPECT_FALSE(got.dwEffects & CFE_BOLD);
    EXPECT_TRUE(got.dwEffects & CFE_ITALIC);
    EXPECT_EQ(RGB(0, 0, 255), got.crTextColor);
    // Without a selection the choice goes to the word at the caret.
    Select(8, 8);
    // The scripted dialog is still in place and gives the same answer. The caret at 8 is inside
    // "world", so the whole range 6 to 11 must change.
    edit.SendMessage(WM_COMMAND, ID_RICH_SETFONT, 0);
    Select(6, 11);
    edit.SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_TRUE(got.dwEffects & CFE_ITALIC);
    EXPECT_STREQ("黑体", got.szFaceName);
}

TEST_F(OleRichEditTest, ObjectClicksAndFocusGoToTheParent) {
    edit.SendMessage(WM_OLE_LBUTTONDOWN, 11, 22);
    edit.SendMessage(WM_OLE_LBUTTONDBCLICK, 33, 44);
    edit.SendMessage(WM_OLE_RBUTTONDOWN, 55, 66);
    edit.SetFocus();
    // Lets the messages that the control posted reach the parent before its notes are read.
    platform::ui::PumpPending();
    const std::vector<std::tuple<UINT, WPARAM, LPARAM>> expected = {
        {WM_OLE_LBUTTONDOWN, 11, 22},
        {WM_OLE_LBUTTONDBCLICK, 33, 44},
        {WM_OLE_RBUTTONDOWN, 55, 66},
        {WM_OLE_SETFOCUS, 0, reinterpret_cast<LPARAM>(edit.GetSafeHwnd())},
    };
    // An ASSERT, because the loop indexes notes by the expected count and must not run past a
    // shorter list. The comparison also fixes the order and that both parameters are passed on
    // unchanged.
    ASSERT_EQ(expected.size(), parent.notes.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::get<0>(expected[i]), parent.notes[i].message);
        EXPECT_EQ(std::get<1>(expected[i]), parent.notes[i].wParam);
        EXPECT_EQ(std::get<2>(expected[i]), parent.notes[i].lParam);
    }
}

TEST_F(OleRichEditTest, RequestResizeKeepsTheFormattingOriginAndTakesTheSize) {
    RECT formatting{};
    edit.SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&formatting));
    REQRESIZE request{};
    request.nmhdr.hwndFrom = edit.GetSafeHwnd();
    request.nmhdr.code = EN_REQUESTRESIZE;
    request.rc = {0, 0, 250, 77};
    // Starts at 1 so that the 0 expected afterwards is known to come from the handler.
    LRESULT result = 1;
    edit.OnEnRequestresize(&request.nmhdr, &result);
    EXPECT_EQ(0, result);
    CRect now;
    edit.GetWindowRect(&now);
    parent.ScreenToClient(&now);
    // The request gives the size and the formatting rectangle the corner. With a corner at (1, 1),
    // for example, the control would end up at 1, 1, 251, 78 in the parent's client area.
    EXPECT_EQ(CRect(formatting.left, formatting.top, formatting.left + 250, formatting.top + 77), now);
}

TEST(TRchEditTest, TransparentAndPaintsNothing) {
    platform::testing::HeadlessDisplay display;
    CWnd parent;
    // The green brush is the reference: where a child paints nothing, this colour remains visible.
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0, nullptr, CreateSolidBrush(RGB(0, 255, 0))), "",
                                WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, 0));
    veneer::TRchEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 190, 90), &parent, 1));
    edit.SetWindowText("text that is never drawn");
    // A plain rich edit beside it paints its own background.
    CRichEditCtrl plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(210, 10, 390, 90), &parent, 2));
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    platform::ui::PumpPending();
    // The points lie inside the transparent control, and 200 pixels further right they fall inside
    // the plain one. The second check matters because it shows that a control which does paint
    // would have covered the green.
    for (POINT p : {POINT{20, 20}, POINT{100, 50}, POINT{180, 80}}) {
        EXPECT_EQ(0xFF00FF00u, platform::ui::headless::PixelAt(parent.GetSafeHwnd(), p.x, p.y)) << p.x << "," << p.y;
        EXPECT_NE(0xFF00FF00u, platform::ui::headless::PixelAt(parent.GetSafeHwnd(), p.x + 200, p.y)) << p.x << "," << p.y;
    }

    CClientDC dc(&edit);
    // Set to the opposite first, so that TRANSPARENT afterwards can be put down to the message.
    dc.SetBkMode(OPAQUE);
    edit.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), reinterpret_cast<LPARAM>(edit.GetSafeHwnd()));
    EXPECT_EQ(TRANSPARENT, dc.GetBkMode());
}

}  // namespace
