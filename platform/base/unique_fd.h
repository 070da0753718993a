// Sole owner of a POSIX file descriptor; closes it when dropped.
#pragma once

#include <unistd.h>

#include <utility>
#include "platform/base/export.h"

// Moving hands the number over through Release, which leaves -1 behind, so just one of the two
// objects closes it.
PLATFORM_PUBLIC_BEGIN

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor before storing the new one, so fd must not be the one already
    // held; -1 just empties the owner.
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace platform

PLATFORM_PUBLIC_END
