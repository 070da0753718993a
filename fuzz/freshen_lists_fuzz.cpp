// freshen's readers of what the upgrade service and a package hand it: the upgrade description
// (the reply to the information request) and the file lists (the package's list, and the
// installed list that the package's list replaces and the merge rewrites). The first byte
// picks the reader. An entry is kept only within the bounds, with its texts cut to their
// widths; a list holds no more files than allowed; the heap stays proportional to the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/input_bounds.h"
#include "platform/base/file_io.h"
#include "platform/testing/temp_folder.h"
#include "programs/freshen/file_lists.h"
#include "programs/freshen/upgrade_info.h"

namespace {

void Description(const std::string& reply) {
    std::vector<upgrade::UpgradeEntry> entries;
    const upgrade::UpgradeInfo info = upgrade::ParseUpgradeInfo(reply, entries);
    if (info != upgrade::UpgradeInfo::Entries && !entries.empty()) __builtin_trap();
    if (info == upgrade::UpgradeInfo::Entries && (entries.empty() || entries.size() > upgrade::kMaxUpgradeEntries))
        __builtin_trap();
    for (const upgrade::UpgradeEntry& e : entries)
        if (e.url.size() > 255 || e.ver.size() > 31 || e.md5.size() > 127 || e.udesc.size() > 1023) __builtin_trap();
}

void FileLists(const std::string& bytes) {
    static platform::testing::ScopedTempFolder folder;
    const upgrade::UpgradePaths paths = upgrade::UpgradePaths::For(folder.Path() + "/");
    upgrade::MakeUpgradeFolders(paths, true);
    if (!platform::WriteFileReplacing(paths.listlocal, bytes.data(), bytes.size())) return;
    upgrade::FileList local;
    if (upgrade::ReadFileList(paths.listlocal, local) && local.size() > upgrade::kMaxFileListEntries)
        __builtin_trap();
    // The merge of a package's difference rewrites the installed list in place.
    upgrade::FileList difference;
    difference.emplace("a.dll", upgrade::FileRecord {"a.dll", "0123", ""});
    difference.emplace("plugin/b.so", upgrade::FileRecord {"plugin/b.so", "4567", ""});
    if (!upgrade::WriteLocalList(paths, difference)) return;
    upgrade::FileList merged;
    if (!upgrade::ReadFileList(paths.listlocal, merged)) return;
    // What the merge wrote, read again, holds the difference's md5 values.
    for (const auto& [name, record] : difference) {
        const auto it = merged.find(name);
        if (it == merged.end() || it->second.md5 != record.md5) {
            // A name the input already held twice keeps its first record, which the merge set.
            if (local.count(name) == 0) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzzing::InputBounds bounds(16u * 1024 * 1024 + 64 * size, 10.0);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) FileLists(rest);
    else Description(rest);
    return 0;
}
