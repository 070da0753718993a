// The wizard's stand-in for the posting threads: hand-overs run at once on the calling thread,
// one at a time and re-entrant as on a UI thread; prompts answer as scripted; views are recorded.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "poster/poster_ui.h"

namespace poster::testing {

// Implements TPosterUi without a window: view calls store their arguments in public members,
// prompts return the scripted answers, and Invoke runs the handed call under a mutex before it
// returns. The view calls take no lock of their own, so workers that may overlap have to reach
// them through Invoke; Finished alone guards its two fields itself. Set the answers and hooks
// before the workers start, and read the records once no call is in progress.
class SyncUi : public TPosterUi {
public:
    struct Row {
        std::string site, status;
        int image = -1;
        std::vector<std::string> statuses;
    };

    void Invoke(const std::function<void()>& call) override {
        // The mutex is recursive so that a call which invokes again on the same thread goes on
        // instead of deadlocking; other threads wait until the outermost call has returned.
        std::lock_guard<std::recursive_mutex> g(ui_);
        call();
    }
    void WorkerRow(int row, const std::string& site, const std::string& status, int image) override {
        // The first report for a row number creates its entry, with image -1.
        Row& r = rows[row];
        r.site = site;
        r.status = status;
        r.statuses.push_back(status);
        // A negative image means no change: 3 followed by -1 leaves 3, while the status is still
        // replaced and added to the history.
        if (image >= 0) r.image = image;
        // Runs after the row is updated, so the hook already finds the new status in `rows`.
        if (onStatus) onStatus(status);
    }
    void WorkerCount(const std::string& text) override { counts.push_back(text); }
    void LogLine(const std::string& text) override {
        lines.push_back(text);
        if (onLine) onLine(text);
    }
    bool HasLine(const std::string& part) const {
        for (const std::string& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    void Status(const std::string& text) override { status = text; }
    void Progress(int position, int maximum) override {
        progress = position;
        progressMax = maximum;
    }
    void ResultRow(const std::string& site, const std::string& address) override {
        results.push_back(site + " " + address);
    }
    void Finished(bool expert) override {
        std::lock_guard<std::mutex> g(doneLock_);
        // Counted rather than flagged, so a run that reports its end twice shows as 2.
        ++finished;
        finishedExpert = expert;
        done_.notify_all();
    }
    std::string LoadPictureFromStream(const std::string& picture, const std::string& title) override {
        pictures.push_back(title);
        (void)picture;
        return captchaAnswer;
    }
    std::string ShowInput(const std::string& prompt, const std::string& title, const std::string& def) override {
        inputs.push_back(title + "|" + prompt + "|" + def);
        return inputAnswer.empty() ? def : inputAnswer;
    }
    std::string ShowSelect(const std::vector<std::string>& items, const std::string& prompt,
                           const std::string& title) override {
        selects.push_back(title + "|" + prompt);
        (void)items;
        return selectAnswer;
    }

    // How many rows' statuses held a text that contains `part`.
    int CountStatus(const std::string& part) const {
        int n = 0;
        for (const auto& [row, r] : rows) {
            // The comparison adds 0 or 1 for each stored status, so a row that reported two
            // matching texts counts 2, not 1.
            for (const std::string& s : r.statuses) n += s.find(part) != std::string::npos;
        }
        return n;
    }

    std::map<int, Row> rows;
    std::vector<std::string> lines, counts, results, pictures, inputs, selects;
    std::string status;
    int progress = 0, progressMax = 0;
    int finished = 0;
    bool finishedExpert = false;
    std::string captchaAnswer = "c4ptch4", inputAnswer, selectAnswer;
    // Run inside the hand-over for every worker status and every log line.
    std::function<void(const std::string&)> onStatus, onLine;

private:
    std::recursive_mutex ui_;
    std::mutex doneLock_;
    std::condition_variable done_;
};

}  // namespace poster::testing
