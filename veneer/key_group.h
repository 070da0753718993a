// A page of a skinned window whose controls are one Tab stop, as a list is (a friend list of
// many rows): Tab enters it at the control with the focus, else at the one the keyboard reached
// there last, else at its first, and goes on past it; Up and Down move between its controls in
// reading order (and stay at either end). The skinned window's keyboard (tdialog_keys.cpp)
// reads it.
#pragma once

#include <functional>

namespace veneer {

class TDialog;
class TCtrl;

// Makes `page` a key group until its window goes. `onEnter`, when given, is what Enter does on
// the control the keyboard reached there (a list's row opens as a double click opens it);
// without it Enter presses the control, as on any other.
void SetKeyGroup(TDialog* page, std::function<void(TCtrl*)> onEnter = nullptr);

}  // namespace veneer
