// The open and save dialogs as a user drives them: typed names and paths, the list, the filter
// list and the questions they ask, through the headless display's input.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework_test_support.h"
#include "platform/afx/afxdlgs.h"
#include "platform/base/cfile.h"
#include "platform/base/paths.h"
#include "platform/controls/listbox.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/headless.h"

namespace {

using fwtest::FrameworkTest;
using platform::testing::WaitUntil;
namespace headless = platform::ui::headless;
namespace ids = platform::ui::testing::file_dialog;

std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof(name));
    return name;
}

std::string TextOf(HWND hwnd) {
    char buffer[1024] = {};
    GetWindowTextA(hwnd, buffer, sizeof(buffer));
    return buffer;
}

// One GetOpenFileNameA or GetSaveFileNameA on a thread of its own, so that the test can wait
// for what the dialog shows and answer through the display's input, as a user does.
class DialogRun {
public:
    DialogRun(bool save, const OPENFILENAMEA& ofn) : ofn_(ofn) {
        thread_ = std::thread([this, save] {
            thread_id_ = GetCurrentThreadId();
            ok_ = save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_);
            error_ = CommDlgExtendedError();
            done_ = true;
        });
    }
    ~DialogRun() {
        // A failed test leaves the dialog up: close whatever the thread shows until it returns.
        WaitUntil([&] {
            if (done_) return true;
            if (DWORD id = thread_id_)
                for (HWND h : platform::ui::ThreadWindows(id))
                    if (IsWindowVisible(h) && !GetParent(h)) PostMessageA(h, WM_CLOSE, 0, 0);
            return false;
        });
        thread_.join();
    }
    DialogRun(const DialogRun&) = delete;
    DialogRun& operator=(const DialogRun&) = delete;

    // The dialog once it shows with the focus in its name field.
    HWND Dialog(const char* caption) {
        WaitUntil([&] {
            dialog_ = FindWindowA("#32770", caption);
            return dialog_ && IsWindowVisible(dialog_) && GetFocus() == Item(ids::kName);
        });
        return dialog_;
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::string Folder() const { return TextOf(Item(ids::kFolder)); }
    bool ShowsFolder(const std::string& folder) {
        return WaitUntil([&] { return Folder() == folder; });
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        HWND list = Item(ids::kList);
        auto n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char row[512] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
            rows.push_back(row);
        }
        return rows;
    }
    // Types into the name field (its text selected or empty), clicked into first when another
    // control has the focus, and presses Enter.
    void Enter(const char* text) {
        HWND name = Item(ids::kName);
        if (GetFocus() != name) {
            RECT rc{};
            GetClientRect(name, &rc);
            headless::Click(name, rc.right / 2, rc.bottom / 2);
        }
        ASSERT_TRUE(WaitUntil([&] { return GetFocus() == name; }));
        headless::Type(text);
        headless::KeyPress(VK_RETURN);
    }
    void ClickRow(const std::string& row, bool twice) {
        HWND list = Item(ids::kList);
        auto index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(row.c_str()));
        ASSERT_GE(index, 0) << row;
        RECT rc{};
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
        int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
        if (twice) {
            headless::DoubleClick(list, x, y);
            return;
        }
        headless::Click(list, x, y);
        ASSERT_TRUE(WaitUntil([&] { return GetFocus() == list && SendMessageA(list, LB_GETCURSEL, 0, 0) == index; }));
    }
    // The message box the dialog asks with, once it has the focus.
    HWND Box() {
        HWND box = nullptr;
        WaitUntil([&] {
            box = FindWindowA("PlatformChoiceDialog", nullptr);
            return box && IsWindowVisible(box) && GetFocus() == box;
        });
        EXPECT_TRUE(box && GetFocus() == box) << "box " << box << ", the focus on " << ClassOf(GetFocus()) << " "
                                              << TextOf(GetFocus());
        return box;
    }
    // Waits for the dialog to return.
    BOOL Result() {
        EXPECT_TRUE(WaitUntil([&] { return done_.load(); }))
            << "the dialog is still up, showing " << Folder() << " with the name \"" << TextOf(Item(ids::kName))
            << "\", the focus on " << ClassOf(GetFocus()) << " " << GetFocus() << " (the name field "
            << Item(ids::kName) << "), active " << ClassOf(GetActiveWindow());
        return ok_;
    }
    bool Done() const { return done_; }
    // What the dialog wrote back, and CommDlgExtendedError: read them after Result.
    const OPENFILENAMEA& Answer() const { return ofn_; }
    DWORD Error() const { return error_; }

private:
    OPENFILENAMEA ofn_;  // the thread's own copy from the start
    DWORD error_ = 0;
    std::thread thread_;
    std::atomic<DWORD> thread_id_{0};
    std::atomic<bool> done_{false};
    BOOL ok_ = FALSE;
    HWND dialog_ = nullptr;
};

class FileDialogTest : public FrameworkTest {
protected:
    void TearDown() override { platform::ui::testing::ScriptMessageBox(nullptr); }

    std::string Make(const std::string& relative, bool folder = false) {
        std::string path = temp_.Path() + "/" + relative;
        if (folder) {
            EXPECT_TRUE(platform::CreateFolders(path.c_str()));
        } else {
            platform::CreateFolders(path.substr(0, path.find_last_of('/')).c_str());
            CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        }
        return path;
    }
    OPENFILENAMEA Ofn(const std::string& initialDir, DWORD flags, const char* filter = nullptr) {
        initialDir_ = initialDir;
        file_[0] = '\0';
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFile = file_;
        ofn.nMaxFile = sizeof(file_);
        ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
        ofn.lpstrFilter = filter;
        ofn.nFilterIndex = 1;
        ofn.Flags = flags | OFN_NOCHANGEDIR;
        return ofn;
    }

    platform::testing::ScopedTempFolder temp_;
    std::string initialDir_;
    char file_[1024] = {};
};

// Paths in code page 936 (the test's sources are compiled to it); the names are made in the
// file system as UTF-8 and the list shows them back in 936.
TEST_F(FileDialogTest, TypedPathsOpenFoldersAndChooseFiles) {
    Make("资料/照片/报告.txt");
    Make("资料/照片/图.png");
    Make("资料/照片/子目录", true);
    std::string photos = temp_.Path() + "/资料/照片";
    OPENFILENAMEA ofn = Ofn(temp_.Path(), OFN_FILEMUSTEXIST, "文本文件\0*.txt\0所有文件\0*.*\0");
    ofn.lpstrDefExt = "txt";
    DialogRun run(false, ofn);
    ASSERT_TRUE(run.Dialog("打开"));
    EXPECT_EQ(run.Folder(), temp_.Path());
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"[..]", "[资料]"}));

    run.Enter(photos.c_str());  // an absolute folder path opens the folder
    ASSERT_TRUE(run.ShowsFolder(photos));
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"[..]", "[子目录]", "报告.txt"})) << "the filter leaves out 图.png";
    EXPECT_EQ(TextOf(run.Item(ids::kName)), "");

    run.Enter("子目录\\..\\..\\照片\\报告");  // relative, either separator, no extension
    ASSERT_TRUE(run.Result());
    std::string expected = photos + "/报告.txt";
    EXPECT_STREQ(run.Answer().lpstrFile, expected.c_str());
    EXPECT_EQ(run.Answer().nFileOffset, photos.size() + 1);
    EXPECT_STREQ(run.Answer().lpstrFile + run.Answer().nFileExtension, "txt");
    EXPECT_EQ(run.Answer().nFilterIndex, 1u);
}

TEST_F(FileDialogTest, DoubleClickOnParentGoesUpExactlyOneFolder) {
    Make("甲/乙/丙", true);
    Make("甲/乙/文件.txt");
    std::string middle = temp_.Path() + "/甲/乙";
    DialogRun run(false, Ofn(middle + "/丙", 0));
    ASSERT_TRUE(run.Dialog("打开"));
    ASSERT_TRUE(run.ShowsFolder(middle + "/丙"));
    run.ClickRow("[..]", true);
    ASSERT_TRUE(run.ShowsFolder(middle));
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"[..]", "[丙]", "文件.txt"}));
    // Typed after the double click, so it lands in the folder the double click left shown.
    run.Enter("文件.txt");
    ASSERT_TRUE(run.Result());
    EXPECT_STREQ(run.Answer().lpstrFile, (middle + "/文件.txt").c_str());
}

TEST_F(FileDialogTest, EnterOnAFolderInTheSaveDialogOpensItAndSavesNothing) {
    Make("上级/下级", true);
    std::string upper = temp_.Path() + "/上级";
    OPENFILENAMEA ofn = Ofn(upper, OFN_OVERWRITEPROMPT);
    std::strcpy(file_, "报告.txt");
    DialogRun run(true, ofn);
    ASSERT_TRUE(run.Dialog("另存为"));
    EXPECT_EQ(TextOf(run.Item(ids::kName)), "报告.txt");

    run.ClickRow("[下级]", false);
    headless::KeyPress(VK_RETURN);
    ASSERT_TRUE(run.ShowsFolder(upper + "/下级"));
    run.ClickRow("[..]", false);
    headless::KeyPress(VK_RETURN);
    ASSERT_TRUE(run.ShowsFolder(upper));
    EXPECT_FALSE(run.Done()) << "Enter on a folder opens it and chooses nothing";

    // Nothing picked in the list: Enter is the Save button, with the name in the field.
    headless::KeyPress(VK_RETURN);
    ASSERT_TRUE(run.Result());
    EXPECT_STREQ(run.Answer().lpstrFile, (upper + "/报告.txt").c_str());
}

TEST_F(FileDialogTest, OverwriteIsAskedAndNoKeepsTheDialog) {
    std::string existing = Make("旧文件.txt");
    OPENFILENAMEA ofn = Ofn(temp_.Path(), OFN_OVERWRITEPROMPT);
    ofn.lpstrDefExt = "txt";
    DialogRun run(true, ofn);
    ASSERT_TRUE(run.Dialog("另存为"));
    run.Enter("旧文件");  // the default extension makes it the existing file

    HWND box = run.Box();
    ASSERT_TRUE(box);
    headless::KeyPress(VK_ESCAPE);  // No
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) && GetFocus() == run.Item(ids::kName); }));
    EXPECT_FALSE(run.Done());
    EXPECT_EQ(TextOf(run.Item(ids::kName)), "旧文件");

    headless::KeyPress(VK_RETURN);
    ASSERT_TRUE(run.Box());
    headless::KeyPress(VK_RETURN);  // Yes
    ASSERT_TRUE(run.Result());
    EXPECT_STREQ(run.Answer().lpstrFile, existing.c_str());
}

TEST_F(FileDialogTest, OpenRefusesMissingFilesAndFoldersWithAMessage) {
    std::mutex lock;
    std::vector<std::string> told;
    platform::ui::testing::ScriptMessageBox([&](const platform::ui::testing::MessageBoxRequest& r) {
        std::lock_guard<std::mutex> g(lock);
        told.push_back(r.text);
        return IDOK;
    });
    auto toldCount = [&] {
        std::lock_guard<std::mutex> g(lock);
        return told.size();
    };
    DialogRun run(false, Ofn(temp_.Path(), OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
    ASSERT_TRUE(run.Dialog("打开"));
    run.Enter("缺少.txt");
    ASSERT_TRUE(WaitUntil([&] { return toldCount() == 1; }));
    run.Enter("没有的目录/缺少.txt");  // the refused name is selected: typing replaces it
    ASSERT_TRUE(WaitUntil([&] { return toldCount() == 2; }));
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_NE(told[0].find("缺少.txt\n找不到文件"), std::string::npos) << told[0];
        EXPECT_NE(told[1].find(temp_.Path() + "/没有的目录\n路径不存在"), std::string::npos) << told[1];
    }
    EXPECT_FALSE(run.Done());
    headless::KeyPress(VK_ESCAPE);
    EXPECT_FALSE(run.Result());
    EXPECT_EQ(run.Error(), 0u);
}

TEST_F(FileDialogTest, FilterListDecidesWhatTheListShows) {
    Make("a.txt");
    Make("b.png");
    Make("说明.TXT");
    OPENFILENAMEA ofn = Ofn(temp_.Path(), 0, "图像\0*.png;*.gif\0文本\0*.txt\0");
    ofn.nFilterIndex = 2;
    DialogRun run(false, ofn);
    ASSERT_TRUE(run.Dialog("打开"));
    EXPECT_EQ(TextOf(run.Item(ids::kFilter)), "文本");
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"[..]", "a.txt", "说明.TXT"}));

    headless::KeyPress(VK_TAB);  // from the name field to the filter list
    ASSERT_TRUE(WaitUntil([&] { return GetFocus() == run.Item(ids::kFilter); }));
    headless::KeyPress(VK_UP);
    ASSERT_TRUE(WaitUntil([&] { return run.Rows() == std::vector<std::string>{"[..]", "b.png"}; }));
    run.ClickRow("b.png", true);
    ASSERT_TRUE(run.Result());
    EXPECT_STREQ(run.Answer().lpstrFile, (temp_.Path() + "/b.png").c_str());
    EXPECT_EQ(run.Answer().nFilterIndex, 1u);
}

TEST_F(FileDialogTest, FolderOfTheLastChoiceIsWhereTheNextDialogOpens) {
    Make("记住/文件.txt");
    {
        DialogRun first(false, Ofn(temp_.Path(), 0));
        ASSERT_TRUE(first.Dialog("打开"));
        first.Enter("记住/文件.txt");
        ASSERT_TRUE(first.Result());
    }
    DialogRun second(false, Ofn("", 0));
    ASSERT_TRUE(second.Dialog("打开"));
    EXPECT_TRUE(second.ShowsFolder(temp_.Path() + "/记住"));
    headless::KeyPress(VK_ESCAPE);
    EXPECT_FALSE(second.Result());
}

// Given no folder, the first dialog opens in the user's home, not in the folder the program was
// started from; once a file is chosen, the next opens in that file's folder.
TEST_F(FileDialogTest, WithoutAFolderTheDialogOpensAtHomeThenWhereTheLastChoiceWas) {
    const std::string home = Make("家", true);
    const std::string started = Make("源码树", true);
    Make("源码树/CMakeLists.txt");
    Make("家/照片/图.png");
    char before[4096] = {};
    ASSERT_GT(GetCurrentDirectoryA(sizeof(before), before), 0u);
    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    // The folder the program was started from, and the user's home.
    ASSERT_TRUE(SetCurrentDirectoryA(started.c_str()));
    setenv("HOME", platform::ToNativePath(home.c_str()).c_str(), 1);
    struct Restore {
        std::string folder, home;
        bool hadHome;
        ~Restore() {
            SetCurrentDirectoryA(folder.c_str());
            if (hadHome) setenv("HOME", home.c_str(), 1);
            else unsetenv("HOME");
        }
    } restore{before, keptHome, oldHome != nullptr};

    // (The folders earlier cases chose are gone with their temporary folders, so none of them is
    // remembered here.)
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "另存为" : "打开");
        DialogRun run(save, Ofn("", 0));
        ASSERT_TRUE(run.Dialog(save ? "另存为" : "打开"));
        EXPECT_TRUE(run.ShowsFolder(home)) << "it opened in " << run.Folder();
        EXPECT_EQ(run.Rows(), (std::vector<std::string>{"[..]", "[照片]"}));
        headless::KeyPress(VK_ESCAPE);
        EXPECT_FALSE(run.Result());
    }
    {
        DialogRun first(false, Ofn("", 0));
        ASSERT_TRUE(first.Dialog("打开"));
        first.Enter("照片/图.png");
        ASSERT_TRUE(first.Result());
    }
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "另存为" : "打开");
        DialogRun run(save, Ofn("", 0));
        ASSERT_TRUE(run.Dialog(save ? "另存为" : "打开"));
        EXPECT_TRUE(run.ShowsFolder(home + "/照片")) << "it opened in " << run.Folder();
        headless::KeyPress(VK_ESCAPE);
        EXPECT_FALSE(run.Result());
    }
}

// Tab goes round the name field, the filter list, the two buttons and the file list, and
// wherever it is the control shows it: its pixels change as the focus arrives (the selected
// name, the highlighted filter, the dotted mark inside a button, the mark round the list's row
// when nothing in it is picked).
TEST_F(FileDialogTest, EveryTabStopShowsWhereTheFocusIs) {
    Make("资料", true);
    Make("报告.txt");
    OPENFILENAMEA ofn = Ofn(temp_.Path(), 0, "文本文件\0*.txt\0所有文件\0*.*\0");
    std::strcpy(file_, "新报告.txt");
    DialogRun run(true, ofn);
    const HWND dialog = run.Dialog("另存为");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitUntil([&] { return headless::PresentCount(dialog) > 0; }));
    // The controls' pixels, as the dialog's window shows them.
    auto shown = [&](HWND control) {
        RECT rc{};
        GetWindowRect(control, &rc);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
        SIZE size{};
        const std::vector<uint32_t> all = headless::WindowPixels(dialog, &size);
        std::vector<uint32_t> px;
        for (LONG y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, size.cy); ++y)
            for (LONG x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, size.cx); ++x)
                px.push_back(all[static_cast<size_t>(y) * size.cx + x]);
        return px;
    };
    const std::vector<std::pair<const char*, HWND>> stops = {
        {"filter list", run.Item(ids::kFilter)}, {"保存", run.Item(IDOK)}, {"取消", run.Item(IDCANCEL)},
        {"file list", run.Item(ids::kList)},     {"name", run.Item(ids::kName)}};
    // Once round, so that every control has been drawn with and without the focus.
    for (const auto& [name, control] : stops) {
        headless::KeyPress(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return GetFocus() == control; })) << name << " is not the next Tab stop";
    }
    ASSERT_EQ(SendMessageA(run.Item(ids::kList), LB_GETCURSEL, 0, 0), LB_ERR) << "nothing is picked in the list";
    // Back in the name field, its text selected: once that shows, the dialog has drawn every
    // control the focus left on the way round too.
    const COLORREF system = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t highlight = (uint32_t{GetRValue(system)} << 16) | (uint32_t{GetGValue(system)} << 8) | GetBValue(system);
    ASSERT_TRUE(WaitUntil([&] {
        for (uint32_t p : shown(run.Item(ids::kName)))
            if ((p & 0xFFFFFF) == highlight) return true;
        return false;
    })) << "the name field does not show its text selected";
    for (const auto& [name, control] : stops) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> without = shown(control);
        headless::KeyPress(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return GetFocus() == control; }));
        EXPECT_TRUE(WaitUntil([&] { return shown(control) != without; })) << "the focus came and nothing shows it";
    }
    headless::KeyPress(VK_ESCAPE);
    EXPECT_FALSE(run.Result());
}

TEST_F(FileDialogTest, ChoiceLongerThanTheBufferFailsWithoutWritingPastIt) {
    Make("一个相当长的文件夹名字/一个相当长的文件名字.txt");
    char buffer[24];
    std::memset(buffer, 'x', sizeof(buffer));
    buffer[0] = '\0';
    OPENFILENAMEA ofn = Ofn(temp_.Path() + "/一个相当长的文件夹名字", 0);
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 16;
    DialogRun run(false, ofn);
    ASSERT_TRUE(run.Dialog("打开"));
    run.Enter("一个相当长的文件名字.txt");
    EXPECT_FALSE(run.Result());
    EXPECT_EQ(run.Error(), DWORD(FNERR_BUFFERTOOSMALL));
    WORD needed = 0;
    std::memcpy(&needed, buffer, sizeof(needed));
    EXPECT_EQ(needed, temp_.Path().size() + std::strlen("/一个相当长的文件夹名字/一个相当长的文件名字.txt") + 2);
    for (size_t i = 16; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], 'x') << i;
}

}  // namespace
