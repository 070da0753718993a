/*
 * Keeps a rectangle and nothing more: creation and moves store it, and creation and posting answer
 * false, so a caller sees neither a window nor a list.
 */
#include "palbook/friend_panel.h"

namespace palbook {

bool TFriendPanel::CreatePanel(const RECT& rect, CWnd*, int) {
    rect_ = rect;
    return false;
}

void TFriendPanel::SetBackground(const char*) {}

// Stores edges, not sizes: 10, 20, 100, 50 becomes 10, 20, 110, 70.
void TFriendPanel::SetPanelPos(int x, int y, int width, int height) {
    rect_ = RECT{x, y, x + width, y + height};
}

void TFriendPanel::ShowPanel() {}
void TFriendPanel::HidePanel() {}
const RECT* TFriendPanel::GetPanelRect() { return &rect_; }
void TFriendPanel::DestroyPanel() {}
void TFriendPanel::RepaintPanel() {}
void TFriendPanel::SetFriendIcon(int, const char*) {}
void TFriendPanel::UpdateGroups() {}
void TFriendPanel::GetFriendStatus(int) {}
void TFriendPanel::OnFriendNameChange(const char*) {}
bool TFriendPanel::PostToList(UINT, WPARAM, LPARAM) { return false; }

}  // namespace palbook
