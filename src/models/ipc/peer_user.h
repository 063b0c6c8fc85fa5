#pragma once

#include <QtGlobal>

namespace velmora {

// True when the process at the other end of the connected local socket runs as the same user as
// this one. The socket's user-only access already keeps others out; this holds even when its
// permissions were widened. Where the system offers no way to ask (Windows, whose pipe access list
// does the same job), true.
bool peerIsSameUser(qintptr socketDescriptor);

} // namespace velmora
