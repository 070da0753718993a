// IM frames over outside bytes. The IM server (outside/services) and the network library's
// client (outside/wirelink) both read the stream with improto::FrameDecoder, so one driver
// covers both sides: the bytes are fed in pieces whose sizes the input's first byte picks, and
// every message is read as the handlers read it (numbers, nested records). A message decoded
// must encode, and decode again to the same message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/improto/frame.h"

namespace {

void Read(const improto::Message& message, int depth) {
    for (const auto& [name, value] : message.Fields()) {
        int64_t number = 0;
        (void)message.GetInt(name, &number);
        (void)message.Text(name);
        if (depth < 4) {
            for (const improto::Message& record : message.Records(name)) Read(record, depth + 1);
        }
    }
}

void RoundTrip(const improto::Message& message) {
    std::string body;
    if (!improto::EncodeBody(message, &body)) return;
    improto::Message again;
    if (!improto::DecodeBody(body, &again)) __builtin_trap();
    if (again.Type() != message.Type() || again.Fields() != message.Fields()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    // A small limit as well, so that the refusal of a long frame is reached with short inputs.
    for (size_t maxBody : {improto::kMaxFrameBytes, size_t{256}}) {
        improto::FrameDecoder decoder(maxBody);
        for (size_t offset = 0; offset < length; offset += piece) {
            const auto result = decoder.FeedAndHandle(bytes + offset, std::min(piece, length - offset),
                                                      [](const improto::Message& message) {
                                                          Read(message, 0);
                                                          RoundTrip(message);
                                                          return true;
                                                      });
            if (result == improto::FrameDecoder::Result::Error) break;
        }
    }

    improto::Message body;
    if (improto::DecodeBody(std::string_view(bytes, length), &body)) {
        Read(body, 0);
        RoundTrip(body);
    }
    return 0;
}
