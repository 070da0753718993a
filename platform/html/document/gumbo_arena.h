// The allocator the platform's document gives gumbo for a parse; the page analyser's benchmark
// calls gumbo the same way for its anchor.
#pragma once

#include <gumbo.h>

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace platform::html {

// Gumbo takes every token, string buffer and vector from its allocator and grows them by
// allocating anew and freeing the old block: a page's worth of small blocks from the C heap
// was half of the parse. Here small blocks come from large chunks, freed ones are kept by size
// class for reuse, and all of it goes at once with the arena (the output is not taken apart).
class GumboArena {
public:
    GumboArena() = default;
    ~GumboArena() {
        for (char* chunk : chunks_) std::free(chunk);
        for (void* block : large_) std::free(block);
    }
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    void Attach(GumboOptions& options) {
        options.allocator = &GumboArena::Allocate;
        options.deallocator = &GumboArena::Deallocate;
        options.userdata = this;
    }

private:
    static constexpr size_t kHeader = 16;  // keeps blocks 16-byte aligned
    static constexpr unsigned kClasses = 9;  // 16 .. 4096 bytes
    static constexpr unsigned kLarge = 0xFF;
    static constexpr size_t kChunk = 1u << 20;

    struct FreeBlock {
        FreeBlock* next;
    };

    static void* Allocate(void* self, size_t size) { return static_cast<GumboArena*>(self)->Take(size); }
    static void Deallocate(void* self, void* block) {
        if (block) static_cast<GumboArena*>(self)->Give(block);
    }

    void* Take(size_t size) {
        // The smallest class that holds `size`, from its highest bit (gumbo asks for about a
        // million blocks per megabyte of page: a loop over the classes was felt).
        const unsigned cls = size <= 16 ? 0 : static_cast<unsigned>(std::bit_width(size - 1)) - 4;
        if (cls >= kClasses) {
            auto* block = static_cast<char*>(std::malloc(size + kHeader));
            if (!block) return nullptr;
            *reinterpret_cast<unsigned*>(block) = kLarge;
            large_.insert(block);
            return block + kHeader;
        }
        if (FreeBlock* reused = free_[cls]) {
            free_[cls] = reused->next;
            return reused;
        }
        const size_t need = (size_t{16} << cls) + kHeader;
        if (static_cast<size_t>(end_ - cursor_) < need) {
            cursor_ = static_cast<char*>(std::malloc(kChunk));
            if (!cursor_) {
                end_ = nullptr;
                return nullptr;
            }
            chunks_.push_back(cursor_);
            end_ = cursor_ + kChunk;
        }
        char* block = cursor_;
        cursor_ += need;
        *reinterpret_cast<unsigned*>(block) = cls;
        return block + kHeader;
    }

    void Give(void* pointer) {
        char* block = static_cast<char*>(pointer) - kHeader;
        const unsigned cls = *reinterpret_cast<unsigned*>(block);
        if (cls == kLarge) {
            large_.erase(block);
            std::free(block);
            return;
        }
        auto* freed = static_cast<FreeBlock*>(pointer);
        freed->next = free_[cls];
        free_[cls] = freed;
    }

    FreeBlock* free_[kClasses] = {};
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::vector<char*> chunks_;
    std::unordered_set<void*> large_;
};

}  // namespace platform::html
