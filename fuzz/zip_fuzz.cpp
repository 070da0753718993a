// Zip extraction over outside bytes (downloaded skins and updates): the archive is written to
// a scratch folder and unpacked below it; nothing may appear beside the target folder. The
// entry-name check is driven with the bytes as a name too: what it lets through stays inside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "corekit/archive.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
    static const fs::path scratch = [] {
        std::string pattern = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) __builtin_trap();
        std::atexit([] { std::error_code ec; fs::remove_all(Scratch(), ec); });
        return fs::path(pattern);
    }();
    return scratch;
}

void CheckName(const std::string& name) {
    const std::optional<std::string> relative = corekit::SafeEntryPath(name);
    if (!relative) return;
    if (!relative->empty() && relative->front() == '/') __builtin_trap();
    size_t start = 0;
    while (start <= relative->size()) {
        size_t end = relative->find('/', start);
        if (end == std::string::npos) end = relative->size();
        if (relative->compare(start, end - start, "..") == 0 && end - start == 2) __builtin_trap();
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckName(std::string(reinterpret_cast<const char*>(data), size));

    // The scratch folder holds the archive and the target folder, nothing else.
    const fs::path zip = Scratch() / "in.zip";
    const fs::path target = Scratch() / "box" / "out";
    {
        std::ofstream out(zip, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)TUnzipFile(zip.c_str(), target.c_str());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Scratch(), ec)) {
        if (entry.path() != zip && entry.path() != Scratch() / "box") __builtin_trap();  // an entry left its folder
    }
    for (const auto& entry : fs::directory_iterator(Scratch() / "box", ec)) {
        if (entry.path() != target) __builtin_trap();
    }
    fs::remove_all(Scratch() / "box", ec);
    return 0;
}
