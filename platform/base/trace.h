// What the platform layer is doing, for whoever runs the suite: channels switched on by the
// environment, e.g. LMR_TRACE=msg,paint ("all" for every channel). Each call writes one line
// "[<channel> <thread id>] <text>" to stderr; lines of different threads never mix.
//
//   PLATFORM_TRACE(msg, "Dispatch %s", platform::DescribeMessage(...).c_str());
//   PLATFORM_UNSUPPORTED_ONCE("SetWindowPos: flags 0x%x ignored", flags);
//
// A channel that is off costs one relaxed load and the arguments are not evaluated.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::trace {

// Spelled as LMR_TRACE spells them, so the macros take the name itself.
enum class Channel : unsigned {
    msg,          // messages sent and dispatched, and those DefWindowProc drops
    paint,        // BeginPaint and the presentation of a window's pixels
    gdi,          // fonts, pictures and GDI objects
    net,          // HTTP transfers
    unsupported,  // flags and values the layer ignores (once per place)
    diag,         // the modules' own progress lines, which they printed to the console on Windows
    count
};

using ChannelMask = uint32_t;
constexpr ChannelMask Bit(Channel c) { return ChannelMask{1} << static_cast<unsigned>(c); }
constexpr ChannelMask kAllChannels = Bit(Channel::count) - 1;

const char* ChannelName(Channel c);
// A LMR_TRACE value: names separated by commas (blanks around them and letter case do not
// matter). Names it does not know are left out, and added to `unknown` when given.
ChannelMask ParseChannels(std::string_view list, std::vector<std::string>* unknown = nullptr);

// The channels that are on, for On() in every library: kUnread until LMR_TRACE has been read
// (or a test chose the channels); ReadChannelsFromEnvironment reads it once.
inline constexpr ChannelMask kUnread = ChannelMask{1} << 31;
extern std::atomic<ChannelMask> g_enabledChannels;
ChannelMask ReadChannelsFromEnvironment();

inline bool On(Channel c) {
    ChannelMask m = g_enabledChannels.load(std::memory_order_relaxed);
    if (m & kUnread) [[unlikely]]
        m = ReadChannelsFromEnvironment();
    return (m & Bit(c)) != 0;
}

// Writes the line whether or not the channel is on; the macros ask first.
void Print(Channel c, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace testing {
// Replaces the environment's choice; returns the previous mask (pass it back to restore).
ChannelMask SetChannels(ChannelMask mask);
// Takes every diagnostic line (trace and platform::Report) instead of stderr while set; an
// empty function gives stderr back. Returns the previous sink. The sink must not trace.
using Sink = std::function<void(std::string_view line)>;
Sink SetSink(Sink sink);
}  // namespace testing

}  // namespace platform::trace

PLATFORM_PUBLIC_END

#define PLATFORM_TRACE(channel, ...)                                                  \
    do {                                                                              \
        if (::platform::trace::On(::platform::trace::Channel::channel))               \
            ::platform::trace::Print(::platform::trace::Channel::channel, __VA_ARGS__); \
    } while (0)

// For a flag or value the layer accepts but does not act on. Written under the channel
// `unsupported` the first time this place is reached while the channel is on, so the suite's
// own tests stay quiet and a traced run lists each gap once.
#define PLATFORM_UNSUPPORTED_ONCE(...)                                                         \
    do {                                                                                       \
        static std::atomic<bool> platform_unsupported_told_{false};                           \
        if (::platform::trace::On(::platform::trace::Channel::unsupported) &&                  \
            !platform_unsupported_told_.exchange(true, std::memory_order_relaxed))             \
            ::platform::trace::Print(::platform::trace::Channel::unsupported, __VA_ARGS__);    \
    } while (0)
