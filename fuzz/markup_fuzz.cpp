// CMarkup over outside bytes (settings files, service replies): parse, walk every element with
// its attributes and data, write it out and parse that again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corekit/markup.h"

namespace {

void Walk(corekit::CMarkup& doc, int depth) {
    while (doc.FindElem()) {
        (void)doc.GetTagName();
        (void)doc.GetData();
        for (const char* name : {"cfgname", "cfgvalue", "id", "name"}) (void)doc.GetAttrib(name);
        (void)doc.GetSubDoc();
        if (depth < 64 && doc.IntoElem()) {
            Walk(doc, depth + 1);
            doc.OutOfElem();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // SetDoc reads to the first NUL
    corekit::CMarkup doc;
    if (!doc.SetDoc(text.c_str())) return 0;
    Walk(doc, 0);
    const CString written = doc.GetDoc();
    corekit::CMarkup again;
    if (!again.SetDoc(written.GetString())) __builtin_trap();  // what it wrote it must read
    doc.ResetPos();
    if (doc.FindElem()) doc.AddChildElem("fuzz", "x");
    return 0;
}
