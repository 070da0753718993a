/*
 * Unpacks one zip archive below a folder in two passes over its entries. The first pass only reads
 * names and records each relative path with a guess whether it is a file; the second extracts in
 * the same order, so both share one index. Files that really exist afterwards are added to the
 * caller's map, which is not rolled back on failure or cancellation.
 */
#include "programs/freshen/unpack.h"

#include <minizip/unzip.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "corekit/archive.h"
#include "platform/base/paths.h"

namespace upgrade {

namespace {

struct ZipCloser {
    void operator()(void* zip) const noexcept { unzClose(zip); }
};


}  // namespace

UnpackResult UnpackPackage(const std::string& nativeZip, const std::string& nativeFolder, UnpackedFiles& files,
                           const std::atomic<bool>* cancel, const std::function<void(int)>& progress) {
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(nativeZip.c_str()));
    if (!zip) return UnpackResult::Failed;
    unz_global_info64 global {};
    // An archive without entries counts as failed, which also keeps count above zero for the
    // division below.
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry == 0) return UnpackResult::Failed;

    // Every name is checked before the first byte is written: a package with one hostile entry
    // is not trusted with the others either.
    std::vector<std::pair<std::string, bool>> entries;  // relative, is a file
    int rc = unzGoToFirstFile(zip.get());
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        // Tested before each entry, so the end-of-list code after the last one is never taken for
        // an error.
        if (rc != UNZ_OK) return UnpackResult::Failed;
        std::string name;
        if (!corekit::CurrentEntryName(zip.get(), name) || name.empty()) return UnpackResult::Failed;
        const std::optional<std::string> relative = corekit::SafeEntryPath(name);
        if (!relative) return UnpackResult::Refused;
        const bool isFile = !relative->empty() && name.back() != '/' && name.back() != '\\';
        entries.emplace_back(*relative, isFile);
        rc = unzGoToNextFile(zip.get());
    }

    if (!platform::CreateFolders(platform::FromNativePath(nativeFolder).c_str())) return UnpackResult::Failed;
    const size_t count = entries.size();
    rc = unzGoToFirstFile(zip.get());
    for (size_t i = 0; i < count; ++i) {
        // Looked at between entries only; an entry already started is finished.
        if (cancel && cancel->load()) return UnpackResult::Cancelled;
        if (rc != UNZ_OK || !corekit::ExtractCurrentEntry(zip.get(), nativeFolder)) return UnpackResult::Failed;
        // With three entries this reports 0, 33 and 66.
        if (progress) progress(static_cast<int>(i * 100 / count));
        // A DOS folder attribute makes a folder of a name without a trailing '/'.
        std::error_code ec;
        if (entries[i].second && std::filesystem::is_regular_file(nativeFolder + "/" + entries[i].first, ec)) {
            // A path already in the map keeps its earlier number.
            files.emplace(entries[i].first, static_cast<int>(files.size()));
        }
        rc = unzGoToNextFile(zip.get());
    }
    if (progress) progress(100);
    return UnpackResult::Complete;
}

}  // namespace upgrade
