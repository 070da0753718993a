// The sensitive-word list: the words of sensitive.txt in file order, searched as byte
// substrings of a text.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace promodesk {

// Held by whoever reads or replaces sensitive.txt (the plug-in copies a downloaded list over it).
std::mutex& SensitiveListLock();

class TSensitiveWords {
public:
    // Loads sensitive.txt of the program folder.
    TSensitiveWords();
    ~TSensitiveWords();
    TSensitiveWords(const TSensitiveWords&) = delete;
    TSensitiveWords& operator=(const TSensitiveWords&) = delete;

    // Appends the words of a file; a missing file adds none.
    void Load(const char* path);
    void Reload();
    // 1 when a listed word occurs in `text`; the first one in file order is copied into
    // `buffer` when it fits with its NUL.
    int Find(const char* text, char* buffer, int size) const;
    size_t Count() const;

private:
    static std::string DefaultPath();
    // Finds may come from the UI thread while the worker loads: readers share, loads exclude.
    mutable std::shared_mutex wordsLock_;
    std::vector<std::string> words_;
};

}  // namespace promodesk
