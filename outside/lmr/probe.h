// The main program's test probe: lets a test that drives the running program on a display, as a
// user does, read back what its windows show. Off unless LMR_PROBE names a Unix socket that the
// test listens on; the program connects to it at start and answers one request per line:
//
//   windows        every visible top-level window, the topmost first:
//                  window <hwnd> <left> <top> <right> <bottom> <title>
//   tree HWND      the window and its visible descendants, parents first:
//                  wnd <hwnd> <parent> <class> <id> <style> <left> <top> <right> <bottom> <text>
//                  (a list view's text is its rows, one line each, columns separated by tabs)
//                  then, for each skinned window among them, its shown windowless controls:
//                  ctrl <window hwnd> <id> <left> <top> <right> <bottom> <text> <tips>
//   focus          the focus window: focus <hwnd> <class> <text> ("focus 0" when none)
//   text HWND      text <text>
//   painted HWND   painted 1 once the window and its visible descendants have nothing left to
//                  paint (what they show has gone to the display), else painted 0
//   missed         the skin pictures a window asked for that the skin does not have, each once
//                  (veneer::MissedSkinPictures, names relative to skins/): missed <name>
//   history refuse|accept
//                  the one request that changes the client: its chat history refuses every
//                  write from now on, as on a full disk, or writes again: history <refuse|accept>
//
// Each answer's lines end with a line "end"; a bad request gets "error <why>" before it. Fields
// are separated by tabs; numbers are decimal (style in hex); places are screen pixels; texts
// are UTF-8 with backslash, tab, CR and LF written as \\, \t, \r and \n. A password edit's text
// is never given out. Everything is read on the UI thread, between the messages it handles.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/wintypes.h"

namespace lmr {

// The screen rectangle of a shown windowless control of the skinned window `window` whose
// caption is `text` (code page 936); empty when there is none. The probe reads the controls
// this way, and the unattended run finds the buttons it clicks by it.
RECT ShownControlRect(HWND window, const char* text);
// The screen rectangles of every shown windowless control of `window`, in the order of their
// control ids (the order they were made).
std::vector<RECT> ShownControlRects(HWND window);

class Probe {
public:
    // Connects when LMR_PROBE is set (and forgets the variable, which the programs the client
    // starts must not inherit); null when it is not set or nobody listens there. Call on the UI
    // thread, which then answers the requests.
    static std::unique_ptr<Probe> StartFromEnvironment();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    struct State;

private:
    explicit Probe(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace lmr
