// A page of a skinned window whose controls are one Tab stop, as a list is (a friend list of
// many rows): Tab enters it at the control with the focus, else at the one the keyboard reached
// there last, else at its first, and goes on past it; Up and Down move between its controls in
// reading order (and stay at either end). The skinned window's keyboard (tdialog_keys.cpp)
// reads it. A group scrolled inside its window stands in the Tab order where it shows.
#pragma once

#include <algorithm>
#include <functional>

namespace veneer {

class TDialog;
class TCtrl;

// Makes `page` a key group until its window goes. `onEnter`, when given, is what Enter does on
// the control the keyboard reached there (a list's row opens as a double click opens it);
// without it Enter presses the control, as on any other. `onReach`, when given, is told each
// time the keyboard (Tab or an arrow) reaches a control there, after the focus mark moved: a
// list that scrolls shows the row, and makes the rows beside it that it makes only when shown.
void SetKeyGroup(TDialog* page, std::function<void(TCtrl*)> onEnter = nullptr,
                 std::function<void(TCtrl*)> onReach = nullptr);
// The page is no key group any more; what it gave SetKeyGroup is dropped with it (a page whose
// callbacks reach into itself ends its group as its window goes).
void EndKeyGroup(TDialog* page);

// How far a list scrolls (content up, positive) so that the part from partTop to partBottom,
// in its view's coordinates, shows in the view from viewTop to viewBottom: 0 when it shows
// already; a part taller than the view shows its top.
inline int ScrollToReach(int partTop, int partBottom, int viewTop, int viewBottom) {
    if (partTop < viewTop) return partTop - viewTop;
    if (partBottom > viewBottom) return std::min(partBottom - viewBottom, partTop - viewTop);
    return 0;
}

}  // namespace veneer
