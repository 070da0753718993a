/*
 * Lets the friend list drive the user card window through the THoverCard interface. Each call of
 * the factory makes a new adapter, which owns one card from Create to Destroy; outside that span
 * its calls do nothing or report false or null.
 */
#include "palbook/listwnd/user_card_adapter.h"

#include "palbook/dialogs/user_card.h"

namespace palbook::listwnd {

namespace {

class TUserCardAdapter : public THoverCard {
public:
    bool Create(CWnd* parent) override {
        card_ = TDlgUserCard::Make(parent, nullptr);
        return card_ != nullptr;
    }
    void Destroy() override {
        // The window goes before the object that wraps it; the handle is checked because the
        // window may already be gone.
        if (card_ && card_->GetSafeHwnd()) card_->DestroyWindow();
        card_.reset();
    }
    void Fill(int friendId) override {
        if (card_) card_->Fill(friendId);
    }
    void ShowAt(int x, int y) override {
        if (!card_ || !card_->GetSafeHwnd()) return;
        // SWP_NOSIZE makes the two zeros ignored, and neither call takes the activation from the
        // current window.
        card_->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        card_->ShowWindow(SW_SHOWNOACTIVATE);
    }
    void Hide() override {
        if (card_ && card_->GetSafeHwnd()) card_->ShowWindow(SW_HIDE);
    }
    bool IsVisible() const override { return card_ && card_->GetSafeHwnd() && card_->IsWindowVisible(); }
    bool IsHovered() const override { return card_ && card_->IsHovered(); }
    corekit::TObject* Notifier() override { return card_.get(); }

private:
    std::unique_ptr<TDlgUserCard> card_;
};

}  // namespace

HoverCardFactory UserCardFactory() {
    return [] { return std::unique_ptr<THoverCard>(std::make_unique<TUserCardAdapter>()); };
}

}  // namespace palbook::listwnd
