// A second user's screen: a virtual X display of its own (Xvfb on a free display number, the
// same settings as the one the journeys run on, and its size unless told), so that two clients can be driven
// side by side without their windows covering each other. Ended with this object.
#pragma once

#include <memory>
#include <string>

namespace journey {

class Desktop;

class SecondDisplay {
public:
    // A screen of another size: a small one (1024x600) for the windows that must fit.
    explicit SecondDisplay(int width = 1280, int height = 1024);
    ~SecondDisplay();
    SecondDisplay(const SecondDisplay&) = delete;
    SecondDisplay& operator=(const SecondDisplay&) = delete;

    // ":<n>"; empty when the server did not start.
    const std::string& Name() const { return name_; }
    // The X server ended by its process id, as when the display goes away under its clients;
    // true once it has ended. Nothing of the test may still be connected to it.
    bool Kill();

private:
    int pid_ = -1;
    std::string name_;
    std::unique_ptr<Desktop> desktop_;  // its X window manager, when the run asked for one
};

}  // namespace journey
