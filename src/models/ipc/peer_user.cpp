/*
 * Compares the user id of the local socket's peer with this process's effective user id, using
 * SO_PEERCRED on Linux and getpeereid on other Unix systems; elsewhere every peer passes.
 */
#include "models/ipc/peer_user.h"

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <unistd.h>
#elif defined(Q_OS_UNIX)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace velmora {

bool peerIsSameUser(qintptr socketDescriptor)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        // A failed query counts as another user, so the connection is closed.
        return false;
    }
    return credentials.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(static_cast<int>(socketDescriptor), &user, &group) != 0) {
        return false;
    }
    return user == ::geteuid();
#else
    Q_UNUSED(socketDescriptor);
    return true;
#endif
}

} // namespace velmora
