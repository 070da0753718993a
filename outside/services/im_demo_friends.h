// The demo account's wider circle for the stand-alone services program: a few dozen friends of
// zhangwei, some fields left empty, and a longer member list for one industry class. Tests start
// from the plain demo data and make their own.
#pragma once

namespace services {

class ImStore;

// Adds the circle once: a state database that has it already is left as it is.
void AddDemoFriendCircle(ImStore& store);

}  // namespace services
