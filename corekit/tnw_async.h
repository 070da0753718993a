// Socket events for objects: a socket registered here has its Winsock events delivered to its
// owner's OnSocket on the delivery thread, through the hidden window's TWM_SOCKET.
#pragma once

#include "platform/base/wintypes.h"

namespace corekit {

class TNWAsync {
public:
    TNWAsync() = default;
    // Registrations belong to an object, not to its copies.
    TNWAsync(const TNWAsync&) {}
    TNWAsync& operator=(const TNWAsync&) { return *this; }
    // Drops every registration this object still owns, so no event reaches it once it is gone.
    virtual ~TNWAsync();

    // Runs on the delivery thread for each event of a socket this object registered.
    virtual int OnSocket(UINT socket, LONG event, ULONG error);

    // events non-zero: (re)registers the socket with this object as owner and asks for those
    // FD_ events (the socket becomes non-blocking); events 0: cancels a registration. 1 on
    // success, else 0.
    int TNWAsyncSelect(UINT socket, LONG events);

protected:
    // Unregisters every socket of this object and waits until no handler of it runs on another
    // thread. A derived destructor calls it first, before its own members go.
    void TNWAsyncRelease();
};

}  // namespace corekit
