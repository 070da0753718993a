// How long a compose page's step waits on the services (rights, title check, information id,
// save) before the attempt ends in words, and the save left unanswered that the next attempt
// sends again under its information id. The search and the trade compose pages share it: their
// steps and their words are the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "corekit/tobject.h"
#include "corekit/wait_bound.h"

namespace promodesk {

class TComposeBound : public corekit::TObject {
public:
    static constexpr UINT kMs = corekit::kServiceBoundMs;

    // `passed` runs on the UI thread when a started bound ends with no Stop.
    explicit TComposeBound(std::function<void()> passed) : passed_(std::move(passed)) {}
    ~TComposeBound() override = default;

    // A step that waits on the services begins: its bound starts anew.
    void Start() { wait_.Start(); }
    void Stop() { wait_.Stop(); }

    // The save of information `id` had no answer: whether the services stored it is not known.
    void SaveUnanswered(int id, int32_t time) {
        unansweredId_ = id;
        unansweredTime_ = time;
    }
    // The save had its answer: the next article is another row.
    void SaveAnswered() { SaveUnanswered(0, 0); }
    // The id (0: none) and time the next attempt saves under again, so that a save that landed
    // late is the same row, not a second copy.
    int UnansweredId() const { return unansweredId_; }
    int32_t UnansweredTime() const { return unansweredTime_; }

    // What the box says once the bound passed: nothing is published; after a save was sent,
    // whether it was stored waits for the services.
    static std::string Words(bool saveSent);

    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

private:
    std::function<void()> passed_;
    corekit::TWaitBound wait_{*this};
    int unansweredId_ = 0;
    int32_t unansweredTime_ = 0;
};

}  // namespace promodesk
