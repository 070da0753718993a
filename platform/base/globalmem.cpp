/*
 * Provides Windows global memory on top of the C++ heap. A process-wide table under one mutex maps
 * handles to blocks, and block addresses back to handles. A fixed block's handle is its address; a
 * moveable one gets a made-up number that GlobalLock turns into a pointer. The text and byte
 * helpers at the end go through the public calls, each of which takes the mutex itself, so none of
 * them may be called with it held.
 */
#include "platform/base/globalmem.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// size is what the caller asked for and may be less than the buffer, after a zero-byte request or
// a shrink. locks stays 0 for fixed blocks.
struct Block {
    std::unique_ptr<unsigned char[]> data;
    SIZE_T size = 0;
    UINT flags = 0;
    UINT locks = 0;
};

// Every block has one entry in each map, and both change under the same hold of the lock.
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> blocks;  // by handle
    std::unordered_map<uintptr_t, uintptr_t> byAddress;
    uintptr_t nextMoveable = 0x30004;  // never a valid address, so never a fixed handle
};

Table& T() {
    static Table* t = new Table;  // blocks may be freed while the process exits
    return *t;
}

// The caller must hold the lock, and the pointer is good only while it does: another thread may
// free the block afterwards.
Block* Find(HGLOBAL mem) {
    auto it = T().blocks.find(reinterpret_cast<uintptr_t>(mem));
    return it == T().blocks.end() ? nullptr : &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    Block block;
    // A zero-byte block still gets an address of its own.
    block.data.reset(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
    if (!block.data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Without this flag the contents are indeterminate.
    if (flags & GMEM_ZEROINIT) std::memset(block.data.get(), 0, bytes ? bytes : 1);
    block.size = bytes;
    block.flags = flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_SHARE);
    auto address = reinterpret_cast<uintptr_t>(block.data.get());
    std::lock_guard<std::mutex> g(T().lock);
    uintptr_t handle = address;
    if (flags & GMEM_MOVEABLE) {
        // Steps of 8 from 0x30004 (next 0x3000C) keep these handles 4 past a multiple of 8, where
        // no heap block aligned to 8 starts. A freed number is not handed out again.
        handle = T().nextMoveable;
        T().nextMoveable += 8;
    }
    T().byAddress[address] = handle;
    T().blocks.emplace(handle, std::move(block));
    return reinterpret_cast<HGLOBAL>(handle);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    std::lock_guard<std::mutex> g(T().lock);
    Block* block = Find(mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & GMEM_MODIFY) return mem;
    // A fixed block would move its handle with its address; only moveable ones resize here.
    if (!(block->flags & GMEM_MOVEABLE) && bytes > block->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Growing moves the bytes to a new buffer, so pointers from an earlier GlobalLock are dead
    // afterwards, while the handle stays the same.
    if (bytes > block->size) {
        std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[bytes]);
        if (!grown) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        std::memcpy(grown.get(), block->data.get(), block->size);
        // Only the added tail is cleared; growing from 10 to 16 zeroes bytes 10 to 15.
        if (flags & GMEM_ZEROINIT) std::memset(grown.get() + block->size, 0, bytes - block->size);
        // The old address must be dropped before the move below frees that buffer and replaces the
        // pointer.
        T().byAddress.erase(reinterpret_cast<uintptr_t>(block->data.get()));
        block->data = std::move(grown);
        T().byAddress[reinterpret_cast<uintptr_t>(block->data.get())] = reinterpret_cast<uintptr_t>(mem);
    }
    // A shrink changes only this number and keeps the buffer and its address.
    block->size = bytes;
    return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    std::lock_guard<std::mutex> g(T().lock);
    Block* block = Find(mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    // Must come first, since erasing the block destroys the pointer this key is read from. The
    // lock count is not consulted.
    T().byAddress.erase(reinterpret_cast<uintptr_t>(block->data.get()));
    T().blocks.erase(reinterpret_cast<uintptr_t>(mem));
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> g(T().lock);
    Block* block = Find(mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->flags & GMEM_MOVEABLE) ++block->locks;
    return block->data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> g(T().lock);
    Block* block = Find(mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->locks > 0) --block->locks;
    // FALSE has two meanings, told apart by the last error: success when no locks remain, an
    // invalid handle otherwise.
    if (block->locks == 0) SetLastError(ERROR_SUCCESS);
    return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> g(T().lock);
    Block* block = Find(mem);
    return block ? block->size : 0;
}

UINT GlobalFlags(HGLOBAL mem) {
    std::lock_guard<std::mutex> g(T().lock);
    Block* block = Find(mem);
    if (!block) return 0x8000;  // GMEM_INVALID_HANDLE
    // The low byte carries the lock count.
    return (block->locks & 0xFF) | (block->flags & GMEM_DISCARDABLE);
}

HGLOBAL GlobalHandle(LPCVOID address) {
    std::lock_guard<std::mutex> g(T().lock);
    // Matches only the start of a block; a pointer into its middle gives null.
    auto it = T().byAddress.find(reinterpret_cast<uintptr_t>(address));
    return it == T().byAddress.end() ? nullptr : reinterpret_cast<HGLOBAL>(it->second);
}

namespace platform {

HGLOBAL GlobalAllocBytes(const void* bytes, SIZE_T size) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!mem) return nullptr;
    void* p = GlobalLock(mem);
    if (!p) {
        GlobalFree(mem);
        return nullptr;
    }
    // With size 0, bytes may be null, as it is never read.
    if (size) std::memcpy(p, bytes, size);
    GlobalUnlock(mem);
    return mem;
}

namespace {

template <class Char>
HGLOBAL AllocText(std::basic_string_view<Char> text) {
    // The view need not be terminated, so the zero is written rather than copied.
    const SIZE_T bytes = (text.size() + 1) * sizeof(Char);
    // The terminator is counted: three char16_t units need (3 + 1) * 2 = 8 bytes.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!mem) return nullptr;
    auto* p = static_cast<Char*>(GlobalLock(mem));
    if (!p) {
        GlobalFree(mem);
        return nullptr;
    }
    if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(Char));
    p[text.size()] = Char();
    GlobalUnlock(mem);
    return mem;
}

template <class Char>
std::basic_string<Char> ReadText(HGLOBAL mem, bool* locked) {
    // The size bounds the scan below, so text without a terminator ends with the block; an odd
    // last byte is ignored for char16_t.
    const SIZE_T size = GlobalSize(mem);
    auto* p = static_cast<const Char*>(GlobalLock(mem));
    // Lets the caller tell an empty text from a handle that could not be locked, as both return an
    // empty string.
    if (locked) *locked = p != nullptr;
    if (!p) return {};
    size_t n = 0;
    while (n < size / sizeof(Char) && p[n]) ++n;
    std::basic_string<Char> text(p, n);
    GlobalUnlock(mem);
    return text;
}

}  // namespace

HGLOBAL GlobalAllocText(std::string_view text) { return AllocText(text); }
HGLOBAL GlobalAllocText(std::u16string_view text) { return AllocText(text); }
std::string GlobalReadText(HGLOBAL mem, bool* locked) { return ReadText<char>(mem, locked); }
std::u16string GlobalReadText16(HGLOBAL mem, bool* locked) { return ReadText<char16_t>(mem, locked); }

}  // namespace platform
