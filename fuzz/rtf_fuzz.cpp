// The RTF reader over outside bytes (pasted or received rich text): read, write what was read
// and read that again, which gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/controls/richedit/rtf.h"

namespace {

std::string TextOf(const platform::controls::rtf::Document& doc) {
    std::string text;
    for (const auto& piece : doc.pieces)
        if (piece.kind == platform::controls::rtf::Piece::kText) text += piece.text;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace rtf = platform::controls::rtf;
    const std::string text(reinterpret_cast<const char*>(data), size);
    rtf::Document doc;
    if (!rtf::Read(text, &doc)) return 0;
    const std::string written = rtf::Write(doc);
    rtf::Document again;
    if (!rtf::Read(written, &again)) __builtin_trap();  // what it wrote it must read
    if (TextOf(again) != TextOf(doc)) {
        std::fprintf(stderr, "rtf_fuzz: the text read back differs from the text written\n");
        __builtin_trap();
    }
    (void)rtf::Write(doc, rtf::WriteOptions{false});
    return 0;
}
