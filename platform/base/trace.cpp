/*
 * Turns trace calls into whole lines and hands them to stderr or to a sink set by a test. The
 * enabled channels are one atomic mask, filled from LMR_TRACE on first use or set directly through
 * SetChannels. Print formats the complete line before WriteLine takes the output lock, so threads
 * hold each other up only while a line is being written.
 */
#include "platform/base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/report.h"
#include "platform/base/text_case.h"
#include "platform/base/thread.h"
#include "platform/base/trace_internal.h"

namespace platform::trace {

namespace {

// Indexed by the value of Channel, so the order must follow the enum. The assertion below catches
// a missing name but not two that are swapped.
constexpr const char* kNames[] = {"msg", "paint", "gdi", "net", "unsupported", "diag"};
static_assert(std::size(kNames) == static_cast<size_t>(Channel::count));

// The lock guards both the sink and the writing of a line.
struct Output {
    std::mutex lock;
    testing::Sink sink;
};

// Never destroyed: threads may still trace while the process exits.
Output& TheOutput() {
    static Output* output = new Output;
    return *output;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

const char* ChannelName(Channel c) {
    const auto i = static_cast<size_t>(c);
    return i < std::size(kNames) ? kNames[i] : "?";
}

ChannelMask ParseChannels(std::string_view list, std::vector<std::string>* unknown) {
    ChannelMask mask = 0;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string name(Trimmed(list.substr(0, comma)));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // Lists such as ",, ," give only empty names, which are skipped and not reported as
        // unknown.
        if (name.empty()) continue;
        if (EqualsNoCase(name, "all")) {
            mask |= kAllChannels;
            continue;
        }
        bool known = false;
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (EqualsNoCase(name, kNames[i])) {
                mask |= Bit(static_cast<Channel>(i));
                known = true;
            }
        }
        if (!known && unknown) unknown->push_back(name);
    }
    return mask;
}

std::atomic<ChannelMask> g_enabledChannels{kUnread};

ChannelMask ReadChannelsFromEnvironment() {
    std::vector<std::string> unknown;
    const char* value = std::getenv("LMR_TRACE");
    const ChannelMask parsed = value ? ParseChannels(value, &unknown) : 0;
    // If another thread or SetChannels stored a mask first, the failed exchange puts that mask in
    // here, and it is returned in place of the parsed one.
    ChannelMask expected = kUnread;
    // Only the first reader speaks; a test's choice made meanwhile stands.
    if (!g_enabledChannels.compare_exchange_strong(expected, parsed, std::memory_order_relaxed)) return expected;
    for (const std::string& name : unknown)
        Report(ReportLevel::Warning, "LMR_TRACE: unknown channel \"%s\" (known: msg, paint, gdi, net, unsupported, all)",
               name.c_str());
    return parsed;
}

namespace detail {

void WriteLine(std::string_view line) {
    Output& out = TheOutput();
    std::lock_guard<std::mutex> g(out.lock);
    if (out.sink) {
        // Called with the lock held. A sink that traced would try to take the same non-recursive
        // mutex again.
        out.sink(line);
        return;
    }
    std::string text(line);
    // The newline joins the text first so that a single fwrite carries the whole line.
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Formats twice: once to measure, once to write. The first pass uses up its argument list, hence
// the copy. Output that is empty or fails to format leaves `out` unchanged.
void AppendV(std::string& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return;
    const size_t start = out.size();
    // One extra byte holds the terminating zero that vsnprintf writes. Appending "n=1 x" to the 8
    // characters "[msg 4] " grows the string to 14, and the last resize trims it to 13.
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, format, args);
    out.resize(start + static_cast<size_t>(n));
}

}  // namespace detail

void Print(Channel c, const char* format, ...) {
    // Roomy enough for the longest channel name: "[unsupported " and "] " around even a 20-digit
    // id take 35 characters.
    char prefix[48];
    std::snprintf(prefix, sizeof(prefix), "[%s %lu] ", ChannelName(c), static_cast<unsigned long>(GetCurrentThreadId()));
    std::string line(prefix);
    va_list args;
    va_start(args, format);
    detail::AppendV(line, format, args);
    va_end(args);
    detail::WriteLine(line);
}

namespace testing {

ChannelMask SetChannels(ChannelMask mask) { return g_enabledChannels.exchange(mask, std::memory_order_relaxed); }

Sink SetSink(Sink sink) {
    Output& out = TheOutput();
    // Lines are delivered under this lock, so once the swap is done no thread is still inside the
    // old sink, and whatever it refers to may be destroyed.
    std::lock_guard<std::mutex> g(out.lock);
    std::swap(out.sink, sink);
    return sink;
}

}  // namespace testing

}  // namespace platform::trace
