// An observer that keeps every notification it hears, in order, for tests to inspect.
#pragma once

#include <vector>

#include "corekit/tobject.h"

namespace corekit::testing {

class NotificationRecorder : public corekit::TObject {
public:
    struct Note {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) override {
        notes.push_back({message, wParam, lParam});
        return 1;
    }
    int Count(UINT message) const {
        int n = 0;
        for (const Note& note : notes) n += note.message == message;
        return n;
    }
    int CountValue(UINT message, WPARAM value) const {
        int n = 0;
        for (const Note& note : notes) n += note.message == message && note.wParam == value;
        return n;
    }
    // The first note of that message, null while there is none.
    const Note* First(UINT message) const {
        for (const Note& note : notes)
            if (note.message == message) return &note;
        return nullptr;
    }
    // wParam of the last note of that message, 0 while there is none.
    WPARAM Last(UINT message) const {
        WPARAM v = 0;
        for (const Note& note : notes)
            if (note.message == message) v = note.wParam;
        return v;
    }

    std::vector<Note> notes;
};

}  // namespace corekit::testing
