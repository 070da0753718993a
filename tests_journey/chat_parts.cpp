/*
 * Drives the client's dialog, buddy list and chat window as a user would, and reads or clears what
 * was stored. Each step on screen polls with Until, because windows and controls appear some time
 * after the action that causes them, and a step that never completes returns false or an empty
 * optional. OpenChat supplies the window that PartsOf then takes apart into rectangles to click.
 * The two storage helpers go straight to SQLite instead of through the screen.
 */
#include "tests_journey/chat_parts.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "outside/services/server.h"

namespace journey {

// The overlap of both rectangles: a control spanning 10 to 300 in a window spanning 0 to 200 gives
// 10 to 200, so its centre stays inside the window.
ScreenRect Visible(const Ctrl& c, const ScreenRect& window) {
    return {std::max(c.rect.left, window.left), std::max(c.rect.top, window.top), std::min(c.rect.right, window.right),
            std::min(c.rect.bottom, window.bottom)};
}

bool ChooseInDialog(JourneyClient& c, platform::testing::XInput& x, const char* title, const std::string& path) {
    const auto dialog = c.WaitWindow(title);
    if (!dialog) return false;
    Node name;
    // The dialog can be listed before its controls exist, so the tree is read again each pass. The
    // first edit found is taken as the name field.
    Until([&] {
        const auto edits = c.TreeOf(dialog->hwnd).Edits();
        if (!edits.empty()) name = edits.front();
        return name.hwnd != 0;
    });
    // The text is read back before Return, so a path that arrived incomplete is never confirmed.
    if (!name.hwnd || !c.TypeInto(x, name.rect, path) || c.TypedText(path) != path || !x.Press("Return")) return false;
    return Until([&] {
        for (const TopWindow& w : c.Windows())
            if (w.hwnd == dialog->hwnd) return false;
        return true;
    });
}

std::optional<TopWindow> OpenChat(JourneyClient& c, platform::testing::XInput& x, const std::string& who) {
    const auto list = c.WaitWindow("企业通讯");
    if (!list) return std::nullopt;
    std::optional<ScreenRect> row;
    Until([&] {
        // The loop does not stop at a match, so the last row containing `who` wins.
        for (const Ctrl& k : c.TreeOf(list->hwnd).ctrls)
            if (k.text.find(who) != std::string::npos) row = Visible(k, list->rect);
        return row.has_value();
    });
    if (!row || !x.DoubleClick(row->CentreX(), row->CentreY())) return std::nullopt;
    // The chat is recognised by the part before the bracket: "李娜(10002)" gives "李娜". Without a
    // bracket, find returns npos and the whole string is kept.
    const std::string name = who.substr(0, who.find('('));
    std::optional<TopWindow> chat;
    Until([&] {
        for (const TopWindow& w : c.Windows())
            if (w.hwnd != list->hwnd && w.title.find(name) != std::string::npos) chat = w;
        return chat.has_value();
    });
    if (!chat) return chat;
    // Listed is not yet shown: the next click is aimed at the screen, so wait until the display
    // shows the chat whole at its place (a loaded machine maps it later).
    const ScreenRect r = chat->rect;
    if (!Until([&] {
            const ScreenRect top = x.TopLevelAt(r.CentreX(), r.CentreY());
            return top.left == r.left && top.top == r.top && top.right == r.right && top.bottom == r.bottom;
        }))
        return std::nullopt;
    return chat;
}

std::optional<ChatParts> PartsOf(JourneyClient& c, const TopWindow& chat) {
    std::optional<ChatParts> parts;
    Until([&] {
        // The control pointers point into this pass's tree, so the rectangles are copied out
        // before it goes.
        const Tree t = c.TreeOf(chat.hwnd);
        std::vector<Node> edits;
        for (const Node& n : t.windows)
            if (n.cls == "RichEdit20A") edits.push_back(n);
        const Ctrl* send = t.CtrlWithTips("按Ctrl+Enter键发送消息，Enter键换行");
        const Ctrl* picture = t.CtrlWithText("图片");
        const Ctrl* file = t.CtrlWithText("文件");
        const Ctrl* screenshot = t.CtrlWithText("截屏");
        if (edits.size() != 2 || !send || !picture || !file || !screenshot) return false;
        // Tree order does not decide which edit is which: the upper one becomes the view, the
        // lower the input.
        if (edits[0].rect.top > edits[1].rect.top) std::swap(edits[0], edits[1]);
        parts = ChatParts{edits[0], edits[1], send->rect, picture->rect, file->rect, screenshot->rect};
        return true;
    });
    return parts;
}

bool ForgetLeaveMessages(services::Server& server) {
    // Held across the delete, to keep out other holders of this mutex.
    std::lock_guard<std::mutex> g(server.StateMutex());
    return sqlite3_exec(server.State(), "DELETE FROM leave_messages", nullptr, nullptr, nullptr) == SQLITE_OK;
}

int StoredTexts(const std::string& folder, const std::string& part) {
    int found = 0;
    // With an error code the walk does not throw: a missing folder counts 0, and an error midway
    // ends the walk with the count so far.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder + "/users", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() != "history.db") continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM messages WHERE instr(body, ?) > 0", -1, &st, nullptr) ==
                SQLITE_OK) {
                // instr matches literally, so a percent sign in `part` is no wildcard as it would
                // be with LIKE.
                sqlite3_bind_text(st, 1, part.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) found += sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
        }
        // Closed after a failed open too, since SQLite usually hands back a handle even then.
        sqlite3_close(db);
    }
    return found;
}

}  // namespace journey
