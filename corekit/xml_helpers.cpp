#include "corekit/xml_helpers.h"

#include <cstdio>
#include <cstring>

using corekit::CMarkup;

namespace {

constexpr int kNumberBufferSize = 1024;

// Runs op inside the current element and steps back out. With no main position there is
// nothing to step into: op works on the first element of the level (FindChildElem takes
// it), and afterwards the main position goes back to none instead of stepping out, which
// would leave the caller's level and make the next call search one level too deep.
template <typename Op>
int InCurrentElement(CMarkup& doc, Op op) {
    const bool steppedIn = doc.IntoElem();
    const int result = op();
    if (steppedIn) doc.OutOfElem();
    else doc.ResetMainPos();
    return result;
}

}  // namespace

int WINAPI InitMk(CMarkup* doc) {
    if (!doc) return 0;
    char text[1024];
    std::snprintf(text, sizeof(text), "%s\r\n%s\r\n%s", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<lmr>",
                  "</lmr>");
    return doc->SetDoc(text) ? 1 : 0;
}

int WINAPI MkGet(CMarkup* doc, const char* name, char* buffer, int size) {
    if (!doc || !name || !*name || !buffer || size <= 0) return 0;
    return InCurrentElement(*doc, [&] {
        if (!doc->FindChildElem(name)) return 0;
        const CString text = doc->GetChildData();
        if (text.GetLength() >= size) return 0;
        std::memcpy(buffer, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
        return 1;
    });
}

int WINAPI MkGetInt(CMarkup* doc, const char* name, int* value) {
    char text[kNumberBufferSize];
    if (!MkGet(doc, name, text, sizeof(text))) return 0;
    int number = 0;  // a text that is not a number reads as 0
    std::sscanf(text, "%d", &number);
    if (value) *value = number;
    return 1;
}

int WINAPI MkSet(CMarkup* doc, const char* name, const char* value) {
    if (!doc || !name || !*name) return 0;
    if (!value) value = "";
    return InCurrentElement(*doc, [&] {
        if (doc->FindChildElem(name)) return doc->SetChildData(value) ? 1 : 0;
        return doc->AddChildElem(name, value) ? 1 : 0;
    });
}

int WINAPI MkSetInt(CMarkup* doc, const char* name, int value) {
    char text[kNumberBufferSize];
    std::snprintf(text, sizeof(text), "%d", value);
    return MkSet(doc, name, text);
}

int WINAPI MkGetF(const char* path, const char* element, const char* name, char* buffer, int size) {
    if (!path || !element || !*element) return 0;
    CMarkup doc;
    if (!doc.Load(path) || !doc.FindChildElem(element)) return 0;
    return MkGet(&doc, name, buffer, size);
}

int WINAPI MkGetIntF(const char* path, const char* element, const char* name, int* value) {
    char text[kNumberBufferSize];
    if (!MkGetF(path, element, name, text, sizeof(text))) return 0;
    int number = -1;  // a text that is not a number reads as -1
    std::sscanf(text, "%d", &number);
    if (value) *value = number;
    return 1;
}
