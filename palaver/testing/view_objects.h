// The pictures a chat's rich edit holds, read as its picture objects give them: for tests and
// the two-client test program alike.
#pragma once

#include <string>
#include <vector>

#include "platform/base/com.h"
#include "platform/controls/richedit/richole.h"
#include "veneer/oleriched.h"

namespace palaver::testing {

struct ViewObject {
    LONG cp = 0;
    SIZE size{};  // pixels
    std::string path;
};

// The embedded objects of a rich edit, in order, with the picture file each shows. Takes the
// reference `raw` came with.
inline std::vector<ViewObject> ObjectsOf(IRichEditOle* raw) {
    std::vector<ViewObject> objects;
    auto ole = platform::com::ComPtr<IRichEditOle>::Adopt(raw);
    if (!ole) return objects;
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
        REOBJECT reo{};
        reo.cbStruct = sizeof reo;
        if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) continue;
        auto object = platform::com::ComPtr<IOleObject>::Adopt(reo.poleobj);
        ViewObject v;
        v.cp = reo.cp;
        v.size = {PixelsFromHimetric(reo.sizel.cx), PixelsFromHimetric(reo.sizel.cy)};
        if (auto picture = object.As<IAnimPictureObject>()) {
            BSTR path = nullptr;
            if (SUCCEEDED(picture->GetFilePath(&path))) v.path = platform::com::AnsiFromBstr(path);
            SysFreeString(path);
        }
        objects.push_back(std::move(v));
    }
    return objects;
}

}  // namespace palaver::testing
