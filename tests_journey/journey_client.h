// Journeys: tests that run the real programs on the virtual X display and act only as a user
// does. A JourneyClient is one real LMR in a program folder of its own (the build's programs and
// plug-ins linked in, syscfg.xml naming the local services, dockyard's bars), started with its
// test probe (outside/lmr/probe.h) on, through which the test reads back what its windows show.
// Pointer and keys go to the display through platform::testing::XInput. Several clients may run
// side by side, each in its own folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/services/server.h"
#include "platform/testing/x_input.h"

namespace journey {

using platform::testing::ScreenRect;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;  // the journeys' virtual displays

// A visible top-level window.
struct TopWindow {
    uintptr_t hwnd = 0;
    ScreenRect rect;
    std::string title;  // UTF-8
};

// A visible window of a tree, and a shown windowless control of a skinned window in it.
struct Node {
    uintptr_t hwnd = 0, parent = 0;
    std::string cls;
    int id = 0;
    unsigned long style = 0;
    ScreenRect rect;
    std::string text;  // UTF-8; empty for a password edit
};
struct Ctrl {
    uintptr_t window = 0;
    int id = 0;
    ScreenRect rect;
    std::string text, tips;
};
struct Tree {
    std::vector<Node> windows;  // the root first, parents before their children
    std::vector<Ctrl> ctrls;
    // The visible edit windows that take typing (not read-only, not disabled), top to bottom
    // and left to right.
    std::vector<Node> Edits() const;
    const Ctrl* CtrlWithText(const std::string& text) const;
    const Ctrl* CtrlWithTips(const std::string& tips) const;
};

struct Focus {
    uintptr_t hwnd = 0;
    std::string cls, text;
};

// JOURNEY_TRACE in the environment prints every probe request and its answer to stderr.
//
// Waits on the exact condition (platform::testing::WaitUntil) up to the journeys' bound.
bool Until(const std::function<bool()>& done, int timeoutMs = 20000);

class JourneyClient {
public:
    // Makes the program folder and starts LMR there; `quickStart` are the built-in call codes
    // (30000 search, 30001 trade, 30002 micro-blog, 30010, 30011 ...) of dockyard's quick-start
    // bar, in order, each with the tips "quickstart <code>" by which a test finds it.
    // `display` names the X display it runs on (":5"); empty: the one DISPLAY names.
    JourneyClient(services::Server& server, std::vector<int> quickStart, const std::string& display = {});
    // An installation of its own, started as an installation starts: the build's program folder
    // copied (programs and libraries as hard links where the file system allows, as the
    // upgrader's replacement writes a new file and leaves the build's alone; data files copied;
    // folders linked), with syscfg.xml naming
    // the services (the upgrade service too) and dockyard's bars as above. Nothing is started:
    // Launch starts what starts the client, and AwaitClient waits for the client it started.
    // Every program of the folder still running at the end is ended.
    static std::unique_ptr<JourneyClient> Installed(services::Server& server, std::vector<int> quickStart,
                                                    const std::string& display = {});
    // Starts `program` with `args` on the client's display, with the probe's address in its
    // environment, so that a client it starts (directly, or through kickoff or freshen) answers
    // this probe; its pid, or -1.
    int Launch(const std::string& program, const std::vector<std::string>& args);
    // The next client to start answers the probe (the one before is forgotten); true once it
    // does.
    bool AwaitClient(int timeoutMs = 60000);

    // Ends LMR (it is not asked: a journey's end is not a user's). The journey fails, naming
    // each, when a window of the client asked for a picture the skin does not have.
    ~JourneyClient();
    JourneyClient(const JourneyClient&) = delete;
    JourneyClient& operator=(const JourneyClient&) = delete;

    // The watchdog LMRMgr (with its screenshot tool) started beside the client, as the program
    // start starts it: on the client's display, from the program folder its executable runs
    // from. It lives until the client ends. True once its screenshot tool listens.
    bool StartWatchdog();

    // LMR started again in the same program folder once the one before has ended (it is not
    // ended here), as its user starts it again: what it keeps there, its users' data, is still
    // there. True once its probe answers.
    bool StartAgain();
    // Ends LMR at once, as another program ending it does (freshen's upgrade, a crash): it is not
    // asked and closes nothing. True once it has ended.
    bool End();

    // LMR runs and its probe answers.
    bool Running() const;
    const std::string& Folder() const;

    std::vector<TopWindow> Windows();
    // The first visible top-level window with this title (UTF-8), once there is one.
    std::optional<TopWindow> WaitWindow(const std::string& title, int timeoutMs = 20000);
    Tree TreeOf(uintptr_t hwnd);
    Focus FocusNow();
    std::string Text(uintptr_t hwnd);
    // The window and its visible descendants have painted all they have to (what they show has
    // gone to the display).
    bool Painted(uintptr_t hwnd);
    // The skin pictures the client's windows asked for and the skin lacks (names under skins/).
    std::vector<std::string> MissedPictures();
    // The client's chat history refuses every write from now on, as on a full disk (true; as a
    // store that may not be written with asNotWritable), or writes again (false); true once the
    // client says so.
    bool RefuseHistoryWrites(bool refuse, bool asNotWritable = false);

    // The sign-in window, once the display shows it.
    std::optional<TopWindow> SignInWindow(platform::testing::XInput& x);
    // A user's sign-in: the account and password typed into the sign-in window's boxes (right of
    // their labels), then Return; true once the main window "Lumora" shows.
    bool SignIn(platform::testing::XInput& x, const std::string& account, const std::string& password);

    // A click into a box, what it holds selected (Ctrl+A) and deleted (BackSpace), then `utf8`
    // typed; true once the focus is in an edit window at that point, the box is empty and the
    // typing was sent (what arrived is for the caller to read back).
    bool TypeInto(platform::testing::XInput& x, const ScreenRect& box, const std::string& utf8);
    // The focused edit's text once it is `expected` or can no longer become it (more, or other,
    // than what was typed has arrived); "" with no focus.
    std::string TypedText(const std::string& expected, int timeoutMs = 10000);

private:
    JourneyClient(services::Server& server, std::vector<int> quickStart, const std::string& display, bool installed);
    // Starts LMR in the folder with its probe.
    void StartLmr();
    // One request's answer lines ("end" excluded); empty when the probe is gone.
    std::vector<std::string> Ask(const std::string& request);

    struct Process;
    std::unique_ptr<Process> process_;
};

// The client's window dragged by its top band (pressed 60, 10 inside it) by (dx, dy), as a user
// moves it; the window at its new place once the client and the display show it there.
std::optional<TopWindow> MoveBy(JourneyClient& c, platform::testing::XInput& x, const TopWindow& w, int dx, int dy);

// Whether the client's top-level window `hwnd` went within the journeys' bound.
bool Gone(JourneyClient& c, uintptr_t hwnd);

}  // namespace journey
