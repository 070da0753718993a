// The move log upgrade/logmoveex.xml as kickoff reads and replays it after a cut upgrade, and as
// freshen appends to it: the bytes are the log of a sandboxed program folder. Every path read
// is clean and relative; the replay puts nothing beside the program folder; an entry appended
// to a log is read back as its last entry; the heap stays proportional to the input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/input_bounds.h"
#include "platform/base/file_io.h"
#include "platform/testing/temp_folder.h"
#include "programs/freshen/move_log.h"
#include "programs/freshen/replace_files.h"

namespace fs = std::filesystem;

namespace {

void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    platform::WriteFileReplacing(path, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::testing::ScopedTempFolder outer;
    if (outer.Path().empty()) return 0;
    const std::string program = outer.Path() + "/program/";
    std::error_code ignored;
    fs::remove_all(program, ignored);
    const upgrade::UpgradePaths paths = upgrade::UpgradePaths::For(program);
    upgrade::MakeUpgradeFolders(paths, true);
    // An installed file with its backup, so that entries naming it move and copy something.
    Put(paths.program + "a.dll", "new");
    Put(paths.moveex + "a.dll", "old");
    const std::string log(reinterpret_cast<const char*>(data), size);
    Put(paths.logmoveex, log);

    fuzzing::InputBounds bounds(16u * 1024 * 1024 + 64 * size, 10.0);
    const upgrade::MoveLogRead read = upgrade::ReadMoveLog(paths);
    for (const std::string& relative : read.relatives)
        if (relative.empty() || relative[0] == '/' || relative == ".." || relative.rfind("../", 0) == 0 ||
            relative.find("/../") != std::string::npos || relative.ends_with("/.."))
            __builtin_trap();

    // freshen appends to a log it finds; what it appended is read back last.
    if (upgrade::AppendMoveLog(paths, "plugin/c.so")) {
        const upgrade::MoveLogRead again = upgrade::ReadMoveLog(paths);
        if (!again.loaded || again.relatives.empty() || again.relatives.back() != "plugin/c.so") __builtin_trap();
    }
    Put(paths.logmoveex, log);
    upgrade::ReplayMoveLog(paths);
    bounds.Check();

    for (const auto& entry : fs::directory_iterator(outer.Path()))
        if (entry.path().filename() != "program") __builtin_trap();  // the replay left the folder
    return 0;
}
