#include "promodesk/engine/sensitive_words.h"

#include <cstring>
#include <fstream>

#include "corekit/text_helpers.h"
#include "platform/base/path_open.h"

namespace promodesk {

std::mutex& SensitiveListLock() {
    static std::mutex lock;
    return lock;
}

TSensitiveWords::TSensitiveWords() { Load(DefaultPath().c_str()); }

TSensitiveWords::~TSensitiveWords() = default;

std::string TSensitiveWords::DefaultPath() {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    return std::string(folder) + "/sensitive.txt";
}

void TSensitiveWords::Load(const char* path) {
    std::vector<std::string> words;
    {
        std::lock_guard<std::mutex> fileLock(SensitiveListLock());
        std::ifstream in(platform::FsPath(path ? path : ""), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) words.push_back(std::move(line));
        }
    }
    std::unique_lock<std::shared_mutex> lock(wordsLock_);
    words_.insert(words_.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
}

void TSensitiveWords::Reload() {
    {
        std::unique_lock<std::shared_mutex> lock(wordsLock_);
        words_.clear();
    }
    Load(DefaultPath().c_str());
}

int TSensitiveWords::Find(const char* text, char* buffer, int size) const {
    if (!text) return 0;
    std::shared_lock<std::shared_mutex> lock(wordsLock_);
    for (const auto& word : words_) {
        if (!std::strstr(text, word.c_str())) continue;
        // Room for the NUL too: a word exactly as long as the buffer is not copied.
        if (buffer && size > 0 && static_cast<size_t>(size) > word.size())
            std::memcpy(buffer, word.c_str(), word.size() + 1);
        return 1;
    }
    return 0;
}

size_t TSensitiveWords::Count() const {
    std::shared_lock<std::shared_mutex> lock(wordsLock_);
    return words_.size();
}

}  // namespace promodesk
