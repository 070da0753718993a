/*
 * Reads the committed pages out of a database's write-ahead log by hand and opens the database
 * read-only with those pages laid over its main file. ReadWalPages checks the log and keeps the
 * newest committed copy of each page. OpenWithWalPages parks that page set in a registry under a
 * number, puts the number in the URI and opens through a private VFS, whose open call looks the
 * set up again. From then on reads go to the real file first and are then patched from memory,
 * while writes are refused.
 */
#include "corekit/sqlite_wal_read.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/base/file_io.h"

namespace corekit::sqlite_detail {

namespace {

constexpr uint32_t kWalMagic = 0x377f0682;  // low bit: the checksums read words big-endian
constexpr size_t kWalHeader = 32;
constexpr size_t kFrameHeader = 24;
// A log larger than this is not read into memory: the fallback then shows the main file alone.
constexpr size_t kMaxWalBytes = 256u << 20;

// Header fields and stored checksums are big-endian whatever the magic says: bytes 00 00 10 00
// give 4096.
uint32_t Big32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Only the words fed into the checksum follow the byte order chosen by the magic's low bit.
uint32_t Word(const unsigned char* p, bool bigEndian) {
    if (bigEndian) return Big32(p);
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
}

// The log's running checksum over `n` bytes (a multiple of 8), continuing from s.
void Checksum(const unsigned char* p, size_t n, bool bigEndian, uint32_t s[2]) {
    // The order of the two sums matters, as the second uses the first already updated. From {0,
    // 0}, the words 1 and 2 give {1, 3}; the same words again give {5, 10}. Overflow wraps modulo
    // 2^32, as the format expects.
    for (size_t i = 0; i + 8 <= n; i += 8) {
        s[0] += Word(p + i, bigEndian) + s[1];
        s[1] += Word(p + i + 4, bigEndian) + s[0];
    }
}

// ---- a VFS that lays the log's pages over the main file ----

struct OverlayFile {
    // Must stay the first member: SQLite handles the object as a sqlite3_file, and the methods
    // cast that pointer back to OverlayFile.
    sqlite3_file base;
    sqlite3_file* real;
    // A plain pointer to a heap-held shared_ptr, because SQLite supplies this struct as raw memory
    // and runs no constructor or destructor on it. OverlayClose deletes it.
    std::shared_ptr<const WalPages>* pages;
    sqlite3_int64 size;
};

// A VFS open receives little more than a file name, so the pages are handed over through this map.
// The lock guards both the map and the counter, and a fresh key for each open keeps simultaneous
// opens apart.
std::mutex g_registryLock;
std::map<unsigned long long, std::shared_ptr<const WalPages>> g_registry;
unsigned long long g_nextKey = 1;

sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int OverlayClose(sqlite3_file* f) {
    auto* o = reinterpret_cast<OverlayFile*>(f);
    int rc = SQLITE_OK;
    if (o->real) {
        if (o->real->pMethods) rc = o->real->pMethods->xClose(o->real);
        std::free(o->real);
        o->real = nullptr;
    }
    delete o->pages;
    o->pages = nullptr;
    return rc;
}

int OverlayRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    auto* o = reinterpret_cast<OverlayFile*>(f);
    auto* out = static_cast<unsigned char*>(buffer);
    int rc = o->real->pMethods->xRead(o->real, buffer, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;  // SQLite zero-fills a short read
    const WalPages& wal = **o->pages;
    const sqlite3_int64 pageSize = wal.pageSize;
    const sqlite3_int64 end = offset + amount;
    // Walks the pages the read touches; page numbers start at 1, so index 0 is page 1. With
    // 4096-byte pages, 100 bytes at offset 4196 touch index 1 only: page 2 is looked up and its
    // bytes 100 to 199 are copied.
    for (sqlite3_int64 page = offset / pageSize; page * pageSize < end; ++page) {
        auto it = wal.pages.find(static_cast<uint32_t>(page + 1));
        if (it == wal.pages.end()) continue;
        const sqlite3_int64 from = std::max(offset, page * pageSize);
        const sqlite3_int64 to = std::min(end, (page + 1) * pageSize);
        std::memcpy(out + (from - offset), it->second.data() + (from - page * pageSize), static_cast<size_t>(to - from));
    }
    // Read as a database in the rollback mode: SQLite then looks for no log of its own.
    for (sqlite3_int64 at : {18, 19})
        if (at >= offset && at < end) out[at - offset] = 1;
    // Judged by the committed size, not by the real read's result. If the main file has 2 pages
    // and the log adds page 3, the real read of page 3 comes up short, yet the log has filled the
    // buffer and the read is complete.
    return end <= o->size ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
}

int OverlayRefuse(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int OverlayTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int OverlaySync(sqlite3_file*, int) { return SQLITE_OK; }
int OverlaySize(sqlite3_file* f, sqlite3_int64* size) {
    *size = reinterpret_cast<OverlayFile*>(f)->size;
    return SQLITE_OK;
}
int OverlayLock(sqlite3_file*, int) { return SQLITE_OK; }
int OverlayReserved(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}
// SQLITE_NOTFOUND is the answer for an operation a VFS does not know, so SQLite carries on with
// its default behaviour.
int OverlayControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int OverlaySector(sqlite3_file*) { return 4096; }
// Tells SQLite the file does not change while open, so it skips locking and change detection.
int OverlayDevice(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods kOverlayMethods = [] {
    sqlite3_io_methods m{};
    // Version 1 ends before the shared-memory and memory-mapping methods, so SQLite does not call
    // them and all page reads pass through OverlayRead.
    m.iVersion = 1;
    m.xClose = OverlayClose;
    m.xRead = OverlayRead;
    m.xWrite = OverlayRefuse;
    m.xTruncate = OverlayTruncate;
    m.xSync = OverlaySync;
    m.xFileSize = OverlaySize;
    m.xLock = OverlayLock;
    m.xUnlock = OverlayLock;
    m.xCheckReservedLock = OverlayReserved;
    m.xFileControl = OverlayControl;
    m.xSectorSize = OverlaySector;
    m.xDeviceCharacteristics = OverlayDevice;
    return m;
}();

int OverlayOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* o = reinterpret_cast<OverlayFile*>(f);
    // Leaves pMethods null until everything has succeeded. SQLite calls xClose after a failed open
    // if pMethods is set, so each failure path below frees what it took itself.
    std::memset(o, 0, sizeof *o);
    sqlite3_vfs* real = RealVfs(vfs);
    std::shared_ptr<const WalPages> pages;
    if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
        const char* key = sqlite3_uri_parameter(name, "corekit_wal");
        std::lock_guard<std::mutex> g(g_registryLock);
        auto it = key ? g_registry.find(std::strtoull(key, nullptr, 10)) : g_registry.end();
        if (it != g_registry.end()) pages = it->second;
    }
    if (!pages) return SQLITE_CANTOPEN;  // only the database itself is read through here
    o->real = static_cast<sqlite3_file*>(std::calloc(1, static_cast<size_t>(real->szOsFile)));
    if (!o->real) return SQLITE_NOMEM;
    // The name is passed on as received, since SQLite's URI parameters are stored along with it.
    int rc = real->xOpen(real, name, o->real, (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY,
                         outFlags);
    if (rc != SQLITE_OK) {
        if (o->real->pMethods) o->real->pMethods->xClose(o->real);
        std::free(o->real);
        o->real = nullptr;
        return rc;
    }
    // The database is as large as the last commit left it, longer or shorter than the file.
    o->size = sqlite3_int64{pages->pageCount} * pages->pageSize;
    o->pages = new (std::nothrow) std::shared_ptr<const WalPages>(std::move(pages));
    if (!o->pages) {
        o->real->pMethods->xClose(o->real);
        std::free(o->real);
        o->real = nullptr;
        return SQLITE_NOMEM;
    }
    o->base.pMethods = &kOverlayMethods;
    if (outFlags) *outFlags = SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

// The forwarders pass the real VFS as the first argument, not this one, because its functions may
// rely on their own fields.
int VfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) { return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir); }
int VfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, result);
}
int VfsFullPath(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, n, out);
}
int VfsRandomness(sqlite3_vfs* vfs, int n, char* out) { return RealVfs(vfs)->xRandomness(RealVfs(vfs), n, out); }
int VfsSleep(sqlite3_vfs* vfs, int micro) { return RealVfs(vfs)->xSleep(RealVfs(vfs), micro); }
int VfsTime(sqlite3_vfs* vfs, double* now) { return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), now); }
int VfsLastError(sqlite3_vfs* vfs, int n, char* out) { return RealVfs(vfs)->xGetLastError(RealVfs(vfs), n, out); }
int VfsTime64(sqlite3_vfs* vfs, sqlite3_int64* now) { return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), now); }

constexpr const char* kVfsName = "corekit-wal-read";

sqlite3_vfs* OverlayVfs() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v{};
        v.iVersion = 2;
        // SQLite allocates this many bytes per file; the real file object, whose size differs, is
        // allocated separately in OverlayOpen.
        v.szOsFile = sizeof(OverlayFile);
        v.mxPathname = real ? real->mxPathname : 512;
        v.zName = kVfsName;
        v.pAppData = real;
        v.xOpen = OverlayOpen;
        v.xDelete = VfsDelete;
        v.xAccess = VfsAccess;
        v.xFullPathname = VfsFullPath;
        v.xRandomness = VfsRandomness;
        v.xSleep = VfsSleep;
        v.xCurrentTime = VfsTime;
        v.xGetLastError = VfsLastError;
        v.xCurrentTimeInt64 = VfsTime64;
        return v;
    }();
    // Registered once per process and not as the default (the 0), so other connections keep their
    // usual VFS. A failed registration is remembered too, and each later open then returns
    // SQLITE_CANTOPEN.
    static const bool registered = vfs.pAppData && sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registered ? &vfs : nullptr;
}

}  // namespace

// A log that is absent, too large or damaged in its header, or that holds no complete commit,
// gives an empty result rather than an error.
WalPages ReadWalPages(const std::string& nativeDatabase) {
    WalPages result;
    std::vector<uint8_t> log;
    if (!platform::ReadWholeFile(nativeDatabase + "-wal", log, static_cast<int64_t>(kMaxWalBytes))) return result;
    if (log.size() < kWalHeader) return result;
    const unsigned char* h = log.data();
    const uint32_t magic = Big32(h);
    if ((magic & ~1u) != kWalMagic) return result;
    const bool bigEndian = (magic & 1u) != 0;
    const uint32_t pageSize = Big32(h + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return result;
    uint32_t sum[2] = {0, 0};
    // The sum is not reset after the header but runs on through the frames, so a matching frame
    // also vouches for everything before it.
    Checksum(h, 24, bigEndian, sum);
    if (sum[0] != Big32(h + 24) || sum[1] != Big32(h + 28)) return result;
    const uint32_t salt1 = Big32(h + 16), salt2 = Big32(h + 20);

    std::map<uint32_t, size_t> pending;   // page to frame offset, since the last commit
    std::map<uint32_t, size_t> committed;
    uint32_t pageCount = 0;
    // With 4096-byte pages, frames start at 32, 4152, 8272 and so on; a frame cut off at the end
    // of the log is left out.
    for (size_t at = kWalHeader; at + kFrameHeader + pageSize <= log.size(); at += kFrameHeader + pageSize) {
        const unsigned char* fh = log.data() + at;
        const uint32_t page = Big32(fh);
        // Salts that differ from the header's mark frames left over from before the log was
        // restarted.
        if (page == 0 || Big32(fh + 8) != salt1 || Big32(fh + 12) != salt2) break;
        Checksum(fh, 8, bigEndian, sum);
        Checksum(fh + kFrameHeader, pageSize, bigEndian, sum);
        // Stops instead of skipping: the sum is cumulative, so no later frame could be verified.
        if (sum[0] != Big32(fh + 16) || sum[1] != Big32(fh + 20)) break;
        pending[page] = at + kFrameHeader;
        // A nonzero size marks a commit and gives the database's length in pages. For frames 2, 3,
        // 2 (commit, size 3), 4, the second copy of page 2 and page 3 are kept, while page 4 stays
        // pending and is dropped.
        if (const uint32_t size = Big32(fh + 4); size != 0) {
            for (const auto& [p, offset] : pending) committed[p] = offset;
            pending.clear();
            pageCount = size;
        }
    }
    if (committed.empty()) return result;
    result.pageSize = pageSize;
    result.pageCount = pageCount;
    for (const auto& [page, offset] : committed) {
        if (page > pageCount) continue;  // cut off by a later commit
        result.pages.emplace(page, std::vector<unsigned char>(log.begin() + static_cast<std::ptrdiff_t>(offset),
                                                              log.begin() + static_cast<std::ptrdiff_t>(offset + pageSize)));
    }
    return result;
}

// The URI must already have a query part, as the key is appended with '&'. As with
// sqlite3_open_v2, *db may be set even on failure and must then still be closed by the caller.
int OpenWithWalPages(const std::string& uri, std::shared_ptr<const WalPages> pages, sqlite3** db) {
    *db = nullptr;
    sqlite3_vfs* vfs = OverlayVfs();
    if (!vfs || !pages || pages->empty()) return SQLITE_CANTOPEN;
    unsigned long long key = 0;
    {
        // The lock is released before the open below, because OverlayOpen takes the same
        // non-recursive mutex on this thread.
        std::lock_guard<std::mutex> g(g_registryLock);
        key = g_nextKey++;
        g_registry.emplace(key, std::move(pages));
    }
    // SQLite opens the main file inside the call; its file object holds the pages from then on.
    const std::string named = uri + "&corekit_wal=" + std::to_string(key);
    const int rc = sqlite3_open_v2(named.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, kVfsName);
    std::lock_guard<std::mutex> g(g_registryLock);
    // Removed whether or not the open succeeded; otherwise the registry would keep the pages in
    // memory for good.
    g_registry.erase(key);
    return rc;
}

}  // namespace corekit::sqlite_detail
