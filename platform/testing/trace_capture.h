// A test fixture part that switches trace channels on for the test's duration and keeps the
// diagnostic lines (trace and platform::Report) instead of writing them to stderr.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/trace.h"

namespace platform::testing {

class ScopedTraceCapture {
public:
    explicit ScopedTraceCapture(trace::ChannelMask channels)
        : previousSink_(trace::testing::SetSink([this](std::string_view line) {
              std::lock_guard<std::mutex> g(lock_);
              lines_.emplace_back(line);
          })),
          previousChannels_(trace::testing::SetChannels(channels)) {}
    ~ScopedTraceCapture() {
        trace::testing::SetChannels(previousChannels_);
        trace::testing::SetSink(std::move(previousSink_));
    }
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }
    // The lines that contain `part`.
    std::vector<std::string> LinesWith(std::string_view part) const {
        std::vector<std::string> out;
        for (std::string& line : Lines())
            if (line.find(part) != std::string::npos) out.push_back(std::move(line));
        return out;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    trace::testing::Sink previousSink_;
    trace::ChannelMask previousChannels_;
};

}  // namespace platform::testing
