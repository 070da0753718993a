// Whether a notification posted now reaches anyone, for senders that hand over something the
// receiver must free: a copy posted to nobody would never be freed.
#pragma once

#include "corekit/tobject.h"

namespace corekit {

// True when a notification `sender` posts now will be delivered to at least one observer (one
// advised while the runtime runs and still there). False before the runtime starts.
bool HasObservers(TObject* sender);

}  // namespace corekit
