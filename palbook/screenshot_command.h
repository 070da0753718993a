// The screenshot commands the buddy list relays from the chat window to the watchdog, which
// listens on a loopback UDP port.
#pragma once

namespace palbook {

constexpr int kScreenshotCommandPort = 37736;
constexpr char kScreenshotShow[] = "ctrl_shift_a";
constexpr char kScreenshotHide[] = "esc";

// The watchdog's port: the syscfg.xml setting scrnshot_port when it is a port number, else
// 37736 (tests set their own, so that parallel runs do not meet).
int ScreenshotCommandPort();

// One datagram of the command with its NUL to 127.0.0.1:port, from a socket made for it.
// Nobody answers; 0 when it was sent, else the socket error.
int SendScreenshotCommand(const char* command, int port);

}  // namespace palbook
