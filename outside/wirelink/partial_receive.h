// A file being received is written under a temporary name beside its target and takes the
// target's name only once every byte is there: a failed, cancelled or interrupted receive
// leaves nothing under the name the user expects. The temporary is ".wlrecv-<16 hex>.part",
// held under an exclusive lock (flock) while its receive lives; one left without its lock (the
// client was killed) is removed at the next start by RemoveStalePartialReceives.
#pragma once

#include <string>

namespace wirelink::detail {

class PartialReceive {
public:
    PartialReceive() = default;
    ~PartialReceive() { Discard(); }
    PartialReceive(const PartialReceive&) = delete;
    PartialReceive& operator=(const PartialReceive&) = delete;

    // Makes the temporary in the folder of `target` (code page 936). False when it cannot be
    // made (the folder is missing or not writable, the target is a folder).
    bool Open(const std::string& target);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes all of it; false when the file system refuses.
    bool Write(const char* data, size_t size);
    // The last failure was a full disk (or a used-up quota).
    bool DiskFull() const;
    // Gives the temporary the name `target` (code page 936): in place of what is there with
    // `replace`, else only when nothing is (false with errno EEXIST otherwise, the temporary
    // kept for another name).
    bool Commit(const std::string& target, bool replace);
    // Removes the temporary; nothing after Commit.
    void Discard();

private:
    int m_fd = -1;
    std::string m_temp;  // native
    int m_error = 0;
};

// Removes the temporaries no receive holds any more, in the receive folder and in every folder
// a receive was written to (kept in users/partial_receives of the program folder).
void RemoveStalePartialReceives();

// Tests: every write of a received file fails with this errno from now on; 0 ends it.
void SetReceiveWriteErrorForTest(int error);

}  // namespace wirelink::detail
