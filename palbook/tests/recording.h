// Recording stand-ins for the buddy list's tests: the friends panel's interface and the plug-in
// object's ways to the host and to its window.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "palbook/parts.h"
#include "palbook/plugin.h"

namespace palbook {

// The panel's interface as the plug-in drives it, recorded as text.
class RecordingPanel : public TFriendPanel {
public:
    // The list belongs to the caller and must outlive the panel, which keeps only the pointer and
    // appends one line per recorded call.
    explicit RecordingPanel(std::vector<std::string>* calls) : calls_(calls) {}

    // The line is written before the base class runs, so the call is recorded whatever the base
    // returns. A rectangle 0,10,200,300 with type 1 reads "CreatePanel 0,10,200,300 1".
    bool CreatePanel(const RECT& rc, CWnd* owner, int type) override {
        Note("CreatePanel " + Rect(rc) + " " + std::to_string(type));
        return TFriendPanel::CreatePanel(rc, owner, type);
    }
    // The picture is appended to a std::string, so it must not be null. Nothing is passed on to
    // the base class.
    void SetBackground(const char* picture) override { Note(std::string("SetBackground ") + picture); }
    // The recorded numbers are position and size as passed, unlike Rect, which writes the right
    // and bottom edges. The base class gets the call too.
    void SetPanelPos(int x, int y, int w, int h) override {
        Note("SetPanelPos " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
             std::to_string(h));
        TFriendPanel::SetPanelPos(x, y, w, h);
    }
    void ShowPanel() override { Note("ShowPanel"); }
    void HidePanel() override { Note("HidePanel"); }
    // From here on PostToList refuses messages, and a later CreatePanel does not change that. The
    // base class is not called.
    void DestroyPanel() override {
        Note("DestroyPanel");
        hasList_ = false;
    }
    void RepaintPanel() override { Note("RepaintPanel"); }
    void SetFriendIcon(int id, const char* picture) override {
        Note("SetFriendIcon " + std::to_string(id) + " " + picture);
    }
    void UpdateGroups() override { Note("UpdateGroups"); }
    void GetFriendStatus(int id) override { Note("GetFriendStatus " + std::to_string(id)); }
    void OnFriendNameChange(const char* value) override { Note(std::string("OnFriendNameChange ") + value); }
    // A refused message returns false and leaves no line, so a test can tell it from one that was
    // delivered.
    bool PostToList(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (!hasList_) return false;
        Note("list " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return true;
    }

    // Static so that the other fakes and the rule tests write rectangles in the same form: left,
    // top, right, bottom, with commas and no spaces.
    static std::string Rect(const RECT& rc) {
        return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
               std::to_string(rc.bottom);
    }

private:
    void Note(std::string call) { calls_->push_back(std::move(call)); }
    std::vector<std::string>* calls_;
    // True from the start, so a test can post to the list without calling CreatePanel first.
    bool hasList_ = true;
};

// One message as posted. Where a parameter carries a pointer, equality compares the address and
// not what it points to.
struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent&) const = default;
};

// What the main window did beyond itself, as text lines, and the answers its fakes give.
struct PartsLog {
    std::vector<std::string> lines;
    // Set to false, CreateChild returns null for "presence" and writes no "create" line;
    // withPalaver does the same for "palaver".
    bool withPresence = true;
    bool withPalaver = true;
    int boxResult = 1;   // the message box: 1 with pressed 0 confirms
    int boxPressed = 0;
    bool renameOk = true;
    // Handed out by the rename box even when renameOk is false, so a test can check that a
    // cancelled name is ignored.
    std::string renameTo;
    // Runs after the "add friend" line is written and before the real checks, if those are
    // switched on.
    std::function<void()> duringAddFriend;  // as a modal box of the add-friend sequence runs
    // Makes the details windows when set (the real ones, for the end-to-end tests).
    std::function<std::unique_ptr<TDlgUserInfo>()> makeUserInfo;
    // The real friend-request dialogs in place of the recording ones.
    bool realRequests = false;
    // Makes the friend-request dialogs when set.
    std::function<std::unique_ptr<TDlgFrdRequest>()> makeRequest;
    // The add-friend sequence's own checks, against wirelink, in place of the recording.
    bool realAddFriend = false;
    // Runs in place of the modal request dialog of a user who passed the checks.
    std::function<void(int)> runAddFriendDialog;
    // Makes the quick search's drop-down when set (the real one, for the end-to-end tests).
    std::function<std::unique_ptr<TDlgFrdPnl>()> makeDropDown;
    // Makes the menus when set (the real ones).
    std::function<std::unique_ptr<TDlgMenu>(const std::string&)> makeMenu;
    // Makes the new-message notifier when set (the real one).
    std::function<std::unique_ptr<TDlgNtf>()> makeNotifier;

    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // Gives the first match, or lines.size() when there is none. An absent line therefore compares
    // as later than every recorded one, so an order check needs Has for the later line as well.
    size_t IndexOf(const std::string& line) const {
        return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
    // Searching backwards from position 0 can match only at the start of a line. The results keep
    // the order of recording, and an empty prefix returns every line.
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) found.push_back(l);
        return found;
    }
};

// The child plug-ins and the later windows as recording fakes: the children are handles that
// keelson did not make; the windows say they have one.
class RecordingParts : public TPalbookParts {
public:
    explicit RecordingParts(PartsLog* log) : log_(log) {}

    // Each handle is a fresh object owned by children_, with its name kept in names_ for the later
    // calls. Creating the same name again frees the earlier handle, so callers must not keep using
    // the old pointer.
    _HPLUGIN* CreateChild(const char* module, const char*, const char*, HWND) override {
        const std::string name(module);
        if ((name == "presence" && !log_->withPresence) || (name == "palaver" && !log_->withPalaver)) return nullptr;
        auto& h = children_[name];
        h = std::make_unique<_HPLUGIN>();
        names_[h.get()] = name;
        Note("create " + name);
        return h.get();
    }
    // The command decides what the argument really is: a CHAT_MSG record, a number carried in the
    // pointer, or text. A wrong reading here would dereference something that is not a string.
    int CallChild(_HPLUGIN* h, const char* cmd, const char* arg) override {
        const std::string c(cmd);
        std::string value;
        if (c == "promsgchatcome") {
            // palaver copies the record during the call.
            const auto* m = reinterpret_cast<const CHAT_MSG*>(arg);
            value = std::to_string(m->senderId) + "|" + std::to_string(m->time) + "|" + m->body;
        } else if (c == "updatelogo") {
            // The pointer value itself is the number and is never dereferenced: 42 cast to a
            // pointer is recorded as "42".
            value = std::to_string(reinterpret_cast<intptr_t>(arg));
        } else {
            value = arg ? arg : "(null)";
        }
        // A handle that CreateChild did not make has no name, so its line starts with a space.
        Note(names_[h] + " " + c + " " + value);
        return 1;
    }
    // A null value is recorded like an empty one, with nothing after the last space.
    int SetChild(_HPLUGIN* h, const char* name, const char* value) override {
        Note(names_[h] + " set " + name + " " + (value ? value : ""));
        return 1;
    }
    // The callback and its context are not kept, so this fake never calls back; a test has to
    // deliver child events itself.
    int AdviseChild(_HPLUGIN* h, PLUGINCALLBACK, void*) override {
        Note("advise " + names_[h]);
        return 1;
    }
    int UnadviseChild(_HPLUGIN* h, PLUGINCALLBACK) override {
        Note("unadvise " + names_[h]);
        return 1;
    }
    // Only recorded: the handle lives on in children_ until its name is created again or the parts
    // are destroyed, so calls after a release still show the child's name.
    int ReleaseChild(_HPLUGIN* h) override {
        Note("release " + names_[h]);
        return 1;
    }

    class Notifier : public TDlgNtf {
    public:
        explicit Notifier(RecordingParts* parts) : parts_(parts) {}
        bool HasWindow() const override { return true; }
        // A repeated id is held once, so the count and the height stay as they were, but each call
        // still writes its line.
        void AddPending(int id) override {
            if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_.push_back(id);
            parts_->Note("notifier add " + std::to_string(id));
        }
        void RemovePending(int id) override {
            // Removing an id that is not pending changes nothing, though the line is written all
            // the same.
            std::erase(ids_, id);
            parts_->Note("notifier remove " + std::to_string(id));
        }
        int GetPendingCount() const override { return static_cast<int>(ids_.size()); }
        // Follows the pending ids: none gives 0, three give 108.
        int GetListHeight() const override { return 36 * static_cast<int>(ids_.size()); }
        void ShowAt(const RECT& rc) override { parts_->Note("notifier show " + RecordingPanel::Rect(rc)); }
        void HideWnd() override { parts_->Note("notifier hide"); }

    private:
        RecordingParts* parts_;
        std::vector<int> ids_;
    };
    class Menu : public TDlgMenu {
    public:
        Menu(RecordingParts* parts, std::string name) : parts_(parts), name_(std::move(name)) {}
        bool HasWindow() const override { return true; }
        int GetItemCount() const override { return 5; }
        int Width() const override { return 120; }
        // friendId is inherited from TDlgMenu and read at this moment, so it has to be set before
        // the menu is shown to appear in the line.
        void ShowAt(const RECT& rc) override {
            parts_->Note("menu " + name_ + " show " + RecordingPanel::Rect(rc) + " friend " + std::to_string(friendId));
        }
        void HideWnd() override { parts_->Note("menu " + name_ + " hide"); }

    private:
        RecordingParts* parts_;
        std::string name_;
    };
    class UserInfo : public TDlgUserInfo {
    public:
        explicit UserInfo(RecordingParts* parts) : parts_(parts) {}
        bool HasWindow() const override { return true; }
        void Open(int id, const std::string& title) override {
            parts_->Note("details open " + std::to_string(id) + " " + title);
        }
        void Show(int how) override { parts_->Note("details show " + std::to_string(how)); }
        void SetFace(const char* path) override { parts_->Note(std::string("details face ") + path); }
        void OnFaceUpdated(bool ok) override { parts_->Note(ok ? "details face updated" : "details face failed"); }

    private:
        RecordingParts* parts_;
    };
    class EditName : public TDlgEditName {
    public:
        explicit EditName(PartsLog* log) : log_(log) {}
        // Returns at once without showing a box. The name is written through the pointer in both
        // outcomes, so it must not be null.
        bool RunModal(int, std::string* name) override {
            *name = log_->renameTo;
            return log_->renameOk;
        }

    private:
        PartsLog* log_;
    };

    class DropDown : public TDlgFrdPnl {
    public:
        explicit DropDown(RecordingParts* parts) : parts_(parts) {}
        bool HasWindow() const override { return true; }
        void ShowResults(const RECT&, int count) override { parts_->Note("dropdown show " + std::to_string(count)); }
        void Clear() override { parts_->Note("dropdown clear"); }
        // The quotes keep an empty match or outer spaces visible: id 42 with no text reads:
        // dropdown row 42 "".
        void AddRow(int id, const std::string& matched) override {
            parts_->Note("dropdown row " + std::to_string(id) + " \"" + matched + "\"");
        }

    private:
        RecordingParts* parts_;
    };

    // A maker set in the log wins over the fake, and its result is returned as it is. The fakes
    // made here and below point back at this object, so it must outlive them.
    std::unique_ptr<TDlgNtf> MakeNotifier() override {
        if (log_->makeNotifier) return log_->makeNotifier();
        return std::make_unique<Notifier>(this);
    }
    std::unique_ptr<TDlgFrdPnl> MakeDropDown() override {
        if (log_->makeDropDown) return log_->makeDropDown();
        return std::make_unique<DropDown>(this);
    }
    // The "made" line is written for real menus too, before the maker runs; the makers of the
    // other windows write none.
    std::unique_ptr<TDlgMenu> MakeMenu(const std::string& name) override {
        Note("menu " + name + " made");
        if (log_->makeMenu) return log_->makeMenu(name);
        return std::make_unique<Menu>(this, name);
    }
    std::unique_ptr<TDlgUserInfo> MakeUserInfo() override {
        if (log_->makeUserInfo) return log_->makeUserInfo();
        return std::make_unique<UserInfo>(this);
    }
    // The box reads renameOk and renameTo from the log when it runs, so a test may set them after
    // it was made.
    std::unique_ptr<TDlgEditName> MakeEditName() override { return std::make_unique<EditName>(log_); }
    class FriendRequest : public TDlgFrdRequest {
    public:
        explicit FriendRequest(RecordingParts* parts) : parts_(parts) {}
        // Written through parts_ at destruction, so the parts must still be alive then. It lets a
        // test see when the owner lets go of the dialog.
        ~FriendRequest() override { parts_->Note("request dialog gone " + std::to_string(requester)); }
        void Open(int id, const std::string& text, int number) override {
            TDlgFrdRequest::Open(id, text, number);
            parts_->Note("request dialog " + std::to_string(id) + " " + text + " " + std::to_string(number));
        }

    private:
        RecordingParts* parts_;
    };
    // Three choices in order: the test's maker, then the real dialog if realRequests is set, then
    // the recording fake.
    std::unique_ptr<TDlgFrdRequest> MakeFriendRequest() override {
        if (log_->makeRequest) return log_->makeRequest();
        if (log_->realRequests) return TPalbookParts::MakeFriendRequest();
        return std::make_unique<FriendRequest>(this);
    }
    // The order is fixed: the line, then the hook, then the real checks. With neither switched on
    // the call is only recorded.
    void RequestAddFriend(int id, CWnd* owner) override {
        Note("add friend " + std::to_string(id) + (owner ? " owned" : " unowned"));
        if (log_->duringAddFriend) log_->duringAddFriend();
        if (log_->realAddFriend) TPalbookParts::RequestAddFriend(id, owner);
    }
    // Without a hook this returns at once, as if the dialog had closed with nothing done.
    void RunAddFriendDialog(int id) override {
        Note("add dialog " + std::to_string(id));
        if (log_->runAddFriendDialog) log_->runAddFriendDialog(id);
    }
    // Answers immediately from the log, so no test waits on a modal box. A null pressed is allowed
    // and skipped.
    int ShowMessageBox(const char* text, int, CWnd*, int* pressed) override {
        Note(std::string("box ") + text);
        if (pressed) *pressed = log_->boxPressed;
        return log_->boxResult;
    }
    // Recorded first, then passed to the base class, so its own handling of the address still
    // runs.
    void OpenAddress(const std::string& address) override {
        Note("open " + address);
        TPalbookParts::OpenAddress(address);
    }

    // Children and windows share this one list, so the order of lines is the order of calls across
    // all of them.
    void Note(std::string line) { log_->lines.push_back(std::move(line)); }

private:
    PartsLog* log_;
    std::map<std::string, std::unique_ptr<_HPLUGIN>> children_;
    // Finds a child's name from its handle, which is all the later calls receive.
    std::map<const _HPLUGIN*, std::string> names_;
};

// The plug-in object with what it hands to the host and posts to its window recorded.
class RecordingPlugin : public TPalbookPlugin {
public:
    // `panel` null: the recording panel.
    RecordingPlugin(_HPLUGIN* h, std::vector<std::string>* calls, bool withWindow, PartsLog* parts = nullptr,
                    std::unique_ptr<TFriendPanel> panel = nullptr)
        : TPalbookPlugin(h, panel ? std::move(panel) : std::make_unique<RecordingPanel>(calls), withWindow,
                         parts ? std::make_unique<RecordingParts>(parts) : nullptr) {}

    std::vector<Sent> toHost;
    std::vector<Sent> toWindow;
    RECT rectDuringCall{};

protected:
    // The base class is not called, so the message goes no further than this list.
    void ToHost(UINT message, WPARAM wParam, LPARAM lParam) override {
        toHost.push_back({message, wParam, lParam});
        // The host reads the rectangle during the call.
        if (message == TMSG_FRD_GETPANELRECT) rectDuringCall = *reinterpret_cast<const RECT*>(wParam);
    }
    // Without a window the message is dropped unrecorded, so toWindow stays empty for a plug-in
    // built with none.
    void ToWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (HasWindow()) toWindow.push_back({message, wParam, lParam});
    }
};

}  // namespace palbook
