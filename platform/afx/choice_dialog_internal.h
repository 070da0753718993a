// A small self-drawn modal dialog shared by the message box and the font and colour dialogs
// when no test script answers them: a caption, a message, an optional list of rows and a row
// of buttons. Mouse only (Esc cancels, Enter presses the default button).
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace platform::afx::detail {

struct ChoiceButton {
    std::string label;  // code page 936
    int id = 0;
};

struct ChoiceRow {
    std::string text;  // code page 936
    COLORREF swatch = 0xFFFFFFFF;  // a colour square before the text, unless 0xFFFFFFFF
    bool activates = false;        // a click ends the dialog at once (a folder to open)
};

struct ChoiceSpec {
    std::string caption;
    std::string message;
    std::vector<ChoiceRow> rows;
    int selected = -1;
    std::vector<ChoiceButton> buttons;
    int defaultId = 0;  // Enter
    int cancelId = 0;   // Esc and the window's close request
};

struct ChoiceResult {
    int id = 0;        // the button pressed; 0 when an activating row ended it
    int row = -1;      // the selected (or activated) row
};

// Runs the dialog modally over `owner` (disabled meanwhile).
ChoiceResult RunChoiceDialog(HWND owner, const ChoiceSpec& spec);

// The look the platform's own dialogs share, drawn into their client area (the windows have no
// frame of the system's): the face colour with a border, and a caption band `height` pixels
// high at the top with the caption in it.
void PaintDialogFrame(HDC dc, const RECT& client, int height, const std::string& caption);

}  // namespace platform::afx::detail
