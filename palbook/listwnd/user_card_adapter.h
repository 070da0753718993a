// The user card window (TDlgUserCard) as the friend list's hover card.
#pragma once

#include "palbook/listwnd/hover_card.h"

namespace palbook::listwnd {

// The factory that gives each new list the user card; the module installs it.
HoverCardFactory UserCardFactory();

}  // namespace palbook::listwnd
