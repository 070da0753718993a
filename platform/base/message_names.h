// Window messages by name, for the msg trace and for test failures: "WM_PAINT", "WM_USER+5",
// "WM_APP+1", "0xC123". The base names the messages it defines (msgqueue.h); a library that
// defines more (the framework, the controls) adds their names with a MessageNameTable.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

struct MessageNameEntry {
    UINT msg;
    const char* name;
};
// An entry spelled once: PLATFORM_MESSAGE_NAME(WM_PAINT) is {WM_PAINT, "WM_PAINT"}.
#define PLATFORM_MESSAGE_NAME(m) ::platform::MessageNameEntry{(m), #m}

std::string MessageName(UINT msg);
// A message as the msg trace writes it: "hwnd=0x10004 WM_SIZE wParam=0x0 lParam=0x1e0028".
std::string DescribeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Adds names while it lives: a static object of the library that defines the messages. Only
// names below WM_USER count; from there on numbers mean something else for each window class
// and read as WM_USER+n / WM_APP+n.
class MessageNameTable {
public:
    explicit MessageNameTable(std::span<const MessageNameEntry> entries);
    ~MessageNameTable();
    MessageNameTable(const MessageNameTable&) = delete;
    MessageNameTable& operator=(const MessageNameTable&) = delete;

private:
    std::span<const MessageNameEntry> entries_;
};

namespace testing {
// Every name known now, the base's first.
std::vector<MessageNameEntry> KnownMessageNames();
}  // namespace testing

}  // namespace platform

PLATFORM_PUBLIC_END
