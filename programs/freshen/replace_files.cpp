/*
 * Swaps unpacked files into the program folder one at a time, and can undo a run that was cut
 * short. For each file ReplaceFiles copies the installed one to moveex, logs its relative path,
 * then copies the new one over it; ReplayMoveLog reads that log, moves what is installed to
 * rollbackex and copies the backups back. The two share no memory, only the folders and the log
 * named by UpgradePaths, so the replay can run in a later process. The order backup, log, install
 * must hold: an entry logged before its backup could make a replay take out a file it cannot put
 * back.
 */
#include "programs/freshen/replace_files.h"

#include "programs/freshen/move_log.h"
#include "platform/base/paths.h"

namespace upgrade {

namespace {

// Keeps the trailing slash: "/p/plugin/b.so" gives "/p/plugin/", and a name without a slash gives
// an empty string.
std::string FolderOf(const std::string& nativePath) {
    const size_t cut = nativePath.find_last_of('/');
    return cut == std::string::npos ? std::string() : nativePath.substr(0, cut + 1);
}

bool Exists(const std::string& nativePath) { return PathFileExistsA(Cp936(nativePath).c_str()); }

void ClearReadOnly(const std::string& nativePath) {
    const std::string path = Cp936(nativePath);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would
    // look read-only.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

}  // namespace

bool MoveFileMakeDir(const std::string& nativeSource, const std::string& nativeTarget) {
    if (!Exists(nativeSource)) return false;
    platform::CreateFolders(Cp936(FolderOf(nativeTarget)).c_str());
    ClearReadOnly(nativeTarget);
    return MoveFileExA(Cp936(nativeSource).c_str(), Cp936(nativeTarget).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

bool CopyFileMakeDir(const std::string& nativeSource, const std::string& nativeTarget) {
    if (!Exists(nativeSource)) return false;
    platform::CreateFolders(Cp936(FolderOf(nativeTarget)).c_str());
    ClearReadOnly(nativeTarget);
    // Written beside the target and renamed over it: the target is whole before and after.
    return CopyFileA(Cp936(nativeSource).c_str(), Cp936(nativeTarget).c_str(), FALSE);
}

ReplaceOutcome ReplaceFiles(const UpgradePaths& paths, const UnpackedFiles& files, const FileList& difference,
                            const ReplaceHooks& hooks) {
    const size_t count = files.size();
    size_t sum = 0;
    int lastPercent = 0;
    for (const auto& [name, order] : files) {
        (void)order;
        if (hooks.cancel && hooks.cancel->load()) return ReplaceOutcome::Cancelled;
        // One refused name ends the run here, with the files before it in the order already
        // replaced and logged.
        const std::optional<std::string> relative = SafeRelative(name);
        if (!relative) return ReplaceOutcome::CopyFailed;
        const std::string fresh = paths.download + *relative;
        const std::string installed = paths.program + *relative;
        const std::string backup = paths.moveex + *relative;

        if (Exists(installed)) {
            // A copy, not a move: until the new file is renamed into place the old one stays.
            if (!CopyFileMakeDir(installed, backup)) return ReplaceOutcome::CopyFailed;
        } else if (Exists(backup)) {
            // A backup left from an earlier run would be "restored" by a replay.
            ClearReadOnly(backup);
            DeleteFileA(Cp936(backup).c_str());
        }
        if (hooks.step) hooks.step(ReplaceStep::BackedUp, *relative);

        if (!AppendMoveLog(paths, *relative)) return ReplaceOutcome::CopyFailed;
        if (hooks.step) hooks.step(ReplaceStep::Logged, *relative);

        if (hooks.allowInstall && !hooks.allowInstall(*relative)) return ReplaceOutcome::CopyFailed;
        // CopyFileMakeDir clears the read-only bit before it copies; these saved attributes put it
        // back when the copy fails.
        const DWORD before = GetFileAttributesA(Cp936(installed).c_str());
        if (!CopyFileMakeDir(fresh, installed)) {
            if (before != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(Cp936(installed).c_str(), before);
            return ReplaceOutcome::CopyFailed;
        }
        if (hooks.step) hooks.step(ReplaceStep::Installed, *relative);

        // Three files report 33, 66 and 100, since the division drops the remainder. With no files
        // the loop body, and so the division by count, is not reached.
        sum += 100;
        const int percent = static_cast<int>(sum / count);
        if (percent - lastPercent >= 1) {
            lastPercent = percent;
            if (hooks.progress) hooks.progress(percent);
        }
    }
    // A cancelled or failed run returns earlier and so does not merge the list.
    WriteLocalList(paths, difference);
    return ReplaceOutcome::Done;
}

ReplayResult ReplayMoveLog(const UpgradePaths& paths) {
    ReplayResult result;
    const MoveLogRead log = ReadMoveLog(paths);
    result.damaged = log.damaged;
    if (!log.loaded) return result;
    result.hadLog = true;
    result.refused = log.refused;
    for (const std::string& relative : log.relatives) {
        const std::string org = paths.program + relative;
        // A file new to the installation has no backup: the copy below then stops at its source
        // check and the file stays out.
        MoveFileMakeDir(org, paths.rollbackex + relative);
        CopyFileMakeDir(paths.moveex + relative, org);
        ++result.replayed;
    }
    DeleteFileA(Cp936(paths.logmoveex).c_str());
    return result;
}

}  // namespace upgrade
