// What the transfer side of the library uses of the signed-in session. The session keeps the
// one connection to the IM server; peers are reached through it, and the server stamps every
// frame it forwards with the sender of the authenticated connection.
#pragma once

#include <functional>
#include <string>

namespace wirelink::detail {

// The own user id; 0 when not signed in.
int SelfId();

// Sends `payload` (binary-safe) to user `peerId` on `channel` through the IM server. False when
// not signed in or the payload is larger than a frame may carry.
bool SendToPeer(int peerId, const std::string& channel, const std::string& payload);

// Receives what peers send on `channel`, on the library's network thread, with the sender as
// the server authenticated it. One handler per channel; an empty handler removes it.
using PeerHandler = std::function<void(int fromId, const std::string& payload)>;
void SetPeerHandler(const std::string& channel, PeerHandler handler);

// Told, on the library's network thread, when the server could not deliver a frame sent on
// `channel` because user `peerId` is not online. One handler per channel; an empty handler
// removes it.
using PeerUnreachableHandler = std::function<void(int peerId)>;
void SetPeerUnreachableHandler(const std::string& channel, PeerUnreachableHandler handler);

// Whether `userId` is in the signed-in user's friend list (the default group).
bool IsFriend(int userId);

// The relay's address as the server announced it at sign-in; port 0 before.
std::string RelayHost();
int RelayPort();

// This user's folder for the history database and received files; empty before sign-in.
std::string UserDataDir();

}  // namespace wirelink::detail
