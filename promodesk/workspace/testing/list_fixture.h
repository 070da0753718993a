// Test fixture of the workspace's controls: the headless display on a virtual clock, corekit
// running on the test's thread, the generated skin tree and a shown demo page.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/testing/demo_page.h"

namespace promodesk::testing {

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        page = std::make_unique<TDemoPage>();
        ASSERT_TRUE(page->Make());
        page->ShowWindow(SW_SHOW);
        Settle();
    }
    void TearDown() override {
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
        Settle();
        page.reset();
    }

    // Dispatches until nothing is left queued (timers fire only when the clock moves).
    static void Settle() {
        for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        Settle();
    }

    TListCtrl& List() { return page->list; }
    TDlgClipChildPnl& Viewport() { return *page->list.Viewport(); }
    TDlgListItem& Items() { return page->list.Viewport()->Items(); }
    HWND ItemsHwnd() { return Items().GetSafeHwnd(); }
    // The row container's top inside the viewport (minus the scroll position).
    int ContentTop() {
        CRect rc;
        Items().GetWindowRect(&rc);
        Viewport().ScreenToClient(&rc);
        return rc.top;
    }
    // A point of a row in the container's client coordinates: `dx` into column `col`'s cell.
    CPoint InCell(int item, int col, int dx = 5) {
        const CRect cell = List().GetItem(item)->Cell(col)->Rect();
        return CPoint(cell.left + dx, cell.top + 20);
    }
    corekit::testing::NotificationRecorder& Recorder() { return page->recorder; }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    ScopedListSkins skins;
    std::unique_ptr<TDemoPage> page;
};

}  // namespace promodesk::testing
