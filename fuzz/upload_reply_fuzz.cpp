// The uploader's reading of the upload server's replies over outside bytes: the bytes arrive
// in pieces whose sizes the first byte picks, with a pause or a close taken after some pieces.
// Nothing waiting may pass the limit, and a reply's text is never longer than what came.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "corekit/tcp_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Reads of a long input come in larger pieces: each look at the replies goes over all that
    // waits, and a byte at a time over the limit's 40 KB is slow without finding more.
    const size_t piece = (1 + data[0] % 32) * std::max<size_t>(1, size / 1024);
    const uint8_t pauses = size > 1 ? data[1] : 0;
    corekit::TUploadReplies replies;
    int turn = 0;
    for (size_t offset = 2; offset < size; offset += piece, ++turn) {
        const size_t n = std::min(piece, size - offset);
        const size_t before = replies.Pending();
        if (!replies.Append(reinterpret_cast<const char*>(data + offset), n)) {
            if (before + n <= corekit::TUploadReplies::kMaxPending) __builtin_trap();  // refused within the limit
            replies.Clear();
            continue;
        }
        if (replies.Pending() > corekit::TUploadReplies::kMaxPending) __builtin_trap();
        const bool final = (pauses >> (turn % 8)) & 1;
        corekit::TUploadReplies::Reply reply;
        for (;;) {
            const auto step = replies.Next(final, &reply);
            if (step == corekit::TUploadReplies::Step::kReply &&
                static_cast<size_t>(reply.text.GetLength()) > corekit::TUploadReplies::kMaxPending)
                __builtin_trap();
            if (step == corekit::TUploadReplies::Step::kNone || step == corekit::TUploadReplies::Step::kWait) break;
        }
    }
    return 0;
}
