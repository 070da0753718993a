// What the posting threads need of the wizard: a synchronous hand-over to the UI thread and
// the views and prompts run there. The wizard implements it; tests use a synchronous stand-in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace poster {

class TPosterUi {
public:
    virtual ~TPosterUi() = default;

    // Runs `call` on the UI thread and returns once it ran. Re-entrant from the UI thread.
    virtual void Invoke(const std::function<void()>& call) = 0;

    // The rest runs on the UI thread only.
    virtual void WorkerRow(int /*row*/, const std::string& /*site*/, const std::string& /*status*/, int /*image*/) {}
    // Every line the log shows, as Poster.log would get it ("<n>#<site> <text>" for a worker).
    virtual void LogLine(const std::string& /*text*/) {}
    virtual void WorkerCount(const std::string& /*text*/) {}
    virtual void Status(const std::string& /*text*/) {}
    virtual void Progress(int /*position*/, int /*maximum*/) {}
    virtual void ResultRow(const std::string& /*site*/, const std::string& /*address*/) {}
    // Everything is done: in expert mode the wizard waits for Next, otherwise it shows the report.
    virtual void Finished(bool /*expert*/) {}
    // A service request through the busy window; `status` gets the HTTP status (0: none).
    virtual std::string Fetch(const std::string& address, const std::string& caption, int* status);

    // The prompts; an empty answer means skipped.
    virtual std::string LoadPictureFromStream(const std::string& picture, const std::string& title) = 0;
    virtual std::string ShowInput(const std::string& prompt, const std::string& title, const std::string& def) = 0;
    virtual std::string ShowSelect(const std::vector<std::string>& items, const std::string& prompt,
                                   const std::string& title) = 0;
};

}  // namespace poster
