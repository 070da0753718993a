// The user card the friend list shows over a friend's avatar, as the list drives it. The list
// makes it through a factory, so the card window can come from the dialogs' library.
#pragma once

#include <functional>
#include <memory>

#include "corekit/tobject.h"

class CWnd;

namespace palbook::listwnd {

class THoverCard {
public:
    virtual ~THoverCard() = default;
    // Made hidden as a child of `parent`; false without a window.
    virtual bool Create(CWnd* parent) = 0;
    virtual void Destroy() = 0;
    // Filled with the friend's company data at once.
    virtual void Fill(int friendId) = 0;
    // Moved to (x, y) in screen coordinates, its size kept, and shown.
    virtual void ShowAt(int x, int y) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    // True while the pointer is over the card.
    virtual bool IsHovered() const = 0;
    // The card's notifications (TMSG_FRIEND_PROFILE) come from this object; may be null.
    virtual corekit::TObject* Notifier() = 0;
};

using HoverCardFactory = std::function<std::unique_ptr<THoverCard>()>;

// The factory new lists use; none until a card is installed (the list then shows no card).
void SetHoverCardFactory(HoverCardFactory factory);
std::unique_ptr<THoverCard> MakeHoverCard();

}  // namespace palbook::listwnd
