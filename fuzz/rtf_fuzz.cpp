// The RTF reader over outside bytes (pasted or received rich text): read, write what was read
// and read that again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/controls/richedit/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace rtf = platform::controls::rtf;
    const std::string text(reinterpret_cast<const char*>(data), size);
    rtf::Document doc;
    if (!rtf::Read(text, &doc)) return 0;
    const std::string written = rtf::Write(doc);
    rtf::Document again;
    if (!rtf::Read(written, &again)) __builtin_trap();  // what it wrote it must read
    (void)rtf::Write(doc, rtf::WriteOptions{false});
    return 0;
}
