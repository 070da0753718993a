// The unattended run's keyboard and pointer: the client hands it, one line at a time on its
// standard input, what a user would do on the display ("click X Y" at a screen point, "type
// TEXT" in UTF-8, "press CHORD" such as "ctrl+v"), and it sends those as X events to the display
// DISPLAY names, so that what is typed goes through the client's own input path. It keeps the
// keys it borrowed for characters the keyboard lacks until its input ends, since the client
// looks a key up only when it handles the event.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/testing/x_input.h"

int main() {
    platform::testing::XInput input;
    if (!input.Connected()) {
        std::fprintf(stderr, "lmr_shot_input: no display to send to\n");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        bool done = false;
        if (verb == "click") {
            int x = 0, y = 0;
            done = std::sscanf(rest.c_str(), "%d %d", &x, &y) == 2 && input.Click(x, y);
        } else if (verb == "type") {
            done = input.Type(rest);
        } else if (verb == "press") {
            done = input.Press(rest);
        }
        if (!done) std::fprintf(stderr, "lmr_shot_input: could not do \"%s\"\n", line.c_str());
    }
    return 0;
}
