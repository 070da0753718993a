// A file being received is written under a temporary name beside its target and takes the
// target's name only once every byte is there: a failed, cancelled or interrupted receive
// leaves nothing under the name the user expects. The temporary is ".wlrecv-<16 hex>.part",
// held under an exclusive lock (flock) while its receive lives, and its exact path is kept in
// users/partial_receives until it is named or removed. One left there without its lock (the
// client was killed) is removed at the next start by RemoveStalePartialReceives; a file of the
// same shape that this client did not make (a peer may name a file so) is never touched.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace wirelink::detail {

class PartialReceive {
public:
    PartialReceive() = default;
    ~PartialReceive() { Discard(); }
    PartialReceive(const PartialReceive&) = delete;
    PartialReceive& operator=(const PartialReceive&) = delete;

    // Makes the temporary in the folder of `target` (code page 936). False when it cannot be
    // made (the folder is missing or not writable, the target is a folder or has a temporary's
    // name).
    bool Open(const std::string& target);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes all of it; false when the file system refuses.
    bool Write(const char* data, size_t size);
    // The last failure was a full disk (or a used-up quota).
    bool DiskFull() const;
    // Gives the temporary the name `target` (code page 936): in place of what is there with
    // `replace`, else only when nothing is (false with errno EEXIST otherwise, the temporary
    // kept for another name). Without `replace` the name is taken by a hard link, or, where the
    // file system has none (vfat, exFAT, many network mounts), by a rename that never replaces.
    bool Commit(const std::string& target, bool replace);
    // Removes the temporary; nothing after Commit.
    void Discard();

private:
    int m_fd = -1;
    std::string m_temp;  // native
    int m_error = 0;
};

// True for a name of the temporaries' shape (a base name, native).
bool IsPartialReceiveName(const std::string& name);

// Removes the temporaries no receive holds any more, of those users/partial_receives names,
// and drops from it the lines of temporaries that are gone. Waits for that at most `bound`: a
// folder on a mount that does not answer cannot hold up the start; the sweep goes on meanwhile.
void RemoveStalePartialReceives(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

// Tests: every write of a received file fails with this errno from now on; 0 ends it.
void SetReceiveWriteErrorForTest(int error);
// Tests: from now on a hard link of a commit fails with `linkError`, and a rename that must not
// replace with `noReplaceRenameError` (EINVAL: the file system does not know it); 0 ends each.
void SetCommitFaultsForTest(int linkError, int noReplaceRenameError);
// Tests: called with each temporary's path before the start's sweep looks at it (a mount that
// does not answer blocks there); an empty one removes it.
void SetSweepHookForTest(std::function<void(const std::string& path)> hook);
// Tests: waits (at most `bound`) until no start's sweep runs any more; false when one still does.
bool WaitForStartSweepsForTest(std::chrono::milliseconds bound);

}  // namespace wirelink::detail
