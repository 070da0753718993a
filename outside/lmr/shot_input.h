// The unattended run's hands on the display: lmr_shot_input (outside/lmr/shot_input/), started
// when LMR_SHOT_INPUT names it, sends what it is told as X events, so that the run types and
// clicks through the display's input path as a user does. The events arrive in the client's
// own loop, after the call that sent them.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/base/wintypes.h"

namespace lmr {

class ShotInput {
public:
    // Starts the program at `path`; Running() tells whether it did.
    explicit ShotInput(const std::string& path);
    // Ends its input and waits for it (it then gives back the keys it borrowed).
    ~ShotInput();
    ShotInput(const ShotInput&) = delete;
    ShotInput& operator=(const ShotInput&) = delete;

    bool Running() const { return to_ >= 0; }
    // A click at a screen point; text in the suite's code page; a chord such as "ctrl+v".
    bool Click(POINT screen);
    bool Type(const char* gbk);
    bool Press(const char* chord);

private:
    bool Say(const std::string& line);

    int to_ = -1;
    pid_t pid_ = -1;
};

}  // namespace lmr
